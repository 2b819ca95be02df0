// Every launch leaves a row in the play log with what came of it, and a launch that did not
// sound is flagged: the core over the scripted audio library, a clock that moves only when
// told and a steady clock the test moves for the two-second silence limit.
#include "audio/musiclist.h"
#include "audio/outputidler.h"
#include "audio/playerengine.h"
#include "audio/sdlaudiolibrary.h"
#include "audio/sequencer.h"
#include "base/settings.h"
#include "base/statusbarmodel.h"
#include "common/privatesoundserver.h"
#include "common/testsupport.h"
#include "core/commands.h"
#include "core/core.h"
#include "platform/clock.h"
#include "platform/outputmixer.h"
#include "platform/pulseoutputmixer.h"
#include "scheduler/emergency.h"
#include "scheduler/planrows.h"
#include "scheduler/scheduler.h"
#include "services/playlog.h"
#include "services/soundproof.h"
#include "speech/textreader.h"
#include "store/emergencystore.h"
#include "store/sqlstatement.h"
#include "store/tdm.h"
#include "testing/fakeaudiolibrary.h"
#include "testing/fakedialogs.h"
#include "testing/fakespeechvoice.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

constexpr int64_t kMs = 1000 * 1000;

class SoundProofCoreTest : public ::testing::Test
{
public:
    CoreParts fakes()
    {
        CoreParts parts;
        auto library = std::make_unique<FakeAudioLibrary>();
        audio = library.get();
        audio->setSteadyClock([this] { return steady; });
        parts.audio = std::move(library);
        const QList<SpeechVoice::Voice> voices{{QStringLiteral("cmn"), QStringLiteral("Chinese")}};
        parts.voice = std::make_unique<FakeSpeechVoice>(voices);
        parts.setupVoice = std::make_unique<FakeSpeechVoice>(voices);
        parts.steadyClock = [this] { return steady; };
        return parts;
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(tdm.DataModuleCreate());
        core = std::make_unique<Core>(tdm, settings, clock, dialogs, fakes());
        FakeOutputMixer mixer(dir.path());
        core->startup(mixer);
        ASSERT_NE(core->soundProof(), nullptr);
    }
    void TearDown() override { core.reset(); }

    QString file(const QString &name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    void plan(const QList<PlanRow> &rows)
    {
        core->scheduler().dayPlan().getsgrid2data(records(rows));
    }
    void tick(int h, int m, int s)
    {
        clock.set(QDateTime(QDate(2026, 1, 5), QTime(h, m, s)));
        core->scheduler().playmp3Timer();
    }
    // `ms` of output pass: the library plays on, the core takes what it reported.
    void pass(int ms)
    {
        steady += ms * kMs;
        clock.advanceMs(ms);
        audio->advance(ms / 1000.0);
        core->soundProof()->poll();
    }
    QList<playlog::Record> today()
    {
        return core->playLog()->rows(QDate(2026, 1, 5), QDate(2026, 1, 5));
    }

    QTemporaryDir dir;
    FakeDialogs dialogs;
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(7, 0, 0))};
    TDM tdm{dir.path()};
    Settings settings{dir.path()};
    FakeAudioLibrary *audio = nullptr;
    int64_t steady = 1000 * kMs;
    std::unique_ptr<Core> core;
};

// A bell that sounds: one row, 自动, sounded, with the delay to its first sound, the entry's
// id, subject and timetable, and its end once it has played out. Nothing is flagged.
TEST_F(SoundProofCoreTest, ScheduledBellThatSoundsIsLoggedOnceWithItsDelay)
{
    const QString bell = file("bell.mp3");
    audio->addFile(bell, 3);
    plan({{"08:00:00", "08:10:00", bell, "单曲播放", "1234567", "全天侯", false, 7}});
    tick(8, 0, 1);
    pass(30);
    pass(1000);
    pass(3000);
    core->engine().Cycle_timerTimer();
    const QList<playlog::Record> rows = today();
    ASSERT_EQ(rows.size(), 1);
    const playlog::Record &r = rows.first();
    EXPECT_EQ(r.outcome, playlog::Outcome::Sounded);
    EXPECT_EQ(r.trigger, playlog::Trigger::Auto);
    EXPECT_EQ(r.entryId, 7);
    EXPECT_EQ(r.subject, QStringLiteral("铃声"));
    EXPECT_EQ(r.source, bell);
    EXPECT_EQ(r.timetable, core->scheduler().activeTimetableName());
    EXPECT_EQ(r.delayMs, 30);
    EXPECT_GT(r.peak, 0);
    EXPECT_EQ(r.launched.time(), QTime(8, 0, 1));
    EXPECT_TRUE(r.ended.isValid());
    EXPECT_FALSE(core->soundProof()->flagged());
    EXPECT_TRUE(core->status().panel(3).isEmpty());
}

// A bell prepared ahead sounds on its boundary, a moment before the tick that launches it: its
// first sound still belongs to its launch, which is logged sounded without delay.
// While a launch is followed, the tick's wake-up takes the sound at once; the own timer is
// pushed back behind the next tick and only stands in for ticks that do not come.
TEST_F(SoundProofCoreTest, TheTicksWakeUpTakesTheSoundAndPushesTheOwnTimerBack)
{
    const QString bell = file("bell.mp3");
    audio->addFile(bell, 3);
    emit core->scheduler().ticked(); // nothing followed: no timer is started
    EXPECT_FALSE(core->soundProof()->pollTimer().isActive());

    plan({{"08:00:00", "08:10:00", bell, "单曲播放", "1234567", "全天侯", false, 7}});
    tick(8, 0, 1);
    ASSERT_TRUE(core->soundProof()->pollTimer().isActive());
    // The first sound, then the device still there past the confirmation time.
    for (const int ms : {30, SoundProof::kConfirmMs + 100}) {
        steady += ms * kMs;
        clock.advanceMs(ms);
        audio->advance(ms / 1000.0);
        emit core->scheduler().ticked();
    }
    const QList<playlog::Record> rows = today();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().outcome, playlog::Outcome::Sounded);
    EXPECT_TRUE(core->soundProof()->pollTimer().isActive());
    EXPECT_GT(core->soundProof()->pollTimer().remainingTime(), SoundProof::kPollMs);
}

TEST_F(SoundProofCoreTest, BellThatSoundsBeforeItsLaunchIsLoggedSounded)
{
    const QString bell = file("bell.mp3");
    audio->addFile(bell, 3);
    audio->setStartsAhead(true);
    plan({{"08:00:00", "08:10:00", bell, "单曲播放", "1234567", "全天侯", false, 7}});
    clock.set(QDateTime(QDate(2026, 1, 5), QTime(8, 0, 0, 702)));
    core->scheduler().playmp3Timer();
    ASSERT_GE(core->engine().preparedStream(), 45u);
    pass(300); // the boundary: the prepared bell sounds
    clock.advanceMs(2);
    core->scheduler().playmp3Timer();
    EXPECT_EQ(audio->pathOf(core->engine().currentStream()), bell);
    EXPECT_EQ(audio->log().count(QStringLiteral("open ") + bell), 1); // the prepared stream
    pass(1000);
    pass(3000);
    core->engine().Cycle_timerTimer();
    const QList<playlog::Record> rows = today();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().outcome, playlog::Outcome::Sounded);
    EXPECT_EQ(rows.first().delayMs, 0);
    EXPECT_EQ(rows.first().entryId, 7);
    EXPECT_FALSE(core->soundProof()->flagged());
}

// Each failure: the outcome in the log, the flag raised with one problem signal, the reason in
// the last panel; opening the log (acknowledge) lowers the flag.
TEST_F(SoundProofCoreTest, BellsThatDidNotSoundAreLoggedAndFlagged)
{
    struct Case {
        const char *name;
        std::function<QString(SoundProofCoreTest &)> prepare;
        playlog::Outcome outcome;
    };
    const QList<Case> cases{
        {"silent file",
         [](SoundProofCoreTest &t) {
             const QString p = t.file("silent.wav");
             t.audio->addSilentFile(p, 30);
             return p;
         },
         playlog::Outcome::Silent},
        {"missing file", [](SoundProofCoreTest &t) { return t.dir.filePath("gone.mp3"); },
         playlog::Outcome::FileMissing},
        {"undecodable file",
         [](SoundProofCoreTest &t) {
             const QString p = t.file("broken.mp3");
             t.audio->addUndecodable(p);
             return p;
         },
         playlog::Outcome::CannotPlay},
        {"no device",
         [](SoundProofCoreTest &t) {
             const QString p = t.file("bell.mp3");
             t.audio->addFile(p, 30);
             t.audio->setOutputAvailable(false);
             return p;
         },
         playlog::Outcome::NoDevice},
    };
    int hour = 8;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = today().size();
        QSignalSpy problems(core.get(), &Core::soundProblem);
        const QString source = c.prepare(*this);
        const QString start = QStringLiteral("%1:00:00").arg(hour, 2, 10, QChar('0'));
        const QString end = QStringLiteral("%1:10:00").arg(hour, 2, 10, QChar('0'));
        plan({{start, end, source}});
        tick(hour++, 0, 1);
        pass(1900);
        EXPECT_EQ(today().size(), before) << "decided before the silence limit";
        EXPECT_FALSE(core->soundProof()->flagged());
        pass(200);
        pass(1000);
        const QList<playlog::Record> rows = today().mid(before);
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first().outcome, c.outcome);
        EXPECT_EQ(rows.first().delayMs, -1);
        EXPECT_FALSE(rows.first().detail.isEmpty());
        EXPECT_TRUE(core->soundProof()->flagged());
        EXPECT_EQ(problems.count(), 1);
        EXPECT_TRUE(core->status().panel(3).contains(playlog::outcomeText(c.outcome)))
            << core->status().panel(3).toStdString();
        EXPECT_EQ(core->scheduler().dayPlan().outcome(1), DayPlan::Outcome::Failed);
        EXPECT_TRUE(core->scheduler().dayPlan().outcomeTip(1).contains(rows.first().detail));
        core->soundProof()->acknowledge();
        EXPECT_FALSE(core->soundProof()->flagged());
    }
}

// A bell cut before it sounded (by hand, by the tick at its end, by a play by hand that
// replaces it) is logged stopped early and raises no flag; one silent past the limit and then
// stopped is still silent.
TEST_F(SoundProofCoreTest, BellCutBeforeItSoundedIsStoppedEarly)
{
    const QString quiet = file("quiet.wav");
    audio->addSilentFile(quiet, 30);
    const QString song = file("song.mp3");
    audio->addFile(song, 600);
    struct Case {
        const char *name;
        const char *end;
        std::function<void(SoundProofCoreTest &, int hour)> cut;
        playlog::Outcome outcome;
    };
    const QList<Case> cases{
        {"stopped by hand", "10:00", [](SoundProofCoreTest &t, int) { t.core->commands().stop(); },
         playlog::Outcome::StoppedEarly},
        {"cut by the tick at its end", "00:02",
         [](SoundProofCoreTest &t, int hour) { t.tick(hour, 0, 2); },
         playlog::Outcome::StoppedEarly},
        {"replaced by a play by hand", "10:00",
         [song](SoundProofCoreTest &t, int) { t.core->engine().bassplay(song); },
         playlog::Outcome::StoppedEarly},
        {"silent past the limit, then stopped", "10:00",
         [](SoundProofCoreTest &t, int) {
             t.pass(1500);
             t.core->commands().stop();
         },
         playlog::Outcome::Silent},
    };
    int hour = 8;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        core->soundProof()->acknowledge();
        core->commands().stop();
        pass(3000);
        const int before = today().size();
        QSignalSpy problems(core.get(), &Core::soundProblem);
        const QString start = QStringLiteral("%1:00:00").arg(hour, 2, 10, QChar('0'));
        const QString end =
            QStringLiteral("%1:%2").arg(hour, 2, 10, QChar('0')).arg(QLatin1String(c.end));
        plan({{start, end, quiet}});
        tick(hour, 0, 1);
        pass(600);
        c.cut(*this, hour);
        pass(3000);
        const QList<playlog::Record> rows = today().mid(before);
        ASSERT_GE(rows.size(), 1);
        EXPECT_EQ(rows.first().entryId, core->scheduler().dayPlan().entry(1)[DayPlan::Id].toInt());
        EXPECT_EQ(rows.first().outcome, c.outcome)
            << playlog::outcomeText(rows.first().outcome).toStdString();
        const bool failure = c.outcome != playlog::Outcome::StoppedEarly;
        EXPECT_EQ(core->soundProof()->flagged(), failure);
        EXPECT_EQ(problems.count(), failure ? 1 : 0);
        EXPECT_EQ(core->scheduler().dayPlan().outcome(1),
                  failure ? DayPlan::Outcome::Failed : DayPlan::Outcome::None);
        ++hour;
    }
}

// The program ends while a bell waits for its sound: the launch still gets its row, written
// at the end.
TEST_F(SoundProofCoreTest, ProgramEndingBeforeTheBellSoundedStillLogsIt)
{
    const QString quiet = file("quiet.wav");
    audio->addSilentFile(quiet, 30);
    plan({{"08:00:00", "08:10:00", quiet}});
    tick(8, 0, 1);
    pass(500);
    core.reset();
    const QList<QSqlRecord> rows = SqlStatement::fetchAll(
        tdm.Conn1(), QStringLiteral("select outcome, detail, ended from playlog"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(0).toString(), "stopped");
    EXPECT_FALSE(rows[0].value(1).toString().isEmpty());
    EXPECT_FALSE(rows[0].value(2).toString().isEmpty());
}

// Another program holds the database file locked: the writer's try waits for the lock while
// the tick goes on launching and deciding bells; once the lock goes, every row is written.
TEST_F(SoundProofCoreTest, TickDoesNotWaitOnALockedDatabase)
{
    const QString bell = file("bell.mp3");
    audio->addFile(bell, 3);
    plan({{"08:00:00", "08:01:00", bell}, {"08:02:00", "08:03:00", bell}});
    PlayLog &log = *core->playLog();
    log.setBusyTimeoutMs(120000);
    {
        QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "locker");
        locker.setDatabaseName(tdm.Conn1().databaseName());
        locker.setConnectOptions(tdm.Conn1().connectOptions());
        ASSERT_TRUE(locker.open());
        SqlStatement::exec(locker, QStringLiteral("begin exclusive"));

        tick(8, 0, 1);
        pass(30);
        pass(300);
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.writing(); }, 30000));
        const int tries = log.writeTries();
        tick(8, 2, 1);
        pass(30);
        pass(300);
        EXPECT_EQ(audio->played(), QStringList({bell, bell}));
        EXPECT_TRUE(log.writing()) << "the try that waits for the lock ended meanwhile";
        EXPECT_EQ(log.writeTries(), tries) << "the tick waited for the database";
        EXPECT_GE(log.queued(), 2);

        SqlStatement::exec(locker, QStringLiteral("rollback"));
        locker.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.queued() == 0; }, 60000));
    QStringList written;
    for (const QSqlRecord &r :
         SqlStatement::fetchAll(tdm.Conn1(), QStringLiteral("select outcome from playlog")))
        written << r.value(0).toString();
    EXPECT_EQ(written, QStringList({"sounded", "sounded"}));
}

// A play by hand, a station row and a reading without a voice each get their own row.
TEST_F(SoundProofCoreTest, ManualPlayStationAndReadingWithoutVoice)
{
    const QString song = file("song.mp3");
    audio->addFile(song, 600);
    core->engine().bassplay(song);
    pass(50);
    core->commands().stop();

    core->reader().setSpeechReady(false);
    const QString text = file("notice.txt");
    plan({{"08:00:00", "08:01:00", QStringLiteral("电台http://radio.example/live")},
          {"08:02:00", "08:03:00", QStringLiteral("文件") + text}});
    tick(8, 0, 1);
    tick(8, 2, 1);
    pass(3000);

    const QList<playlog::Record> rows = today();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].trigger, playlog::Trigger::Manual);
    EXPECT_EQ(rows[0].outcome, playlog::Outcome::Sounded);
    EXPECT_EQ(rows[0].source, song);
    EXPECT_TRUE(rows[0].ended.isValid());
    EXPECT_EQ(rows[1].outcome, playlog::Outcome::Station);
    EXPECT_EQ(rows[2].outcome, playlog::Outcome::SpeechNotSetUp);
    EXPECT_TRUE(core->soundProof()->flagged()) << "a reading that could not speak is a failure";
}

// An audition is logged 试听 with its entry; its failure is logged but raises no flag: the
// operator is there and has had the message box.
TEST_F(SoundProofCoreTest, AuditionIsLoggedWithoutRaisingTheFlag)
{
    const QString bell = file("bell.mp3");
    audio->addFile(bell, 2);
    plan({{"08:00:00", "08:10:00", bell, "单曲播放", "1234567", "全天侯", false, 5},
          {"08:20:00", "08:30:00", dir.filePath("gone.mp3")}});
    core->scheduler().N21Click(1);
    pass(300);
    pass(3000);
    core->engine().Cycle_timerTimer();
    core->scheduler().N21Click(2);
    pass(2500);
    const QList<playlog::Record> rows = today();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].trigger, playlog::Trigger::Audition);
    EXPECT_EQ(rows[0].entryId, 5);
    EXPECT_EQ(rows[0].outcome, playlog::Outcome::Sounded);
    EXPECT_EQ(rows[1].trigger, playlog::Trigger::Audition);
    EXPECT_EQ(rows[1].outcome, playlog::Outcome::FileMissing);
    EXPECT_FALSE(core->soundProof()->flagged());
    EXPECT_EQ(core->scheduler().dayPlan().outcome(1), DayPlan::Outcome::None)
        << "an audition is no proof that the schedule rang";
}

// A reading is proved by the speech feed's first sound after its start.
TEST_F(SoundProofCoreTest, ReadingThatSpeaksIsLoggedSounded)
{
    core->reader().setSpeechReady(true);
    core->reader().setSpeechSettings(0, 0, 100);
    const QString text = file("notice.txt");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("上课了。");
    }
    plan({{"08:00:00", "08:10:00", QStringLiteral("文件") + text}});
    QSignalSpy started(core.get(), &Core::readingStarted);
    QSignalSpy read(core.get(), &Core::readingEnded);
    tick(8, 0, 1);
    ASSERT_TRUE(started.count() > 0 || started.wait(5000));
    steady += 40 * kMs;
    audio->reportSpeechSound();
    pass(300);
    ASSERT_TRUE(read.count() > 0 || read.wait(5000));
    pass(3000);
    const QList<playlog::Record> rows = today();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().outcome, playlog::Outcome::Sounded);
    EXPECT_EQ(rows.first().delayMs, 40);
    EXPECT_EQ(rows.first().source, text);
    EXPECT_FALSE(core->soundProof()->flagged());
    core->flags().SpeechStopRequest = true;
    core->reader().waitUntilIdle(std::chrono::seconds(5));
}

// The clock steps forward over two windows: each is logged missed once. It steps back over a
// bell that rang: nothing is missed and the bell does not ring again.
TEST_F(SoundProofCoreTest, ClockStepsForwardAndBack)
{
    const QString bell = file("bell.mp3");
    audio->addFile(bell, 3);
    plan({{"08:00:00", "08:05:00", bell},
          {"08:10:00", "08:15:00", bell},
          {"08:30:00", "08:40:00", bell}});
    auto at = [&](int h, int m, int s) {
        clock.set(QDateTime(QDate(2026, 1, 5), QTime(h, m, s)));
        steady += 1000 * kMs;
        return core->checkClockStep();
    };
    auto outcomes = [&] {
        QList<QPair<int, playlog::Outcome>> out;
        for (const playlog::Record &r : today())
            out << qMakePair(r.entryId, r.outcome);
        return out;
    };
    EXPECT_FALSE(at(7, 59, 0));
    EXPECT_FALSE(at(7, 59, 1));
    EXPECT_FALSE(at(7, 59, 3)) << "a step of 1 s is the tick's jitter";
    EXPECT_TRUE(at(8, 20, 0));
    EXPECT_EQ(outcomes(), (QList<QPair<int, playlog::Outcome>>{{1, playlog::Outcome::Missed},
                                                               {2, playlog::Outcome::Missed}}));
    EXPECT_TRUE(core->soundProof()->flagged());
    EXPECT_FALSE(at(8, 20, 1));

    tick(8, 30, 1);
    pass(100);
    pass(3000);
    EXPECT_TRUE(at(8, 25, 0)) << "the step back is seen";
    EXPECT_TRUE(at(8, 29, 0)) << "a second step forward, over nothing new";
    tick(8, 30, 1);
    pass(1000);
    EXPECT_EQ(audio->played(), QStringList({bell})) << "the bell rang again after the step back";
    EXPECT_EQ(outcomes(), (QList<QPair<int, playlog::Outcome>>{{1, playlog::Outcome::Missed},
                                                               {2, playlog::Outcome::Missed},
                                                               {3, playlog::Outcome::Sounded}}));

    // The day plan shows the same at a glance, and again after its rows are read anew.
    for (int pass = 0; pass < 2; ++pass) {
        const DayPlan &dayPlan = core->scheduler().dayPlan();
        EXPECT_EQ(dayPlan.outcome(1), DayPlan::Outcome::Missed);
        EXPECT_EQ(dayPlan.outcome(2), DayPlan::Outcome::Missed);
        EXPECT_EQ(dayPlan.outcome(3), DayPlan::Outcome::Sounded);
        EXPECT_TRUE(dayPlan.outcomeTip(1).contains(QStringLiteral("错过")))
            << dayPlan.outcomeTip(1).toStdString();
        EXPECT_EQ(dayPlan.data(dayPlan.index(0, DayPlan::Mark), Qt::BackgroundRole).value<QColor>(),
                  DayPlan::outcomeColour(DayPlan::Outcome::Missed));
        plan({{"08:00:00", "08:05:00", bell},
              {"08:10:00", "08:15:00", bell},
              {"08:30:00", "08:40:00", bell}});
    }
}

// A directory walk is one launch however many tracks it plays.
TEST_F(SoundProofCoreTest, DirectoryWalkIsOneRow)
{
    QDir(dir.path()).mkdir("music");
    const QString a = file("music/a.mp3");
    const QString b = file("music/b.mp3");
    audio->addFile(a, 1);
    audio->addFile(b, 1);
    plan({{"08:00:00", "08:30:00", QStringLiteral("目录") + dir.filePath("music"), "顺序播放"}});
    tick(8, 0, 1);
    for (int i = 0; i < 6; ++i) {
        pass(500);
        core->sequencer().Timer2Timer();
        core->engine().Cycle_timerTimer();
    }
    const QList<playlog::Record> rows = today();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().outcome, playlog::Outcome::Sounded);
    EXPECT_GE(audio->played().size(), 2) << audio->log().join(" | ").toStdString();
}

// A music list whose next files are missing goes quiet for longer than the gap that ends a
// walk (the list passes over one missing file a second); inside its window it is still one
// launch, and the track after the gap is not a play by hand. Once the tick stops it at its
// end, it is over.
TEST_F(SoundProofCoreTest, WalkThatPassesOverMissingFilesStaysOneLaunch)
{
    QList<MusicList::Row> items;
    const QStringList names{"a", "b", "c", "d", "e", "f"};
    for (int i = 0; i < names.size(); ++i) {
        const QString path = dir.filePath(names[i] + ".mp3");
        if (i == 0 || i == names.size() - 1) {
            file(names[i] + ".mp3");
            audio->addFile(path, i == 0 ? 1 : 60);
        }
        items.append({names[i] + ".mp3", path, i + 1});
    }
    core->sequencer().musicList().setRows(items);
    plan({{"08:00:00", "08:01:00", QStringLiteral("播放列表框音乐"), "顺序播放"}});
    tick(8, 0, 1);
    for (int i = 0; i < 10; ++i) {
        pass(1000);
        core->engine().Cycle_timerTimer();
        core->sequencer().Timer2Timer();
    }
    ASSERT_TRUE(audio->played().contains(dir.filePath("f.mp3")))
        << audio->log().join(" | ").toStdString();
    tick(8, 1, 1);
    pass(4000);
    const QList<playlog::Record> rows = today();
    ASSERT_EQ(rows.size(), 1) << rows.last().source.toStdString();
    EXPECT_EQ(rows[0].trigger, playlog::Trigger::Auto);
    EXPECT_EQ(rows[0].outcome, playlog::Outcome::Sounded);
    EXPECT_TRUE(rows[0].ended.isValid());
    EXPECT_FALSE(core->soundProof()->following());
}

// The same path through the real library on SDL's dummy driver (or the disk driver writing to
// /dev/full, which SDL gives up as a lost device), with the real steady clock and event loop.
class SoundProofRealTest : public ::testing::Test
{
public:
    // `mixer`: the sound server's mixer the core starts with; a fake one when null.
    void start(const QByteArray &driver, const QByteArray &diskFile = {},
               OutputMixer *mixer = nullptr)
    {
        qputenv("SDL_AUDIODRIVER", driver);
        if (!diskFile.isEmpty())
            qputenv("SDL_DISKAUDIOFILE", diskFile);
        ASSERT_TRUE(tdm.DataModuleCreate());
        CoreParts parts;
        parts.audio = std::make_unique<SdlAudioLibrary>();
        if (!realVoice) {
            parts.voice = std::make_unique<FakeSpeechVoice>();
            parts.setupVoice = std::make_unique<FakeSpeechVoice>();
        }
        core = std::make_unique<Core>(tdm, settings, clock, dialogs, std::move(parts));
        fakeMixer = std::make_unique<FakeOutputMixer>(dir.path());
        if (serverMuted)
            fakeMixer->setServerMuted(*serverMuted);
        core->startup(mixer ? *mixer : *fakeMixer);
        ASSERT_TRUE(core->engineStarted());
        ASSERT_NE(core->soundProof(), nullptr);
    }
    void TearDown() override
    {
        core.reset();
        qunsetenv("SDL_DISKAUDIOFILE");
        qputenv("SDL_AUDIODRIVER", "dummy");
    }
    QString sox(const QString &name, const QStringList &effect)
    {
        const QString path = dir.filePath(name);
        QStringList args{"-n", "-r", "44100", "-c", "2", "-b", "16", "-D", path};
        args << effect;
        return testsupport::run("sox", args) ? path : QString();
    }
    // Launches `source` at 08:00:01 and waits until the launch is decided and written.
    QList<playlog::Record> launchAndWait(const QString &source)
    {
        core->scheduler().dayPlan().getsgrid2data(records({{"08:00:00", "08:10:00", source}}));
        clock.set(QDateTime(QDate(2026, 1, 5), QTime(8, 0, 1)));
        core->scheduler().playmp3Timer();
        QList<playlog::Record> rows;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                rows = core->playLog()->rows(QDate(2026, 1, 5), QDate(2026, 1, 5));
                return !rows.isEmpty();
            },
            30000));
        return rows;
    }

    QTemporaryDir dir;
    FakeDialogs dialogs;
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(7, 0, 0))};
    TDM tdm{dir.path()};
    Settings settings{dir.path()};
    std::optional<bool> serverMuted; // what the sound server says, when it is asked
    bool realVoice = false;          // espeak-ng speaks into the output, as in the program
    std::unique_ptr<FakeOutputMixer> fakeMixer; // the core keeps it for its whole life
    std::unique_ptr<Core> core;
};

TEST_F(SoundProofRealTest, ToneSoundsWithin50Ms)
{
    start("dummy");
    const QString tone = sox("tone.wav", {"synth", "1", "sine", "440", "vol", "0.5"});
    ASSERT_FALSE(tone.isEmpty());
    const QList<playlog::Record> rows = launchAndWait(tone);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().outcome, playlog::Outcome::Sounded);
    EXPECT_GE(rows.first().delayMs, 0);
    EXPECT_LT(rows.first().delayMs, 50);
    EXPECT_FALSE(core->soundProof()->flagged());
}

TEST_F(SoundProofRealTest, AllZeroFileIsFlaggedSilentAfterTwoSeconds)
{
    start("dummy");
    const QString zero = sox("zero.wav", {"trim", "0", "5"});
    ASSERT_FALSE(zero.isEmpty());
    QElapsedTimer watch;
    watch.start();
    const QList<playlog::Record> rows = launchAndWait(zero);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_GE(watch.elapsed(), SoundProof::kSilenceMs);
    EXPECT_EQ(rows.first().outcome, playlog::Outcome::Silent);
    EXPECT_TRUE(core->soundProof()->flagged());
}

// The tone reaches the device, but the sound server mutes the program: silent and flagged.
// The same tone with the server answering "not muted" sounds.
class SoundProofMutedTest : public SoundProofRealTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(SoundProofMutedTest, OutputMutedAtTheSoundServerIsFlaggedSilent)
{
    const bool muted = GetParam();
    serverMuted = muted;
    start("dummy");
    const QString tone = sox("tone.wav", {"synth", "1", "sine", "440", "vol", "0.5"});
    ASSERT_FALSE(tone.isEmpty());
    const QList<playlog::Record> rows = launchAndWait(tone);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().outcome, muted ? playlog::Outcome::Silent : playlog::Outcome::Sounded);
    EXPECT_EQ(rows.first().detail.contains(QStringLiteral("静音")), muted);
    EXPECT_EQ(core->soundProof()->flagged(), muted);
}

INSTANTIATE_TEST_SUITE_P(Server, SoundProofMutedTest, ::testing::Bool());

// The same through a sound server of the test's own, PulseAudio and PipeWire: the program plays
// through SDL's pulseaudio driver to the server's null sink and asks the server itself. The
// start un-mutes the sink; muted after it, the launch is flagged silent.
class SoundProofServerTest
    : public SoundProofRealTest,
      public ::testing::WithParamInterface<std::tuple<PrivateSoundServer::Kind, bool>>
{
public:
    PrivateSoundServer server{std::get<0>(GetParam())};
    std::unique_ptr<PrivateSoundServer::ClientScope> client;
    std::unique_ptr<PulseOutputMixer> mixer;
};

TEST_P(SoundProofServerTest, OutputMutedAtTheSoundServerIsFlaggedSilent)
{
    const bool muted = std::get<1>(GetParam());
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    client = std::make_unique<PrivateSoundServer::ClientScope>(server);
    ASSERT_TRUE(server.run({"set-sink-mute", PrivateSoundServer::kSink, "1"}));
    mixer = std::make_unique<PulseOutputMixer>(nullptr, server.address());
    start("pulseaudio", {}, mixer.get());
    EXPECT_EQ(server.pactl({"get-sink-mute", PrivateSoundServer::kSink}).trimmed(), "Mute: no")
        << "the start un-mutes the sink";
    if (muted) {
        ASSERT_TRUE(server.run({"set-sink-mute", PrivateSoundServer::kSink, "1"}));
    }
    const QString tone = sox("tone.wav", {"synth", "1", "sine", "440", "vol", "0.5"});
    ASSERT_FALSE(tone.isEmpty());
    // As the tick does before a bell, the output is woken ahead of it, and the launch comes at
    // its time: a PulseAudio sink plays a stream that has just connected only after the two
    // seconds it rendered ahead.
    const QDeadlineTimer launchTime(OutputIdler::kWakeLeadMs + 1000);
    core->audio().wakeOutputFor(OutputIdler::kWakeLeadMs + 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return launchTime.hasExpired(); }, 30000));
    const QList<playlog::Record> rows = launchAndWait(tone);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().outcome, muted ? playlog::Outcome::Silent : playlog::Outcome::Sounded);
    EXPECT_EQ(rows.first().detail.contains(QStringLiteral("静音")), muted);
    EXPECT_EQ(core->soundProof()->flagged(), muted);
    if (!muted) {
        EXPECT_LT(rows.first().delayMs, 1000) << "the bell came late";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Server, SoundProofServerTest,
    ::testing::Combine(::testing::Values(PrivateSoundServer::Kind::PulseAudio,
                                         PrivateSoundServer::Kind::PipeWire),
                       ::testing::Bool()),
    [](const auto &info) {
        return PrivateSoundServer::name(std::get<0>(info.param)).toStdString() +
               (std::get<1>(info.param) ? "_muted" : "_unmuted");
    });

TEST_F(SoundProofRealTest, DeletedFileIsLoggedMissing)
{
    start("dummy");
    const QString tone = sox("tone.wav", {"synth", "1", "sine", "440"});
    ASSERT_TRUE(QFile::remove(tone));
    const QList<playlog::Record> rows = launchAndWait(tone);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().outcome, playlog::Outcome::FileMissing);
    EXPECT_TRUE(core->soundProof()->flagged());
}

TEST_F(SoundProofRealTest, LostDeviceIsLoggedNoDevice)
{
    start("disk", "/dev/full");
    const QString tone = sox("tone.wav", {"synth", "10", "sine", "440", "vol", "0.5"});
    ASSERT_FALSE(tone.isEmpty());
    const QList<playlog::Record> rows = launchAndWait(tone);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().outcome, playlog::Outcome::NoDevice)
        << rows.first().detail.toStdString();
    EXPECT_TRUE(core->soundProof()->flagged());
}

// The fire alarm's tone sounds, then its text is read; the all-clear cuts the text off and its
// own reading begins a moment later, with next to no quiet between the two. Each reading is
// proved by its own first sound: the all-clear's is logged sounded at once, not silent, and
// nothing is flagged. Every row carries the preset's name, and as its source the tone or the
// text read, not the temporary file played or read from.
TEST_F(SoundProofRealTest, AllClearReadRightAfterTheCutAlarmIsProvedByItsOwnSound)
{
    realVoice = true;
    start("dummy");
    Emergency &emergency = core->emergency();
    const std::optional<EmergencyPreset> preset =
        EmergencyLog::preset(tdm.Conn1(), QStringLiteral("火警疏散"));
    ASSERT_TRUE(preset);
    auto rows = [&] { return core->playLog()->rows(QDate(2026, 1, 5), QDate(2026, 1, 5)); };
    ASSERT_TRUE(emergency.start(preset->name, true, QStringLiteral("窗口")).ok);
    // Its tone first, then its text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows().size() == 2; }, 30000));
    ASSERT_TRUE(core->flags().ReadingAloud) << "the alarm's text is still being read";

    ASSERT_TRUE(emergency.allClear(QStringLiteral("窗口")).ok);
    QList<playlog::Record> logged;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            logged = rows();
            return !emergency.active() && logged.size() == 3 && logged.last().ended.isValid();
        },
        60000));
    const playlog::Record &clear = logged.last();
    EXPECT_EQ(clear.outcome, playlog::Outcome::Sounded) << clear.detail.toStdString();
    EXPECT_GE(clear.delayMs, 0);
    EXPECT_LT(clear.delayMs, 1000) << "its first sentence is its first sound";
    EXPECT_EQ(logged[0].source, Emergency::kToneSource);
    EXPECT_EQ(logged[1].source, preset->soundText);
    EXPECT_EQ(clear.source, preset->clearText);
    for (const playlog::Record &r : logged) {
        EXPECT_EQ(r.outcome, playlog::Outcome::Sounded) << r.source.toStdString();
        EXPECT_EQ(r.subject, QStringLiteral("紧急广播“火警疏散”"));
    }
    EXPECT_FALSE(core->soundProof()->flagged());
}

// A restart inside the windows of a single bell that already sounded and of a looping file:
// the bell is marked "√" and stays silent, the loop resumes. With RingAgainAfterRestart the
// bell rings again, as it did before the log.
TEST(SoundProofRestart, SoundedSingleBellIsNotRungAgain)
{
    for (const bool ringAgain : {false, true}) {
        SCOPED_TRACE(ringAgain ? "ring again" : "default");
        QTemporaryDir dir;
        FakeDialogs dialogs;
        ManualClock clock(QDateTime(QDate(2026, 1, 5), QTime(7, 59, 0)));
        TDM tdm(dir.path());
        ASSERT_TRUE(tdm.DataModuleCreate());
        Settings settings(dir.path());
        settings.writeRingAgainAfterRestart(ringAgain);
        const QString bell = dir.filePath("bell.wav");
        const QString music = dir.filePath("music.wav");
        for (const QString &p : {bell, music}) {
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        tdm.addTimetable(QStringLiteral("作息时间"));
        tdm.getgriddata(QStringLiteral("作息时间"));
        for (PlanRow row :
             QList<PlanRow>{{"08:00:00", "08:10:00", bell}, {"08:00:05", "08:10:00", music}}) {
            EntryRecord e = row.record();
            e.dumpplay = row.source == music;
            e.scheduling = QStringLiteral("作息时间");
            ASSERT_TRUE(tdm.appendEntry(e));
        }

        auto run = [&](const QTime &from, const QList<QTime> &ticks) {
            clock.set(QDateTime(QDate(2026, 1, 5), from));
            CoreParts parts;
            auto library = std::make_unique<FakeAudioLibrary>();
            FakeAudioLibrary *audio = library.get();
            audio->addFile(bell, 3);
            audio->addFile(music, 300);
            parts.audio = std::move(library);
            parts.voice = std::make_unique<FakeSpeechVoice>();
            parts.setupVoice = std::make_unique<FakeSpeechVoice>();
            Core core(tdm, settings, clock, dialogs, std::move(parts));
            FakeOutputMixer mixer(dir.path());
            core.startup(mixer);
            for (const QTime &t : ticks) {
                clock.set(QDateTime(QDate(2026, 1, 5), t));
                core.scheduler().playmp3Timer();
                audio->advance(0.5);
                core.soundProof()->poll();
                audio->advance(0.5);
                core.soundProof()->poll();
            }
            return audio->played();
        };
        EXPECT_EQ(run(QTime(7, 59), {QTime(8, 0, 1), QTime(8, 0, 6)}), QStringList({bell, music}));
        // The second start, inside both windows.
        const QStringList again = run(QTime(8, 1), {QTime(8, 1, 0), QTime(8, 1, 1)});
        EXPECT_EQ(again, ringAgain ? QStringList({bell, music}) : QStringList({music}));
    }
}

// Started late: a bell whose whole window passed while the program was not running is logged
// 错过 once and flagged; one that sounded, one of another weekday, one for the other weather
// and one still to come are not. A second start logs nothing more.
TEST(SoundProofRestart, BellsMissedWhileNotRunningAreLoggedOnce)
{
    QTemporaryDir dir;
    FakeDialogs dialogs;
    ManualClock clock(QDateTime(QDate(2026, 1, 5), QTime(7, 0)));
    TDM tdm(dir.path());
    ASSERT_TRUE(tdm.DataModuleCreate());
    Settings settings(dir.path());
    const QString bell = dir.filePath("bell.wav");
    {
        QFile f(bell);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    tdm.addTimetable(QStringLiteral("作息时间"));
    tdm.getgriddata(QStringLiteral("作息时间"));
    QList<int> ids;
    // 2026-01-05 is a Monday; the program starts sunny.
    for (const PlanRow &row :
         QList<PlanRow>{{"07:10:00", "07:11:00", bell},
                        {"08:00:00", "08:05:00", bell},
                        {"08:10:00", "08:15:00", bell, "单曲播放", "234567"},
                        {"08:20:00", "08:25:00", bell, "单曲播放", "1234567", "仅雨天"},
                        {"09:00:00", "09:10:00", bell}}) {
        EntryRecord e = row.record();
        e.scheduling = QStringLiteral("作息时间");
        ASSERT_TRUE(tdm.appendEntry(e));
        ids << e.id;
    }
    auto run = [&](const QTime &from, bool tickFirst) {
        clock.set(QDateTime(QDate(2026, 1, 5), from));
        CoreParts parts;
        auto library = std::make_unique<FakeAudioLibrary>();
        FakeAudioLibrary *audio = library.get();
        audio->addFile(bell, 3);
        parts.audio = std::move(library);
        parts.voice = std::make_unique<FakeSpeechVoice>();
        parts.setupVoice = std::make_unique<FakeSpeechVoice>();
        Core core(tdm, settings, clock, dialogs, std::move(parts));
        FakeOutputMixer mixer(dir.path());
        core.startup(mixer);
        if (tickFirst) {
            clock.set(QDateTime(QDate(2026, 1, 5), QTime(7, 10, 1)));
            core.scheduler().playmp3Timer();
            audio->advance(0.5);
            clock.set(QDateTime(QDate(2026, 1, 5), QTime(7, 10, 2)));
            audio->advance(0.5);
            core.soundProof()->poll();
            audio->advance(3);
            core.engine().Cycle_timerTimer();
        }
        return core.soundProof()->flagged();
    };
    EXPECT_FALSE(run(QTime(7, 10), true));
    EXPECT_TRUE(run(QTime(8, 30), false));
    EXPECT_FALSE(run(QTime(8, 40), false)) << "nothing new was missed";

    PlayLog log(tdm.Conn1());
    QList<QPair<int, playlog::Outcome>> rows;
    for (const playlog::Record &r : log.rows(QDate(2026, 1, 5), QDate(2026, 1, 5)))
        rows << qMakePair(r.entryId, r.outcome);
    EXPECT_EQ(rows, (QList<QPair<int, playlog::Outcome>>{{ids[0], playlog::Outcome::Sounded},
                                                         {ids[1], playlog::Outcome::Missed}}));
}

} // namespace

namespace
{

// A week of the schedule through the core and its play log: a morning bell on weekdays, a
// music walk and a closing bell every day, a bell for rainy days only (the week is sunny) and a
// station on weekdays. Each weekday one fault is injected: the bell's file removed (Tuesday),
// made silent (Wednesday), the output device lost during the walk (Thursday), the clock
// stepping over the bell (Friday). Time moves the wall and the steady clock together from one
// moment of interest to the next, with ticks every 100 ms around each window's start.
class SoundProofWeek : public ::testing::Test
{
public:
    static QDateTime at(int day, int h, int m, int s)
    {
        return QDateTime(QDate(2026, 1, 5).addDays(day), QTime(h, m, s));
    }
    // The wall and the steady clock move on together; the output plays what lies between.
    void goTo(const QDateTime &t)
    {
        const qint64 ms = clock.now().msecsTo(t);
        ASSERT_GE(ms, 0);
        steady += ms * kMs;
        clock.set(t);
        audio->advance(ms / 1000.0);
        runTimers();
    }
    void runTimers()
    {
        EXPECT_FALSE(core->checkClockStep()) << clock.now().toString().toStdString();
        core->scheduler().chk_loginTimer();
        core->scheduler().playmp3Timer();
        core->sequencer().Timer2Timer();
        core->engine().Cycle_timerTimer();
        core->soundProof()->poll();
    }
    // The window from `start` to `end`: ticks every 100 ms for four seconds after its start,
    // then the second after its end and three more.
    void window(int day, const QTime &start, const QTime &end)
    {
        goTo(QDateTime(at(day, 0, 0, 0).date(), start).addSecs(1));
        for (int i = 0; i < 40; ++i)
            goTo(clock.now().addMSecs(100));
        goTo(QDateTime(at(day, 0, 0, 0).date(), end).addSecs(1));
        for (int i = 0; i < 4; ++i)
            goTo(clock.now().addSecs(1));
    }

    QTemporaryDir dir;
    FakeDialogs dialogs;
    ManualClock clock{at(0, 6, 0, 0)};
    TDM tdm{dir.path()};
    Settings settings{dir.path()};
    int64_t steady = 1000 * kMs;
    FakeAudioLibrary *audio = nullptr;
    std::unique_ptr<Core> core;
};

TEST_F(SoundProofWeek, EveryLaunchHasOneRowAndEveryFaultIsFlagged)
{
    ASSERT_TRUE(tdm.DataModuleCreate());
    auto touch = [&](const QString &name) {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    };
    const QString bell = touch("bell.wav");
    const QString closing = touch("closing.wav");
    const QStringList music{touch("music/a.mp3"), touch("music/b.mp3")};
    tdm.addTimetable(QStringLiteral("作息时间"));
    tdm.getgriddata(QStringLiteral("作息时间"));
    enum { Morning, Walk, Rainy, Station, Closing };
    const QList<PlanRow> entries{
        {"08:00:00", "08:05:00", bell, "单曲播放", "12345"},
        {"10:00:00", "10:20:00", QStringLiteral("目录") + dir.filePath("music"), "顺序播放"},
        {"14:00:00", "14:05:00", bell, "单曲播放", "1234567", "仅雨天"},
        {"16:00:00", "16:10:00", QStringLiteral("电台http://radio.example/live"), "单曲播放",
         "12345"},
        {"17:00:00", "17:05:00", closing}};
    QList<int> ids;
    for (const PlanRow &row : entries) {
        EntryRecord e = row.record();
        e.scheduling = QStringLiteral("作息时间");
        ASSERT_TRUE(tdm.appendEntry(e));
        ids << e.id;
    }

    CoreParts parts;
    auto library = std::make_unique<FakeAudioLibrary>();
    audio = library.get();
    audio->setSteadyClock([this] { return steady; });
    audio->addFile(bell, 3);
    audio->addFile(closing, 3);
    for (const QString &m : music)
        audio->addFile(m, 240);
    parts.audio = std::move(library);
    parts.voice = std::make_unique<FakeSpeechVoice>();
    parts.setupVoice = std::make_unique<FakeSpeechVoice>();
    parts.steadyClock = [this] { return steady; };
    core = std::make_unique<Core>(tdm, settings, clock, dialogs, std::move(parts));
    FakeOutputMixer mixer(dir.path());
    core->startup(mixer);
    ASSERT_NE(core->soundProof(), nullptr);
    QSignalSpy launches(core.get(), &Core::entryLaunched);
    QSignalSpy problems(core.get(), &Core::soundProblem);
    runTimers();

    using O = playlog::Outcome;
    QList<std::tuple<int, int, O>> expected; // day, entry, outcome
    QList<int> flaggedDays;
    for (int day = 0; day < 7; ++day) {
        SCOPED_TRACE(at(day, 0, 0, 0).toString("dddd yyyy-MM-dd").toStdString());
        const bool weekday = day < 5;
        goTo(at(day, 7, 0, 0));
        if (day == 1) {
            ASSERT_TRUE(QFile::remove(bell));
        }
        if (day == 2)
            audio->addSilentFile(bell, 3);
        if (day == 4) {
            // The clock steps from 07:59:00 over the morning bell's window.
            goTo(at(day, 7, 59, 0));
            clock.set(at(day, 8, 30, 0));
            steady += 1000 * kMs;
            EXPECT_TRUE(core->checkClockStep());
            runTimers();
            expected << std::make_tuple(day, Morning, O::Missed);
        } else if (weekday) {
            window(day, QTime(8, 0), QTime(8, 5));
            expected << std::make_tuple(day, Morning,
                                        day == 1   ? O::FileMissing
                                        : day == 2 ? O::Silent
                                                   : O::Sounded);
        }
        if (day == 1)
            touch("bell.wav");
        if (day == 2)
            audio->addFile(bell, 3);
        if (day == 3)
            audio->setOutputAvailable(false);
        window(day, QTime(10, 0), QTime(10, 20));
        expected << std::make_tuple(day, Walk, day == 3 ? O::NoDevice : O::Sounded);
        audio->setOutputAvailable(true);
        window(day, QTime(14, 0), QTime(14, 5));
        if (weekday) {
            window(day, QTime(16, 0), QTime(16, 10));
            expected << std::make_tuple(day, Station, O::Station);
        }
        window(day, QTime(17, 0), QTime(17, 5));
        expected << std::make_tuple(day, Closing, O::Sounded);
        goTo(at(day, 23, 0, 0));

        // The tray's state: flagged on the day of each fault, until the log is opened.
        if (core->soundProof()->flagged())
            flaggedDays << day;
        core->soundProof()->acknowledge();
    }
    EXPECT_EQ(flaggedDays, QList<int>({1, 2, 3, 4}));
    EXPECT_EQ(problems.count(), 4);

    QList<std::tuple<int, int, O>> logged;
    PlayLog &log = *core->playLog();
    const QList<playlog::Record> rows = log.rows(at(0, 0, 0, 0).date(), at(6, 0, 0, 0).date());
    for (const playlog::Record &r : rows) {
        EXPECT_EQ(r.trigger, playlog::Trigger::Auto) << r.source.toStdString();
        logged << std::make_tuple(int(at(0, 0, 0, 0).date().daysTo(r.launched.date())),
                                  int(ids.indexOf(r.entryId)), r.outcome);
        if (r.outcome == O::Missed) {
            EXPECT_EQ(r.detail, QStringLiteral("时钟跳过了它的时间"));
        } else if (r.outcome != O::Station) {
            EXPECT_TRUE(r.ended.isValid()) << r.subject.toStdString();
        }
    }
    EXPECT_EQ(logged, expected);
    EXPECT_EQ(launches.count(), expected.size() - 1) << "every launch but the missed bell";
    EXPECT_EQ(log.flush(), true);
}

} // namespace
