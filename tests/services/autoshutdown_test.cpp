/*
 * Drives the shutdown timer with hand-made clock times instead of waiting, then checks how volume
 * settings turn into mixer calls. A shutdown object is armed, fed one tick after another, and
 * answers each with flags for a warning, a power-off or an unreadable time. It remembers what it
 * has already asked for, so ticks must be given in time order and each scenario starts with a
 * fresh object. The tests that save or set volume write to a temporary directory of their own, so
 * nothing carries over between them, and fakes stand in for the power control and the mixer.
 */
#include "services/autoshutdown.h"

#include "base/settings.h"
#include "base/startupsettings.h"
#include "platform/outputmixer.h"
#include "platform/powercontrol.h"
#include "services/systemvolume.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

using namespace autoshutdown;

// "hh:mm:ss" or "hh:mm:ss.zzz"
QTime at(const char *text)
{
    // The dot picks the format because QTime::fromString needs the whole text to match it:
    // "21:54:58.900" takes the first form, "22:00:00" the second.
    const QString t = QString::fromLatin1(text);
    return QTime::fromString(t, t.contains('.') ? "HH:mm:ss.zzz" : "HH:mm:ss");
}

// The last argument of arm() means once only; a test that needs an every-day shutdown arms the
// object again with false.
AutoShutdown armed(const QString &time, bool warn)
{
    AutoShutdown s;
    s.arm(time, warn, true);
    return s;
}

// The ticks of one run, 200 ms apart from `from` to `to`: the times at which the warning and
// the power-off were first asked for, and how often the warning came.
struct TickRun {
    // Both times stay invalid when the run never asked for the action, which tests check with
    // isValid().
    QTime firstWarning;
    QTime firstPowerOff;
    int warnings = 0;
};
TickRun tickThrough(AutoShutdown &s, const QTime &from, const QTime &to)
{
    TickRun run;
    // QTime wraps at midnight, so the second condition ends the run there; without it, a `to`
    // within the last 200 ms of the day would loop forever.
    for (QTime t = from; t <= to && t >= from; t = t.addMSecs(200)) {
        const TickAction a = s.CheckAutoShutdown(t);
        if (a.showWarning) {
            ++run.warnings;
            if (!run.firstWarning.isValid())
                run.firstWarning = t;
        }
        if (a.powerOff && !run.firstPowerOff.isValid())
            run.firstPowerOff = t;
    }
    return run;
}

// An emergency holds the shutdown back. A shutdown time that came meanwhile is not acted on
// the moment the all-clear ends: the warning comes first, the power-off five minutes later.
TEST(AutoShutdown, AnEmergencyHoldsItBackAndTheWarningComesAfterTheAllClear)
{
    struct Case {
        const char *what;
        const char *holdFrom, *holdTo;  // the emergency
        const char *to;                 // ticks go on until here
        const char *warning, *powerOff; // first asked for; "" for never
    } cases[] = {
        {"the time comes during the hold", "21:50:00", "22:10:00", "22:20:00", "22:10:00",
         "22:15:00"},
        {"the hold ends before the time", "21:00:00", "21:57:00", "22:00:01", "21:57:00",
         "22:00:00"},
        {"the hold ends before the warning", "21:00:00", "21:50:00", "22:00:01", "21:55:00",
         "22:00:00"},
        {"the hold lasts past midnight", "21:50:00", "00:10:00", "00:30:00", "", ""},
        {"the grace runs over midnight", "23:50:00", "23:58:00", "00:04:00", "23:58:00",
         "00:03:00"},
    };
    // This does not use tickThrough, which stops at midnight and has no hold to pass on.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Only the row whose name contains "grace" is armed for 23:55, so renaming that row
        // changes what it tests. Its time passes during the hold, the warning comes at 23:58 when
        // the hold ends, and five minutes more give 00:03 on the next day.
        const bool lateShut = QString::fromLatin1(c.what).contains("grace");
        AutoShutdown s = armed(lateShut ? "23:55" : "22:00", true);
        const QTime from = at(c.holdFrom), until = at(c.holdTo), end = at(c.to);
        QTime firstWarning, firstPowerOff;
        bool inHold = true;
        QTime t = from;
        // The bound is one day of 200 ms ticks, 432000 of them, in case `end` is never hit. Ticks
        // may run over midnight here.
        for (int i = 0; i < 24 * 60 * 60 * 5; ++i, t = t.addMSecs(200)) {
            // Equality is enough only because the times in the table are whole seconds, which
            // steps of 200 ms from `holdFrom` land on exactly. A time such as 22:10:00.100 would
            // be stepped over and the hold would never end.
            if (t == until)
                inHold = false;
            const TickAction a = s.CheckAutoShutdown(t, inHold);
            if (inHold) {
                EXPECT_FALSE(a.showWarning || a.powerOff)
                    << t.toString("HH:mm:ss.zzz").toStdString();
            }
            if (a.showWarning && !firstWarning.isValid())
                firstWarning = t;
            if (a.powerOff && !firstPowerOff.isValid())
                firstPowerOff = t;
            if (t == end)
                break;
        }
        // Two invalid QTime values compare equal, so the same check covers rows that expect no
        // action.
        EXPECT_EQ(firstWarning, *c.warning ? at(c.warning) : QTime());
        EXPECT_EQ(firstPowerOff, *c.powerOff ? at(c.powerOff) : QTime());
    }
}

TEST(AutoShutdown, WarningOnceAtFiveMinutesBeforeAndPowerOffAtTheTime)
{
    AutoShutdown s = armed("22:00", true);
    // Starting at .900 makes the ticks miss the full second: 21:54:59.900 is followed by
    // 21:55:00.100. The timer therefore has to act on the first tick past a time, not on an exact
    // match.
    const TickRun run = tickThrough(s, at("21:54:58.900"), at("22:00:01"));
    EXPECT_EQ(run.firstWarning, at("21:55:00.100")); // the first tick at or after 21:55:00
    EXPECT_EQ(run.warnings, 1);
    EXPECT_EQ(run.firstPowerOff, at("22:00:00.100"));
    EXPECT_TRUE(s.shutPromptShown());
}

TEST(AutoShutdown, TicksExactlyOnTheTimesCount)
{
    AutoShutdown s = armed("22:00", true);
    EXPECT_FALSE(s.CheckAutoShutdown(at("21:54:59.999")).showWarning);
    EXPECT_TRUE(s.CheckAutoShutdown(at("21:55:00")).showWarning);
    EXPECT_FALSE(s.CheckAutoShutdown(at("21:59:59.999")).powerOff);
    EXPECT_TRUE(s.CheckAutoShutdown(at("22:00:00")).powerOff);
}

TEST(AutoShutdown, WithoutTheWarningOptionNoWindow)
{
    AutoShutdown s = armed("22:00", false);
    const TickRun run = tickThrough(s, at("21:50:00"), at("22:00:00"));
    EXPECT_EQ(run.warnings, 0);
    EXPECT_EQ(run.firstPowerOff, at("22:00:00"));
}

TEST(AutoShutdown, ARunStartedAfterTheTimeShutsDownAtItsFirstTick)
{
    AutoShutdown s = armed("22:00", true);
    s.arm("22:00", true, false); // every day
    // No hold came before this tick, so there is no five-minute grace: the warning and the
    // power-off are both asked for at once.
    const TickAction a = s.CheckAutoShutdown(at("23:00:00"));
    EXPECT_TRUE(a.powerOff);
    EXPECT_TRUE(a.showWarning);
}

TEST(AutoShutdown, ATimeBeforeFiveMinutesPastMidnightWarnsAtOnce)
{
    // Five minutes before 00:03 is 23:58 on the day before, which a tick of this day cannot have
    // reached yet in plain QTime order. The warning is therefore due from the first tick of the
    // day.
    AutoShutdown s = armed("00:03", true);
    const TickAction a = s.CheckAutoShutdown(at("00:00:00"));
    EXPECT_TRUE(a.showWarning);
    EXPECT_FALSE(a.powerOff);
    EXPECT_TRUE(s.CheckAutoShutdown(at("00:03:00")).powerOff);
}

TEST(AutoShutdown, DisarmedNeverActs)
{
    AutoShutdown s = armed("08:00", true);
    s.disarm();
    const TickRun run = tickThrough(s, at("07:50:00"), at("08:10:00"));
    EXPECT_EQ(run.warnings, 0);
    EXPECT_FALSE(run.firstPowerOff.isValid());
}

TEST(AutoShutdown, AStoredTimeThatIsNotATimeNeverShutsDownAndIsReportedOnce)
{
    for (const char *bad : {"abc", "", "25:00", "22:60", "22", "22:00:00:00", "-1:00"}) {
        AutoShutdown s = armed(QString::fromLatin1(bad), true);
        int reports = 0;
        bool acted = false;
        // Steps of 7 s cover the day in about 12300 ticks, and stopping at 23:59:00 leaves room
        // for the last step before QTime wraps.
        for (QTime t = at("00:00:00"); t < at("23:59:00"); t = t.addSecs(7)) {
            const TickAction a = s.CheckAutoShutdown(t);
            reports += a.badTime ? 1 : 0;
            acted = acted || a.powerOff || a.showWarning;
        }
        EXPECT_EQ(reports, 1) << bad;
        EXPECT_FALSE(acted) << bad;
    }
    // The parser still accepts a one-digit hour, blanks around the time and optional seconds,
    // while a bare "22" is refused above.
    EXPECT_EQ(parseShutTime("7:05"), QTime(7, 5));
    EXPECT_EQ(parseShutTime(" 22:00 "), QTime(22, 0));
    EXPECT_EQ(parseShutTime("23:59:30"), QTime(23, 59, 30));
}

TEST(AutoShutdown, SaveVerdicts)
{
    // The rows also fix the order of the checks: disarming wins over a passed time, and a passed
    // time wins over the every-day question. The current time is cut to the second, so
    // 12:00:00.900 still equals 12:00.
    const struct {
        bool armed;
        const char *shut;
        bool everyDay;
        const char *now;
        SaveVerdict verdict;
    } cases[] = {
        {false, "06:00", false, "12:00:00", SaveVerdict::Disarm},  // past time, but disarming
        {true, "12:00", false, "12:00:00", SaveVerdict::Save},     // equal passes
        {true, "12:00", false, "12:00:00.900", SaveVerdict::Save}, // to the second
        {true, "12:00", false, "12:00:01", SaveVerdict::TimePassed},
        {true, "12:00", true, "12:00:01", SaveVerdict::TimePassed},
        {true, "22:00", true, "12:00:00", SaveVerdict::AskEveryDay},
        {true, "22:00", false, "12:00:00", SaveVerdict::Save},
    };
    // The parsed time is dereferenced unchecked, so every `shut` in the table must be a readable
    // time.
    for (const auto &c : cases)
        EXPECT_EQ(checkSave(c.armed, *parseShutTime(c.shut), c.everyDay, at(c.now)), c.verdict)
            << c.shut << " at " << c.now;
    EXPECT_EQ(confirmationText("22:00"),
              QStringLiteral("您确定要每天 22:00 以后关机吗? \r如果选择是，则每次在 22:00 "
                             "后运行本软件就会自动关机!"));
}

// Counts the requests and refuses each one, so a test can look at the state left behind after a
// failed power-off.
class RecordingPower : public PowerControl
{
public:
    bool powerOff() override
    {
        ++calls;
        return false;
    }
    int calls = 0;
};

TEST(AutoShutdown, SaveWritesTheKeysAndTheNextStartReadsThemBack)
{
    QTemporaryDir dir;
    Settings settings(dir.path());
    AutoShutdown s;
    s.setPromptShown(true);
    // The last argument here means every day, the reverse of the once-only flag that arm() takes,
    // hence shutOnceOnly() is false below.
    s.save(settings, true, "21:30", true, true);
    EXPECT_TRUE(s.autoShutOn());
    EXPECT_FALSE(s.shutOnceOnly());
    EXPECT_TRUE(s.shutPromptShown()); // saving does not reset it

    // A second object shares only the stored settings with the first, as a new run of the program
    // would.
    AutoShutdown next;
    next.load(readStartupSettings(settings, QDate(2026, 1, 6)));
    EXPECT_TRUE(next.autoShutOn());
    EXPECT_EQ(next.shutTime(), "21:30");
    EXPECT_TRUE(next.shutPromptOn());
    EXPECT_FALSE(next.shutOnceOnly());

    s.save(settings, false, "23:00", false, false);
    EXPECT_FALSE(s.autoShutOn());
    EXPECT_FALSE(settings.readAutoshut());
    EXPECT_EQ(settings.readShuttime(), "21:30"); // disarming writes only autoshut
    EXPECT_TRUE(settings.readAlltimes());
}

TEST(AutoShutdown, PowerOffDisarmsAOnceOnlyShutdownFirst)
{
    // The stored flag is cleared for a once-only shutdown even though the power-off is refused. An
    // every-day one keeps it, so the next start arms again. The object in memory is disarmed
    // either way.
    for (const bool onceOnly : {true, false}) {
        QTemporaryDir dir;
        Settings settings(dir.path());
        AutoShutdown s;
        s.save(settings, true, "22:00", false, !onceOnly);
        RecordingPower power; // refuses
        EXPECT_FALSE(s.powerOff(settings, power));
        EXPECT_EQ(power.calls, 1);
        EXPECT_EQ(settings.readAutoshut(), !onceOnly) << onceOnly;
        // Refused: disarmed for this run, so the next ticks ask nothing more.
        EXPECT_FALSE(s.autoShutOn());
        EXPECT_FALSE(s.CheckAutoShutdown(QTime(23, 0)).powerOff);
    }
}

TEST(SystemVolume, LevelWordFromTheSetting)
{
    // The expected levels fit voice * 254 / 100 rounded down, times 256: 90 gives 228, which is
    // 0xE400, and 50 gives 127, which is 0x7F00. Settings outside 0 to 100 are clamped first. The
    // word repeats the level in its upper and lower halves.
    const struct {
        int voice;
        quint16 level;
        quint32 word;
    } cases[] = {
        {90, 0xE400, 0xE400E400},
        {100, 0xFE00, 0xFE00FE00},
        {250, 0xFE00, 0xFE00FE00},
        {0, 0, 0},
        {1, 0x0200, 0x02000200},
        {50, 0x7F00, 0x7F007F00},
        {-5, 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(systemvolume::channelLevel(c.voice), c.level) << c.voice;
        EXPECT_EQ(systemvolume::volumeWord(c.voice), c.word) << c.voice;
    }
}

} // namespace

namespace
{

TEST(SystemVolume, GetvoiceAndSetVolumeMuteReachTheMixer)
{
    QTemporaryDir dir;
    Settings settings(dir.path());
    FakeOutputMixer mixer(dir.path());
    EXPECT_TRUE(systemvolume::getvoice(settings, mixer)); // Voice missing: 90
    settings.writeVoice(250);
    EXPECT_TRUE(systemvolume::getvoice(settings, mixer));
    EXPECT_EQ(systemvolume::SetVolumeMute(mixer, systemvolume::Speakers, false), 0);
    EXPECT_EQ(systemvolume::SetVolumeMute(mixer, systemvolume::Microphone, false), -1);
    mixer.setAvailable(false);
    EXPECT_EQ(systemvolume::SetVolumeMute(mixer, systemvolume::Speakers, true), -1);
    QFile log(dir.path() + "/platform.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Five calls leave four lines. The microphone request is turned down before it reaches the
    // mixer, while the mute on the unavailable mixer is logged although it returns -1. The levels
    // are 0xE400 for the default 90 and 0xFE00 for 250 clamped to 100.
    EXPECT_EQ(log.readAll(), QByteArray("setVolumeLevel 58368\nsetVolumeLevel 65024\n"
                                        "setSpeakerMute 0\nsetSpeakerMute 1\n"));
}

} // namespace
