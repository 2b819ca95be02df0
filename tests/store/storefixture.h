#pragma once

#include "store/entryrecord.h"
#include "store/tdm.h"
#include "testing/fakedialogs.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>

// A data module over a fresh draft.dat in a private temporary directory, and a second, raw
// connection to the same file for arranging rows the program itself never writes.
class StoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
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
            m_raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_rawName);
            m_raw.setDatabaseName(m_dm->databasePath());
            ASSERT_TRUE(m_raw.open());
        }
        QSqlQuery q(m_raw);
        ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant &v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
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
    std::unique_ptr<TDM> m_dm;
    QSqlDatabase m_raw;
    const QString m_rawName = QStringLiteral("store-test-raw");
};
