#pragma once

// A PostgreSQL server of the tests' own: never the machine's. Under ctest one server serves a
// whole test run (started and stopped by the "pgserver" fixture, which passes its directory in
// TOLVANE_TEST_PG_DIR); a test executable run by hand starts one of its own in the build tree
// and stops it when it exits. The server listens only on a Unix socket in its directory. Each
// test works in a database of its own, dropped at its end.

#include "base/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QUuid>
#include <cstdlib>

#ifndef TOLVANE_SOURCE_DIR
#error "privatepostgres.h needs TOLVANE_SOURCE_DIR"
#endif
#ifndef TOLVANE_PG_TEST_ROOT
#error "privatepostgres.h needs TOLVANE_PG_TEST_ROOT"
#endif

class PrivatePostgres
{
public:
    static inline const QString kAdmin = QStringLiteral("tolvane_admin");

    // The server of this process, started at the first call.
    static PrivatePostgres &shared()
    {
        static PrivatePostgres *server = [] {
            auto *s = new PrivatePostgres;
            // After main: no Qt left to start a process with.
            std::atexit([] {
                const std::string dir = shared().m_dir.toStdString();
                if (shared().m_own &&
                    std::system(
                        ("'" TOLVANE_SOURCE_DIR "/tests/common/pgserver.sh' remove '" + dir + "'")
                            .c_str()) != 0) {
                }
            });
            return s;
        }();
        return *server;
    }

    bool available() const { return m_problem.isEmpty(); }
    // No server binaries on this machine: the only reason a test may skip (CI installs them).
    bool binariesMissing() const { return m_binariesMissing; }
    // Why there is no server (no binaries, a failed start); empty when there is one.
    QString problem() const { return m_problem; }
    QString socketDirectory() const { return m_dir + QStringLiteral("/sock"); }
    QString directory() const { return m_dir; }
    bool ownServer() const { return m_own; }

    // Runs one statement as the superuser on the maintenance database.
    bool admin(const QString &sql, QString *error = nullptr)
    {
        QSqlDatabase db = QSqlDatabase::database(m_adminName, false);
        if (!db.isValid()) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_adminName);
            db.setHostName(socketDirectory());
            db.setUserName(kAdmin);
            db.setDatabaseName(QStringLiteral("postgres"));
        }
        if (!db.isOpen() && !db.open()) {
            if (error)
                *error = db.lastError().text();
            return false;
        }
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
        return true;
    }

    // A new empty database for one test.
    QString createDatabase(QString *error = nullptr)
    {
        const QString name =
            QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
        if (!admin(QStringLiteral("create database %1").arg(name), error))
            return QString();
        return name;
    }
    void dropDatabase(const QString &name)
    {
        if (!name.isEmpty())
            admin(QStringLiteral("drop database if exists %1 with (force)").arg(name));
    }

    // [Store] settings naming `dbname` on this server as the superuser.
    StoreSettings settingsFor(const QString &dbname, const QString &site = QString()) const
    {
        StoreSettings s;
        s.engine = StoreSettings::kPostgresql;
        s.host = socketDirectory();
        s.dbname = dbname;
        s.user = kAdmin;
        s.site = site;
        return s;
    }

    // Stops, and starts again with its databases, the server this process started itself (for
    // tests of a server that goes away); false for the shared server of a ctest run.
    bool stopOwn() { return m_own && script(QStringLiteral("stop")) == 0; }
    bool startOwnAgain() { return m_own && script(QStringLiteral("up")) == 0; }

    // A server of the caller's own, apart from the shared one (for a test that stops it),
    // stopped and removed when this goes.
    struct Own {
    };
    explicit PrivatePostgres(Own)
    {
        static int count = 0;
        ++count;
        m_adminName += QString::number(count);
        start(QStringLiteral(TOLVANE_PG_TEST_ROOT "/own-%1-%2")
                  .arg(QCoreApplication::applicationPid())
                  .arg(count));
    }
    ~PrivatePostgres()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_adminName, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_adminName);
        if (m_own)
            script(QStringLiteral("remove"));
    }
    PrivatePostgres(const PrivatePostgres &) = delete;
    PrivatePostgres &operator=(const PrivatePostgres &) = delete;

private:
    PrivatePostgres()
    {
        const QString shared = qEnvironmentVariable("TOLVANE_TEST_PG_DIR");
        if (!shared.isEmpty() && QFile::exists(shared + QStringLiteral("/sock/.s.PGSQL.5432"))) {
            m_dir = shared;
            return;
        }
        removeServersOfEndedProcesses();
        start(
            QStringLiteral(TOLVANE_PG_TEST_ROOT "/own-%1").arg(QCoreApplication::applicationPid()));
    }

    void start(const QString &dir)
    {
        m_dir = dir;
        const int rc = script(QStringLiteral("start"));
        m_binariesMissing = rc == 3;
        if (rc == 3)
            m_problem = QStringLiteral("no PostgreSQL server binaries on this machine");
        else if (rc != 0)
            m_problem =
                QStringLiteral("the private PostgreSQL server did not start (see %1)").arg(m_dir);
        else
            m_own = true;
    }

    // A test process killed before its end (a broken pipe, a crash) leaves its server behind:
    // the next one stops it and removes its directory.
    static void removeServersOfEndedProcesses()
    {
        const QDir root(QStringLiteral(TOLVANE_PG_TEST_ROOT));
        for (const QString &entry : root.entryList({QStringLiteral("own-*")}, QDir::Dirs)) {
            const QString pid = entry.mid(4).section(QLatin1Char('-'), 0, 0);
            if (QFile::exists(QStringLiteral("/proc/") + pid))
                continue;
            const QString dir = root.filePath(entry);
            run({QStringLiteral("remove"), dir});
        }
    }

    int script(const QString &action) { return run({action, m_dir}); }
    static int run(const QStringList &args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(TOLVANE_SOURCE_DIR "/tests/common/pgserver.sh"), args);
        if (!p.waitForFinished(120000))
            return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QString m_dir;
    QString m_problem;
    bool m_own = false;
    bool m_binariesMissing = false;
    QString m_adminName = QStringLiteral("private-postgres-admin");
};

// A server of one test suite's own, started at its first use. The suite stops it in its
// TearDownTestSuite, while Qt's database layer still stands: a static left to the exit would
// close its connection after that layer is gone.
class SuitePostgres
{
public:
    PrivatePostgres &get()
    {
        if (!m_server)
            m_server = std::make_unique<PrivatePostgres>(PrivatePostgres::Own{});
        return *m_server;
    }
    void stop() { m_server.reset(); }

private:
    std::unique_ptr<PrivatePostgres> m_server;
};

// In a test body or SetUp: skips when the machine has no server binaries, fails when the
// server is there but did not start.
#define TOLVANE_REQUIRE_POSTGRES(server)                                                           \
    do {                                                                                           \
        if ((server).binariesMissing())                                                            \
            GTEST_SKIP() << (server).problem().toStdString();                                      \
        ASSERT_TRUE((server).available()) << (server).problem().toStdString();                     \
    } while (false)
