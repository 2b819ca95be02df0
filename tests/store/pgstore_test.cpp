/*
 * Tests the store on a private PostgreSQL server: logging in without showing the password, making
 * the tables once, and refusing a post based on an outdated entry. A test writes store settings
 * into a data directory, and TDM, checkStore or openConfiguredStore then works from that
 * directory. The login tests each get a role and database of their own and change two environment
 * variables of the whole process, which TearDown puts back. The settings check at the end needs no
 * server.
 */
#include "store/pgstore.h"

#include "base/settings.h"
#include "store/entryquery.h"
#include "store/schema.h"
#include "store/tdm.h"

#include "common/privatepostgres.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace
{

// A role with a password and a database of its own on the private server, a data directory
// whose setinfo.ini names them, and a password file outside the home directory.
class PostgresLogin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PrivatePostgres &server = PrivatePostgres::shared();
        TOLVANE_REQUIRE_POSTGRES(server);
        // Twelve hex digits of a random UUID, in the form without braces or hyphens. They are
        // lower case, so the names built from them can stand unquoted in SQL, where PostgreSQL
        // folds unquoted names to lower case.
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
        m_role = QStringLiteral("bell_") + tag;
        m_db = QStringLiteral("site_") + tag;
        QString error;
        ASSERT_TRUE(server.admin(
            QStringLiteral("create role %1 login password '%2'").arg(m_role, kPassword), &error))
            << error.toStdString();
        // The role comes first because the database names it as owner, and owning the database is
        // what lets it create the tables there.
        ASSERT_TRUE(
            server.admin(QStringLiteral("create database %1 owner %2").arg(m_db, m_role), &error))
            << error.toStdString();
        StoreSettings store = server.settingsFor(m_db, QStringLiteral("东楼"));
        // Everything else stays as the server gives it; only the user changes, to the role that
        // has to show a password.
        store.user = m_role;
        Settings(m_dir.path()).writeStore(store);
        // Only the path is fixed here. The file does not exist until a test calls writePassFile().
        m_passFile = m_dir.filePath(QStringLiteral("pgpass"));
        m_savedPassFile = qgetenv("PGPASSFILE");
        m_savedPassword = qgetenv(SqliteStore::kPasswordVariable);
        // PGPASSFILE is where PostgreSQL's client library looks for the password file's path, so
        // the account's own file plays no part.
        qputenv("PGPASSFILE", m_passFile.toLocal8Bit());
        // A password left in the outer environment could otherwise let a login through that is
        // meant to depend on the file.
        qunsetenv(SqliteStore::kPasswordVariable);
    }

    void TearDown() override
    {
        restore("PGPASSFILE", m_savedPassFile);
        restore(SqliteStore::kPasswordVariable, m_savedPassword);
        // m_db is still empty if SetUp ended before naming anything on the server. The database
        // goes before the role, since PostgreSQL will not drop a role that still owns one.
        if (!m_db.isEmpty()) {
            PrivatePostgres::shared().dropDatabase(m_db);
            PrivatePostgres::shared().admin(QStringLiteral("drop role if exists %1").arg(m_role));
        }
    }

    static void restore(const char *name, const QByteArray &value)
    {
        // Null means the variable was not set when it was saved, so it is removed rather than set
        // to an empty string.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    void writePassFile(const QString &password, QFileDevice::Permissions mode)
    {
        QFile f(m_passFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The fields are host, port, database, user and password. The stars fit any host and port,
        // while the entry serves only this test's database and role. A colon or backslash in the
        // password would need escaping.
        f.write(QStringLiteral("*:*:%1:%2:%3\n").arg(m_db, m_role, password).toUtf8());
        f.close();
        ASSERT_TRUE(QFile::setPermissions(m_passFile, mode));
    }

    // Gives the raw text of the settings file, so that a password would be found under whatever
    // key it stood.
    QString settingsText() const
    {
        QFile f(Settings(m_dir.path()).path());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll());
    }

    // Put between single quotes in the create role statement as it stands, so it must not contain
    // a quote.
    static inline const QString kPassword = QStringLiteral("Ring-Bell-7731");
    static constexpr QFileDevice::Permissions kOwnerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QTemporaryDir m_dir;
    QString m_role;
    QString m_db;
    QString m_passFile;
    QByteArray m_savedPassFile;
    QByteArray m_savedPassword;
};

TEST_F(PostgresLogin, PasswordFromTheEnvironmentOrAnOwnerOnlyPasswordFile)
{
    {
        // No password file exists yet, so this login can only succeed through the variable.
        qputenv(SqliteStore::kPasswordVariable, kPassword.toUtf8());
        TDM dm(m_dir.path());
        ASSERT_TRUE(dm.DataModuleCreate()) << dm.lastError().toStdString();
        EXPECT_TRUE(dm.isServerStore());
        EXPECT_TRUE(dm.databasePath().isEmpty());
        // Cleared so that the next login has nothing but the file to go by.
        qunsetenv(SqliteStore::kPasswordVariable);
    }
    {
        writePassFile(kPassword, kOwnerOnly);
        TDM dm(m_dir.path());
        ASSERT_TRUE(dm.DataModuleCreate()) << dm.lastError().toStdString();
        dm.addTimetable(QStringLiteral("夏季"));
        EXPECT_EQ(dm.timetableNames(), QStringList{QStringLiteral("夏季")});
    }
    EXPECT_FALSE(settingsText().contains(kPassword));
    // Shows that the text really was the store's settings; an empty text would pass the check
    // before it too.
    EXPECT_TRUE(settingsText().contains(m_db));
}

TEST_F(PostgresLogin, APasswordFileOthersCanReadIsRefusedAndNoPasswordIsShown)
{
    // Owner read and write plus read for group and others is mode 644.
    writePassFile(kPassword, kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    TDM dm(m_dir.path());
    EXPECT_FALSE(dm.DataModuleCreate());
    EXPECT_TRUE(dm.lastError().contains(m_passFile)) << dm.lastError().toStdString();
    EXPECT_TRUE(dm.lastError().contains(QStringLiteral("chmod 600")));
    EXPECT_FALSE(dm.lastError().contains(kPassword));

    QString report;
    // checkStore opens the store by itself from the same directory and must give the same cause.
    EXPECT_FALSE(checkStore(m_dir.path(), &report));
    EXPECT_TRUE(report.contains(m_passFile));

    // A wrong password: the server's refusal, without the password tried.
    const QString wrong = QStringLiteral("Wrong-Guess-4410");
    // Also sets the mode back to owner only, so this time the attempt gets as far as the server.
    writePassFile(wrong, kOwnerOnly);
    // The same module is tried again after its refusal, and its error must now be the new one.
    EXPECT_FALSE(dm.DataModuleCreate());
    EXPECT_TRUE(dm.lastError().contains(QStringLiteral("password authentication failed")))
        << dm.lastError().toStdString();
    EXPECT_FALSE(dm.lastError().contains(wrong));
}

TEST_F(PostgresLogin, TheTablesAreMadeOnceAtTheCurrentVersionAndChecked)
{
    writePassFile(kPassword, kOwnerOnly);
    {
        TDM dm(m_dir.path());
        ASSERT_TRUE(dm.DataModuleCreate()) << dm.lastError().toStdString();
        EXPECT_EQ(Schema::version(dm.Conn1()), Schema::kVersion);
        // This row tells tables that were kept from tables that were made anew: the second module
        // must still find it.
        dm.addTimetable(QStringLiteral("冬季"));
    }
    TDM again(m_dir.path());
    ASSERT_TRUE(again.DataModuleCreate()) << again.lastError().toStdString();
    EXPECT_EQ(again.timetableNames(), QStringList{QStringLiteral("冬季")});
    EXPECT_TRUE(again.upgradeError().isEmpty()) << again.upgradeError().toStdString();

    QString report;
    EXPECT_TRUE(checkStore(m_dir.path(), &report)) << report.toStdString();
    // Fits the major versions 10 to 19.
    EXPECT_TRUE(report.contains(QStringLiteral("PostgreSQL 1"))) << report.toStdString();
    EXPECT_TRUE(report.contains(m_db));
    EXPECT_FALSE(report.contains(kPassword));
}

// Two bell PCs read the same entry; the second to post works on a stale row and is refused
// with the first one's site named, its query read again; nothing is overwritten.
TEST(SharedEntries, AStalePostIsRefusedNamingTheOtherSite)
{
    PrivatePostgres &server = PrivatePostgres::shared();
    TOLVANE_REQUIRE_POSTGRES(server);
    QString error;
    const QString db = server.createDatabase(&error);
    ASSERT_FALSE(db.isEmpty()) << error.toStdString();
    QTemporaryDir eastDir;
    QTemporaryDir westDir;
    // Two data directories name one database and differ only in the site.
    Settings(eastDir.path()).writeStore(server.settingsFor(db, QStringLiteral("东楼")));
    Settings(westDir.path()).writeStore(server.settingsFor(db, QStringLiteral("西楼")));
    {
        // Both modules live in an inner block so that their connections are closed before the
        // database is dropped; PostgreSQL refuses a plain drop while sessions are connected.
        TDM east(eastDir.path());
        ASSERT_TRUE(east.DataModuleCreate()) << east.lastError().toStdString();
        TDM west(westDir.path());
        ASSERT_TRUE(west.DataModuleCreate()) << west.lastError().toStdString();

        EntryRecord e;
        e.name = QStringLiteral("第一节");
        e.playtime = QStringLiteral("08:00:00");
        e.endtime = QStringLiteral("08:45:00");
        e.filepath = QStringLiteral("/srv/bells/ring.mp3");
        e.playmodel = QStringLiteral("单曲播放");
        e.scheduling = QStringLiteral("夏季");
        east.getgriddata(e.scheduling);
        ASSERT_TRUE(east.appendEntry(e));
        // Called after the append, so that the west's query reads the new row.
        west.getgriddata(e.scheduling);
        ASSERT_EQ(west.entryCount(), 1);

        // Both copies are taken before either side posts, so they start from the same stored
        // state.
        EntryRecord eastCopy = east.entryRows().first();
        EntryRecord westCopy = west.entryRows().first();
        eastCopy.name = QStringLiteral("东楼改的");
        ASSERT_TRUE(east.postEntry(eastCopy));

        westCopy.name = QStringLiteral("西楼改的");
        const EntryVerdict verdict = west.postEntry(westCopy);
        EXPECT_FALSE(verdict);
        EXPECT_EQ(verdict.field, EntryField::Stale);
        EXPECT_EQ(verdict.message, EntryQuery::staleMessage(QStringLiteral("东楼")));
        EXPECT_TRUE(verdict.message.contains(QStringLiteral("东楼")));
        EXPECT_EQ(westCopy.name, QStringLiteral("西楼改的")); // kept as typed
        ASSERT_EQ(west.entryCount(), 1);
        EXPECT_EQ(west.entryRows().first().name, QStringLiteral("东楼改的")); // read again
        // Read through the east's module as well, to show that the refused post left the stored
        // row alone.
        EXPECT_EQ(east.entriesOf(e.scheduling).first().name, QStringLiteral("东楼改的"));

        // Posted again over what is stored now, it goes through; the east is now stale.
        EntryRecord again = west.entryRows().first();
        // This copy comes from the rows read again after the refusal, so the same change is now
        // based on the current state.
        again.name = QStringLiteral("西楼改的");
        ASSERT_TRUE(west.postEntry(again));
        EXPECT_EQ(east.entriesOf(e.scheduling).first().name, QStringLiteral("西楼改的"));
        // eastCopy is older than the west's post, so the roles are reversed and the refusal names
        // 西楼.
        eastCopy.name = QStringLiteral("东楼又改");
        const EntryVerdict second = east.postEntry(eastCopy);
        EXPECT_EQ(second.field, EntryField::Stale);
        EXPECT_TRUE(second.message.contains(QStringLiteral("西楼")));
    }
    server.dropDatabase(db);
}

// Settings that cannot name a server are refused before any connection, with the key named.
TEST(StoreSettingsCheck, BadSettingsAreRefusedWithTheKeyNamed)
{
    QTemporaryDir dir;
    // expected is the settings key that the error has to mention.
    struct Case {
        const char *engine;
        const char *dbname;
        const char *sslmode;
        const char *expected;
    };
    // Each case has a single bad value: no database name, an unknown SSL mode, an unknown engine.
    // The other fields are filled or left empty so that they raise no complaint first.
    const Case cases[] = {
        {"postgresql", "", "", "dbname"},
        {"postgresql", "bells", "sometimes", "sslmode"},
        {"oracle", "bells", "", "engine"},
    };
    for (const Case &c : cases) {
        StoreSettings s;
        s.engine = QString::fromUtf8(c.engine);
        s.dbname = QString::fromUtf8(c.dbname);
        s.sslmode = QString::fromUtf8(c.sslmode);
        // The client library takes a host that starts with a slash as a socket directory. No
        // server listens in this one, so even an attempted connection would reach nothing.
        s.host = dir.path();
        Settings(dir.path()).writeStore(s);
        QString error;
        EXPECT_FALSE(openConfiguredStore(dir.path(), &error).isValid()) << c.expected;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.expected))) << error.toStdString();
        QString report;
        EXPECT_FALSE(checkStore(dir.path(), &report));
        // The report opens with the words for "connection failed".
        EXPECT_TRUE(report.startsWith(QStringLiteral("连接失败"))) << report.toStdString();
    }
}

} // namespace
