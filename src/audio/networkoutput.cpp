// GLib's headers come before Qt's: GIO names a struct member "signals", which Qt defines.
#include <gio/gio.h>
#include <gst/app/gstappsrc.h>
#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include "audio/networkoutput.h"
#include "audio/spscring.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <semaphore.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>

namespace
{
// Frames of one ring slot: a push larger than this takes several slots.
constexpr size_t kBlockFrames = 1024;
// Slots of the ring: about three seconds of sound between the mixer and the sender.
constexpr size_t kBlocks = 128;
// A push that starts this much later than the end of what came before opens a new burst.
constexpr int64_t kGapNs = 5'000'000;
// A mixer that pushes less than this ahead of time is taken to push just in time: its sound has
// ended once it has run this long past the end of what was pushed.
constexpr int64_t kRestNs = 20'000'000;

struct Block {
    int64_t timeNs = 0;
    uint32_t frames = 0;
    bool firstOfPush = false;
    int16_t samples[kBlockFrames * NetworkOutput::kChannels];
};

int64_t steadyNs(NetworkOutput::Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

int64_t nowNs()
{
    return steadyNs(NetworkOutput::Clock::now());
}

int64_t framesToNs(int64_t frames)
{
    return frames * 1'000'000'000LL / NetworkOutput::kRate;
}

struct ElementNeed {
    const char *factory;
    const char *package;
};

// The elements each codec's pipeline is made of, with the Debian package that provides them.
std::vector<ElementNeed> elementsFor(NetworkOutputSettings::Codec codec, bool multicast)
{
    std::vector<ElementNeed> needs = {{"appsrc", "gstreamer1.0-plugins-base"},
                                      {"audioconvert", "gstreamer1.0-plugins-base"},
                                      {"audioresample", "gstreamer1.0-plugins-base"},
                                      {"capsfilter", "libgstreamer1.0-0"}};
    switch (codec) {
    case NetworkOutputSettings::Codec::Pcmu:
        needs.push_back({"mulawenc", "gstreamer1.0-plugins-good"});
        needs.push_back({"rtppcmupay", "gstreamer1.0-plugins-good"});
        break;
    case NetworkOutputSettings::Codec::L16:
        needs.push_back({"rtpL16pay", "gstreamer1.0-plugins-good"});
        break;
    case NetworkOutputSettings::Codec::Opus:
        needs.push_back({"opusenc", "gstreamer1.0-plugins-base"});
        needs.push_back({"rtpopuspay", "gstreamer1.0-plugins-good"});
        break;
    }
    needs.push_back({multicast ? "udpsink" : "multiudpsink", "gstreamer1.0-plugins-good"});
    return needs;
}

bool initGstreamer(QString *reason)
{
    static std::once_flag once;
    static bool ok = false;
    static QString why;
    std::call_once(once, [] {
        GError *err = nullptr;
        ok = gst_init_check(nullptr, nullptr, &err);
        if (!ok)
            why = QStringLiteral("GStreamer 无法启动：%1")
                      .arg(QString::fromUtf8(err ? err->message : "?"));
        if (err)
            g_error_free(err);
    });
    if (!ok && reason)
        *reason = why;
    return ok;
}

// What the bus handler calls, from the thread that posted the message. It lives as long as
// the output, and is opened and closed under busLock(), so that a message posted while the
// pipeline stops is dropped rather than reaching an output being destroyed. The lock is one
// for all outputs: GStreamer's threads come from a pool and reach a context only through it.
std::mutex &busLock()
{
    static std::mutex lock;
    return lock;
}

struct BusContext {
    bool open = false;
    std::function<void(const QString &)> report;
    std::function<void()> ended;
};

QString missingElement(const ElementNeed &need)
{
    return QStringLiteral("缺少 GStreamer 组件“%1”（请安装 Debian 软件包 %2）")
        .arg(QString::fromLatin1(need.factory), QString::fromLatin1(need.package));
}
} // namespace

struct NetworkOutput::Impl {
    SpscRing<Block, kBlocks> ring;
    sem_t wake{};
    std::atomic<bool> stopping{false};
    // Set when a burst's end of stream has reached the sink, that is, when its last packet
    // has left.
    std::atomic<bool> ended{false};
    std::thread sender;

    GstElement *pipeline = nullptr;
    GstElement *source = nullptr;
    GstElement *payloader = nullptr;

    BusContext bus;

    mutable std::mutex errorLock;
    QString error;

    Impl() { sem_init(&wake, 0, 0); }
    ~Impl() { sem_destroy(&wake); }
};

NetworkOutput::NetworkOutput(const NetworkOutputSettings &settings, QObject *parent)
    : QObject(parent), m_settings(settings), m_impl(std::make_unique<Impl>())
{
    m_impl->bus.report = [this](const QString &text) { fail(text); };
    m_impl->bus.ended = [this] {
        m_impl->ended.store(true);
        sem_post(&m_impl->wake);
    };
}

NetworkOutput::~NetworkOutput()
{
    stop();
}

bool NetworkOutput::available(NetworkOutputSettings::Codec codec, QString *reason)
{
    if (!initGstreamer(reason))
        return false;
    for (const ElementNeed &need : elementsFor(codec, true)) {
        GstElementFactory *f = gst_element_factory_find(need.factory);
        if (!f) {
            if (reason)
                *reason = missingElement(need);
            return false;
        }
        gst_object_unref(f);
    }
    return true;
}

QString NetworkOutput::errorText() const
{
    std::lock_guard<std::mutex> hold(m_impl->errorLock);
    return m_impl->error;
}

void NetworkOutput::fail(const QString &text)
{
    {
        std::lock_guard<std::mutex> hold(m_impl->errorLock);
        if (!m_impl->error.isEmpty())
            return;
        m_impl->error = text;
    }
    m_failed.store(true, std::memory_order_release);
    emit failedWith(text);
}

namespace
{
// A sending socket for a multicast group, bound to the chosen interface with the chosen TTL:
// GStreamer's own multicast-iface only names the interface to join on, not the one to send from.
GSocket *multicastSocket(const NetworkOutputSettings &s, QString *error)
{
    const NetworkEndpoint &group = s.destinations.first();
    const bool v6 = group.address.contains(QLatin1Char(':'));
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error =
            QStringLiteral("无法建立网络连接：%1").arg(QString::fromLocal8Bit(strerror(errno)));
        return nullptr;
    }
    const unsigned ifindex =
        s.interfaceName.isEmpty() ? 0 : if_nametoindex(s.interfaceName.toLocal8Bit().constData());
    bool ok = true;
    const int loop = 1;
    const int ttl = s.ttl;
    if (v6) {
        ok = ::setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &ttl, sizeof ttl) == 0 &&
             ::setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, &loop, sizeof loop) == 0;
        if (ok && ifindex)
            ok = ::setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_IF, &ifindex, sizeof ifindex) == 0;
    } else {
        ok = ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0 &&
             ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) == 0;
        if (ok && ifindex) {
            ip_mreqn req{};
            req.imr_ifindex = static_cast<int>(ifindex);
            ok = ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &req, sizeof req) == 0;
        }
    }
    if (!ok) {
        *error = QStringLiteral("无法在网络接口“%1”上发送组播：%2")
                     .arg(s.interfaceName.isEmpty() ? QStringLiteral("默认") : s.interfaceName,
                          QString::fromLocal8Bit(strerror(errno)));
        ::close(fd);
        return nullptr;
    }
    GError *err = nullptr;
    GSocket *socket = g_socket_new_from_fd(fd, &err);
    if (!socket) {
        *error =
            QStringLiteral("无法建立网络连接：%1").arg(QString::fromUtf8(err ? err->message : "?"));
        if (err)
            g_error_free(err);
        ::close(fd);
    }
    return socket;
}

GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer user)
{
    auto *context = static_cast<BusContext *>(user);
    std::lock_guard<std::mutex> hold(busLock());
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (!context->open) {
        gst_message_unref(message);
        return GST_BUS_DROP;
    }
    if (type == GST_MESSAGE_EOS)
        context->ended();
    if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_WARNING) {
        GError *err = nullptr;
        gchar *debug = nullptr;
        if (type == GST_MESSAGE_ERROR)
            gst_message_parse_error(message, &err, &debug);
        else
            gst_message_parse_warning(message, &err, &debug);
        const QString what = QString::fromUtf8(err ? err->message : "?");
        const QString detail = QString::fromUtf8(debug ? debug : "");
        // Of the warnings only the sink's failed sends matter; the others are GStreamer's
        // notes on its own set-up.
        const bool failedSend =
            GST_IS_BASE_SINK(GST_MESSAGE_SRC(message)) && err && err->domain == GST_RESOURCE_ERROR;
        if (err)
            g_error_free(err);
        g_free(debug);
        if (type == GST_MESSAGE_ERROR || failedSend) {
            // GStreamer's own words (English) only as the quoted reason.
            const QString reason =
                detail.isEmpty() ? what : detail.section(QLatin1Char('\n'), -1).trimmed();
            context->report(failedSend
                                ? QStringLiteral("网络广播发送失败：%1").arg(reason)
                                : QStringLiteral("网络广播出错：%1（%2）").arg(what, reason));
        }
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}
} // namespace

bool NetworkOutput::start()
{
    if (isRunning())
        return true;
    {
        std::lock_guard<std::mutex> hold(m_impl->errorLock);
        m_impl->error.clear();
    }
    m_failed.store(false, std::memory_order_release);

    QString error;
    if (m_settings.destinations.isEmpty()) {
        fail(QStringLiteral("没有填写网络地址（如 239.255.0.1:5004）"));
        return false;
    }
    error = m_settings.checkInterface();
    if (!error.isEmpty()) {
        fail(error);
        return false;
    }
    if (!initGstreamer(&error)) {
        fail(error);
        return false;
    }
    const bool multicast = m_settings.isMulticast();
    const std::vector<ElementNeed> needs = elementsFor(m_settings.codec, multicast);

    GstElement *pipeline = gst_pipeline_new("network-zone");
    std::vector<GstElement *> chain;
    for (const ElementNeed &need : needs) {
        GstElement *e = gst_element_factory_make(need.factory, nullptr);
        if (!e) {
            for (GstElement *made : chain)
                gst_object_unref(made);
            gst_object_unref(pipeline);
            fail(missingElement(need));
            return false;
        }
        chain.push_back(e);
    }
    // appsrc, audioconvert, audioresample, capsfilter, [encoder,] payloader, sink; a second
    // audioconvert after the resampler gives the codec its sample order.
    GstElement *source = chain.front();
    GstElement *sink = chain.back();
    GstElement *convertAfter = gst_element_factory_make("audioconvert", nullptr);
    chain.insert(chain.begin() + 3, convertAfter);

    GstCaps *input = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate",
                                         G_TYPE_INT, kRate, "channels", G_TYPE_INT, kChannels,
                                         "layout", G_TYPE_STRING, "interleaved", nullptr);
    g_object_set(source, "caps", input, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp",
                 FALSE, "block", FALSE, "max-bytes", guint64(0), "max-buffers", guint64(0),
                 "max-time", guint64(0), nullptr);
    gst_caps_unref(input);

    const bool l16 = m_settings.codec == NetworkOutputSettings::Codec::L16;
    GstCaps *coded =
        gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, l16 ? "S16BE" : "S16LE", "rate",
                            G_TYPE_INT, m_settings.clockRate(), "channels", G_TYPE_INT, 1, nullptr);
    g_object_set(chain[4], "caps", coded, nullptr);
    gst_caps_unref(coded);

    GstElement *payloader = chain[chain.size() - 2];
    const guint64 ptime = guint64(m_settings.packetMs()) * GST_MSECOND;
    // Chosen once, so that the speakers see one source whose clock runs on through the rests
    // between sounds (the payloader would pick new ones at each restart).
    g_object_set(payloader, "ssrc", guint(g_random_int()), "timestamp-offset",
                 guint(g_random_int()), nullptr);
    if (m_settings.codec == NetworkOutputSettings::Codec::Opus) {
        GstElement *encoder = chain[5];
        g_object_set(encoder, "frame-size", 20, "bitrate", 64000, nullptr);
        g_object_set(payloader, "pt", guint(m_settings.payloadType()), nullptr);
    } else {
        g_object_set(payloader, "pt", guint(m_settings.payloadType()), "min-ptime", gint64(ptime),
                     "max-ptime", gint64(ptime), "mtu", guint(1500), nullptr);
    }

    // The sink holds each packet to its time on the pipeline's clock, and sends late ones at
    // once rather than dropping them.
    g_object_set(sink, "sync", TRUE, "async", FALSE, "qos", FALSE, "max-lateness", gint64(-1),
                 "processing-deadline", guint64(0), nullptr);
    if (multicast) {
        GSocket *socket = multicastSocket(m_settings, &error);
        if (!socket) {
            for (GstElement *e : chain)
                gst_object_unref(e);
            gst_object_unref(pipeline);
            fail(error);
            return false;
        }
        const NetworkEndpoint &group = m_settings.destinations.first();
        const bool v6 = group.address.contains(QLatin1Char(':'));
        g_object_set(sink, v6 ? "socket-v6" : "socket", socket, "close-socket", FALSE,
                     "auto-multicast", FALSE, "ttl-mc", m_settings.ttl, "loop", TRUE, "host",
                     group.address.toLatin1().constData(), "port", gint(group.port), nullptr);
        g_object_unref(socket);
    } else {
        for (const NetworkEndpoint &d : m_settings.destinations)
            g_signal_emit_by_name(sink, "add", d.address.toLatin1().constData(), gint(d.port));
    }

    for (GstElement *e : chain)
        gst_bin_add(GST_BIN(pipeline), e);
    bool linked = true;
    for (size_t i = 0; i + 1 < chain.size() && linked; ++i)
        linked = gst_element_link(chain[i], chain[i + 1]);
    if (!linked) {
        gst_object_unref(pipeline);
        fail(QStringLiteral("网络广播的 GStreamer 管道无法连接（编码 %1）")
                 .arg(NetworkOutputSettings::codecName(m_settings.codec)));
        return false;
    }

    // The pipeline's running time is the steady clock itself: a buffer stamped with the time
    // its first frame is to sound leaves at that time.
    GstClock *clock = gst_system_clock_obtain();
    g_object_set(clock, "clock-type", GST_CLOCK_TYPE_MONOTONIC, nullptr);
    gst_pipeline_use_clock(GST_PIPELINE(pipeline), clock);
    gst_object_unref(clock);
    gst_element_set_start_time(pipeline, GST_CLOCK_TIME_NONE);
    gst_element_set_base_time(pipeline, 0);
    // Everything reaches the pipeline ahead of its time: the sink need not wait longer than
    // the buffer's own time for it.
    gst_pipeline_set_latency(GST_PIPELINE(pipeline), 0);

    {
        std::lock_guard<std::mutex> hold(busLock());
        m_impl->bus.open = true;
    }
    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    gst_bus_set_sync_handler(bus, onBusMessage, &m_impl->bus, nullptr);
    gst_object_unref(bus);

    m_impl->pipeline = pipeline;
    m_impl->source = source;
    m_impl->payloader = payloader;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        if (!failed())
            fail(QStringLiteral("网络广播无法启动（%1）").arg(m_settings.toText()));
        gst_element_set_state(pipeline, GST_STATE_NULL);
        {
            std::lock_guard<std::mutex> hold(busLock());
            m_impl->bus.open = false;
        }
        gst_object_unref(pipeline);
        m_impl->pipeline = nullptr;
        m_impl->source = nullptr;
        return false;
    }

    // Whatever an earlier run left in the ring is not sent.
    m_impl->ring.skipTo(m_impl->ring.published());
    m_impl->stopping.store(false);
    m_running.store(true, std::memory_order_release);
    m_impl->sender = std::thread([this] { senderLoop(); });
    return true;
}

void NetworkOutput::stop()
{
    if (!m_impl)
        return;
    m_running.store(false, std::memory_order_release);
    if (m_impl->sender.joinable()) {
        m_impl->stopping.store(true);
        sem_post(&m_impl->wake);
        m_impl->sender.join();
    }
    if (m_impl->pipeline) {
        gst_element_set_state(m_impl->pipeline, GST_STATE_NULL);
        {
            std::lock_guard<std::mutex> hold(busLock());
            m_impl->bus.open = false;
        }
        GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(m_impl->pipeline));
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(m_impl->pipeline);
        m_impl->pipeline = nullptr;
        m_impl->source = nullptr;
    }
}

bool NetworkOutput::pushFrames(const int16_t *stereo, size_t frames,
                               Clock::time_point firstFrameTime)
{
    if (!m_running.load(std::memory_order_acquire) || m_failed.load(std::memory_order_acquire)) {
        m_dropped.fetch_add(frames, std::memory_order_relaxed);
        return false;
    }
    int64_t t = steadyNs(firstFrameTime);
    size_t done = 0;
    while (done < frames) {
        Block *b = m_impl->ring.writeSlot();
        if (!b) {
            m_dropped.fetch_add(frames - done, std::memory_order_relaxed);
            sem_post(&m_impl->wake);
            return false;
        }
        const size_t n = std::min(kBlockFrames, frames - done);
        b->timeNs = t + framesToNs(int64_t(done));
        b->frames = uint32_t(n);
        b->firstOfPush = done == 0;
        std::memcpy(b->samples, stereo + done * kChannels, n * kChannels * sizeof(int16_t));
        m_impl->ring.publish();
        done += n;
    }
    sem_post(&m_impl->wake);
    return true;
}

void NetworkOutput::senderLoop()
{
    Impl &d = *m_impl;
    GstAppSrc *src = GST_APP_SRC(d.source);
    const int64_t packetFrames = int64_t(kRate) * m_settings.packetMs() / 1000;

    // The burst being sent: its first frame's time and the frames given to the pipeline since.
    int64_t burstStart = -1;
    int64_t burstFrames = 0;
    // How far ahead of its time the last push came.
    int64_t lead = 0;
    // The end of the last burst: a new burst never starts before it.
    int64_t restingFrom = 0;
    // Between a burst's end of stream and the pipeline's restart.
    bool draining = false;

    auto burstEnd = [&] { return burstStart + framesToNs(burstFrames); };
    auto push = [&](const int16_t *samples, int64_t frames, bool discont) {
        const gsize bytes = gsize(frames) * kChannels * sizeof(int16_t);
        GstBuffer *buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
        if (samples)
            gst_buffer_fill(buffer, 0, samples, bytes);
        else
            gst_buffer_memset(buffer, 0, 0, bytes);
        GST_BUFFER_PTS(buffer) = GstClockTime(burstEnd());
        GST_BUFFER_DURATION(buffer) =
            GstClockTime(framesToNs(burstFrames + frames) - framesToNs(burstFrames));
        if (discont)
            GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
        burstFrames += frames;
        gst_app_src_push_buffer(src, buffer);
    };
    // Completes the last packet with silence and ends the stream, which drains the resampler
    // and the payloader: the burst's last packet leaves on its time, and nothing of it is left
    // to go out with the next sound.
    auto finishBurst = [&] {
        const int64_t partial = burstFrames % packetFrames;
        if (partial)
            push(nullptr, packetFrames - partial, false);
        restingFrom = burstEnd();
        burstStart = -1;
        burstFrames = 0;
        d.ended.store(false);
        gst_app_src_end_of_stream(src);
        draining = true;
    };
    // Once the end of stream has left, the pipeline is made ready for the next burst; the
    // packets go on with the same source and the following sequence numbers.
    auto restart = [&] {
        guint seqnum = 0;
        g_object_get(d.payloader, "seqnum", &seqnum, nullptr);
        gst_element_set_state(d.pipeline, GST_STATE_READY);
        g_object_set(d.payloader, "seqnum-offset", gint((seqnum + 1) & 0xffff), nullptr);
        if (gst_element_set_state(d.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            fail(QStringLiteral("网络广播无法重新启动（%1）").arg(m_settings.toText()));
        draining = false;
    };
    // When the burst is taken to have ended if nothing more came: half the last push's lead
    // before its sound runs out, so that the completed last packet is still on time.
    auto endCheck = [&] {
        return lead >= 2 * kGapNs ? burstEnd() - lead / 2 : burstEnd() + kRestNs;
    };

    while (!d.stopping.load()) {
        int64_t deadline = nowNs() + 200'000'000;
        if (burstStart >= 0 && !draining)
            deadline = endCheck();
        timespec ts{};
        ts.tv_sec = time_t(deadline / 1'000'000'000);
        ts.tv_nsec = long(deadline % 1'000'000'000);
        while (sem_clockwait(&d.wake, CLOCK_MONOTONIC, &ts) != 0 && errno == EINTR) {
        }
        if (d.stopping.load())
            break;
        if (draining) {
            if (!d.ended.load())
                continue;
            restart();
        }

        while (Block *b = d.ring.readSlot()) {
            if (b->firstOfPush)
                lead = b->timeNs - nowNs();
            if (burstStart >= 0 && b->timeNs > burstEnd() + kGapNs) {
                // A new sound after a rest the ring has already seen the end of.
                finishBurst();
                break;
            }
            bool discont = false;
            if (burstStart < 0) {
                burstStart = std::max(b->timeNs, restingFrom);
                discont = true;
            }
            // Within a burst the frames follow on from each other whatever their stamps
            // say: a mixer's stamps jitter with its callbacks, the sound must not.
            push(b->samples, b->frames, discont);
            d.ring.release();
        }
        if (burstStart >= 0 && !draining && nowNs() >= endCheck())
            finishBurst();
    }
}
