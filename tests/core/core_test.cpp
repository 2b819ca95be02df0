#include "audio/playerengine.h"
#include "base/playbackflags.h"
#include "base/settings.h"
#include "base/statusbarmodel.h"
#include "core/commands.h"
#include "core/core.h"
#include "platform/clock.h"
#include "platform/outputmixer.h"
#include "scheduler/emergency.h"
#include "scheduler/planrows.h"
#include "scheduler/scheduler.h"
#include "services/autobackup.h"
#include "speech/textreader.h"
#include "store/tdm.h"
#include "testing/fakeaudiolibrary.h"
#include "testing/fakedialogs.h"
#include "testing/fakespeechvoice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// The core over the scripted audio library and speech engine, a clock that moves only when
// told and a private data directory; the events it gives are recorded in one log.
class CoreTest : public ::testing::Test
{
protected:
    static CoreParts fakes(FakeAudioLibrary *&audio)
    {
        CoreParts parts;
        auto library = std::make_unique<FakeAudioLibrary>();
        audio = library.get();
        parts.audio = std::move(library);
        const QList<SpeechVoice::Voice> voices{{QStringLiteral("cmn"), QStringLiteral("Chinese")}};
        parts.voice = std::make_unique<FakeSpeechVoice>(voices);
        parts.setupVoice = std::make_unique<FakeSpeechVoice>(voices);
        return parts;
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(tdm.DataModuleCreate());
        core.reader().setSpeechReady(true);
        core.reader().setSpeechSettings(0, 0, 100);
        QObject::connect(&core, &Core::entryLaunched,
                         [this](int row, const QString &kind, const QString &target) {
                             events
                                 << QStringLiteral("launched %1 %2 %3").arg(row).arg(kind, target);
                         });
        QObject::connect(&core, &Core::playbackStarted,
                         [this](const QString &path) { events << "started " + path; });
        QObject::connect(&core, &Core::playbackEnded, [this] { events << "ended"; });
        QObject::connect(&core, &Core::readingStarted,
                         [this](const QString &path) { events << "reading " + path; });
        QObject::connect(&core, &Core::readingEnded, [this] { events << "read"; });
    }

    void TearDown() override
    {
        core.flags().SpeechStopRequest = true;
        core.reader().waitUntilIdle(std::chrono::seconds(5));
    }

    QString file(const QString &name, double seconds = 0, const QByteArray &bytes = {})
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        if (seconds > 0)
            audio->addFile(path, seconds);
        return path;
    }
    void plan(const QList<PlanRow> &rows)
    {
        core.scheduler().dayPlan().getsgrid2data(records(rows));
    }
    void tick(int h, int m, int s)
    {
        clock.set(QDateTime(QDate(2026, 1, 5), QTime(h, m, s)));
        core.scheduler().playmp3Timer();
    }

    QTemporaryDir dir;
    FakeDialogs dialogs;
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(7, 0, 0))};
    TDM tdm{dir.path()};
    Settings settings{dir.path()};
    FakeAudioLibrary *audio = nullptr;
    Core core{tdm, settings, clock, dialogs, fakes(audio)};
    QStringList events;
};

// A scheduled file: the launch, the start of its sound, and one end when it has played out,
// however often the progress tick sees it ended.
TEST_F(CoreTest, ScheduledFileStartsAndPlaysToItsEnd)
{
    const QString bell = file("bell.mp3", 2);
    plan({{"08:00:00", "08:10:00", bell}});
    tick(8, 0, 1);
    EXPECT_EQ(events, QStringList({"launched 1 file " + bell, "started " + bell}));

    audio->advance(1);
    core.engine().Cycle_timerTimer();
    EXPECT_EQ(events.size(), 2) << "still playing";
    audio->advance(2);
    core.engine().Cycle_timerTimer();
    core.engine().Cycle_timerTimer();
    EXPECT_EQ(events, QStringList({"launched 1 file " + bell, "started " + bell, "ended"}));
}

// By hand: a new stream ends the one before it; a pause is no end, a stop is, and a second
// stop has nothing left to end.
TEST_F(CoreTest, ReplacedPausedAndStoppedPlayback)
{
    const QString a = file("a.mp3", 600);
    const QString b = file("b.mp3", 600);
    core.engine().bassplay(a);
    core.engine().bassplay(b);
    core.commands().pause();
    core.commands().play();
    core.commands().stop();
    core.commands().stop();
    EXPECT_EQ(events, QStringList({"started " + a, "ended", "started " + b, "ended"}));
}

// A text row: the music that played ends, the reading starts, and its end comes once the
// worker has read the text.
TEST_F(CoreTest, ScheduledReadingEndsTheMusicAndReportsItsEnd)
{
    const QString music = file("music.mp3", 600);
    const QString text = file("notice.txt", 0, "上课了。");
    core.engine().bassplay(music);
    plan({{"08:00:00", "08:10:00", QStringLiteral("文件") + text}});
    QSignalSpy read(&core, &Core::readingEnded);
    tick(8, 0, 1);
    ASSERT_TRUE(read.wait(5000)) << events.join(" | ").toStdString();
    EXPECT_EQ(events, QStringList({"started " + music, "launched 1 text " + text, "ended",
                                   "reading " + text, "read"}));
}

TEST_F(CoreTest, PlayerCommandsDriveTheEngine)
{
    const QString a = file("a.mp3", 600);
    core.engine().bassplay(a);
    const StreamHandle stream = core.engine().currentStream();
    core.commands().pause();
    EXPECT_FALSE(audio->isPlaying(stream));
    EXPECT_TRUE(core.engine().playbackPaused());
    core.commands().play();
    EXPECT_TRUE(audio->isPlaying(stream));
    EXPECT_TRUE(core.engine().manualPlayOn());
    core.commands().stop();
    EXPECT_FALSE(audio->isPlaying(stream));
    EXPECT_FALSE(core.engine().streamPresent() && audio->isPlaying(core.engine().currentStream()));
}

// The mode acts go through to the scheduler's modes, and the exit state keeps what they
// left: the list's position, the weather, the run state and the playback volume.
TEST_F(CoreTest, ModeCommandsAndTheExitState)
{
    core.commands().unlock();
    EXPECT_FALSE(core.scheduler().modes().locked());
    core.commands().setSunnyMode(false);
    core.commands().setBellSystemOn(false);
    core.engine().TrackBar4Change(37);
    core.commands().lock();
    EXPECT_TRUE(core.scheduler().modes().locked());

    core.commands().saveExitState();
    EXPECT_EQ(settings.readScheduling(), core.scheduler().Comb1().selectedIndex);
    EXPECT_FALSE(settings.readWeather());
    EXPECT_FALSE(settings.readRunplaymp3());
    EXPECT_EQ(settings.readPlayVoice(), 37);

    core.commands().setSunnyMode(true);
    core.commands().setBellSystemOn(true);
    core.commands().saveExitState();
    EXPECT_TRUE(settings.readWeather());
    EXPECT_TRUE(settings.readRunplaymp3());
}

} // namespace

namespace
{

// The computer's output volume at start: the level of the setting, un-muted; a machine with
// neither sound server nor card goes on starting and says so in the last panel.
TEST(CoreStartup, OutputVolumeAndAMachineWithoutSound)
{
    for (const bool available : {true, false}) {
        QTemporaryDir dir;
        FakeDialogs dialogs;
        ManualClock clock;
        TDM tdm(dir.path());
        ASSERT_TRUE(tdm.DataModuleCreate());
        Settings settings(dir.path());
        settings.writeVoice(250);
        CoreParts parts;
        parts.audio = std::make_unique<FakeAudioLibrary>();
        parts.voice = std::make_unique<FakeSpeechVoice>();
        parts.setupVoice = std::make_unique<FakeSpeechVoice>();
        Core core(tdm, settings, clock, dialogs, std::move(parts));
        FakeOutputMixer mixer(dir.path());
        mixer.setAvailable(available);
        core.startup(mixer);
        QFile log(dir.path() + "/platform.log");
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_EQ(log.readAll(), QByteArray("setVolumeLevel 65024\nsetSpeakerMute 0\n"));
        EXPECT_EQ(core.status().panel(3), available ? QString() : Core::kNoMixerMessage);
        EXPECT_TRUE(core.engineStarted());
        EXPECT_TRUE(dialogs.shown().isEmpty());
    }
}

// The emergency acts through the commands: the bell due meanwhile is not launched, the preset's
// text is read, a refusal comes back as its message, and a core started over the same store
// while the emergency runs takes it up again.
TEST_F(CoreTest, EmergencyCommandsHoldTheBellsAndSurviveARestart)
{
    plan({{"08:00:00", "08:30:00", file("bell.mp3", 30)}});
    Commands &commands = core.commands();
    clock.set(QDateTime(QDate(2026, 1, 5), QTime(7, 59, 50)));
    EXPECT_EQ(commands.startEmergency(QStringLiteral("火警疏散"), true, QStringLiteral("窗口")),
              QString());
    EXPECT_EQ(commands.startEmergency(QStringLiteral("封闭校园"), false, QStringLiteral("托盘")),
              Emergency::busyMessage(QStringLiteral("火警疏散")));
    tick(8, 0, 1);
    ASSERT_TRUE(core.reader().waitUntilIdle(std::chrono::seconds(10)));
    EXPECT_EQ(events.filter(QStringLiteral("launched")), QStringList());
    EXPECT_EQ(events.filter(QStringLiteral("reading")).size(), 1);
    EXPECT_TRUE(core.emergency().drill());

    {
        FakeAudioLibrary *audio2 = nullptr;
        Core restarted{tdm, settings, clock, dialogs, fakes(audio2)};
        restarted.startTimers();
        EXPECT_TRUE(restarted.emergency().active());
        EXPECT_EQ(restarted.emergency().name(), QStringLiteral("火警疏散"));
        EXPECT_EQ(restarted.emergency().startedAt(),
                  QDateTime(QDate(2026, 1, 5), QTime(7, 59, 50)));
        restarted.reader().waitUntilIdle(std::chrono::seconds(10));
    }

    EXPECT_EQ(commands.allClear(QStringLiteral("窗口")), QString());
    EXPECT_EQ(commands.allClear(QStringLiteral("窗口")), Emergency::kNothingToClear);
}

// Someone muted the speakers after the start: an emergency turns them on again, with the
// volume of the settings.
TEST_F(CoreTest, AnEmergencyTurnsTheSpeakersBackOn)
{
    FakeOutputMixer mixer(dir.path());
    core.startup(mixer);
    QFile log(dir.path() + "/platform.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray atStart = log.readAll();
    log.close();
    ASSERT_TRUE(atStart.endsWith("setSpeakerMute 0\n")) << atStart.toStdString();
    ASSERT_TRUE(log.remove());
    ASSERT_EQ(
        core.commands().startEmergency(QStringLiteral("封闭校园"), false, QStringLiteral("窗口")),
        QString());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), atStart);
    core.reader().waitUntilIdle(std::chrono::seconds(10));
}

} // namespace

// The store's daily copy: taken at start, not again the same day, again at the rollover to a
// new day; a copy that cannot be written leaves one status line and the older copies.
TEST_F(CoreTest, DailyCopyAtStartAndAtTheRollover)
{
    const QString backups = dir.filePath("backups");
    FakeOutputMixer mixer(dir.path());
    core.startup(mixer);
    EXPECT_EQ(QDir(backups).entryList(QDir::Files), QStringList{"draft-2026-01-05.dat"});

    clock.set(QDateTime(QDate(2026, 1, 5), QTime(23, 59, 30)));
    core.scheduler().chk_loginTimer();
    EXPECT_EQ(QDir(backups).entryList(QDir::Files), QStringList{"draft-2026-01-05.dat"});

    clock.set(QDateTime(QDate(2026, 1, 6), QTime(0, 0, 30)));
    core.scheduler().chk_loginTimer();
    EXPECT_EQ(QDir(backups).entryList(QDir::Files, QDir::Name),
              (QStringList{"draft-2026-01-05.dat", "draft-2026-01-06.dat"}));

    // The backups directory replaced by a plain file: the copy cannot be written.
    ASSERT_TRUE(QDir(backups).removeRecursively());
    QFile blocker(backups);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a directory");
    blocker.close();
    clock.set(QDateTime(QDate(2026, 1, 7), QTime(0, 0, 30)));
    core.scheduler().chk_loginTimer();
    EXPECT_TRUE(core.status().panel(3).startsWith(autobackup::kFailedMessage))
        << core.status().panel(3).toStdString();
    EXPECT_TRUE(QFileInfo(backups).isFile());
    EXPECT_TRUE(dialogs.shown().isEmpty()) << "a failed copy interrupts nobody";
}
