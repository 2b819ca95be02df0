// A bell due at the next second boundary is opened ahead and set to start on the boundary;
// the launch plays that stream, and a preparation whose row will not launch is dropped.
#include "scheduler/timetableshift.h"
#include "schedulerrig.h"

namespace
{

// Today's plan from a stored timetable "作息" (and an empty "备用" beside it).
class PreparedLaunch : public SchedulerRig
{
protected:
    void SetUp() override
    {
        SchedulerRig::SetUp();
        tdm.addTimetable(QStringLiteral("作息"));
        tdm.addTimetable(QStringLiteral("备用"));
        bell = track("bell.wav", 5);
        audio.setSteadyClock([this] { return steady; });
        audio.setStartsAhead(true);
    }

    void store(const QList<PlanRow> &rows)
    {
        for (const EntryRecord &r : records(rows)) {
            EntryRecord e = r;
            e.id = 0;
            e.scheduling = QStringLiteral("作息");
            ASSERT_TRUE(tdm.appendEntry(e));
        }
        scheduler.startup(0, true, true);
    }

    void tickAt(int h, int m, int s, int ms)
    {
        clock.set(QDateTime(monday(), QTime(h, m, s, ms)));
        tick();
    }
    int opens(const QString &path) const
    {
        return int(audio.log().count(QStringLiteral("open ") + path));
    }

    QString bell;
    int64_t steady = 1000000000; // the library's steady clock, moved by the test
};

TEST_F(PreparedLaunch, TheBellIsOpenedAheadAndItsLaunchPlaysThatStream)
{
    const QString music = track("music.mp3");
    store({{"08:00:00", "08:00:30", bell}});
    playByHand(music);
    const StreamHandle musicStream = engine.currentStream();

    tickAt(8, 0, 0, 602); // further ahead than the lead: nothing yet
    EXPECT_EQ(engine.preparedStream(), 0u);
    EXPECT_EQ(opens(bell), 0);

    tickAt(8, 0, 0, 702);
    const StreamHandle prepared = engine.preparedStream();
    ASSERT_GE(prepared, 45u);
    EXPECT_EQ(audio.pathOf(prepared), bell);
    // Held for the boundary 298 ms on, not sounding before it; the music goes on.
    EXPECT_EQ(audio.pendingStartNs(prepared), steady + 298000000LL);
    EXPECT_FALSE(audio.played().contains(bell));
    EXPECT_TRUE(audio.log().contains(QStringLiteral("playat ") + bell));
    EXPECT_EQ(engine.currentStream(), musicStream);
    EXPECT_TRUE(audio.isPlaying(musicStream));
    EXPECT_EQ(mark(1), QString());

    tickAt(8, 0, 0, 802);
    tickAt(8, 0, 0, 902);
    EXPECT_EQ(engine.preparedStream(), prepared);
    EXPECT_EQ(opens(bell), 1);

    tickAt(8, 0, 1, 2); // the launch
    EXPECT_EQ(engine.currentStream(), prepared);
    EXPECT_EQ(engine.preparedStream(), 0u);
    EXPECT_EQ(opens(bell), 1);
    EXPECT_FALSE(audio.isOpen(musicStream));
    EXPECT_EQ(mark(1), DayPlan::kDone);
    EXPECT_FALSE(engine.manualPlayOn());
    EXPECT_EQ(engine.buttons(), (PlayerButtons{false, true, true}));
    EXPECT_EQ(status.panel(1), EntryLauncher::kAutomaticPlay);
    EXPECT_EQ(status.panel(2), bell);
    EXPECT_TRUE(engine.Cycle_timer.isActive());

    // Once its start has come the bell sounds, and the music it replaced is gone.
    steady += 300000000LL;
    audio.advance(0.3);
    EXPECT_TRUE(playing());
    EXPECT_GT(audio.positionSeconds(prepared), 0.0);
}

TEST_F(PreparedLaunch, ABellThatPlayedOutBeforeALateLaunchIsNotRungAgain)
{
    const QString shortBell = track("short.wav", 1);
    store({{"08:00:00", "08:00:30", shortBell}});
    tickAt(8, 0, 0, 902);
    const StreamHandle prepared = engine.preparedStream();
    ASSERT_GE(prepared, 45u);
    steady += 100000000LL;
    audio.advance(0.1); // the boundary: it starts
    audio.advance(2.0); // and ends, before the launch tick comes (a busy moment)
    ASSERT_FALSE(audio.isPlaying(prepared));
    tickAt(8, 0, 2, 2);
    EXPECT_EQ(engine.currentStream(), prepared);
    EXPECT_FALSE(audio.isPlaying(prepared));
    EXPECT_FALSE(audio.played().contains(shortBell));
    EXPECT_EQ(mark(1), DayPlan::kDone);
}

// What happens between the preparation and the boundary, and whether the row still launches
// there (from a fresh open of its file).
enum class Change { Pause, Weather, Timetable, Shift, Emergency, Deleted, Rewritten };

struct DropCase {
    const char *name;
    const char *weather;
    Change change;
    bool launches;
};

void PrintTo(const DropCase &c, std::ostream *os)
{
    *os << c.name;
}

class PreparationDropped : public PreparedLaunch, public ::testing::WithParamInterface<DropCase>
{
protected:
    void apply(Change change)
    {
        switch (change) {
        case Change::Pause:
            scheduler.setBellSystemOn(false);
            break;
        case Change::Weather:
            scheduler.setSunnyMode(false);
            break;
        case Change::Timetable:
            scheduler.Comb1().select(1);
            EXPECT_TRUE(scheduler.Comb1Change());
            break;
        case Change::Shift:
            TimetableShift(scheduler, clock).apply(TimetableShift::Postpone, 5, false);
            break;
        case Change::Emergency:
            scheduler.setHeld(true);
            break;
        case Change::Deleted:
            ASSERT_TRUE(QFile::remove(bell));
            tickAt(8, 0, 0, 802);
            break;
        case Change::Rewritten:
            touch("bell.wav", "other bytes");
            tickAt(8, 0, 0, 802);
            break;
        }
    }
};

TEST_P(PreparationDropped, SilentlyAndFreed)
{
    const DropCase &c = GetParam();
    store({{"08:00:00", "08:00:30", bell, "单曲播放", "1234567", QString::fromUtf8(c.weather)}});
    tickAt(8, 0, 0, 702);
    const StreamHandle prepared = engine.preparedStream();
    ASSERT_GE(prepared, 45u);

    apply(c.change);
    EXPECT_FALSE(audio.isOpen(prepared)) << "the prepared stream was not freed";
    if (!c.launches) {
        EXPECT_EQ(engine.preparedStream(), 0u);
    }

    tickAt(8, 0, 0, 902);
    tickAt(8, 0, 1, 2);
    audio.advance(0.5);
    EXPECT_FALSE(audio.isOpen(prepared));
    if (c.launches) {
        ASSERT_TRUE(playing());
        EXPECT_NE(engine.currentStream(), prepared);
        EXPECT_EQ(opens(bell), 2); // ahead once more, from the new file
    } else {
        EXPECT_FALSE(playing());
        EXPECT_EQ(audio.openStreams(), 0);
        EXPECT_EQ(opens(bell), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreparationDropped,
    ::testing::Values(DropCase{"paused", "全天侯", Change::Pause, false},
                      DropCase{"weather", "仅晴天", Change::Weather, false},
                      DropCase{"timetable", "全天侯", Change::Timetable, false},
                      DropCase{"shift", "全天侯", Change::Shift, false},
                      DropCase{"emergency", "全天侯", Change::Emergency, false},
                      DropCase{"deleted", "全天侯", Change::Deleted, false},
                      DropCase{"rewritten", "全天侯", Change::Rewritten, true}),
    [](const ::testing::TestParamInfo<DropCase> &info) { return std::string(info.param.name); });

TEST_F(PreparedLaunch, AFileGoneAtTheLaunchSaysSoAsAlways)
{
    store({{"08:00:00", "08:00:30", bell}});
    tickAt(8, 0, 0, 902);
    ASSERT_GE(engine.preparedStream(), 45u);
    ASSERT_TRUE(QFile::remove(bell)); // after the last look ahead
    tickAt(8, 0, 1, 2);
    EXPECT_EQ(status.panel(3), QStringLiteral("文件：") + bell + QStringLiteral(" 不存在"));
    EXPECT_EQ(engine.preparedStream(), 0u);
    EXPECT_EQ(audio.openStreams(), 0);
}

TEST_F(PreparedLaunch, AFileThatCannotBeOpenedAheadIsOpenedAtTheLaunchAsAlways)
{
    const QString late = touch("late.wav"); // not decodable yet
    const QString broken = touch("broken.wav");
    audio.addUndecodable(broken);
    store({{"08:00:00", "08:00:30", late}, {"08:00:10", "08:00:30", broken}});

    tickAt(8, 0, 0, 702);
    EXPECT_EQ(engine.preparedStream(), 0u);
    EXPECT_EQ(audio.log().last(), QStringLiteral("open %1 failed").arg(late));
    audio.addFile(late, 5);
    tickAt(8, 0, 1, 2);
    EXPECT_EQ(playingPath(), late);

    tickAt(8, 0, 10, 702);
    EXPECT_EQ(engine.preparedStream(), 0u);
    tickAt(8, 0, 11, 2);
    EXPECT_EQ(status.panel(3), QStringLiteral("不能播放:") + broken);
    EXPECT_FALSE(playing());
}

} // namespace

namespace
{

// A PC that stands by for another of its group: the gate tells, at every launch and every
// preparation, whether it may ring `msAhead` ms from now (here: until a time of the test's).
class LaunchGate : public PreparedLaunch
{
protected:
    void SetUp() override
    {
        PreparedLaunch::SetUp();
        scheduler.setLaunchGate([this](int msAhead) {
            asked.append(msAhead);
            return nowMs + msAhead < ringUntilMs;
        });
        QObject::connect(&scheduler, &Scheduler::launchWithheld, &scheduler,
                         [this](int row) { withheld << row; });
    }
    // The test's clock for the gate, in ms: the clock's time of day.
    void tickAt(int h, int m, int s, int ms)
    {
        nowMs = QTime(h, m, s, ms).msecsSinceStartOfDay();
        PreparedLaunch::tickAt(h, m, s, ms);
    }
    static int msOf(int h, int m, int s) { return QTime(h, m, s).msecsSinceStartOfDay(); }

    int nowMs = 0;
    int ringUntilMs = 0; // silent
    QList<int> asked;
    QList<int> withheld;
};

TEST_F(LaunchGate, AStandbyMarksItsDueBellAndSoundsNothingThenRingsWhatComesDueAfterTakingOver)
{
    store({{"08:00:00", "08:00:30", bell}, {"08:01:00", "08:01:30", bell}});

    tickAt(8, 0, 0, 702); // prepared as on a PC that rings, but held: it starts by nothing
    const StreamHandle held = engine.preparedStream();
    ASSERT_GE(held, 45u);
    EXPECT_FALSE(engine.preparedArmed());
    tickAt(8, 0, 1, 2);
    EXPECT_EQ(mark(1), DayPlan::kDone) << "the other PC rang it: dealt with here too";
    EXPECT_EQ(withheld, QList<int>({1}));
    EXPECT_EQ(engine.currentStream(), 0u);
    EXPECT_FALSE(audio.isOpen(held));
    EXPECT_EQ(engine.preparedStream(), 0u);
    EXPECT_FALSE(audio.log().contains(QStringLiteral("playat ") + bell));
    EXPECT_FALSE(audio.log().contains(QStringLiteral("play ") + bell));

    // Taking over while the first bell's window is still open rings only what comes due next.
    ringUntilMs = msOf(9, 0, 0);
    tickAt(8, 0, 5, 2);
    EXPECT_EQ(opens(bell), 1);
    tickAt(8, 1, 0, 702);
    EXPECT_TRUE(engine.preparedArmed());
    tickAt(8, 1, 1, 2);
    EXPECT_EQ(mark(2), DayPlan::kDone);
    EXPECT_EQ(withheld, QList<int>({1}));
    EXPECT_EQ(opens(bell), 2);
    EXPECT_TRUE(audio.log().contains(QStringLiteral("playat ") + bell));
}

TEST_F(LaunchGate, NoStreamIsPreparedThatWouldStartAfterTheGateShuts)
{
    store({{"08:00:00", "08:00:30", bell}});
    // The lease runs out just after the boundary, before the tick that would claim the stream.
    ringUntilMs = msOf(8, 0, 1) + 50;
    tickAt(8, 0, 0, 702);
    EXPECT_FALSE(engine.preparedArmed()) << "it would start by itself on the boundary";
    EXPECT_FALSE(audio.log().contains(QStringLiteral("playat ") + bell));
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_GE(asked.last(), 298);

    // Open well past the claim: prepared; then it shuts before the launch (another PC took the
    // lease): the prepared stream goes and the row is withheld.
    ringUntilMs = msOf(9, 0, 0);
    tickAt(8, 0, 0, 802);
    const StreamHandle prepared = engine.preparedStream();
    ASSERT_GE(prepared, 45u);
    EXPECT_TRUE(engine.preparedArmed());
    ringUntilMs = 0;
    tickAt(8, 0, 0, 902);
    EXPECT_FALSE(engine.preparedArmed());
    EXPECT_FALSE(audio.isOpen(prepared)) << "the stream set to start went";
    tickAt(8, 0, 1, 2);
    EXPECT_EQ(withheld, QList<int>({1}));
    EXPECT_EQ(engine.currentStream(), 0u);
    EXPECT_EQ(engine.preparedStream(), 0u);
}

// A standby holds the next bell open, silent; taking over before the launch, it rings that
// stream: set to its boundary when the takeover comes before the claim, played at the tick when
// it comes with the launch. Either way the file is opened once, ahead.
TEST_F(LaunchGate, ATakeoverBeforeTheLaunchRingsTheStreamHeldOpen)
{
    store({{"08:00:00", "08:00:30", bell}, {"08:01:00", "08:01:30", bell}});
    tickAt(8, 0, 0, 702);
    const StreamHandle held = engine.preparedStream();
    ASSERT_GE(held, 45u);
    ringUntilMs = msOf(9, 0, 0);
    tickAt(8, 0, 0, 802);
    EXPECT_EQ(engine.preparedStream(), held);
    EXPECT_TRUE(engine.preparedArmed());
    tickAt(8, 0, 1, 2);
    EXPECT_EQ(engine.currentStream(), held);
    EXPECT_EQ(opens(bell), 1);
    EXPECT_TRUE(audio.log().contains(QStringLiteral("playat ") + bell));

    // The lease comes back only at the launch's own tick.
    ringUntilMs = 0;
    tickAt(8, 1, 0, 702);
    const StreamHandle second = engine.preparedStream();
    ASSERT_GE(second, 45u);
    EXPECT_FALSE(engine.preparedArmed());
    const qsizetype playsBefore = audio.log().count(QStringLiteral("play ") + bell);
    ringUntilMs = msOf(9, 0, 0);
    tickAt(8, 1, 1, 2);
    EXPECT_EQ(withheld, QList<int>());
    EXPECT_EQ(engine.currentStream(), second);
    EXPECT_EQ(opens(bell), 2);
    EXPECT_EQ(audio.log().count(QStringLiteral("play ") + bell), playsBefore + 1);
}

} // namespace
