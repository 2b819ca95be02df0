// Zones on a sound server of the test's own (PulseAudio, and PipeWire with its pulse server):
// three null sinks of distinct descriptions, each zone on one, each recorded from its monitor.
#include "audio/playerengine.h"
#include "audio/sdlaudiolibrary.h"
#include "audio/zoneplayer.h"
#include "audio/zonerouter.h"
#include "audiofixtures.h"
#include "base/playbackflags.h"
#include "base/statusbarmodel.h"
#include "common/privatesoundserver.h"
#include "platform/clock.h"
#include "platform/soundoutputs.h"

#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

using namespace audiofixtures;

namespace
{

// Upper bound for each wait in the test. qWaitFor returns as soon as its condition holds, so only
// a failing wait takes the full time.
constexpr int kGenerousMs = 30000;
constexpr int kRate = 44100;
// 50 ms at kRate, which holds whole cycles of the three test tones: 22 of 440 Hz, 33 of 660 Hz and
// 44 of 880 Hz. Over whole cycles the tones cancel out in each other's measurement; a length that
// cuts a cycle would let one leak into another's level.
constexpr int kWindow = 2205;

// The amplitude of the tone `hz` in the last `kWindow` frames of `left` before `end` (Goertzel).
double toneLevel(const std::vector<int16_t> &left, size_t end, double hz)
{
    // Too short a recording counts as silence. The check also keeps the unsigned end - kWindow
    // below from wrapping round.
    if (end > left.size() || end < size_t(kWindow))
        return 0;
    const double coeff = 2.0 * std::cos(2.0 * M_PI * hz / kRate);
    double s1 = 0, s2 = 0;
    for (size_t i = end - kWindow; i < end; ++i) {
        // A resonator tuned to hz: s1 and s2 carry its last two outputs, and only a tone near hz
        // builds up in them.
        const double s0 = left[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The root is about amplitude x kWindow / 2, so the scaling gives back the peak in sample
    // units: a sine peaking at 10000 yields about 10000. Rounding can push the power just below
    // zero, hence the clamp before the root.
    return 2.0 * std::sqrt(std::max(s1 * s1 + s2 * s2 - coeff * s1 * s2, 0.0)) / kWindow;
}

// Whether the newest sound of a recording is the tone `hz` (and none of `others`).
bool nowHearing(const PrivateSoundServer::MonitorRecording &rec, double hz)
{
    const std::vector<int16_t> left = rec.left();
    // 2000 is about 6% of 16-bit full scale. Only the newest 50 ms count, so a tone that has ended
    // stops being heard.
    return toneLevel(left, left.size(), hz) > 2000;
}

// Steps through the recording in back-to-back windows from its start. A remainder shorter than a
// window is not examined: of 5000 frames, the last 590 are left out.
bool everHeard(const PrivateSoundServer::MonitorRecording &rec, double hz)
{
    const std::vector<int16_t> left = rec.left();
    for (size_t end = kWindow; end <= left.size(); end += kWindow)
        if (toneLevel(left, end, hz) > 2000)
            return true;
    return false;
}

using Kind = PrivateSoundServer::Kind;

class ZonesOnSoundServer : public ::testing::TestWithParam<Kind>
{
protected:
    // Loads a null sink; its module's index, empty on failure.
    QString loadSink(PrivateSoundServer &server, const QString &name, const QString &description)
    {
        bool ok = false;
        // The printed index is trimmed because the test later passes it to unload-module as an
        // argument.
        const QString index =
            server
                .pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                        QStringLiteral("sink_name=") + name,
                        QStringLiteral("sink_properties=device.description=") + description},
                       &ok)
                .trimmed();
        return ok ? index : QString();
    }
};

TEST_P(ZonesOnSoundServer, EachZoneIsHeardOnItsSinkAndAZoneWhoseSinkGoesReturnsWithIt)
{
    QTemporaryDir dir;
    std::map<int, QString> tone;
    for (int hz : {440, 660, 880}) {
        tone[hz] = makeTone(dir, QStringLiteral("tone%1.wav").arg(hz), kRate, 2, 20.0, hz, 0.5);
        ASSERT_FALSE(tone[hz].isEmpty());
    }
    PrivateSoundServer server(GetParam());
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    const QString east = loadSink(server, "zone_east", "EastBlock");
    const QString west = loadSink(server, "zone_west", "WestBlock");
    const QString field = loadSink(server, "zone_field", "SportsGround");
    ASSERT_FALSE(east.isEmpty() || west.isEmpty() || field.isEmpty())
        << server.output().toStdString();

    // The outputs a zone may take, from the server, with their descriptions.
    bool fromServer = false;
    const QList<SoundOutput> outputs = soundoutputs::list(server.address(), 5000, &fromServer);
    EXPECT_TRUE(fromServer);
    QHash<QString, QString> described;
    for (const SoundOutput &o : outputs)
        described.insert(o.name, o.description);
    EXPECT_EQ(described.value("zone_east"), QStringLiteral("EastBlock"));
    EXPECT_EQ(described.value("zone_west"), QStringLiteral("WestBlock"));
    EXPECT_EQ(described.value("zone_field"), QStringLiteral("SportsGround"));

    // SDL picks its driver from the environment when audio is initialised, so this must precede
    // lib.Init(). Being declared before lib, both scopes also outlive it.
    ScopedEnv driver("SDL_AUDIODRIVER", "pulseaudio");
    PrivateSoundServer::ClientScope client(server);
    SdlAudioLibrary lib;
    ASSERT_TRUE(lib.Init());
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(8, 0, 0))};
    StatusBarModel status;
    PlaybackFlags flags;
    PlayerEngine engine{lib, clock, status, flags};
    ZoneSetup setup;
    setup.zones = {{1, QStringLiteral("东楼"), QStringLiteral("zone_east"), 100},
                   {2, QStringLiteral("西楼"), QStringLiteral("zone_west"), 100},
                   {3, QStringLiteral("操场"), QStringLiteral("zone_field"), 100}};
    for (int z = 1; z <= 3; ++z)
        setup.entryTargets[z] = {{ZoneTarget::Kind::Zone, z}};
    engine.zones().setSetup(setup, described);
    for (int z = 1; z <= 3; ++z)
        ASSERT_TRUE(engine.zones().player(z)->outputPresent()) << z;

    // The recordings start before any launch, so the checks for stray tones cover the sound from
    // its beginning.
    PrivateSoundServer::MonitorRecording recEast(server, "zone_east");
    PrivateSoundServer::MonitorRecording recWest(server, "zone_west");
    PrivateSoundServer::MonitorRecording recField(server, "zone_field");
    PrivateSoundServer::MonitorRecording recDefault(server);
    ASSERT_TRUE(recEast.started() && recWest.started() && recField.started());
    ASSERT_TRUE(engine.zones().launchFile("1", tone[440], false, {}));
    ASSERT_TRUE(engine.zones().launchFile("2", tone[660], false, {}));
    ASSERT_TRUE(engine.zones().launchFile("3", tone[880], false, {}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return nowHearing(recEast, 440); }, kGenerousMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return nowHearing(recWest, 660); }, kGenerousMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return nowHearing(recField, 880); }, kGenerousMs));
    // These checks mean something only after the three waits above: everHeard is also false for a
    // recording that is still empty.
    EXPECT_FALSE(everHeard(recEast, 660) || everHeard(recEast, 880));
    EXPECT_FALSE(everHeard(recWest, 440) || everHeard(recWest, 880));
    EXPECT_FALSE(everHeard(recField, 440) || everHeard(recField, 660));
    EXPECT_FALSE(recDefault.heardSound()) << "a zone's sound reached the default sink";

    // 西楼's sink goes while it plays: it is reported, the other zones ring on.
    ASSERT_TRUE(server.run({QStringLiteral("unload-module"), west}));
    // This reference is used again after the sink returns, so the router must keep the same player
    // object throughout.
    ZonePlayer &westZone = *engine.zones().player(2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !westZone.checkOutput(); }, kGenerousMs));
    EXPECT_EQ(status.panel(3), ZoneRouter::lostText(QStringLiteral("西楼")));
    const size_t eastBefore = recEast.left().size();
    // Half a second of new frames (22050) is far more than the 2205-frame window, so the tone
    // measured was recorded after the loss and is not left over from before it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return recEast.left().size() > eastBefore + kRate / 2 && nowHearing(recEast, 440); },
        kGenerousMs));
    EXPECT_TRUE(nowHearing(recField, 880));

    // It comes back: the zone opens it again and rings there.
    ASSERT_FALSE(loadSink(server, "zone_west", "WestBlock").isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return westZone.checkOutput(); }, kGenerousMs));
    EXPECT_TRUE(status.panel(3).isEmpty()) << status.panel(3).toStdString();
    // A fresh recording holds nothing from before the loss, so a 660 Hz tone in it must have come
    // through the reloaded sink.
    PrivateSoundServer::MonitorRecording recWestAgain(server, "zone_west");
    ASSERT_TRUE(engine.zones().launchFile("2", tone[660], false, {}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return nowHearing(recWestAgain, 660); }, kGenerousMs));
    engine.shutdown();
}

INSTANTIATE_TEST_SUITE_P(Server, ZonesOnSoundServer,
                         ::testing::Values(Kind::PulseAudio, Kind::PipeWire),
                         [](const ::testing::TestParamInfo<Kind> &info) {
                             // The name becomes the test's suffix, which GoogleTest requires to be
                             // unique and made of letters, digits and underscores.
                             return PrivateSoundServer::name(info.param).toStdString();
                         });

} // namespace
