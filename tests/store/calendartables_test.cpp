// The calendar tables: written and read back by date, and added to a database made before them.
#include "storefixture.h"

#include "store/backup.h"
#include "store/calendartables.h"
#include "store/schema.h"
#include "store/sqlstatement.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>

namespace
{
namespace ct = calendartables;

class CalendarTables : public BothEngines
{
protected:
    QSqlDatabase db() { return m_dm->Conn1(); }
};
TOLVANE_ON_BOTH_ENGINES(CalendarTables);

TEST_P(CalendarTables, ANewDatabaseHasThemAtTheCurrentVersion)
{
    const QStringList tables = db().tables();
    for (const QString &t : Schema::calendarTableNames())
        EXPECT_TRUE(tables.contains(t)) << t.toStdString();
    EXPECT_EQ(Schema::version(db()), Schema::kVersion);
}

// A store of the version before terms and rotations: it gains their tables and the make-up
// day's stood-in date, keeps its rows, and on a server announces changes of the new tables.
TEST_P(CalendarTables, AStoreOfTheVersionBeforeTermsGainsThemKeepingItsRows)
{
    QSqlDatabase conn = db();
    for (const char *sql :
         {"drop table rotation_week", "drop table rotation", "drop table term",
          "drop table makeup_day",
          "create table makeup_day (date varchar(10) primary key, weekday integer not null, "
          "note text)",
          "insert into makeup_day (date, weekday, note) values ('2027-10-09', 4, '调休')",
          "update schema_version set version=2"})
        SqlStatement::exec(conn, QString::fromUtf8(sql));
    ASSERT_EQ(Schema::version(conn), 2);

    Schema::upgrade(conn);
    EXPECT_EQ(Schema::version(conn), Schema::kVersion);
    const auto kept = ct::makeupDay(conn, QDate(2027, 10, 9));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->weekday, 4);
    EXPECT_FALSE(kept->standsFor.isValid());
    ct::putMakeupDay(conn, {QDate(2027, 10, 9), 4, {}, QDate(2027, 10, 14)});
    EXPECT_EQ(ct::makeupDay(conn, QDate(2027, 10, 9))->standsFor, QDate(2027, 10, 14));
    const ct::Term term{QStringLiteral("冬季"), QDate(2027, 10, 1), QDate(2028, 4, 30),
                        QStringLiteral("冬季作息")};
    ct::putTerm(conn, term);
    EXPECT_EQ(ct::terms(conn), QList<ct::Term>{term});
    if (GetParam() == StoreEngine::Postgresql) {
        const QList<QSqlRecord> triggers = SqlStatement::fetchAll(
            conn, QStringLiteral("select tgname from pg_trigger where tgname in "
                                 "('term_notify', 'rotation_notify', 'rotation_week_notify')"));
        EXPECT_EQ(triggers.size(), 3);
    }
}

TEST_P(CalendarTables, RowsAreWrittenReadAndReplacedByDate)
{
    const QDate d(2026, 10, 10);
    ct::putSpecialDay(db(), {d, QStringLiteral("考试日"), QStringLiteral("期中考试")});
    ct::putSpecialDay(db(), {d, QStringLiteral("运动会"), QStringLiteral("改了")});
    ct::putMakeupDay(db(), {d.addDays(1), 5, QStringLiteral("国庆调休")});
    ct::putNoBroadcast(db(), {d.addDays(2), QStringLiteral("国庆节")});

    const auto special = ct::specialDay(db(), d);
    ASSERT_TRUE(special);
    EXPECT_EQ(special->timetable, QStringLiteral("运动会"));
    EXPECT_EQ(special->note, QStringLiteral("改了"));
    EXPECT_EQ(ct::specialDays(db(), d, d.addDays(30)).size(), 1);
    const auto makeup = ct::makeupDay(db(), d.addDays(1));
    ASSERT_TRUE(makeup);
    EXPECT_EQ(makeup->weekday, 5);
    EXPECT_FALSE(ct::makeupDay(db(), d));
    EXPECT_TRUE(ct::noBroadcast(db(), d.addDays(2)));
    EXPECT_FALSE(ct::noBroadcast(db(), d));
    const auto quiet = ct::noBroadcastDays(db(), QDate(2026, 1, 1), QDate(2026, 12, 31));
    ASSERT_EQ(quiet.size(), 1);
    EXPECT_EQ(quiet.first().note, QStringLiteral("国庆节"));
    // The no-broadcast date is a holiday row the day rollover has always read.
    EXPECT_EQ(m_dm->holidayMp3(d.addDays(2)), std::optional<QVariant>(QVariant(true)));

    EXPECT_EQ(ct::removeDate(db(), d), 1);
    EXPECT_EQ(ct::removeDate(db(), d.addDays(2)), 1);
    EXPECT_FALSE(ct::specialDay(db(), d));
    EXPECT_FALSE(ct::noBroadcast(db(), d.addDays(2)));
    EXPECT_EQ(m_dm->holidayCount(), 0);
    EXPECT_TRUE(ct::noBroadcastDays(db(), QDate(2026, 1, 1), QDate(2026, 12, 31)).isEmpty());
}

TEST_P(CalendarTables, HolidayRowsOfOtherFormsAreFoundAndKept)
{
    // A row stored as a midnight date-time and a row with mp3 false: the first is a
    // no-broadcast date and is found for deletion; putting the second turns it on in place.
    raw(QStringLiteral("insert into holiday (date, mp3) values (?, ?)"),
        {QStringLiteral("2026-05-01T00:00:00"), -1});
    raw(QStringLiteral("insert into holiday (date, mp3) values (?, ?)"), {QDate(2026, 5, 2), 0});
    EXPECT_TRUE(ct::noBroadcast(db(), QDate(2026, 5, 1)));
    EXPECT_FALSE(ct::noBroadcast(db(), QDate(2026, 5, 2)));
    ct::putNoBroadcast(db(), {QDate(2026, 5, 2), {}});
    EXPECT_TRUE(ct::noBroadcast(db(), QDate(2026, 5, 2)));
    EXPECT_EQ(m_dm->holidayCount(), 2);
    EXPECT_EQ(ct::removeDate(db(), QDate(2026, 5, 1)), 1);
    EXPECT_EQ(m_dm->holidayCount(), 1);
}

TEST(CalendarUpgrade, AnEarlierDraftDatGainsTheTablesWithItsRowsIntact)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("draft.dat"));
    ASSERT_TRUE(QFile::copy(
        QStringLiteral(TOLVANE_SOURCE_DIR "/tests/store/fixtures/draft-before-calendar.dat"),
        target));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    {
        // The fixture is what the program wrote before: no calendar table, no version.
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "upgrade-raw");
        raw.setDatabaseName(target);
        ASSERT_TRUE(raw.open());
        EXPECT_FALSE(raw.tables().contains(QStringLiteral("special_day")));
        EXPECT_EQ(Schema::version(raw), 1);
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("upgrade-raw"));

    for (int open = 0; open < 2; ++open) { // the second start finds it done and changes nothing
        TDM dm{dir.path()};
        ASSERT_TRUE(dm.DataModuleCreate()) << dm.lastError().toStdString();
        EXPECT_EQ(Schema::version(dm.Conn1()), Schema::kVersion);
        EXPECT_EQ(SqlStatement::fetchAll(dm.Conn1(), QStringLiteral("select * from schema_version"))
                      .size(),
                  1);
        EXPECT_EQ(dm.timetableNames(),
                  QStringList({QStringLiteral("作息时间"), QStringLiteral("考试日")}));
        dm.getgriddata(QStringLiteral("作息时间"));
        ASSERT_EQ(dm.entryCount(), 1);
        EXPECT_EQ(dm.entryRows().first().playtime, QStringLiteral("08:00:00"));
        EXPECT_EQ(dm.musicCount(), 1);
        EXPECT_EQ(dm.holidayCount(), 2);
        EXPECT_TRUE(ct::noBroadcast(dm.Conn1(), QDate(2026, 10, 1)));
        EXPECT_FALSE(ct::noBroadcast(dm.Conn1(), QDate(2026, 10, 2)));
        ct::putSpecialDay(dm.Conn1(), {QDate(2026, 10, 9 + open), QStringLiteral("考试日"), {}});
        EXPECT_EQ(ct::specialDays(dm.Conn1(), QDate(2026, 1, 1), QDate(2026, 12, 31)).size(),
                  open + 1);
    }

    // The file as it was before the upgrade was copied first, once: whole, and without the
    // new tables.
    const QString before = dir.filePath(QStringLiteral("backups/draft-before-upgrade-1.dat"));
    QString reason;
    EXPECT_TRUE(StoreBackup::isWholeCopy(before, &reason)) << reason.toStdString();
    EXPECT_FALSE(
        QFileInfo::exists(dir.filePath(QStringLiteral("backups/draft-before-upgrade-2.dat"))));
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "before-raw");
        raw.setDatabaseName(before);
        ASSERT_TRUE(raw.open());
        EXPECT_FALSE(raw.tables().contains(QStringLiteral("special_day")));
        EXPECT_EQ(Schema::version(raw), 1);
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("before-raw"));
}

TEST(CalendarUpgrade, AFailedUpgradeLeavesNothingHalfMadeAndTheDatabaseStillOpens)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("draft.dat"));
    ASSERT_TRUE(QFile::copy(
        QStringLiteral(TOLVANE_SOURCE_DIR "/tests/store/fixtures/draft-before-calendar.dat"),
        target));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    {
        // A version table that refuses the new version makes the last statement fail, after
        // the other tables were made inside the same transaction.
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "upgrade-raw2");
        raw.setDatabaseName(target);
        ASSERT_TRUE(raw.open());
        SqlStatement::exec(
            raw, QStringLiteral(
                     "create table schema_version (version integer not null check (version < 2))"));
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("upgrade-raw2"));
    {
        // The bells still ring from it: the calendar reads as empty and says why.
        TDM dm{dir.path()};
        ASSERT_TRUE(dm.DataModuleCreate()) << dm.lastError().toStdString();
        EXPECT_FALSE(dm.upgradeError().isEmpty());
        EXPECT_EQ(dm.timetableNames().size(), 2);
        EXPECT_FALSE(ct::specialDay(dm.Conn1(), QDate(2026, 10, 1)));
        EXPECT_FALSE(ct::makeupDay(dm.Conn1(), QDate(2026, 10, 1)));
        EXPECT_TRUE(ct::noBroadcast(dm.Conn1(), QDate(2026, 10, 1))) << "holiday is read as before";
        const QStringList tables = dm.Conn1().tables();
        EXPECT_FALSE(tables.contains(QStringLiteral("special_day")));
        EXPECT_FALSE(tables.contains(QStringLiteral("makeup_day")));
        EXPECT_FALSE(tables.contains(QStringLiteral("holiday_note")));
    }
}

} // namespace
