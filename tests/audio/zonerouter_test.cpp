// The zones' players and their router over the scripted library: a launch prepared in its
// zones, a zone whose sink goes and comes back, a loop that ends at its time, a zone removed.
#include "audio/playerengine.h"
#include "audio/zoneplayer.h"
#include "audio/zonerouter.h"
#include "base/playbackflags.h"
#include "base/statusbarmodel.h"
#include "platform/clock.h"
#include "testing/fakeaudiolibrary.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

using K = ZoneTarget::Kind;

class ZoneRouterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Preparing checks that the file is there; the library itself is scripted.
        for (const QString &name : {bell, music}) {
            QFile f(name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        lib.addFile(bell, 2.0);
        lib.addFile(music, 10.0);
        setup.zones = {{1, QStringLiteral("东楼"), QStringLiteral("east"), 100},
                       {2, QStringLiteral("西楼"), QStringLiteral("west"), 50}};
        setup.entryTargets[1] = {{K::All, 0}};
        setup.entryTargets[2] = {{K::Zone, 2}};
        engine.zones().setSetup(setup);
    }
    ZonePlayer &zone(int id) { return *engine.zones().player(id); }
    int opens() const { return lib.log().filter(QStringLiteral("open ")).size(); }

    QTemporaryDir dir;
    const QString bell = dir.filePath("bell.wav");
    const QString music = dir.filePath("music.wav");
    FakeAudioLibrary lib;
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(8, 0, 0))};
    StatusBarModel status;
    PlaybackFlags flags;
    PlayerEngine engine{lib, clock, status, flags};
    ZoneSetup setup;
};

TEST_F(ZoneRouterTest, ALaunchPreparedInItsZonesPlaysThePreparedStreamsThere)
{
    lib.setStartsAhead(true);
    engine.prepareLaunch(QStringLiteral("1"), bell, 300);
    EXPECT_EQ(engine.preparedStream(), 0u) << "the default output prepared a zone's launch";
    const StreamHandle east = zone(1).prepared().handle();
    const StreamHandle west = zone(2).prepared().handle();
    ASSERT_GE(east, 45u);
    ASSERT_GE(west, 45u);
    EXPECT_EQ(lib.outputOf(east), QStringLiteral("east"));
    EXPECT_EQ(lib.outputOf(west), QStringLiteral("west"));
    // Each at its zone's volume times the player's (90).
    EXPECT_FLOAT_EQ(lib.volume(east), 0.9f);
    EXPECT_FLOAT_EQ(lib.volume(west), 0.45f);

    const int before = opens();
    engine.claimPrepared(QStringLiteral("1"));
    QList<int> failed;
    ASSERT_TRUE(engine.zones().launchFile(QStringLiteral("1"), bell, false, {}, &failed));
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_EQ(opens(), before) << "a prepared zone opened its file again";
    EXPECT_EQ(zone(1).currentStream(), east);
    EXPECT_EQ(zone(2).currentStream(), west);

    // An entry without zones is prepared in the default output as always, and drops the zones'.
    engine.prepareLaunch(QStringLiteral("9"), bell, 300);
    EXPECT_GE(engine.preparedStream(), 45u);
    EXPECT_EQ(zone(1).prepared().handle(), 0u);
}

// A standby holds a zone's launch open, silent, as it does the default output's: nothing sets
// it to start; a launch (after a takeover at the boundary) plays the held stream at once, and a
// takeover before the launch sets the same stream to its boundary.
TEST_F(ZoneRouterTest, ALaunchHeldInItsZonesStartsByNothingAndRingsOnATakeover)
{
    lib.setStartsAhead(true);
    const auto count = [this](const QString &what) { return int(lib.log().count(what)); };
    engine.prepareHeld(QStringLiteral("2"), bell, 300);
    EXPECT_EQ(engine.preparedStream(), 0u);
    const StreamHandle west = zone(2).prepared().handle();
    ASSERT_GE(west, 45u);
    EXPECT_FALSE(zone(2).prepared().armed());
    EXPECT_EQ(zone(1).prepared().handle(), 0u) << "the entry sounds in the west zone alone";
    EXPECT_EQ(count(QStringLiteral("playat ") + bell), 0);
    EXPECT_EQ(count(QStringLiteral("wake")), 0) << "a held stream wakes no output";

    const int before = opens();
    engine.claimPrepared(QStringLiteral("2"));
    ASSERT_TRUE(engine.zones().launchFile(QStringLiteral("2"), bell, false, {}));
    EXPECT_EQ(opens(), before);
    EXPECT_EQ(zone(2).currentStream(), west);
    EXPECT_EQ(count(QStringLiteral("play ") + bell), 1) << "the held stream was not played";

    // Held, then armed by a takeover before the launch: the same stream, set to its boundary.
    engine.prepareHeld(QStringLiteral("2"), music, 300);
    const StreamHandle next = zone(2).prepared().handle();
    ASSERT_GE(next, 45u);
    engine.prepareLaunch(QStringLiteral("2"), music, 200);
    EXPECT_EQ(zone(2).prepared().handle(), next);
    EXPECT_TRUE(zone(2).prepared().armed());
    EXPECT_EQ(count(QStringLiteral("playat ") + music), 1);
    engine.claimPrepared(QStringLiteral("2"));
    ASSERT_TRUE(engine.zones().launchFile(QStringLiteral("2"), music, false, {}));
    EXPECT_EQ(zone(2).currentStream(), next);
    EXPECT_EQ(count(QStringLiteral("play ") + music), 0) << "an armed stream played twice";
}

TEST_F(ZoneRouterTest, AZoneWhoseSinkIsGoneIsReportedAndTheOthersRingUntilItReturns)
{
    engine.zones().launchFile(QStringLiteral("2"), music, false, {});
    const StreamHandle westMusic = zone(2).currentStream();
    ASSERT_GE(westMusic, 45u);

    lib.setSinkPresent(QStringLiteral("east"), false);
    zone(1).tick();
    EXPECT_FALSE(zone(1).outputPresent());
    EXPECT_EQ(status.panel(3), ZoneRouter::lostText(QStringLiteral("东楼")));
    QList<int> failed;
    EXPECT_TRUE(engine.zones().launchFile(QStringLiteral("1"), bell, false, {}, &failed));
    EXPECT_EQ(failed, QList<int>{1});
    EXPECT_EQ(lib.pathOf(zone(2).currentStream()), bell);
    EXPECT_FALSE(lib.isOpen(westMusic)) << "the bell did not replace 西楼's music";

    lib.setSinkPresent(QStringLiteral("east"), true);
    for (int i = 0; i < 3; ++i) // tried again every few seconds, not at every tick
        zone(1).tick();
    EXPECT_TRUE(zone(1).outputPresent());
    EXPECT_TRUE(status.panel(3).isEmpty());
    EXPECT_TRUE(engine.zones().launchFile(QStringLiteral("1"), bell, false, {}, &failed));
    EXPECT_TRUE(failed.isEmpty());
}

TEST_F(ZoneRouterTest, ALoopRestartsAtItsEndAndStopsAtItsEndTime)
{
    ASSERT_TRUE(
        engine.zones().launchFile(QStringLiteral("2"), bell, true, QStringLiteral("08:00:05")));
    const StreamHandle h = zone(2).currentStream();
    lib.advance(2.5); // past the end: the end handler restarts it
    EXPECT_EQ(zone(2).currentStream(), h);
    EXPECT_TRUE(lib.isPlaying(h));
    EXPECT_FALSE(engine.streamPresent()) << "the zone's end reached the default player";
    clock.set(QDateTime(QDate(2026, 1, 5), QTime(8, 0, 6)));
    zone(2).tick();
    EXPECT_EQ(zone(2).currentStream(), 0u);
    EXPECT_FALSE(lib.isOpen(h));
}

TEST_F(ZoneRouterTest, AZoneTakenOutOfTheSetUpFallsSilentAndItsEntriesGoToTheDefaultOutput)
{
    engine.zones().launchFile(QStringLiteral("2"), music, false, {});
    const StreamHandle h = zone(2).currentStream();
    setup.zones.removeLast();
    engine.zones().setSetup(setup);
    EXPECT_EQ(engine.zones().player(2), nullptr);
    EXPECT_FALSE(lib.isOpen(h));
    EXPECT_TRUE(lib.log().contains(QStringLiteral("remove output west")));
    EXPECT_FALSE(engine.zones().routes(QStringLiteral("2")));
    EXPECT_TRUE(engine.zones().routes(QStringLiteral("1")));
    // No zones at all: nothing is routed, whatever the links say.
    engine.zones().setSetup(ZoneSetup{});
    EXPECT_FALSE(engine.zones().routes(QStringLiteral("1")));
}

} // namespace

namespace
{

// The start-up takes the zones before the sound server has told the sinks' descriptions; the
// descriptions that come later reach the zones that are silent, not the one playing a bell.
TEST_F(ZoneRouterTest, DescriptionsListedLaterReopenTheSilentZonesByThem)
{
    ASSERT_TRUE(engine.zones().launchFile(QStringLiteral("2"), bell, false, {}));
    ASSERT_TRUE(zone(2).playing());
    EXPECT_TRUE(zone(1).deviceName().isEmpty());
    const QHash<QString, QString> names{{QStringLiteral("east"), QStringLiteral("东楼功放")},
                                        {QStringLiteral("west"), QStringLiteral("西楼功放")}};
    engine.zones().setSetup(setup, names);
    EXPECT_EQ(zone(1).deviceName(), QStringLiteral("东楼功放"));
    EXPECT_TRUE(zone(2).playing()) << "the bell in the west was cut for a description";
    EXPECT_TRUE(zone(2).deviceName().isEmpty());
    // Once its bell is over, it takes the description at the next set-up.
    zone(2).stop();
    engine.zones().setSetup(setup, names);
    EXPECT_EQ(zone(2).deviceName(), QStringLiteral("西楼功放"));
}

} // namespace
