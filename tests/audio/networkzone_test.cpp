// A three-zone set-up on the real audio library where one zone is a network group: two zones
// are SDL disk-driver files, the third sends RTP to a multicast group, recorded by a GStreamer
// receiver and a packet log inside a private network namespace (see rtpcapture.h), so that
// nothing sent can leave the machine.
#include "audio/sdlaudiolibrary.h"
#include "audio/zoneplayer.h"
#include "audio/zonerouter.h"
#include "audiofixtures.h"
#include "base/statusbarmodel.h"
#include "platform/clock.h"
#include "rtpcapture.h"
#include "store/zonetables.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace rtpcapture;

constexpr int kRate = 44100;
// How far from its boundary a first packet may arrive in a test (the benchmark measures it).
constexpr double kBoundaryToleranceMs = 15.0;
const QString kGroup = QStringLiteral("239.255.13.1");
constexpr int kPort = 5020;
const QString kNetworkZone = QStringLiteral("rtp://239.255.13.1:5020?iface=lo");

// The amplitude (full scale 32768; the tones are played at 13107) of `hz` in 50 ms windows of a
// disk capture's left channel: the loudest window's.
double loudestWindow(const QString &capture, double hz)
{
    QFile f(capture);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = f.readAll();
    std::vector<int16_t> left(size_t(bytes.size()) / 4);
    for (size_t i = 0; i < left.size(); ++i)
        std::memcpy(&left[i], bytes.constData() + 4 * i, 2);
    constexpr size_t kWindow = 2205;
    const double coeff = 2.0 * std::cos(2.0 * M_PI * hz / kRate);
    double best = 0;
    for (size_t from = 0; from + kWindow <= left.size(); from += kWindow) {
        double s1 = 0, s2 = 0;
        for (size_t i = from; i < from + kWindow; ++i) {
            const double s0 = left[i] + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        best = std::max(best, 2.0 * std::sqrt(std::max(s1 * s1 + s2 * s2 - coeff * s1 * s2, 0.0)) /
                                  double(kWindow));
    }
    return best;
}

// The zones 东楼 and 西楼 on disk files, 操场 on `networkSink`; entries 1, 2, 3 sound in one
// zone each, entry 4 in all.
struct Rig {
    explicit Rig(const QString &networkSink)
    {
        ZoneSetup setup;
        setup.zones = {{1, QStringLiteral("东楼"), QStringLiteral("east"), 100},
                       {2, QStringLiteral("西楼"), QStringLiteral("west"), 100},
                       {3, QStringLiteral("操场"), networkSink, 100}};
        using K = ZoneTarget::Kind;
        for (int z = 1; z <= 3; ++z)
            setup.entryTargets[z] = {{K::Zone, z}};
        setup.entryTargets[4] = {{K::All, 0}};
        initialised = lib.Init();
        router.setSetup(setup);
    }
    ~Rig() { router.clear(); }
    QString tone(const QString &name, double seconds, double hz)
    {
        return audiofixtures::makeTone(dir, name, kRate, 2, seconds, hz, 0.4);
    }
    QString capture(const QString &sink) const { return dir.filePath("capture.raw.") + sink; }
    // Until the disk zone `sink` has sounded `hz` (at more than a quarter of what was played).
    bool heard(const QString &sink, double hz)
    {
        return QTest::qWaitFor([&] { return loudestWindow(capture(sink), hz) > 3000; },
                               kGenerousMs);
    }

    QTemporaryDir dir;
    audiofixtures::ScopedEnv driver{"SDL_AUDIODRIVER", "disk"};
    audiofixtures::ScopedEnv diskFile{"SDL_DISKAUDIOFILE", dir.filePath("capture.raw").toUtf8()};
    SdlAudioLibrary lib;
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(8, 0, 0))};
    StatusBarModel status;
    ZoneRouter router{lib, clock, status};
    bool initialised = false;
};

// A bell prepared for the network zone leaves on its boundary and is heard there at its pitch;
// bells of the other zones, rung meanwhile and after, sound in their files and send nothing.
void aBellOfTheNetworkZoneLeavesOnItsBoundary()
{
    QTemporaryDir wavs;
    GstReceiver receiver(wavs.filePath("field.wav"), kGroup, kPort, Codec::Pcmu);
    ASSERT_TRUE(receiver.ready()) << receiver.output().toStdString();
    PacketLog log(kGroup, kPort);
    ASSERT_TRUE(log.bound());

    Rig rig(kNetworkZone);
    ASSERT_TRUE(rig.initialised);
    ASSERT_TRUE(rig.router.player(3)->outputPresent());
    const QString bell = rig.tone("bell.wav", 0.4, 1000.0);
    const QString east = rig.tone("east.wav", 0.4, 600.0);
    const QString west = rig.tone("west.wav", 0.3, 1500.0);
    ASSERT_FALSE(bell.isEmpty() || east.isEmpty() || west.isEmpty());

    // As the scheduler does: prepared ahead, claimed and launched just before the boundary.
    rig.router.prepare("3", bell, 500, 100);
    const int64_t boundary = rig.router.player(3)->prepared().startNs();
    ASSERT_GT(boundary, 0) << "the network zone prepares its launches ahead";
    rig.router.claimPrepared("3");
    QList<int> failed;
    ASSERT_TRUE(rig.router.launchFile("3", bell, false, {}, &failed));
    EXPECT_TRUE(failed.isEmpty());
    ASSERT_TRUE(rig.router.launchFile("1", east, false, {}));
    QTest::qWait(200);
    EXPECT_TRUE(log.packets().empty()) << "a packet left before the boundary";
    ASSERT_TRUE(log.waitForSilenceAfter(boundary + 400'000'000, 300));
    ASSERT_TRUE(rig.router.launchFile("2", west, false, {}));
    EXPECT_TRUE(rig.heard("east", 600.0));
    EXPECT_TRUE(rig.heard("west", 1500.0));
    ASSERT_TRUE(log.waitForSilenceAfter(ns(rtpcapture::Clock::now()) + 300'000'000, 300));
    EXPECT_EQ(rig.status.panel(3), QString());

    const auto runs = bursts(log.packets());
    ASSERT_EQ(runs.size(), 1u) << "only the network zone's bell was sent";
    const std::vector<Packet> &run = runs[0];
    EXPECT_NEAR(msBetween(run.front().atNs, boundary), 0.0, kBoundaryToleranceMs);
    EXPECT_TRUE(run.front().marker);
    EXPECT_EQ(run.size(), 20u) << "0.4 s in 20 ms packets";
    for (const Packet &p : run)
        EXPECT_EQ(p.payloadType, 0);
    // The other zones' files have nothing of the network zone's bell.
    EXPECT_LT(loudestWindow(rig.capture("east"), 1000.0), 1000.0);
    EXPECT_LT(loudestWindow(rig.capture("west"), 1000.0), 1000.0);

    const Recording r = receiver.finish();
    ASSERT_EQ(r.rate, 8000) << receiver.output().toStdString();
    const auto [from, to] = r.loud();
    ASSERT_LT(from, to);
    EXPECT_NEAR(double(to - from) / 8000.0, 0.4, 0.03);
    EXPECT_NEAR(r.frequency(from + 400, 2400), 1000.0, 5.0);
    EXPECT_LT(r.amplitudeAt(600.0, 0, r.samples.size()), 0.005);
    EXPECT_LT(r.amplitudeAt(1500.0, 0, r.samples.size()), 0.005);
}

// A network zone whose output cannot be made is reported like a sink that is gone and stays
// silent; a bell of all zones rings in the other two.
void aBadNetworkZoneIsSilentWhileTheOthersRing()
{
    const struct {
        const char *sink;
        const char *what;
    } cases[] = {
        {"rtp://239.255.13.300:5022", "an address that does not parse"},
        {"rtp://239.255.13.2:5022?iface=nosuch0", "an interface that does not exist"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PacketLog log("239.255.13.2", 5022);
        Rig rig(QString::fromLatin1(c.sink));
        ASSERT_TRUE(rig.initialised);
        EXPECT_FALSE(rig.router.player(3)->outputPresent());
        EXPECT_EQ(rig.status.panel(3), ZoneRouter::lostText(QStringLiteral("操场")));
        const QString bell = rig.tone("all.wav", 0.4, 880.0);
        ASSERT_FALSE(bell.isEmpty());
        QList<int> failed;
        EXPECT_TRUE(rig.router.launchFile("4", bell, false, {}, &failed));
        EXPECT_EQ(failed, QList<int>{3});
        EXPECT_EQ(rig.status.panel(3), ZoneRouter::lostText(QStringLiteral("操场")));
        EXPECT_TRUE(rig.heard("east", 880.0));
        EXPECT_TRUE(rig.heard("west", 880.0));
        EXPECT_TRUE(log.packets().empty());
    }
}

// The network goes down while the zone plays: the zone is reported and the other zones ring;
// with the network back, the zone's retry finds it and its next bell leaves on its boundary.
void aNetworkZoneThatGoesDownComesBack()
{
    Rig rig(kNetworkZone);
    ASSERT_TRUE(rig.initialised);
    ZonePlayer &field = *rig.router.player(3);
    ASSERT_TRUE(field.outputPresent());
    const QString music = rig.tone("music.wav", 3.0, 700.0);
    const QString east = rig.tone("east.wav", 0.4, 600.0);
    const QString bell = rig.tone("bell.wav", 0.2, 1200.0);
    ASSERT_FALSE(music.isEmpty() || east.isEmpty() || bell.isEmpty());

    ASSERT_TRUE(rig.router.launchFile("3", music, false, {}));
    ASSERT_EQ(QProcess::execute("ip", {"link", "set", "lo", "down"}), 0);
    const bool reported = QTest::qWaitFor([&] { return !field.checkOutput(); }, kGenerousMs);
    const QString panel = rig.status.panel(3);
    const bool eastRang = rig.router.launchFile("1", east, false, {}) && rig.heard("east", 600.0);
    ASSERT_EQ(QProcess::execute("sh", {"-c", "ip link set lo up && ip route replace 224.0.0.0/4 "
                                             "dev lo"}),
              0);
    ASSERT_TRUE(reported);
    EXPECT_EQ(panel, ZoneRouter::lostText(QStringLiteral("操场")));
    EXPECT_TRUE(eastRang);

    EXPECT_TRUE(QTest::qWaitFor([&] { return field.checkOutput(); }, kGenerousMs));
    EXPECT_EQ(rig.status.panel(3), QString());
    rig.router.stopZone(3);
    PacketLog log(kGroup, kPort);
    ASSERT_TRUE(log.waitForSilenceAfter(ns(rtpcapture::Clock::now()), 200));
    const int64_t quietFrom = ns(rtpcapture::Clock::now());
    rig.router.prepare("3", bell, 300, 100);
    const int64_t boundary = field.prepared().startNs();
    ASSERT_GT(boundary, 0);
    rig.router.claimPrepared("3");
    ASSERT_TRUE(rig.router.launchFile("3", bell, false, {}));
    ASSERT_TRUE(log.waitForSilenceAfter(boundary + 200'000'000, 300));
    std::vector<Packet> after;
    for (const Packet &p : log.packets())
        if (p.atNs > quietFrom)
            after.push_back(p);
    const auto runs = bursts(after);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(msBetween(runs[0].front().atNs, boundary), 0.0, kBoundaryToleranceMs);
    EXPECT_EQ(runs[0].size(), 10u);
}

const std::vector<Case> &namespaceCases()
{
    static const std::vector<Case> cases = {
        {"ABellOfTheNetworkZoneLeavesOnItsBoundary", aBellOfTheNetworkZoneLeavesOnItsBoundary},
        {"ABadNetworkZoneIsSilentWhileTheOthersRing", aBadNetworkZoneIsSilentWhileTheOthersRing},
        // Last: it takes the loopback down for a moment.
        {"ANetworkZoneThatGoesDownComesBack", aNetworkZoneThatGoesDownComesBack},
    };
    return cases;
}

const bool registered = registerInPrivateNetwork("NetworkZoneInNamespace", namespaceCases());

} // namespace

TEST(NetworkZone, RingsOnlyItsOwnBellsOnTheirBoundariesInAPrivateNetwork)
{
    if (registered)
        GTEST_SKIP() << "already inside the private network namespace";
    std::string skip;
    runInPrivateNetwork("NetworkZoneInNamespace", namespaceCases(), &skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
}
