/*
 * Opens data modules on temporary stores and checks what is created, what is refused and what
 * remains afterwards. A module gets its store by directory, by a connection from openSqliteStore,
 * or by the name of a connection registered elsewhere; DataModuleCreate then accepts or refuses
 * it. For the refusals, goodDatabaseBytes builds a sound store, a BrokenCase damages a copy, and
 * TdmRefuses compares the directory before and after the attempt. The tests share Qt's
 * process-wide connection list, so handles live in inner blocks that end before a connection is
 * removed or its absence is checked.
 */
#include "common/testsupport.h"
#include "platform/dialogs.h"
#include "store/connection.h"
#include "store/schema.h"
#include "store/tdm.h"
#include "store/zonetables.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <type_traits>

namespace
{

// Reads the names through a connection of its own, so while a data module is still open it sees
// only what that module has committed. SQLite's internal tables, such as sqlite_sequence, are
// filtered out. If the file cannot be opened the list is empty.
QStringList tablesOf(const QString &path)
{
    QStringList tables;
    {
        // The handle and the query must both be gone before removeDatabase, otherwise Qt warns
        // that the connection is still in use.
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
    TDM dm(dir.path() + "/数据"); // a directory that does not exist yet
    ASSERT_TRUE(dm.DataModuleCreate()) << dm.lastError().toStdString();
    EXPECT_TRUE(dm.isConnected());
    EXPECT_EQ(dm.databasePath(), dir.path() + "/数据/draft.dat");

    QStringList expected = Schema::tableNames() + Schema::calendarTableNames() +
                           Schema::emergencyTableNames() + ZoneTables::tableNames();
    expected << Schema::playLogTable();
    // tablesOf returns names in order, and QStringList compares element by element, so the
    // expected names need the same order.
    expected.sort();
    EXPECT_EQ(tablesOf(dm.databasePath()), expected);
    // Only draft.dat is left in the directory, no temporary or journal files.
    EXPECT_EQ(QDir(dir.path() + "/数据").entryList(QDir::Files), QStringList{"draft.dat"});

    ReminderQuery &tips = dm.Q_reminder();
    // Fatal on failure, because the checks below read the current tip. Positions count from 1, and
    // the query must already stand on its first row without being moved there.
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
    {
        // This module is destroyed before the second one opens, so the timetable and the music row
        // can only come from the file.
        TDM first(dir.path());
        ASSERT_TRUE(first.DataModuleCreate());
        first.addTimetable("夏季作息");
        first.addMusicRow("a.mp3", "/music/a.mp3");
    }
    TDM second(dir.path());
    ASSERT_TRUE(second.DataModuleCreate()) << second.lastError().toStdString();
    EXPECT_EQ(second.timetableNames(), QStringList{"夏季作息"});
    EXPECT_EQ(second.musicCount(), 1);
}

TEST(TdmOpen, SeveralInstancesKeepTheirOwnConnections)
{
    QTemporaryDir a, b;
    TDM one(a.path()), two(b.path());
    ASSERT_TRUE(one.DataModuleCreate());
    ASSERT_TRUE(two.DataModuleCreate());
    // Qt replaces a connection when another is added under the same name, so two live modules with
    // equal names would break each other.
    EXPECT_NE(one.Conn1().connectionName(), two.Conn1().connectionName());
    one.addTimetable("A");
    EXPECT_EQ(one.timetableNames(), QStringList{"A"});
    EXPECT_TRUE(two.timetableNames().isEmpty());
}

// A database made by the store, then damaged in some way by `damage`.
struct BrokenCase {
    // Becomes the last part of the test's name, so it must be unique and made of characters
    // allowed in an identifier.
    const char *label;
    // Receives the path of a draft.dat that does not exist yet and puts something unusable there.
    std::function<void(const QString &path)> damage;
};

void PrintTo(const BrokenCase &c, std::ostream *os)
{
    *os << c.label;
}

// Returns the bytes of a freshly made store, or an empty array if it could not be made. The module
// is closed before the file is read, so the bytes are those of a store no longer in use.
QByteArray goodDatabaseBytes()
{
    QTemporaryDir dir;
    {
        TDM dm(dir.path());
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
        // A table name cannot be bound as a value, so it is joined into the statement.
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
    // QFileInfo follows links, so a dangling link counts as neither file nor directory. It and the
    // directory case have no bytes to compare and rely on the listing below.
    const QByteArray bytes = before.isFile() ? testsupport::readFile(path) : QByteArray();
    // Without QDir::System a dangling link would be missing from the listing. With it, the listing
    // also shows a target created through the link: opening draft.dat that way would add
    // draft.dat.gone.
    const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System);

    // Compared again while the refused module is still alive, so the connection has to go on
    // refusal and not only in the destructor.
    const QStringList connections = QSqlDatabase::connectionNames();
    {
        TDM dm(dir.path());
        EXPECT_FALSE(dm.DataModuleCreate());
        EXPECT_FALSE(dm.isConnected());
        EXPECT_FALSE(dm.lastError().isEmpty());
        // The refused connection is not left behind in Qt's list either.
        EXPECT_EQ(QSqlDatabase::connectionNames(), connections);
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
                       // A fixed formula gives the same bytes on every run. They start 13, 151,
                       // while an SQLite file starts with the letter S (83), so the header check
                       // fails at once.
                       QByteArray junk;
                       for (int i = 0; i < 8192; ++i)
                           junk.append(char((i * 7919 + 13) % 251));
                       ASSERT_TRUE(testsupport::writeFile(p, junk));
                   }},
        BrokenCase{"headerOnly",
                   [](const QString &p) {
                       // 100 bytes is exactly the SQLite file header: the signature is right, but
                       // the rest of the first page is missing.
                       ASSERT_TRUE(testsupport::writeFile(p, goodDatabaseBytes().left(100)));
                   }},
        BrokenCase{"truncated",
                   [](const QString &p) {
                       const QByteArray good = goodDatabaseBytes();
                       // Half of more than 8192 bytes keeps over 4096, a whole first page at
                       // SQLite's usual page size, so the damage lies in later pages. This also
                       // stops the case if goodDatabaseBytes returned nothing.
                       ASSERT_GT(good.size(), 8192);
                       ASSERT_TRUE(testsupport::writeFile(p, good.left(good.size() / 2)));
                   }},
        BrokenCase{"directory", [](const QString &p) { ASSERT_TRUE(QDir().mkpath(p)); }},
        BrokenCase{"danglingLink",
                   [](const QString &p) { ASSERT_TRUE(QFile::link(p + ".gone", p)); }},
        BrokenCase{"missingHistory",
                   [](const QString &p) {
                       // Still a sound SQLite file, only one table short. Missing zone tables are
                       // added on opening, but a store without this table must be refused.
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

// The store shows no message box of its own: nothing to show one with reaches it.
static_assert(!std::is_constructible_v<TDM, const QString &, Dialogs &>);

TEST(TdmOpen, TheFactoryReportsWhyAndTheDataModuleTakesItsConnection)
{
    QTemporaryDir dir;
    ASSERT_TRUE(testsupport::writeFile(dir.path() + "/draft.dat", "not a database"));
    QString error;
    // The factory reports through the returned object and the error text, so a refusal can be
    // examined without a data module.
    StoreConnection refused = openSqliteStore(dir.path(), &error);
    EXPECT_FALSE(refused.isValid());
    EXPECT_FALSE(refused.database().isValid());
    EXPECT_TRUE(error.contains("draft.dat")) << error.toStdString();
    EXPECT_EQ(testsupport::englishWords(error, {dir.path() + "/draft.dat"}), QStringList())
        << error.toStdString();

    QTemporaryDir fresh;
    StoreConnection opened = openSqliteStore(fresh.path(), &error);
    ASSERT_TRUE(opened.isValid()) << error.toStdString();
    // Taken before the move below, after which the source no longer holds a connection.
    const QString name = opened.connectionName();
    EXPECT_TRUE(opened.database().isOpen());
    EXPECT_EQ(opened.filePath(), fresh.path() + "/draft.dat");
    {
        TDM dm(std::move(opened));
        EXPECT_FALSE(opened.isValid()); // moved from: holds nothing, removes nothing
        ASSERT_TRUE(dm.DataModuleCreate()) << dm.lastError().toStdString();
        EXPECT_EQ(dm.Conn1().connectionName(), name);
        EXPECT_EQ(dm.databasePath(), fresh.path() + "/draft.dat");
        dm.addTimetable("夏季作息");
        EXPECT_EQ(dm.timetableNames(), QStringList{"夏季作息"});
        // A second DataModuleCreate keeps using the same connection.
        ASSERT_TRUE(dm.DataModuleCreate()) << dm.lastError().toStdString();
        EXPECT_EQ(dm.timetableNames(), QStringList{"夏季作息"});
    }
    EXPECT_FALSE(QSqlDatabase::contains(name)); // removed with the data module
    // Opened by directory this time, which shows that the handed-over connection wrote to the file
    // itself.
    TDM again(fresh.path());
    ASSERT_TRUE(again.DataModuleCreate()) << again.lastError().toStdString();
    EXPECT_EQ(again.timetableNames(), QStringList{"夏季作息"});
}

// A connection made elsewhere, here to a database in memory rather than to draft.dat.
TEST(TdmOpen, AGivenConnectionIsUsedAsItIs)
{
    const QString name = QStringLiteral("given-in-memory");
    {
        // An in-memory database lasts as long as its connection. Qt's list keeps the connection
        // open after this handle is gone, so the tables are still there for the module.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        Schema::create(db);
    }
    {
        // The braces matter: with parentheses this would declare a function taking a parameter
        // called name.
        TDM dm{StoreConnection(name)};
        ASSERT_TRUE(dm.DataModuleCreate()) << dm.lastError().toStdString();
        EXPECT_TRUE(dm.databasePath().isEmpty());
        EXPECT_GE(dm.Q_reminder().count(), 5);
        // Binds the grid to the timetable that the entry below names in its scheduling field, so
        // entryCount covers the new entry.
        dm.getgriddata("T");
        EntryRecord e;
        e.playtime = "08:00:00";
        e.endtime = "08:00:30";
        e.scheduling = "T";
        ASSERT_TRUE(dm.appendEntry(e));
        EXPECT_EQ(dm.entryCount(), 1);
    }
    // Handing over a name hands over ownership: the module removes the connection even though the
    // test registered it.
    EXPECT_FALSE(QSqlDatabase::contains(name));
}

TEST(TdmOpen, AGivenConnectionThatIsClosedOrEmptyIsRefused)
{
    QTemporaryDir dir;
    {
        TDM none{StoreConnection()};
        EXPECT_FALSE(none.DataModuleCreate());
        EXPECT_FALSE(none.lastError().isEmpty());
    }
    const QString closed = QStringLiteral("given-closed");
    // Registered but never opened. The module must refuse it and not open it itself, which would
    // leave a draft.dat behind.
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), closed)
        .setDatabaseName(dir.path() + "/draft.dat");
    {
        TDM dm{StoreConnection(closed)};
        EXPECT_FALSE(dm.DataModuleCreate());
        EXPECT_FALSE(dm.isConnected());
        EXPECT_FALSE(dm.lastError().isEmpty());
    }
    // A refused connection was still taken over, so it leaves Qt's list with the module.
    EXPECT_FALSE(QSqlDatabase::contains(closed));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/draft.dat")); // nothing was opened or made

    // Open but without the tables: the standing queries refuse it.
    const QString empty = QStringLiteral("given-empty");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), empty);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
    }
    TDM dm{StoreConnection(empty)};
    EXPECT_FALSE(dm.DataModuleCreate());
    EXPECT_FALSE(dm.isConnected());
    EXPECT_FALSE(dm.lastError().isEmpty());
}

TEST(TdmOpen, PasswordComesFromTheEnvironmentAndDoesNotStopSqlite)
{
    QTemporaryDir dir;
    // Set before the module is constructed, so the value is there whenever the module reads it.
    qputenv(TDM::kPasswordVariable, "123456");
    TDM dm(dir.path());
    // The result and the password are kept in locals so that the variable is unset before the
    // first fatal check. An ASSERT returns at once and would otherwise leave the password set for
    // later tests in the process.
    const bool ok = dm.DataModuleCreate();
    const QString password = dm.Conn1().password();
    qunsetenv(TDM::kPasswordVariable);
    ASSERT_TRUE(ok);
    EXPECT_EQ(password, "123456");
}

} // namespace
