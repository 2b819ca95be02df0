/*
 * Checks the emergency presets, the log of emergencies and its CSV export. The store tests run
 * once per engine through the BothEngines fixture and reach the data through m_dm->Conn1(), while
 * raw() puts the database into states that the store's own calls do not produce. Log tests append
 * rows and then ask running() what the rows add up to. The CSV test needs no database and works on
 * rows built in memory.
 */
#include "store/emergencystore.h"
#include "store/schema.h"
#include "storefixture.h"

#include <QSqlRecord>

class EmergencyStore : public BothEngines
{
};
TOLVANE_ON_BOTH_ENGINES(EmergencyStore);

TEST_P(EmergencyStore, ANewStoreHoldsTheThreePresetsWithTexts)
{
    const QList<EmergencyPreset> presets = EmergencyLog::presets(m_dm->Conn1());
    ASSERT_EQ(presets.size(), 3);
    EXPECT_EQ(presets[0].name, QStringLiteral("封闭校园"));
    EXPECT_EQ(presets[1].name, QStringLiteral("火警疏散"));
    EXPECT_EQ(presets[2].name, QStringLiteral("地震疏散"));
    for (const EmergencyPreset &p : presets) {
        EXPECT_FALSE(p.soundText.isEmpty()) << qPrintable(p.name);
        EXPECT_FALSE(p.clearText.isEmpty()) << qPrintable(p.name);
        EXPECT_TRUE(p.soundFile.isEmpty()) << qPrintable(p.name);
    }
    EXPECT_FALSE(EmergencyLog::preset(m_dm->Conn1(), QStringLiteral("不存在")).has_value());
    EXPECT_FALSE(EmergencyLog::running(m_dm->Conn1()).has_value());
}

TEST_P(EmergencyStore, AnOlderFileGetsTheTablesOnceAndKeepsItsRows)
{
    // The row in an unrelated table is the witness: if reopening replaced the database instead of
    // adding the two tables, this name would be gone.
    raw(QStringLiteral("insert into scheduling (scheduling) values (?)"), {QStringLiteral("夏季")});
    raw(QStringLiteral("drop table emergency"));
    raw(QStringLiteral("drop table emergencylog"));
    reopen();
    EXPECT_EQ(m_dm->timetableNames(), QStringList{QStringLiteral("夏季")});
    EXPECT_EQ(EmergencyLog::presets(m_dm->Conn1()).size(), 3);

    // A second start finds them and adds nothing; an edited preset stays as edited.
    raw(QStringLiteral("update emergency set soundtext = ? where name = ?"),
        {QStringLiteral("改过的"), QStringLiteral("火警疏散")});
    reopen();
    EXPECT_EQ(EmergencyLog::presets(m_dm->Conn1()).size(), 3);
    EXPECT_EQ(EmergencyLog::preset(m_dm->Conn1(), QStringLiteral("火警疏散"))->soundText,
              QStringLiteral("改过的"));
}

TEST_P(EmergencyStore, AHalfMadeUpgradeLeavesNothingBehind)
{
    // A file holding only one of the two tables: the upgrade's first create fails on the one
    // there, and the transaction takes everything back. The store still opens and rings; the
    // reason is kept for the status bar.
    raw(QStringLiteral("drop table emergencylog"));
    raw(QStringLiteral("drop table emergency"));
    raw(QStringLiteral("create table emergencylog (x integer)"));
    // The old TDM must be destroyed first. A plain assignment would build the new one while the
    // old one still had the same directory open.
    m_dm.reset();
    m_dm = std::make_unique<TDM>(m_dir.path());
    // A failed upgrade does not make DataModuleCreate() return false; upgradeError() is the only
    // sign of it here.
    EXPECT_TRUE(m_dm->DataModuleCreate());
    EXPECT_FALSE(m_dm->upgradeError().isEmpty());
    // The table was dropped above, so finding it now would mean that part of the upgrade had been
    // kept.
    EXPECT_FALSE(m_raw.tables().contains(QStringLiteral("emergency")));
}

TEST_P(EmergencyStore, TheRecordTellsWhetherAnEmergencyIsStillRunning)
{
    const QDateTime t(QDate(2026, 3, 2), QTime(9, 30, 5));
    const QSqlDatabase &db = m_dm->Conn1();
    EmergencyLog::append(
        db, {t, QStringLiteral("火警疏散"), EmergencyLog::kStart, QStringLiteral("窗口"), true});
    EmergencyLog::append(db, {t.addSecs(60), QStringLiteral("火警疏散"), EmergencyLog::kRepeat,
                              QStringLiteral("窗口"), true});
    std::optional<EmergencyLogRow> running = EmergencyLog::running(db);
    ASSERT_TRUE(running.has_value());
    EXPECT_EQ(running->name, QStringLiteral("火警疏散"));
    // The time is that of the start row, not of the repeat logged 60 seconds later, so a repeat
    // does not move the beginning of an emergency.
    EXPECT_EQ(running->happened, t);
    EXPECT_TRUE(running->drill);
    EXPECT_EQ(running->origin, QStringLiteral("窗口"));

    EmergencyLog::append(db, {t.addSecs(120), QStringLiteral("火警疏散"), EmergencyLog::kAllClear,
                              QStringLiteral("托盘"), true});
    // The all-clear ends the emergency although it comes from another origin than the start; the
    // two need not match.
    EXPECT_FALSE(EmergencyLog::running(db).has_value());
    const QList<EmergencyLogRow> rows = EmergencyLog::rows(db);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2].event, EmergencyLog::kAllClear);
    EXPECT_EQ(rows[2].origin, QStringLiteral("托盘"));
}

TEST(EmergencyCsv, CarriesABomAHeadingAndQuotesWhatNeedsIt)
{
    const QDateTime t(QDate(2026, 3, 2), QTime(9, 30, 5));
    // The second name holds both a comma and quotes, so the field is wrapped in quotes and each
    // inner quote is doubled. The address has neither and stays bare.
    const QByteArray csv = EmergencyLog::csv(
        {{t, QStringLiteral("火警疏散"), EmergencyLog::kStart, QStringLiteral("窗口"), true},
         {t.addSecs(60), QStringLiteral("演练,\"二\""), EmergencyLog::kAllClear,
          QStringLiteral("http://127.0.0.5/"), false}});
    // An ASSERT, because the comparison below cuts off exactly these three bytes.
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(
        QString::fromUtf8(csv.mid(3)),
        QStringLiteral("时间,名称,事件,来源,演练\r\n"
                       "2026-03-02 09:30:05,火警疏散,开始,窗口,是\r\n"
                       "2026-03-02 09:31:05,\"演练,\"\"二\"\"\",解除,http://127.0.0.5/,否\r\n"));
}
