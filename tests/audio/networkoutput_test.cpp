// What a network loudspeaker zone sends, recorded by GStreamer receivers (gst-launch-1.0) and a
// packet log of the test's own, inside a private network namespace that the test makes: only
// its loopback interface exists there, so nothing sent can leave the machine.
//
// The outer test re-runs this executable under `unshare -n`; the cases below are registered
// only in that child.
#include "audio/networkoutput.h"
#include "rtpcapture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
using namespace rtpcapture;
// How far from its boundary a first packet may arrive in a test (the benchmark measures it).
constexpr double kBoundaryToleranceMs = 15.0;

std::vector<int16_t> stereoTone(double seconds, double frequency)
{
    const int frames = int(seconds * NetworkOutput::kRate);
    std::vector<int16_t> out(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const auto v = int16_t(
            std::lround(12000.0 * std::sin(2.0 * M_PI * frequency * i / NetworkOutput::kRate)));
        out[2 * i] = out[2 * i + 1] = v;
    }
    return out;
}

void push(NetworkOutput &output, const std::vector<int16_t> &frames, Clock::time_point at)
{
    ASSERT_TRUE(output.pushFrames(frames.data(), frames.size() / 2, at))
        << output.errorText().toStdString();
}

NetworkOutputSettings settingsFor(const QString &text)
{
    NetworkOutputSettings s;
    QString error;
    EXPECT_TRUE(NetworkOutputSettings::fromText(text, &s, &error)) << error.toStdString();
    return s;
}

// ---- The cases run inside the namespace -----------------------------------------------------

// Two bells on one multicast group, pushed well ahead of their boundaries: each first packet
// leaves on its boundary with the marker bit, nothing is sent between them, and the receiver
// hears each pitch for as long as it was pushed.
void bellsOnAMulticastGroup()
{
    QTemporaryDir dir;
    const QString group = "239.255.12.1";
    GstReceiver receiver(dir.filePath("group.wav"), group, 5004, Codec::Pcmu);
    ASSERT_TRUE(receiver.ready()) << receiver.output().toStdString();
    PacketLog log(group, 5004);
    ASSERT_TRUE(log.bound());

    NetworkOutput output(settingsFor("rtp://239.255.12.1:5004?iface=lo"));
    ASSERT_TRUE(output.start()) << output.errorText().toStdString();
    const auto first = Clock::now() + std::chrono::milliseconds(300);
    const auto second = first + std::chrono::milliseconds(1000);
    push(output, stereoTone(0.4, 1000.0), first);
    QTest::qWait(100);
    EXPECT_TRUE(log.packets().empty()) << "a packet left before its boundary";
    push(output, stereoTone(0.3, 1600.0), second);
    ASSERT_TRUE(log.waitForSilenceAfter(ns(second + std::chrono::milliseconds(300)), 300));

    const auto runs = bursts(log.packets());
    ASSERT_EQ(runs.size(), 2u);
    const std::pair<Clock::time_point, double> expected[] = {{first, 0.4}, {second, 0.3}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::vector<Packet> &run = runs[i];
        EXPECT_NEAR(msBetween(run.front().atNs, ns(expected[i].first)), 0.0, kBoundaryToleranceMs);
        EXPECT_TRUE(run.front().marker);
        // The sound's own packets and none after its end; 20 ms each, payload type 0.
        EXPECT_EQ(run.size(), size_t(std::ceil(expected[i].second * 50.0 - 1e-9)));
        for (const Packet &p : run) {
            EXPECT_EQ(p.payloadType, 0);
            EXPECT_EQ(p.payloadBytes, 160u);
        }
        for (size_t k = 1; k < run.size(); ++k) {
            EXPECT_FALSE(run[k].marker);
            EXPECT_EQ(uint16_t(run[k].seq - run[k - 1].seq), 1);
            EXPECT_EQ(run[k].rtpTime - run[k - 1].rtpTime, 160u);
        }
        EXPECT_NEAR(msBetween(run.back().atNs, ns(expected[i].first)),
                    expected[i].second * 1000.0 - 20.0, kBoundaryToleranceMs);
    }
    // One source, whose RTP clock runs on through the silence and whose numbering goes on.
    EXPECT_EQ(runs[1].front().ssrc, runs[0].front().ssrc);
    EXPECT_EQ(uint16_t(runs[1].front().seq - runs[0].back().seq), 1);
    EXPECT_NEAR(double(runs[1].front().rtpTime - runs[0].front().rtpTime), 8000.0, 16.0);
    EXPECT_FALSE(output.failed()) << output.errorText().toStdString();
    output.stop();

    const Recording r = receiver.finish();
    ASSERT_EQ(r.rate, 8000) << receiver.output().toStdString();
    // The receiver joins the two sounds without the silence between them.
    ASSERT_GE(r.samples.size(), size_t(0.7 * 8000 * 0.95));
    const auto [from, to] = r.loud();
    EXPECT_NEAR(double(to - from) / 8000.0, 0.7, 0.03);
    EXPECT_NEAR(r.frequency(from + 400, 2400), 1000.0, 5.0);
    EXPECT_NEAR(r.frequency(from + 3600, 1600), 1600.0, 8.0);
}

// Each codec: the payload type, the packet size and the pitch at the receiver.
void eachCodec()
{
    struct Case {
        Codec codec;
        const char *text;
        int payloadType;
        int rate;
        size_t packetBytes; // 0: variable (Opus)
    };
    const Case cases[] = {
        {Codec::Pcmu, "rtp://239.255.12.4:5010?codec=pcmu", 0, 8000, 160},
        {Codec::L16, "rtp://239.255.12.4:5010?codec=l16", 11, 44100, 882},
        {Codec::Opus, "rtp://239.255.12.4:5010?codec=opus", 96, 48000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QTemporaryDir dir;
        GstReceiver receiver(dir.filePath("codec.wav"), "239.255.12.4", 5010, c.codec);
        ASSERT_TRUE(receiver.ready()) << receiver.output().toStdString();
        PacketLog log("239.255.12.4", 5010);
        NetworkOutput output(settingsFor(c.text));
        ASSERT_TRUE(output.start()) << output.errorText().toStdString();
        const auto boundary = Clock::now() + std::chrono::milliseconds(300);
        push(output, stereoTone(0.5, 880.0), boundary);
        ASSERT_TRUE(log.waitForSilenceAfter(ns(boundary + std::chrono::milliseconds(500)), 300));
        output.stop();

        const std::vector<Packet> packets = log.packets();
        ASSERT_FALSE(packets.empty());
        EXPECT_NEAR(msBetween(packets.front().atNs, ns(boundary)), 0.0, kBoundaryToleranceMs);
        for (const Packet &p : packets) {
            EXPECT_EQ(p.payloadType, c.payloadType);
            if (c.packetBytes) {
                EXPECT_EQ(p.payloadBytes, c.packetBytes);
            }
        }
        const Recording r = receiver.finish();
        ASSERT_EQ(r.rate, c.rate) << receiver.output().toStdString();
        const auto [from, to] = r.loud();
        ASSERT_LT(from, to);
        EXPECT_NEAR(double(to - from) / r.rate, 0.5, 0.04);
        EXPECT_NEAR(r.frequency(from + r.rate / 20, r.rate / 3), 880.0, 5.0);
    }
}

// Two zones on two groups of the same port sound together: each receiver hears its own zone's
// pitch and nothing of the other's.
void twoGroupsDoNotCross()
{
    QTemporaryDir dir;
    GstReceiver east(dir.filePath("east.wav"), "239.255.12.2", 5006, Codec::Pcmu);
    GstReceiver west(dir.filePath("west.wav"), "239.255.12.3", 5006, Codec::Pcmu);
    ASSERT_TRUE(east.ready()) << east.output().toStdString();
    ASSERT_TRUE(west.ready()) << west.output().toStdString();
    NetworkOutput eastZone(settingsFor("rtp://239.255.12.2:5006?iface=lo"));
    NetworkOutput westZone(settingsFor("rtp://239.255.12.3:5006?iface=lo"));
    ASSERT_TRUE(eastZone.start()) << eastZone.errorText().toStdString();
    ASSERT_TRUE(westZone.start()) << westZone.errorText().toStdString();
    const auto boundary = Clock::now() + std::chrono::milliseconds(300);
    push(eastZone, stereoTone(0.5, 700.0), boundary);
    push(westZone, stereoTone(0.5, 1300.0), boundary);
    QTest::qWait(1200);
    eastZone.stop();
    westZone.stop();

    const struct {
        GstReceiver *receiver;
        double own;
        double other;
    } zones[] = {{&east, 700.0, 1300.0}, {&west, 1300.0, 700.0}};
    for (const auto &z : zones) {
        SCOPED_TRACE(z.own);
        const Recording r = z.receiver->finish();
        ASSERT_EQ(r.rate, 8000) << z.receiver->output().toStdString();
        const auto [from, to] = r.loud();
        ASSERT_LT(from, to);
        EXPECT_NEAR(double(to - from) / 8000.0, 0.5, 0.03);
        const size_t count = to - from;
        EXPECT_GT(r.amplitudeAt(z.own, from, count), 0.2);
        EXPECT_LT(r.amplitudeAt(z.other, 0, r.samples.size()), 0.005);
    }
}

// A zone of unicast speakers: each address on the list receives the whole sound.
void unicastList()
{
    QTemporaryDir dir;
    GstReceiver first(dir.filePath("a.wav"), "127.0.0.1", 6010, Codec::Pcmu);
    GstReceiver second(dir.filePath("b.wav"), "127.0.0.2", 6012, Codec::Pcmu);
    ASSERT_TRUE(first.ready()) << first.output().toStdString();
    ASSERT_TRUE(second.ready()) << second.output().toStdString();
    NetworkOutput output(settingsFor("rtp://127.0.0.1:6010,127.0.0.2:6012"));
    ASSERT_TRUE(output.start()) << output.errorText().toStdString();
    push(output, stereoTone(0.4, 1200.0), Clock::now() + std::chrono::milliseconds(200));
    QTest::qWait(1000);
    output.stop();
    for (GstReceiver *receiver : {&first, &second}) {
        const Recording r = receiver->finish();
        ASSERT_EQ(r.rate, 8000) << receiver->output().toStdString();
        const auto [from, to] = r.loud();
        ASSERT_LT(from, to);
        EXPECT_NEAR(double(to - from) / 8000.0, 0.4, 0.03);
        EXPECT_NEAR(r.frequency(from + 400, 2000), 1200.0, 6.0);
    }
}

// Music: a mixer's feed of small blocks pushed a little ahead, for several seconds, arrives
// without a gap, at the pace it was fed.
void aSteadyFeed()
{
    QTemporaryDir dir;
    GstReceiver receiver(dir.filePath("music.wav"), "239.255.12.5", 5012, Codec::Pcmu);
    ASSERT_TRUE(receiver.ready()) << receiver.output().toStdString();
    PacketLog log("239.255.12.5", 5012);
    NetworkOutput output(settingsFor("rtp://239.255.12.5:5012"));
    ASSERT_TRUE(output.start()) << output.errorText().toStdString();
    const std::vector<int16_t> music = stereoTone(3.0, 523.25);
    const auto start = Clock::now() + std::chrono::milliseconds(100);
    for (size_t frame = 0; frame + 512 <= music.size() / 2; frame += 512) {
        const auto when = start + std::chrono::nanoseconds(int64_t(frame) * 1'000'000'000 / 44100);
        std::this_thread::sleep_until(when - std::chrono::milliseconds(30));
        ASSERT_TRUE(output.pushFrames(music.data() + frame * 2, 512, when));
    }
    ASSERT_TRUE(log.waitForSilenceAfter(ns(start + std::chrono::seconds(3)), 300));
    output.stop();
    const auto runs = bursts(log.packets());
    ASSERT_EQ(runs.size(), 1u) << "the feed was sent as one stream";
    EXPECT_NEAR(msBetween(runs[0].front().atNs, ns(start)), 0.0, kBoundaryToleranceMs);
    EXPECT_NEAR(msBetween(runs[0].back().atNs, runs[0].front().atNs),
                20.0 * double(runs[0].size() - 1), kBoundaryToleranceMs);
    const Recording r = receiver.finish();
    const auto [from, to] = r.loud();
    ASSERT_LT(from, to);
    EXPECT_NEAR(double(to - from) / 8000.0, 2.98, 0.03);
    for (size_t at = from + 800; at + 1600 < to; at += 4000)
        EXPECT_NEAR(r.frequency(at, 1600), 523.25, 3.0) << "at sample " << at;
}

// A network that goes down while the zone plays: the zone reports it; one that is down before
// it starts keeps it from starting.
void aNetworkThatGoesDown()
{
    NetworkOutput output(settingsFor("rtp://239.255.12.6:5014?iface=lo"));
    // As a zone listens: queued to its own thread, whichever thread saw the failure.
    QObject zone;
    QStringList reports;
    QObject::connect(
        &output, &NetworkOutput::failedWith, &zone,
        [&reports](const QString &text) { reports << text; }, Qt::QueuedConnection);
    ASSERT_TRUE(output.start()) << output.errorText().toStdString();
    ASSERT_EQ(QProcess::execute("ip", {"link", "set", "lo", "down"}), 0);
    push(output, stereoTone(0.5, 440.0), Clock::now() + std::chrono::milliseconds(50));
    const bool reported = QTest::qWaitFor([&] { return !reports.isEmpty(); }, kGenerousMs);
    output.stop();
    QCoreApplication::processEvents();

    NetworkOutput later(settingsFor("rtp://239.255.12.6:5014?iface=lo"));
    const bool started = later.start();
    const QString laterError = later.errorText();
    EXPECT_EQ(QProcess::execute("sh", {"-c", "ip link set lo up && ip route replace 224.0.0.0/4 "
                                             "dev lo"}),
              0);
    ASSERT_TRUE(reported);
    EXPECT_EQ(reports, QStringList{output.errorText()}) << "reported once";
    EXPECT_TRUE(output.failed());
    EXPECT_TRUE(output.errorText().startsWith("网络广播发送失败"))
        << output.errorText().toStdString();
    EXPECT_FALSE(started);
    EXPECT_EQ(laterError, QStringLiteral("网络接口未启用：“lo”"));

    // With the network back, the zone's retry (a new start) rings again, failure cleared.
    PacketLog log("239.255.12.6", 5014);
    ASSERT_TRUE(output.start()) << output.errorText().toStdString();
    EXPECT_FALSE(output.failed());
    EXPECT_TRUE(output.errorText().isEmpty());
    const auto boundary = Clock::now() + std::chrono::milliseconds(200);
    push(output, stereoTone(0.2, 440.0), boundary);
    ASSERT_TRUE(log.waitForSilenceAfter(ns(boundary + std::chrono::milliseconds(200)), 300));
    const std::vector<Packet> packets = log.packets();
    ASSERT_EQ(packets.size(), 10u);
    EXPECT_NEAR(msBetween(packets.front().atNs, ns(boundary)), 0.0, kBoundaryToleranceMs);
    EXPECT_FALSE(output.failed()) << output.errorText().toStdString();
}

const std::vector<Case> &namespaceCases()
{
    static const std::vector<Case> cases = {
        {"BellsOnAMulticastGroup", bellsOnAMulticastGroup},
        {"EachCodec", eachCodec},
        {"TwoGroupsDoNotCross", twoGroupsDoNotCross},
        {"UnicastList", unicastList},
        {"ASteadyFeed", aSteadyFeed},
        // Last: it takes the loopback down for a moment.
        {"ANetworkThatGoesDown", aNetworkThatGoesDown},
    };
    return cases;
}

const bool registered = registerInPrivateNetwork("NetworkOutputInNamespace", namespaceCases());

} // namespace

// ---- The outer test ---------------------------------------------------------------------------

TEST(NetworkOutput, SendsOnlyWhatAndWhenItShouldInAPrivateNetwork)
{
    if (registered)
        GTEST_SKIP() << "already inside the private network namespace";
    std::string skip;
    runInPrivateNetwork("NetworkOutputInNamespace", namespaceCases(), &skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
}
