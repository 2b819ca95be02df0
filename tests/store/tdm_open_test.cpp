#include "common/testsupport.h"
#include "store/schema.h"
#include "store/tdm.h"

#include "testing/fakedialogs.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace
{

QStringList tablesOf(const QString &path)
{
    QStringList tables;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "tables-of");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(QStringLiteral("select name from sqlite_master where type='table' and "
                                       "name not like 'sqlite_%' order by name"),
                        db);
            while (q.next())
                tables << q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase("tables-of");
    return tables;
}

TEST(TdmOpen, MissingFileIsCreatedWithSevenTablesAndTips)
{
    QTemporaryDir dir;
    FakeDialogs dialogs;
    TDM dm(dir.path() + "/数据", dialogs); // a directory that does not exist yet
    ASSERT_TRUE(dm.DataModuleCreate()) << dm.lastError().toStdString();
    EXPECT_TRUE(dm.isConnected());
    EXPECT_EQ(dm.databasePath(), dir.path() + "/数据/draft.dat");

    QStringList expected = Schema::tableNames();
    expected.sort();
    EXPECT_EQ(tablesOf(dm.databasePath()), expected);
    // Only draft.dat is left in the directory, no temporary or journal files.
    EXPECT_EQ(QDir(dir.path() + "/数据").entryList(QDir::Files), QStringList{"draft.dat"});

    ReminderQuery &tips = dm.Q_reminder();
    ASSERT_GE(tips.count(), 5);
    EXPECT_EQ(tips.position(), 1);
    EXPECT_EQ(tips.current().id, 1);
    EXPECT_FALSE(tips.remark().trimmed().isEmpty());
    EXPECT_TRUE(dm.timetableNames().isEmpty());
    EXPECT_EQ(dm.musicCount(), 0);
    EXPECT_EQ(dm.holidayCount(), 0);
}

TEST(TdmOpen, ExistingDatabaseIsOpenedWithItsData)
{
    QTemporaryDir dir;
    FakeDialogs dialogs;
    {
        TDM first(dir.path(), dialogs);
        ASSERT_TRUE(first.DataModuleCreate());
        first.addTimetable("夏季作息");
        first.addMusicRow("a.mp3", "/music/a.mp3");
    }
    TDM second(dir.path(), dialogs);
    ASSERT_TRUE(second.DataModuleCreate()) << second.lastError().toStdString();
    EXPECT_EQ(second.timetableNames(), QStringList{"夏季作息"});
    EXPECT_EQ(second.musicCount(), 1);
}

TEST(TdmOpen, SeveralInstancesKeepTheirOwnConnections)
{
    QTemporaryDir a, b;
    FakeDialogs dialogs;
    TDM one(a.path(), dialogs), two(b.path(), dialogs);
    ASSERT_TRUE(one.DataModuleCreate());
    ASSERT_TRUE(two.DataModuleCreate());
    EXPECT_NE(one.Conn1().connectionName(), two.Conn1().connectionName());
    one.addTimetable("A");
    EXPECT_EQ(one.timetableNames(), QStringList{"A"});
    EXPECT_TRUE(two.timetableNames().isEmpty());
}

// A database made by the store, then damaged in some way by `damage`.
struct BrokenCase {
    const char *label;
    std::function<void(const QString &path)> damage;
};

void PrintTo(const BrokenCase &c, std::ostream *os)
{
    *os << c.label;
}

QByteArray goodDatabaseBytes()
{
    QTemporaryDir dir;
    FakeDialogs dialogs;
    {
        TDM dm(dir.path(), dialogs);
        if (!dm.DataModuleCreate())
            return {};
        dm.addTimetable("T");
        dm.getgriddata("T");
    }
    return testsupport::readFile(dir.path() + "/draft.dat");
}

void dropTable(const QString &path, const QString &table)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "damage");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("drop table " + table));
    }
    QSqlDatabase::removeDatabase("damage");
}

class TdmRefuses : public ::testing::TestWithParam<BrokenCase>
{
};

TEST_P(TdmRefuses, ABrokenFileAndLeavesItUnchanged)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/draft.dat";
    GetParam().damage(path);
    const QFileInfo before(path);
    const QByteArray bytes = before.isFile() ? testsupport::readFile(path) : QByteArray();
    const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System);

    FakeDialogs dialogs;
    {
        TDM dm(dir.path(), dialogs);
        EXPECT_FALSE(dm.DataModuleCreate());
        EXPECT_FALSE(dm.isConnected());
        EXPECT_FALSE(dm.lastError().isEmpty());
        EXPECT_TRUE(dialogs.shown().isEmpty()); // the caller shows the message
    }
    const QFileInfo after(path);
    EXPECT_EQ(after.isDir(), before.isDir());
    EXPECT_EQ(after.isFile(), before.isFile());
    if (before.isFile()) {
        EXPECT_EQ(testsupport::readFile(path), bytes);
    }
    // Nothing was created beside it either (no journal, no replacement).
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System), entries);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TdmRefuses,
    ::testing::Values(
        BrokenCase{"empty", [](const QString &p) { ASSERT_TRUE(testsupport::writeFile(p, {})); }},
        BrokenCase{"randomBytes",
                   [](const QString &p) {
                       QByteArray junk;
                       for (int i = 0; i < 8192; ++i)
                           junk.append(char((i * 7919 + 13) % 251));
                       ASSERT_TRUE(testsupport::writeFile(p, junk));
                   }},
        BrokenCase{"headerOnly",
                   [](const QString &p) {
                       ASSERT_TRUE(testsupport::writeFile(p, goodDatabaseBytes().left(100)));
                   }},
        BrokenCase{"truncated",
                   [](const QString &p) {
                       const QByteArray good = goodDatabaseBytes();
                       ASSERT_GT(good.size(), 8192);
                       ASSERT_TRUE(testsupport::writeFile(p, good.left(good.size() / 2)));
                   }},
        BrokenCase{"directory", [](const QString &p) { ASSERT_TRUE(QDir().mkpath(p)); }},
        BrokenCase{"danglingLink",
                   [](const QString &p) { ASSERT_TRUE(QFile::link(p + ".gone", p)); }},
        BrokenCase{"missingHistory",
                   [](const QString &p) {
                       ASSERT_TRUE(testsupport::writeFile(p, goodDatabaseBytes()));
                       dropTable(p, "history");
                   }},
        BrokenCase{"missingDraft",
                   [](const QString &p) {
                       ASSERT_TRUE(testsupport::writeFile(p, goodDatabaseBytes()));
                       dropTable(p, "draft");
                   }},
        BrokenCase{"missingSchDet",
                   [](const QString &p) {
                       ASSERT_TRUE(testsupport::writeFile(p, goodDatabaseBytes()));
                       dropTable(p, "sch_det");
                   }},
        BrokenCase{"missingReminder",
                   [](const QString &p) {
                       ASSERT_TRUE(testsupport::writeFile(p, goodDatabaseBytes()));
                       dropTable(p, "reminder");
                   }}),
    [](const ::testing::TestParamInfo<BrokenCase> &info) { return std::string(info.param.label); });

TEST(TdmOpen, PasswordComesFromTheEnvironmentAndDoesNotStopSqlite)
{
    QTemporaryDir dir;
    FakeDialogs dialogs;
    qputenv(TDM::kPasswordVariable, "123456");
    TDM dm(dir.path(), dialogs);
    const bool ok = dm.DataModuleCreate();
    const QString password = dm.Conn1().password();
    qunsetenv(TDM::kPasswordVariable);
    ASSERT_TRUE(ok);
    EXPECT_EQ(password, "123456");
}

} // namespace
