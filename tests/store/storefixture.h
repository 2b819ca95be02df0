#pragma once

#include "base/settings.h"
#include "store/entryrecord.h"
#include "store/tdm.h"
#include "testing/fakedialogs.h"

#include "common/privatepostgres.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>
#include <string>

enum class StoreEngine { Sqlite, Postgresql };

// A data module over a fresh store: draft.dat in a private temporary directory, or a new
// database on the tests' private PostgreSQL server named by the [Store] section of that
// directory's setinfo.ini; and a second, raw connection to the same store for arranging rows
// the program itself never writes.
class StoreFixture : public ::testing::Test
{
protected:
    virtual StoreEngine engine() const { return StoreEngine::Sqlite; }
    bool onServer() const { return engine() == StoreEngine::Postgresql; }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        if (onServer()) {
            PrivatePostgres &server = PrivatePostgres::shared();
            TOLVANE_REQUIRE_POSTGRES(server);
            QString error;
            m_serverDb = server.createDatabase(&error);
            ASSERT_FALSE(m_serverDb.isEmpty()) << error.toStdString();
            Settings(m_dir.path()).writeStore(server.settingsFor(m_serverDb));
        }
        m_dm = std::make_unique<TDM>(m_dir.path());
        ASSERT_TRUE(m_dm->DataModuleCreate()) << m_dm->lastError().toStdString();
    }

    void TearDown() override
    {
        m_dm.reset();
        if (m_raw.isValid()) {
            m_raw.close();
            m_raw = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_rawName);
        }
        PrivatePostgres::shared().dropDatabase(m_serverDb);
    }

    // A new data module over the same file. Tests that reshape a table reopen afterwards: Qt's
    // SQLite driver cannot follow a column count that changes under an open connection.
    void reopen()
    {
        m_dm.reset();
        m_dm = std::make_unique<TDM>(m_dir.path());
        ASSERT_TRUE(m_dm->DataModuleCreate()) << m_dm->lastError().toStdString();
    }

    // Runs one statement on the raw connection; values bound in order to "?" placeholders.
    void raw(const QString &sql, const QVariantList &values = {})
    {
        if (!m_raw.isValid()) {
            if (onServer()) {
                const PrivatePostgres &server = PrivatePostgres::shared();
                m_raw = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_rawName);
                m_raw.setHostName(server.socketDirectory());
                m_raw.setUserName(PrivatePostgres::kAdmin);
                m_raw.setDatabaseName(m_serverDb);
            } else {
                m_raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_rawName);
                m_raw.setDatabaseName(m_dm->databasePath());
            }
            ASSERT_TRUE(m_raw.open());
        }
        QSqlQuery q(m_raw);
        if (values.isEmpty()) { // the server prepares no table definitions
            ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
            return;
        }
        ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant &v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    // A trigger that refuses every `event` ("insert" or "delete") on `table` for the rows
    // meeting `condition` (on new. or old.; empty: all rows), on either engine.
    void refuseRows(const QString &event, const QString &table, const QString &condition = {})
    {
        const QString name = QStringLiteral("refuse_%1_%2").arg(event, table);
        if (!onServer()) {
            raw(QStringLiteral("create trigger %1 before %2 on %3 %4 begin select "
                               "raise(abort, 'refused by trigger'); end")
                    .arg(name, event, table,
                         condition.isEmpty() ? QString() : QStringLiteral("when ") + condition));
            return;
        }
        raw(QStringLiteral("create function %1() returns trigger language plpgsql as $fn$ begin "
                           "if %2 then raise exception 'refused by trigger'; end if; "
                           "if TG_OP = 'DELETE' then return old; end if; return new; end $fn$")
                .arg(name, condition.isEmpty() ? QStringLiteral("true") : condition));
        raw(QStringLiteral("create trigger %1 before %2 on %3 for each row execute function %1()")
                .arg(name, event, table));
    }

    // The auto-number key column of a table made by a test.
    QString autoNumberKey() const
    {
        return onServer() ? QStringLiteral("id serial primary key")
                          : QStringLiteral("id integer primary key autoincrement");
    }

    static EntryRecord entry(const QString &timetable, const QString &start, const QString &end,
                             const QString &name = QStringLiteral("第一节上课"))
    {
        EntryRecord e;
        e.name = name;
        e.playtime = start;
        e.endtime = end;
        e.filepath = QStringLiteral("/srv/bells/ring.mp3");
        e.weekdays = {true, true, true, true, true, false, false};
        e.playmodel = QStringLiteral("单曲播放");
        e.scheduling = timetable;
        e.weather = QStringLiteral("全天侯");
        return e;
    }

    // Files an entry under `timetable`, leaving Q_mp3 bound to it.
    int addEntry(const QString &timetable, const QString &start, const QString &end,
                 const QString &name = QStringLiteral("第一节上课"))
    {
        m_dm->getgriddata(timetable);
        EntryRecord e = entry(timetable, start, end, name);
        EXPECT_TRUE(m_dm->appendEntry(e));
        return e.id;
    }

    QTemporaryDir m_dir;
    QString m_serverDb; // the test's database on the server, empty for draft.dat
    std::unique_ptr<TDM> m_dm;
    QSqlDatabase m_raw;
    const QString m_rawName = QStringLiteral("store-test-raw");
};

// The same tests on both engines: TEST_P on a fixture derived from this one, instantiated with
// TOLVANE_ON_BOTH_ENGINES(Fixture).
class BothEngines : public StoreFixture, public ::testing::WithParamInterface<StoreEngine>
{
protected:
    StoreEngine engine() const override { return GetParam(); }
};

inline std::string storeEngineName(const ::testing::TestParamInfo<StoreEngine> &info)
{
    return info.param == StoreEngine::Sqlite ? "Sqlite" : "Postgresql";
}

#define TOLVANE_ON_BOTH_ENGINES(fixture)                                                           \
    INSTANTIATE_TEST_SUITE_P(Engines, fixture,                                                     \
                             ::testing::Values(StoreEngine::Sqlite, StoreEngine::Postgresql),      \
                             storeEngineName)
