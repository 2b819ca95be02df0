// Receivers of what a network loudspeaker zone sends, for tests inside a private network
// namespace: gst-launch-1.0 decoding into a WAV file, and a packet log of the test's own. And the
// running of a suite of cases in such a namespace (`unshare -n`, only its loopback, with a
// multicast route), so that nothing sent can leave the machine.
#pragma once

#include "audio/networkoutputsettings.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <sndfile.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace rtpcapture
{
using Clock = std::chrono::steady_clock;
using Codec = NetworkOutputSettings::Codec;
// However busy the machine, what is waited for comes within this.
constexpr int kGenerousMs = 20000;

inline int64_t ns(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// A mono recording, as the receiver decoded it.
struct Recording {
    std::vector<float> samples;
    int rate = 0;

    // The span of samples louder than a tenth of full scale.
    std::pair<size_t, size_t> loud() const
    {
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
        int crossings = 0;
        double firstAt = -1, lastAt = -1;
        for (size_t i = from + 1; i < from + count && i < samples.size(); ++i)
            if (samples[i - 1] < 0 && samples[i] >= 0) {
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
    GstReceiver(const QString &wav, const QString &address, int port, Codec codec) : m_wav(wav)
    {
        QStringList args = {"-e", "udpsrc", "address=" + address, "port=" + QString::number(port)};
        if (QHostAddressIsMulticast(address))
            args << "multicast-iface=lo";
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
        args << "!"
             << "audioconvert"
             << "!"
             << "audio/x-raw,format=S16LE,channels=1"
             << "!"
             << "wavenc"
             << "!"
             << "filesink"
             << "location=" + wav;
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start("gst-launch-1.0", args);
    }
    ~GstReceiver()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    static bool QHostAddressIsMulticast(const QString &address)
    {
        in_addr a{};
        return inet_pton(AF_INET, address.toLatin1().constData(), &a) == 1 &&
               IN_MULTICAST(ntohl(a.s_addr));
    }
    // Waits until its socket is open (the pipeline is going to PLAYING).
    bool ready()
    {
        QElapsedTimer t;
        t.start();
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
        m_process.waitForFinished(kGenerousMs);
        m_output += m_process.readAll();
        Recording r;
        SF_INFO info{};
        SNDFILE *f = sf_open(m_wav.toLocal8Bit().constData(), SFM_READ, &info);
        if (!f)
            return r;
        r.rate = info.samplerate;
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
        const int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, address.toLatin1().constData(), &a.sin_addr);
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        if (GstReceiver::QHostAddressIsMulticast(address)) {
            ip_mreqn join{};
            join.imr_multiaddr = a.sin_addr;
            join.imr_ifindex = 1; // lo, the namespace's only interface
            m_bound = m_bound &&
                      ::setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) == 0;
        }
        timeval tv{0, 50'000};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        m_thread = std::thread([this] { run(); });
    }
    ~PacketLog()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    bool bound() const { return m_bound; }
    std::vector<Packet> packets()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_packets;
    }
    bool waitForSilenceAfter(int64_t ns, int quietMs)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kGenerousMs) {
            {
                std::lock_guard<std::mutex> hold(m_lock);
                const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        Clock::now().time_since_epoch())
                                        .count();
                const int64_t last = m_packets.empty() ? 0 : m_packets.back().atNs;
                if (now > ns && now - std::max(last, ns) > int64_t(quietMs) * 1'000'000)
                    return true;
            }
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
            if (n < 12)
                continue;
            Packet packet{
                ns(Clock::now()),
                p[1] & 0x7f,
                (p[1] & 0x80) != 0,
                uint16_t((p[2] << 8) | p[3]),
                (uint32_t(p[4]) << 24) | (uint32_t(p[5]) << 16) | (uint32_t(p[6]) << 8) | p[7],
                (uint32_t(p[8]) << 24) | (uint32_t(p[9]) << 16) | (uint32_t(p[10]) << 8) | p[11],
                size_t(n) - 12};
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

// The bursts of a packet log: runs of packets with less than 100 ms between them.
inline std::vector<std::vector<Packet>> bursts(const std::vector<Packet> &packets)
{
    std::vector<std::vector<Packet>> out;
    for (const Packet &p : packets) {
        if (out.empty() || p.atNs - out.back().back().atNs > 100'000'000)
            out.emplace_back();
        out.back().push_back(p);
    }
    return out;
}

inline double msBetween(int64_t a, int64_t b)
{
    return double(a - b) / 1e6;
}
// The cases of a test file that run inside the namespace: registered as `suite`.<name> only in
// the child that runs there.
using Case = std::pair<const char *, void (*)()>;
// Whether this process is that child; registers the cases when it is.
bool registerInPrivateNetwork(const char *suite, const std::vector<Case> &cases);
// The outer test: runs this executable again inside a new namespace with the filter
// `suite`.*, and checks that every case passed there. A reason to skip (no namespace can be
// made here, a tool is missing) comes back in `skip`; failures are reported as test failures.
void runInPrivateNetwork(const char *suite, const std::vector<Case> &cases, std::string *skip);

} // namespace rtpcapture
