// What a network loudspeaker zone sends, recorded by GStreamer receivers (gst-launch-1.0) and a
// packet log of the test's own, inside a private network namespace that the test makes: only
// its loopback interface exists there, so nothing sent can leave the machine.
//
// The outer test re-runs this executable under `unshare -n`; the cases below are registered
// only in that child.
#include "audio/networkoutput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using Codec = NetworkOutputSettings::Codec;
// The outer test sets this to "1" for the child it starts; the registration further down reads it
// to tell the two processes apart.
constexpr char kChildVariable[] = "TOLVANE_TEST_IN_NETNS";
// However busy the machine, what is waited for comes within this.
constexpr int kGenerousMs = 20000;
// How far from its boundary a first packet may arrive in a test (the benchmark measures it).
constexpr double kBoundaryToleranceMs = 15.0;

// Puts boundaries on the same scale as the packets' arrival times, both taken from the steady
// clock.
int64_t ns(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Interleaved stereo with the same value on both sides, so a mix to mono keeps the level. The peak
// of 12000 is about 0.37 of full scale, clear of the 0.1 that loud() asks for and the 0.2 used to
// recognise a zone's own tone.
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

// The vector holds two samples per frame and pushFrames() counts frames, hence the half. A failed
// ASSERT leaves only this helper; the calling case goes on with its next line.
void push(NetworkOutput &output, const std::vector<int16_t> &frames, Clock::time_point at)
{
    ASSERT_TRUE(output.pushFrames(frames.data(), frames.size() / 2, at))
        << output.errorText().toStdString();
}

// A mono recording, as the receiver decoded it.
struct Recording {
    std::vector<float> samples;
    int rate = 0;

    // The span of samples louder than a tenth of full scale.
    std::pair<size_t, size_t> loud() const
    {
        // These start values mean that a recording with nothing loud in it gives no span with
        // first < last. The cases that assert from < to fail on it before they measure.
        size_t first = samples.size(), last = 0;
        for (size_t i = 0; i < samples.size(); ++i)
            if (std::fabs(samples[i]) > 0.1f) {
                first = std::min(first, i);
                last = i;
            }
        return {first, last};
    }
    // Amplitude (0..1) of one frequency over a window, by the Goertzel recurrence.
    double amplitudeAt(double frequency, size_t from, size_t count) const
    {
        // The recurrence keeps its last two values, from which the power at this one frequency
        // follows without a full transform. Rounding can push a power near zero slightly below it,
        // so it is clamped before the root. The sum is divided by `count` even when the recording
        // ends earlier, which then lowers the result.
        const double w = 2.0 * M_PI * frequency / rate;
        const double k = 2.0 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (size_t i = from; i < from + count && i < samples.size(); ++i) {
            const double s = samples[i] + k * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
        return 2.0 * std::sqrt(std::max(0.0, power)) / double(count);
    }
    // The frequency from upward zero crossings over a window.
    double frequency(size_t from, size_t count) const
    {
        // n crossings enclose n - 1 periods: 101 crossings spread over 800 samples at 8000 Hz give
        // 8000 * 100 / 800 = 1000 Hz. Fewer than two crossings give 0.
        int crossings = 0;
        double firstAt = -1, lastAt = -1;
        for (size_t i = from + 1; i < from + count && i < samples.size(); ++i)
            if (samples[i - 1] < 0 && samples[i] >= 0) {
                // Interpolates the crossing between two samples: from -1 to 3 it lies a quarter of
                // a sample after the first. At 8000 Hz a tone of 1000 Hz has just 8 samples per
                // cycle, so whole sample positions would be coarse.
                const double at = double(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
                if (firstAt < 0)
                    firstAt = at;
                lastAt = at;
                ++crossings;
            }
        return crossings > 1 ? rate * (crossings - 1) / (lastAt - firstAt) : 0.0;
    }
};

// gst-launch-1.0 receiving one address and port, depayloading and decoding the codec into a
// WAV file; finished with an interrupt, which makes it end the stream and close the file.
class GstReceiver
{
public:
    // Starts the process and returns at once. A caller waits for ready() before anything is sent,
    // since datagrams that arrive before the socket is open are lost.
    GstReceiver(const QString &wav, const QString &address, int port, Codec codec) : m_wav(wav)
    {
        QStringList args = {"-e", "udpsrc", "address=" + address, "port=" + QString::number(port)};
        // Joins the group on the loopback, the interface the test sends on; a unicast address has
        // no group to join.
        if (QHostAddressIsMulticast(address))
            args << "multicast-iface=lo";
        // udpsrc delivers bare datagrams that do not say what they carry, so the caps have to tell
        // the depayloader the codec, clock rate and payload type. L16 needs no decoder, since its
        // payload is already PCM.
        switch (codec) {
        case Codec::Pcmu:
            args << "caps=application/x-rtp,media=audio,clock-rate=8000,encoding-name=PCMU,"
                    "payload=0"
                 << "!"
                 << "rtppcmudepay"
                 << "!"
                 << "mulawdec";
            break;
        case Codec::L16:
            args << "caps=application/x-rtp,media=audio,clock-rate=44100,encoding-name=L16,"
                    "channels=1,payload=11"
                 << "!"
                 << "rtpL16depay";
            break;
        case Codec::Opus:
            args << "caps=application/x-rtp,media=audio,clock-rate=48000,encoding-name=OPUS,"
                    "payload=96"
                 << "!"
                 << "rtpopusdepay"
                 << "!"
                 << "opusdec";
            break;
        }
        // Whatever the decoder gives is turned into 16-bit mono, so one sample of the WAV file is
        // one frame. Nothing here resamples, so the file keeps the rate the decoder gave, and the
        // cases can check it.
        args << "!"
             << "audioconvert"
             << "!"
             << "audio/x-raw,format=S16LE,channels=1"
             << "!"
             << "wavenc"
             << "!"
             << "filesink"
             << "location=" + wav;
        // Messages and errors come in one stream, so ready() finds its line on either channel and
        // output() can explain a failure.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start("gst-launch-1.0", args);
    }
    ~GstReceiver()
    {
        // A case that fails an ASSERT leaves without calling finish(). The process is then killed
        // and waited for, so that it does not outlive the case.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    static bool QHostAddressIsMulticast(const QString &address)
    {
        // inet_pton() returns 1 only for a well-formed IPv4 address, so other text counts as not
        // multicast. The result is in network byte order, which the macro does not expect.
        in_addr a{};
        return inet_pton(AF_INET, address.toLatin1().constData(), &a) == 1 &&
               IN_MULTICAST(ntohl(a.s_addr));
    }
    // Waits until its socket is open (the pipeline is going to PLAYING).
    bool ready()
    {
        QElapsedTimer t;
        t.start();
        // The loop also ends when the process does, so a missing plugin fails at once and not
        // after the full wait. Output is gathered in m_output, so a message split over two reads
        // is still found.
        while (t.elapsed() < kGenerousMs && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(100);
            m_output += m_process.readAll();
            if (m_output.contains("Setting pipeline to PLAYING"))
                return true;
        }
        return false;
    }
    // Ends the recording and reads it; an empty recording when the receiver failed.
    Recording finish()
    {
        ::kill(pid_t(m_process.processId()), SIGINT);
        // The WAV header is completed at the end of the stream, so the file may be opened only
        // after the process has ended.
        m_process.waitForFinished(kGenerousMs);
        m_output += m_process.readAll();
        // The rate stays 0 when the file cannot be opened. The cases that compare the rate then
        // fail there and print the receiver's output.
        Recording r;
        SF_INFO info{};
        SNDFILE *f = sf_open(m_wav.toLocal8Bit().constData(), SFM_READ, &info);
        if (!f)
            return r;
        r.rate = info.samplerate;
        // sf_read_float() counts single samples, not frames, so the buffer is sized by frames
        // times channels. The values come scaled to -1..1.
        r.samples.resize(size_t(info.frames) * size_t(info.channels));
        sf_read_float(f, r.samples.data(), sf_count_t(r.samples.size()));
        sf_close(f);
        return r;
    }
    QString output() const { return QString::fromLocal8Bit(m_output); }

private:
    QString m_wav;
    QProcess m_process;
    QByteArray m_output;
};

// One datagram as it arrived: the steady time in nanoseconds, the RTP header fields the cases
// check, and the size of what follows the header.
struct Packet {
    int64_t atNs;
    int payloadType;
    bool marker;
    uint16_t seq;
    uint32_t rtpTime;
    uint32_t ssrc;
    size_t payloadBytes;
};

// The test's own listener on one group (or unicast port), logging each RTP packet with the
// steady time it arrived.
class PacketLog
{
public:
    PacketLog(const QString &address, int port)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // The GStreamer receiver already listens on the same group and port. Sharing the address
        // has to be allowed before bind(), or the log could not open beside it.
        const int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, address.toLatin1().constData(), &a.sin_addr);
        // Bound to the group's own address and not to any address, so the socket does not also
        // take datagrams for another group on the same port. A failure is only noted here; bound()
        // reports it.
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        if (GstReceiver::QHostAddressIsMulticast(address)) {
            ip_mreqn join{};
            join.imr_multiaddr = a.sin_addr;
            join.imr_ifindex = 1; // lo, the namespace's only interface
            m_bound = m_bound &&
                      ::setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) == 0;
        }
        // recv() gives up after 50 ms, so run() comes back to look at m_stop. Without the timeout
        // the destructor's join would wait forever once no packets arrive.
        timeval tv{0, 50'000};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        // Started last, with the socket set up. m_thread is also the last member declared, so the
        // flag, the lock and the list it uses already exist.
        m_thread = std::thread([this] { run(); });
    }
    ~PacketLog()
    {
        // The order matters: the thread is told to stop and joined before its socket is closed, so
        // it never reads from a closed descriptor.
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    bool bound() const { return m_bound; }
    std::vector<Packet> packets()
    {
        // Returns a copy made under the lock, so a case can go through it while the log goes on
        // recording.
        std::lock_guard<std::mutex> hold(m_lock);
        return m_packets;
    }
    bool waitForSilenceAfter(int64_t ns, int quietMs)
    {
        // Waits until `quietMs` have passed since the later of `ns` and the last packet. With ns
        // at 1000 ms, a last packet at 1180 and 300 ms of quiet, it returns after 1480. With no
        // packet at all it returns true after 1300, so silence alone does not prove that something
        // was sent.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kGenerousMs) {
            {
                std::lock_guard<std::mutex> hold(m_lock);
                // Written out because the parameter `ns` hides the function of that name here.
                const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        Clock::now().time_since_epoch())
                                        .count();
                const int64_t last = m_packets.empty() ? 0 : m_packets.back().atNs;
                if (now > ns && now - std::max(last, ns) > int64_t(quietMs) * 1'000'000)
                    return true;
            }
            // Waits outside the inner block, so the lock is free and the thread can add packets in
            // the meantime.
            QTest::qWait(20);
        }
        return false;
    }

private:
    void run()
    {
        unsigned char p[2048];
        while (!m_stop) {
            const ssize_t n = ::recv(m_fd, p, sizeof p, 0);
            // Covers both the -1 of a timeout and a datagram too short for RTP's fixed header of
            // 12 bytes, whose fields are read below.
            if (n < 12)
                continue;
            // Byte 1 holds the marker in its top bit and the payload type in the other seven.
            // Longer fields come with the high byte first: 0x01 0x02 is sequence number 258. The
            // payload is taken as what follows the 12 fixed bytes, so a datagram of 172 bytes
            // carries 160.
            Packet packet{
                ns(Clock::now()),
                p[1] & 0x7f,
                (p[1] & 0x80) != 0,
                uint16_t((p[2] << 8) | p[3]),
                (uint32_t(p[4]) << 24) | (uint32_t(p[5]) << 16) | (uint32_t(p[6]) << 8) | p[7],
                (uint32_t(p[8]) << 24) | (uint32_t(p[9]) << 16) | (uint32_t(p[10]) << 8) | p[11],
                size_t(n) - 12};
            // The lock is taken only after the datagram has been received and stamped, so a reader
            // does not have to wait for recv().
            std::lock_guard<std::mutex> hold(m_lock);
            m_packets.push_back(packet);
        }
    }

    int m_fd = -1;
    bool m_bound = false;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<Packet> m_packets;
    std::thread m_thread;
};

NetworkOutputSettings settingsFor(const QString &text)
{
    NetworkOutputSettings s;
    QString error;
    // A refused text fails the test but does not end it; the settings are returned as they stand.
    EXPECT_TRUE(NetworkOutputSettings::fromText(text, &s, &error)) << error.toStdString();
    return s;
}

// The bursts of a packet log: runs of packets with less than 100 ms between them.
std::vector<std::vector<Packet>> bursts(const std::vector<Packet> &packets)
{
    std::vector<std::vector<Packet>> out;
    for (const Packet &p : packets) {
        // Each packet is compared with the one just before it, so a long run at 20 ms stays one
        // burst. Between the two bells below, 600 ms of silence start a new one.
        if (out.empty() || p.atNs - out.back().back().atNs > 100'000'000)
            out.emplace_back();
        out.back().push_back(p);
    }
    return out;
}

double msBetween(int64_t a, int64_t b)
{
    // Positive when `a` is the later of the two.
    return double(a - b) / 1e6;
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
    // The receiver and the log have to listen before the first push, or the start of the sound
    // would be missing from their records.
    ASSERT_TRUE(receiver.ready()) << receiver.output().toStdString();
    PacketLog log(group, 5004);
    ASSERT_TRUE(log.bound());

    NetworkOutput output(settingsFor("rtp://239.255.12.1:5004?iface=lo"));
    ASSERT_TRUE(output.start()) << output.errorText().toStdString();
    const auto first = Clock::now() + std::chrono::milliseconds(300);
    const auto second = first + std::chrono::milliseconds(1000);
    push(output, stereoTone(0.4, 1000.0), first);
    // 100 ms in, about 200 ms are left before the boundary, so any packet logged by now was sent
    // as soon as it was pushed.
    QTest::qWait(100);
    EXPECT_TRUE(log.packets().empty()) << "a packet left before its boundary";
    push(output, stereoTone(0.3, 1600.0), second);
    ASSERT_TRUE(log.waitForSilenceAfter(ns(second + std::chrono::milliseconds(300)), 300));

    const auto runs = bursts(log.packets());
    ASSERT_EQ(runs.size(), 2u);
    // At 50 packets a second the two sounds make 20 and 15. The tiny amount subtracted below
    // before rounding up keeps an inexact product such as 15.0000001 from asking for one packet
    // more.
    const std::pair<Clock::time_point, double> expected[] = {{first, 0.4}, {second, 0.3}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::vector<Packet> &run = runs[i];
        EXPECT_NEAR(msBetween(run.front().atNs, ns(expected[i].first)), 0.0, kBoundaryToleranceMs);
        EXPECT_TRUE(run.front().marker);
        // The sound's own packets and none after its end; 20 ms each, payload type 0.
        EXPECT_EQ(run.size(), size_t(std::ceil(expected[i].second * 50.0 - 1e-9)));
        // PCMU takes one byte per sample at 8000 Hz, so 20 ms are 160 bytes.
        for (const Packet &p : run) {
            EXPECT_EQ(p.payloadType, 0);
            EXPECT_EQ(p.payloadBytes, 160u);
        }
        for (size_t k = 1; k < run.size(); ++k) {
            EXPECT_FALSE(run[k].marker);
            // Cast back to 16 bits, the difference is still 1 where the numbering wraps from 65535
            // to 0. The 32-bit RTP time wraps the same way without a cast.
            EXPECT_EQ(uint16_t(run[k].seq - run[k - 1].seq), 1);
            EXPECT_EQ(run[k].rtpTime - run[k - 1].rtpTime, 160u);
        }
        // The last packet carries the final 20 ms and leaves at their start: 380 ms after the
        // boundary for the sound of 0.4 s.
        EXPECT_NEAR(msBetween(run.back().atNs, ns(expected[i].first)),
                    expected[i].second * 1000.0 - 20.0, kBoundaryToleranceMs);
    }
    // One source, whose RTP clock runs on through the silence and whose numbering goes on.
    EXPECT_EQ(runs[1].front().ssrc, runs[0].front().ssrc);
    EXPECT_EQ(uint16_t(runs[1].front().seq - runs[0].back().seq), 1);
    // The boundaries are 1000 ms apart, which is 8000 ticks at 8000 Hz; the tolerance of 16 ticks
    // is 2 ms.
    EXPECT_NEAR(double(runs[1].front().rtpTime - runs[0].front().rtpTime), 8000.0, 16.0);
    EXPECT_FALSE(output.failed()) << output.errorText().toStdString();
    output.stop();

    const Recording r = receiver.finish();
    ASSERT_EQ(r.rate, 8000) << receiver.output().toStdString();
    // The receiver joins the two sounds without the silence between them.
    ASSERT_GE(r.samples.size(), size_t(0.7 * 8000 * 0.95));
    const auto [from, to] = r.loud();
    EXPECT_NEAR(double(to - from) / 8000.0, 0.7, 0.03);
    // The first sound fills 3200 samples and the second follows directly. Both windows start 50 ms
    // inside their sound and end before it does: 400 to 2800 in the first, 3600 to 5200 in the
    // second, which ends at 5600.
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
    // The L16 packet is shorter in time than the PCMU one: 882 bytes are 441 samples of two bytes,
    // 10 ms at 44100 Hz, against 20 ms for 160 bytes of PCMU.
    const Case cases[] = {
        {Codec::Pcmu, "rtp://239.255.12.4:5010?codec=pcmu", 0, 8000, 160},
        {Codec::L16, "rtp://239.255.12.4:5010?codec=l16", 11, 44100, 882},
        {Codec::Opus, "rtp://239.255.12.4:5010?codec=opus", 96, 48000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The receiver, log and output are made anew in each round and destroyed at its end, which
        // lets the three codecs use one group and port in turn.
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
        // The window scales with the codec's rate: it begins 50 ms into the sound and lasts a
        // third of a second, so it ends within the half second pushed.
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
    // The port is the same on purpose: only the group address keeps the two zones apart.
    NetworkOutput eastZone(settingsFor("rtp://239.255.12.2:5006?iface=lo"));
    NetworkOutput westZone(settingsFor("rtp://239.255.12.3:5006?iface=lo"));
    ASSERT_TRUE(eastZone.start()) << eastZone.errorText().toStdString();
    ASSERT_TRUE(westZone.start()) << westZone.errorText().toStdString();
    const auto boundary = Clock::now() + std::chrono::milliseconds(300);
    push(eastZone, stereoTone(0.5, 700.0), boundary);
    push(westZone, stereoTone(0.5, 1300.0), boundary);
    // The sounds end 800 ms after the boundary was set, at 300 + 500, which leaves about 400 ms
    // for the last packets to arrive.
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
        // The other zone's pitch is sought in the whole recording, so a stray stretch outside the
        // loud part counts too. Half a second holds 350 cycles of 700 Hz and 650 of 1300 Hz, whole
        // numbers, so one tone adds little to the reading of the other.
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
    // The sound is over after about 600 ms, 200 of lead and 400 of tone, so the stop does not cut
    // it off.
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
    // Only whole blocks are pushed: 258 of them, 132096 frames or 2.995 s, which is why slightly
    // less than 3 s is expected at the receiver.
    for (size_t frame = 0; frame + 512 <= music.size() / 2; frame += 512) {
        // Each block's time is worked out from the start and not from the block before it, so
        // rounding does not add up. The product in nanoseconds needs 64 bits.
        const auto when = start + std::chrono::nanoseconds(int64_t(frame) * 1'000'000'000 / 44100);
        // Each block lasts about 11.6 ms and is pushed 30 ms ahead, so roughly two to three blocks
        // are waiting at a time.
        std::this_thread::sleep_until(when - std::chrono::milliseconds(30));
        ASSERT_TRUE(output.pushFrames(music.data() + frame * 2, 512, when));
    }
    ASSERT_TRUE(log.waitForSilenceAfter(ns(start + std::chrono::seconds(3)), 300));
    output.stop();
    const auto runs = bursts(log.packets());
    ASSERT_EQ(runs.size(), 1u) << "the feed was sent as one stream";
    EXPECT_NEAR(msBetween(runs[0].front().atNs, ns(start)), 0.0, kBoundaryToleranceMs);
    // Packets sent 20 ms apart put the last one 20 * (n - 1) ms after the first. A sender running
    // fast or slow would move it, even where no gap is long enough to split the burst.
    EXPECT_NEAR(msBetween(runs[0].back().atNs, runs[0].front().atNs),
                20.0 * double(runs[0].size() - 1), kBoundaryToleranceMs);
    const Recording r = receiver.finish();
    const auto [from, to] = r.loud();
    ASSERT_LT(from, to);
    EXPECT_NEAR(double(to - from) / 8000.0, 2.98, 0.03);
    // Samples the pitch every half second in windows of 200 ms, so a break in the middle of the
    // feed is noticed as well as one at its ends.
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
    // Changed only while this thread handles events, because the connection is queued to an object
    // living here; the list therefore needs no lock.
    QStringList reports;
    QObject::connect(
        &output, &NetworkOutput::failedWith, &zone,
        [&reports](const QString &text) { reports << text; }, Qt::QueuedConnection);
    ASSERT_TRUE(output.start()) << output.errorText().toStdString();
    // The output has already started, so the failure has to come up while sending and reach the
    // test through the signal.
    ASSERT_EQ(QProcess::execute("ip", {"link", "set", "lo", "down"}), 0);
    push(output, stereoTone(0.5, 440.0), Clock::now() + std::chrono::milliseconds(50));
    const bool reported = QTest::qWaitFor([&] { return !reports.isEmpty(); }, kGenerousMs);
    output.stop();
    // Delivers a report that may still be queued, so that a second one would show up in the
    // comparison below.
    QCoreApplication::processEvents();

    NetworkOutput later(settingsFor("rtp://239.255.12.6:5014?iface=lo"));
    const bool started = later.start();
    // Kept now, while the interface is still down.
    const QString laterError = later.errorText();
    // The network is put back before the assertions, so that one which ends the case early does
    // not leave the loopback down. Taking an interface down removes its routes, so the multicast
    // route is set again; `replace` works whether or not it is there.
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
    // The same object is started again after its stop, as a retry would do, and not a fresh one
    // whose error would be empty anyway.
    ASSERT_TRUE(output.start()) << output.errorText().toStdString();
    EXPECT_FALSE(output.failed());
    EXPECT_TRUE(output.errorText().isEmpty());
    const auto boundary = Clock::now() + std::chrono::milliseconds(200);
    push(output, stereoTone(0.2, 440.0), boundary);
    ASSERT_TRUE(log.waitForSilenceAfter(ns(boundary + std::chrono::milliseconds(200)), 300));
    const std::vector<Packet> packets = log.packets();
    // 0.2 s at 20 ms a packet: the new sound alone, with nothing left over from the one that
    // failed.
    ASSERT_EQ(packets.size(), 10u);
    EXPECT_NEAR(msBetween(packets.front().atNs, ns(boundary)), 0.0, kBoundaryToleranceMs);
    EXPECT_FALSE(output.failed()) << output.errorText().toStdString();
}

// Wraps a plain function as a GoogleTest test, so that the cases can be registered at run time. An
// ASSERT in the function returns from it and so ends the case.
class InNamespace : public ::testing::Test
{
public:
    explicit InNamespace(void (*body)()) : m_body(body) {}
    void TestBody() override { m_body(); }

private:
    void (*m_body)();
};

const std::vector<std::pair<const char *, void (*)()>> &namespaceCases()
{
    // One list serves both processes: the child registers from it and the outer test looks for
    // each name in the child's output. Being local to the function, it is built on first use,
    // which is during static initialisation. Its order is the order of registration, on which the
    // last entry relies.
    static const std::vector<std::pair<const char *, void (*)()>> cases = {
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

// The initialiser runs before main(), as the registration has to be done before the tests are run.
// In the outer process it registers nothing and stays false, so the cases cannot send on the
// machine's real network.
const bool registered = [] {
    if (qEnvironmentVariable(kChildVariable) != QLatin1String("1"))
        return false;
    for (const auto &c : namespaceCases()) {
        // Copied out so that the lambda holds the function pointer itself; the lambda is called
        // later, when GoogleTest creates the test.
        void (*body)() = c.second;
        ::testing::RegisterTest("NetworkOutputInNamespace", c.first, nullptr, nullptr, __FILE__,
                                __LINE__,
                                [body]() -> ::testing::Test * { return new InNamespace(body); });
    }
    return true;
}();

} // namespace

// ---- The outer test ---------------------------------------------------------------------------

TEST(NetworkOutput, SendsOnlyWhatAndWhenItShouldInAPrivateNetwork)
{
    // Keeps a process that already has the variable set from starting yet another child.
    if (registered)
        GTEST_SKIP() << "already inside the private network namespace";
    for (const char *tool : {"gst-launch-1.0", "unshare", "ip"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is missing (scripts/install-deps --tests installs it)";
    QProcess probe;
    // Tries the child's own set-up commands first, so that a machine which does not allow them
    // gives a skipped test and not a failed one.
    probe.start("unshare",
                {"-n", "sh", "-c", "ip link set lo up && ip route add 224.0.0.0/4 dev lo"});
    probe.waitForFinished(kGenerousMs);
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "a private network namespace with a multicast route on its loopback "
                        "cannot be made here (unshare -n: "
                     << probe.readAllStandardError().trimmed().toStdString()
                     << "); it needs root or CAP_SYS_ADMIN and CAP_NET_ADMIN, which CI has. "
                        "Without it nothing is sent, so that no packet can leave the machine";

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVariable, "1");
    // GStreamer's plugin registry of the child and its receivers stays in the test's own files.
    QTemporaryDir cache;
    env.insert("GST_REGISTRY", cache.filePath("gst-registry.bin"));
    env.insert("XDG_CACHE_HOME", cache.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The argument after the script becomes the shell's $0, so the executable's path needs no
    // quoting inside the script. The && chain runs the cases only once the loopback and its route
    // are up, and exec makes the exit code that of the test program.
    child.start("unshare", {"-n", "sh", "-c",
                            "ip link set lo up && ip route add 224.0.0.0/4 dev lo && exec \"$0\" "
                            "--gtest_filter='NetworkOutputInNamespace.*'",
                            QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(110000)) << "the cases in the namespace did not finish";
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // The exit code alone would also be 0 if no case had run, so each name must be reported as
    // passed. The space after the name keeps it from matching a longer one.
    for (const auto &c : namespaceCases())
        EXPECT_TRUE(out.contains(QStringLiteral("[       OK ] NetworkOutputInNamespace.%1 ")
                                     .arg(QLatin1String(c.first))))
            << c.first << " did not pass:\n"
            << out.toStdString();
}
