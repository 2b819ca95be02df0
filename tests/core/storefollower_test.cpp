#include "audio/musiclistcontroller.h"
#include "audio/playerengine.h"
#include "audio/zoneplayer.h"
#include "audio/zonerouter.h"
#include "base/settings.h"
#include "base/statusbarmodel.h"
#include "calendar/icsimportjob.h"
#include "core/core.h"
#include "core/storefollower.h"
#include "editing/entrygridmodel.h"
#include "platform/clock.h"
#include "platform/outputmixer.h"
#include "scheduler/dayplan.h"
#include "scheduler/scheduler.h"
#include "speech/textreader.h"
#include "store/serverlink.h"
#include "store/sqlstatement.h"
#include "store/storeerror.h"
#include "store/tdm.h"
#include "store/zonetables.h"
#include "testing/fakeaudiolibrary.h"
#include "testing/fakedialogs.h"
#include "testing/fakespeechvoice.h"

#include "common/privatepostgres.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace
{

// Two bell PCs on one database of the private server: "东楼" edits through its data module,
// "西楼" runs a whole core and follows.
class SharedStore : public ::testing::Test
{
protected:
    // A test that stops the server runs on one of its own.
    virtual bool ownServer() const { return false; }

    void SetUp() override
    {
        if (ownServer())
            m_ownServer = std::make_unique<PrivatePostgres>(PrivatePostgres::Own{});
        PrivatePostgres &server = ownServer() ? *m_ownServer : PrivatePostgres::shared();
        TOLVANE_REQUIRE_POSTGRES(server);
        QString error;
        m_db = server.createDatabase(&error);
        ASSERT_FALSE(m_db.isEmpty()) << error.toStdString();
        Settings(m_east.path()).writeStore(server.settingsFor(m_db, QStringLiteral("东楼")));
        Settings(m_west.path()).writeStore(server.settingsFor(m_db, QStringLiteral("西楼")));
        Settings(m_west.path()).writeRunplaymp3(true);

        east = std::make_unique<TDM>(m_east.path());
        ASSERT_TRUE(east->DataModuleCreate()) << east->lastError().toStdString();
        east->addTimetable(QStringLiteral("夏季"));
        m_first = addEntry(QStringLiteral("夏季"), "08:00:00", "08:10:00");
        addEntry(QStringLiteral("夏季"), "09:00:00", "09:10:00");

        west = std::make_unique<TDM>(m_west.path());
        ASSERT_TRUE(west->DataModuleCreate()) << west->lastError().toStdString();
        CoreParts parts;
        parts.audio = std::make_unique<FakeAudioLibrary>();
        const QList<SpeechVoice::Voice> voices{{QStringLiteral("cmn"), QStringLiteral("Chinese")}};
        parts.voice = std::make_unique<FakeSpeechVoice>(voices);
        parts.setupVoice = std::make_unique<FakeSpeechVoice>(voices);
        m_westSettings = std::make_unique<Settings>(m_west.path());
        core = std::make_unique<Core>(*west, *m_westSettings, clock, dialogs, std::move(parts));
        FakeOutputMixer mixer(m_west.path());
        core->startup(mixer);
    }

    void TearDown() override
    {
        if (core) {
            core->flags().SpeechStopRequest = true;
            core->reader().waitUntilIdle(std::chrono::seconds(5));
        }
        core.reset();
        west.reset();
        east.reset();
        if (!m_ownServer)
            PrivatePostgres::shared().dropDatabase(m_db);
        m_ownServer.reset();
    }

    int addEntry(const QString &timetable, const char *start, const char *end)
    {
        EntryRecord e;
        e.name = QStringLiteral("铃 %1").arg(QString::fromLatin1(start));
        e.playtime = QString::fromLatin1(start);
        e.endtime = QString::fromLatin1(end);
        e.filepath = QStringLiteral("/srv/bells/ring.mp3");
        e.weekdays = {true, true, true, true, true, true, true};
        e.playmodel = QStringLiteral("单曲播放");
        e.scheduling = timetable;
        e.weather = QStringLiteral("全天侯");
        east->getgriddata(timetable);
        EXPECT_TRUE(east->appendEntry(e));
        return e.id;
    }

    DayPlan &plan() { return core->scheduler().dayPlan(); }
    QString markOf(int id)
    {
        for (int row = 1; row <= plan().entryCount(); ++row)
            if (plan().cell(row, DayPlan::Id).toInt() == id)
                return plan().cell(row, DayPlan::Mark);
        return QStringLiteral("(no row)");
    }
    QString status() { return core->status().panel(StatusBarModel::kPanels - 1); }

    std::unique_ptr<PrivatePostgres> m_ownServer;
    QTemporaryDir m_east;
    QTemporaryDir m_west;
    QString m_db;
    int m_first = 0;
    FakeDialogs dialogs;
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(8, 5, 0))};
    std::unique_ptr<TDM> east;
    std::unique_ptr<TDM> west;
    std::unique_ptr<Settings> m_westSettings;
    std::unique_ptr<Core> core;
};

// An entry added on one PC reaches the other's day plan, the rows it has dealt with keep their
// marks, and a rename of the running timetable is followed.
TEST_F(SharedStore, ChangesOfTheRunningTimetableRebuildTheOtherDayPlanKeepingItsMarks)
{
    ASSERT_EQ(plan().entryCount(), 2);
    clock.set(QDateTime(QDate(2026, 1, 5), QTime(8, 5, 1)));
    core->scheduler().playmp3Timer();
    ASSERT_EQ(markOf(m_first), DayPlan::kDone);

    const int added = addEntry(QStringLiteral("夏季"), "10:00:00", "10:05:00");
    ASSERT_TRUE(QTest::qWaitFor([&] { return plan().entryCount() == 3; }, 10000));
    EXPECT_EQ(markOf(m_first), DayPlan::kDone);
    EXPECT_EQ(markOf(added), QString());
    EXPECT_EQ(status(), QStringLiteral("作息时间表已由 东楼 更新"));

    // A rename as one transaction: the timetable row and its entries.
    core->status().setPanel(StatusBarModel::kPanels - 1, QString());
    {
        QSqlDatabase db = east->Conn1();
        SqlTransaction t(db);
        SqlStatement::exec(db, "update scheduling set scheduling = :n where scheduling = :o",
                           {{":n", QStringLiteral("秋季")}, {":o", QStringLiteral("夏季")}});
        SqlStatement::exec(db, "update sch_det set scheduling = :n where scheduling = :o",
                           {{":n", QStringLiteral("秋季")}, {":o", QStringLiteral("夏季")}});
        t.commit();
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return core->scheduler().activeTimetableName() == QStringLiteral("秋季"); }, 10000));
    EXPECT_EQ(plan().entryCount(), 3);
    EXPECT_EQ(markOf(m_first), DayPlan::kDone);
    EXPECT_EQ(west->boundTimetable(), QStringLiteral("秋季"));
    EXPECT_EQ(status(), QStringLiteral("作息时间表已由 东楼 更新"));
}

// Another timetable's change refreshes the list but says nothing; the music list is read again;
// what this PC writes itself is not followed.
TEST_F(SharedStore, OtherTimetablesTheMusicListAndOwnChanges)
{
    QSignalSpy followed(&core->storeFollower(), &StoreFollower::followed);
    east->addTimetable(QStringLiteral("冬季"));
    ASSERT_TRUE(followed.wait(10000));
    EXPECT_EQ(status(), QString());
    EXPECT_EQ(plan().entryCount(), 2);

    QSignalSpy music(&core->musicList(), &MusicListController::changed);
    east->addMusicRow(QStringLiteral("运动员进行曲.mp3"), QStringLiteral("/srv/music"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return music.count() > 0; }, 10000));
    EXPECT_EQ(status(), QString());

    // The west's own write: nothing comes back to it; the east's next one does.
    const int before = followed.count();
    west->addTimetable(QStringLiteral("西楼自己的"));
    east->addTimetable(QStringLiteral("考试周"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return followed.count() > before; }, 10000));
    QTest::qWait(200);
    EXPECT_EQ(followed.count(), before + 1);
}

// Zones the east sets up, and an entry put in one, reach the west's players and its day plan;
// a zone renamed there is renamed here.
TEST_F(SharedStore, ZoneEditsAreFollowed)
{
    QSqlDatabase db = east->Conn1();
    ZoneRow zone{0, QStringLiteral("操场"), QStringLiteral("field"), 70};
    ZoneTables::addZone(db, zone);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return core->engine().zones().player(zone.id) != nullptr; }, 10000));
    EXPECT_EQ(core->engine().zones().player(zone.id)->zoneVolume(), 70);

    ZoneTables::setEntryTargets(db, m_first, {{ZoneTarget::Kind::Zone, zone.id}});
    auto zonesOfFirst = [&] {
        for (int row = 1; row <= plan().entryCount(); ++row)
            if (plan().cell(row, DayPlan::Id).toInt() == m_first)
                return plan().cell(row, DayPlan::Zones);
        return QStringLiteral("(no row)");
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return zonesOfFirst() == QStringLiteral("操场"); }, 10000));
    EXPECT_EQ(core->engine().zones().zonesFor(QString::number(m_first)), QList<int>{zone.id});

    zone.name = QStringLiteral("运动场");
    ZoneTables::updateZone(db, zone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return zonesOfFirst() == QStringLiteral("运动场"); }, 10000));
    EXPECT_EQ(core->engine().zones().player(zone.id)->name(), QStringLiteral("运动场"));
}

// A calendar the east imports through its worker, on a connection of the worker's own, reaches
// the west's today and is named as the east's change.
TEST_F(SharedStore, ACalendarWrittenByAWorkerIsFollowedAndNamedByItsSite)
{
    const calendar::IcsPlan plan = calendar::readIcs(
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//CN\r\nBEGIN:VEVENT\r\nUID:1@t\r\n"
        "SUMMARY:停电\r\nDTSTART;VALUE=DATE:20260105\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    ASSERT_EQ(plan.noBroadcast.size(), 1);
    calendar::IcsImportJob job;
    QSignalSpy applied(&job, &calendar::IcsImportJob::applied);
    QSignalSpy failed(&job, &calendar::IcsImportJob::failed);
    ASSERT_TRUE(job.apply(east->connectionSpec(), plan));
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied.count() + failed.count() > 0; }, 20000));
    ASSERT_EQ(failed.count(), 0) << failed.first().first().toString().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return core->scheduler().modes().noMusicToday(); }, 10000));
    EXPECT_EQ(status(), QStringLiteral("作息时间表已由 东楼 更新"));
}

// The entry editor's grid on the west, over its shared entry query, saving through it.
class OpenEditor : public SharedStore
{
protected:
    void SetUp() override
    {
        SharedStore::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        grid = std::make_unique<EntryGridModel>(*west, false);
        grid->poster = [this](EntryRecord &row) {
            const EntryVerdict verdict = west->postEntry(row);
            refusal = verdict.message;
            return bool(verdict);
        };
    }
    void TearDown() override
    {
        grid.reset();
        SharedStore::TearDown();
    }
    // Types `text` into the subject of `row`, as the grid's cell editor does.
    void type(int row, const QString &text)
    {
        ASSERT_TRUE(grid->setData(grid->index(row, EntryGridModel::Name), text, Qt::EditRole));
    }
    QString subject(int row)
    {
        return grid->data(grid->index(row, EntryGridModel::Name)).toString();
    }
    bool waitForNotice()
    {
        return QTest::qWaitFor([&] { return !grid->notice().isEmpty(); }, 10000);
    }

    std::unique_ptr<EntryGridModel> grid;
    QString refusal;
};

// An editor open on a timetable other than the running one is read again when another PC
// changes that timetable; the day plan is left alone.
TEST_F(OpenEditor, OnAnotherTimetableItIsReadAgain)
{
    east->addTimetable(QStringLiteral("冬季"));
    addEntry(QStringLiteral("冬季"), "07:30:00", "07:35:00");
    west->getgriddata(QStringLiteral("冬季"));
    ASSERT_EQ(grid->rowCount(), 1);

    addEntry(QStringLiteral("冬季"), "12:00:00", "12:05:00");
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->rowCount() == 2; }, 10000));
    EXPECT_EQ(grid->notice(), EntryGridModel::changedBy(QStringLiteral("东楼")));
    EXPECT_EQ(west->boundTimetable(), QStringLiteral("冬季"));
    EXPECT_EQ(plan().entryCount(), 2);
    EXPECT_EQ(status(), QString());

    // Renamed there: the editor follows it under its new name.
    QSignalSpy renamed(grid.get(), &EntryGridModel::renamedElsewhere);
    {
        QSqlDatabase db = east->Conn1();
        SqlTransaction t(db);
        SqlStatement::exec(db, "update scheduling set scheduling = :n where scheduling = :o",
                           {{":n", QStringLiteral("寒假")}, {":o", QStringLiteral("冬季")}});
        SqlStatement::exec(db, "update sch_det set scheduling = :n where scheduling = :o",
                           {{":n", QStringLiteral("寒假")}, {":o", QStringLiteral("冬季")}});
        t.commit();
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return west->boundTimetable() == QStringLiteral("寒假"); }, 10000));
    EXPECT_EQ(grid->rowCount(), 2);
    ASSERT_EQ(renamed.count(), 1);
    EXPECT_EQ(renamed.first().at(1).toString(), QStringLiteral("寒假"));
}

// The running timetable changes elsewhere while a row is typed: the day plan is rebuilt, the
// typed row stays with its values and the notice says so; the other rows follow once it is saved.
TEST_F(OpenEditor, ARowBeingTypedOutlivesTheRebuildAndIsSaved)
{
    ASSERT_EQ(west->boundTimetable(), QStringLiteral("夏季"));
    ASSERT_EQ(grid->rowCount(), 2);
    const int second = grid->idAt(1);
    type(0, QStringLiteral("早读"));

    // Sorted first: the query's rows move while the grid's stay.
    const int early = addEntry(QStringLiteral("夏季"), "07:00:00", "07:05:00");
    ASSERT_TRUE(QTest::qWaitFor([&] { return plan().entryCount() == 3; }, 10000));
    EXPECT_EQ(grid->pendingRow(), 0);
    EXPECT_EQ(subject(0), QStringLiteral("早读"));
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_TRUE(grid->behind());
    EXPECT_EQ(grid->notice(), EntryGridModel::changedWhileEditing(QStringLiteral("东楼")));
    EXPECT_EQ(status(), QStringLiteral("作息时间表已由 东楼 更新"));
    // What the user sees is what a delete or a test-play takes.
    grid->setCurrentRow(1);
    ASSERT_TRUE(west->Q_mp3().current());
    EXPECT_EQ(west->Q_mp3().current()->id, second);

    ASSERT_TRUE(grid->submitRow()) << refusal.toStdString();
    EXPECT_FALSE(grid->behind());
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->idAt(0), early);
    EXPECT_EQ(grid->rowOfId(m_first), 1);
    EXPECT_EQ(subject(1), QStringLiteral("早读"));
    EXPECT_EQ(grid->notice(), EntryGridModel::changedBy(QStringLiteral("东楼")));
    EXPECT_EQ(east->entriesOf(QStringLiteral("夏季")).at(1).name, QStringLiteral("早读"));
}

// The same row changed elsewhere while it is typed: the edit is kept until it is saved, and the
// save is refused naming the other PC, the grid then showing what is stored. Dropping the edit
// instead reads the held-back rows in.
TEST_F(OpenEditor, ACollidingSaveIsRefusedAndADroppedEditCatchesUp)
{
    type(0, QStringLiteral("西楼的改动"));
    EntryRecord theirs = east->entriesOf(QStringLiteral("夏季")).first();
    theirs.name = QStringLiteral("东楼的改动");
    east->getgriddata(QStringLiteral("夏季"));
    ASSERT_TRUE(east->postEntry(theirs));
    ASSERT_TRUE(waitForNotice());
    EXPECT_EQ(subject(0), QStringLiteral("西楼的改动"));

    EXPECT_FALSE(grid->submitRow());
    EXPECT_EQ(refusal, EntryQuery::staleMessage(QStringLiteral("东楼")));
    EXPECT_EQ(grid->pendingRow(), -1);
    EXPECT_EQ(subject(0), QStringLiteral("东楼的改动"));
    EXPECT_EQ(east->entriesOf(QStringLiteral("夏季")).first().name, QStringLiteral("东楼的改动"));

    grid->clearNotice();
    type(1, QStringLiteral("不要了"));
    addEntry(QStringLiteral("夏季"), "10:00:00", "10:05:00");
    ASSERT_TRUE(waitForNotice());
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->behind(); }, 10000));
    EXPECT_EQ(grid->rowCount(), 2);
    grid->revertRow();
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->notice(), EntryGridModel::changedBy(QStringLiteral("东楼")));
}

class ServerGone : public SharedStore
{
protected:
    bool ownServer() const override { return true; }
};

// The server stops mid-morning: the bells of the loaded day plan keep ringing, the status bar
// says so, a write is refused; once the server is back the copy reconnects by itself and reads
// what changed meanwhile, keeping its marks.
TEST_F(ServerGone, BellsKeepRingingAndTheCopyReconnectsAndRereads)
{
    clock.set(QDateTime(QDate(2026, 1, 5), QTime(8, 5, 1)));
    core->scheduler().playmp3Timer();
    ASSERT_EQ(markOf(m_first), DayPlan::kDone);

    // The last panel's texts from here on: the 09:00 bell's missing file may be reported
    // there after the reconnection, once its play log row could be written.
    QStringList shown;
    QObject::connect(&core->status(), &StatusBarModel::panelChanged, &core->status(),
                     [&shown](int index, const QString &text) {
                         if (index == StatusBarModel::kPanels - 1)
                             shown << text;
                     });
    ASSERT_TRUE(m_ownServer->stopOwn());
    EXPECT_FALSE(core->storeFollower().link().check());
    EXPECT_EQ(status(), ServerLink::kAwayMessage);
    EXPECT_GE(core->storeFollower().link().backoffMs(), ServerLink::kFirstBackoffMs);
    try {
        west->addTimetable(QStringLiteral("离线时加的"));
        ADD_FAILURE() << "a write while the server is away went through";
    } catch (const StoreError &e) {
        EXPECT_TRUE(e.message().startsWith(SqlStatement::kServerAwayMessage)) << e.what();
    }

    clock.set(QDateTime(QDate(2026, 1, 5), QTime(9, 0, 1)));
    core->scheduler().playmp3Timer();
    EXPECT_EQ(plan().cell(2, DayPlan::Mark), DayPlan::kDone);

    int added = 0;
    {
        // The same PC started again meanwhile: it rings from its local copy and says so.
        TDM restarted(m_west.path());
        ASSERT_TRUE(restarted.DataModuleCreate()) << restarted.lastError().toStdString();
        EXPECT_TRUE(restarted.runningFromLocalCopy());
        CoreParts parts;
        parts.audio = std::make_unique<FakeAudioLibrary>();
        const QList<SpeechVoice::Voice> voices{{QStringLiteral("cmn"), QStringLiteral("Chinese")}};
        parts.voice = std::make_unique<FakeSpeechVoice>(voices);
        parts.setupVoice = std::make_unique<FakeSpeechVoice>(voices);
        Core again(restarted, *m_westSettings, clock, dialogs, std::move(parts));
        FakeOutputMixer mixer(m_west.path());
        again.startup(mixer);
        EXPECT_EQ(again.status().panel(StatusBarModel::kPanels - 1), restarted.localCopyMessage());
        EXPECT_TRUE(restarted.localCopyMessage().contains(QStringLiteral("本机副本")));
        DayPlan &copyPlan = again.scheduler().dayPlan();
        ASSERT_EQ(copyPlan.entryCount(), 2);
        QSignalSpy launched(&again, &Core::entryLaunched);
        clock.set(QDateTime(QDate(2026, 1, 5), QTime(9, 0, 2)));
        again.scheduler().playmp3Timer();
        EXPECT_EQ(launched.count(), 1);
        EXPECT_EQ(copyPlan.cell(2, DayPlan::Mark), DayPlan::kDone);
        EXPECT_THROW(restarted.addTimetable(QStringLiteral("副本上加的")), StoreError);

        // The server back: this copy asks for a restart, as it cannot switch over running.
        // The east files an entry at once, before the west (whose timers have not run since)
        // listens again: only reading everything anew brings it in.
        ASSERT_TRUE(m_ownServer->startOwnAgain());
        ASSERT_TRUE(east->reopenServerConnection());
        added = addEntry(QStringLiteral("夏季"), "10:00:00", "10:05:00");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return again.status().panel(StatusBarModel::kPanels - 1) ==
                       ServerLink::kRestartMessage;
            },
            60000));
        again.flags().SpeechStopRequest = true;
        again.reader().waitUntilIdle(std::chrono::seconds(5));
    }

    ASSERT_TRUE(QTest::qWaitFor([&] { return core->storeFollower().link().reachable(); }, 60000));
    EXPECT_EQ(plan().entryCount(), 3);
    EXPECT_EQ(markOf(m_first), DayPlan::kDone);
    EXPECT_EQ(markOf(added), QString());
    ASSERT_TRUE(shown.contains(ServerLink::kBackMessage)) << shown.join('|').toStdString();
    EXPECT_LT(shown.lastIndexOf(ServerLink::kAwayMessage),
              shown.lastIndexOf(ServerLink::kBackMessage));
    EXPECT_EQ(west->timetableNames(), QStringList{QStringLiteral("夏季")}); // nothing queued

    // Listening again: the next change arrives as before.
    addEntry(QStringLiteral("夏季"), "11:00:00", "11:05:00");
    ASSERT_TRUE(QTest::qWaitFor([&] { return plan().entryCount() == 4; }, 10000));
    for (const FakeDialogs::Shown &shown : dialogs.shown())
        ADD_FAILURE() << "shown: " << shown.text.toStdString();
}

} // namespace
