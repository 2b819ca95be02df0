/*
 * Sets volume and mute, and reads mute states and sinks, by making libpulse's asynchronous
 * interface behave like plain blocking calls. Each call that asks the server builds its own
 * PulseSession with a private main loop, so calls share no connection. A request goes out on the
 * session's context, its callback fills a local struct through userdata, and complete() turns the
 * loop until the operation ends; only then is that struct read. Changes pass through
 * onDefaultSink(), whose Outcome decides whether the fallback mixer is tried, while the queries
 * answer nullopt instead.
 */
#include "platform/pulseoutputmixer.h"

#include <QElapsedTimer>
#include <QtDebug>

#include <QHash>

#include <pulse/pulseaudio.h>
#include <unistd.h>

namespace
{

// One connection to the server, driven by a private main loop until a wanted state or the
// deadline; everything is freed on every path out.
class PulseSession
{
public:
    // The timer starts before the connection, so timeoutMs is one budget for the whole session: of
    // 3000 ms with 1200 ms spent connecting, 1800 ms remain for all later requests together. A
    // failure on the way leaves m_ready false, and the destructor copes with a null loop or
    // context.
    PulseSession(const QString &server, int timeoutMs) : m_timeoutMs(timeoutMs)
    {
        m_timer.start();
        m_loop = pa_mainloop_new();
        if (!m_loop)
            return;
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Tolvane");
        m_context = pa_context_new_with_proplist(pa_mainloop_get_api(m_loop), "Tolvane", props);
        pa_proplist_free(props);
        if (!m_context)
            return;
        const QByteArray name = server.toLocal8Bit();
        if (pa_context_connect(m_context, server.isEmpty() ? nullptr : name.constData(),
                               PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        // Connecting goes on in the background. The wait ends on failure as well as on readiness,
        // hence the second look at the state afterwards.
        waitFor([this] {
            const pa_context_state_t s = pa_context_get_state(m_context);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        });
        m_ready = pa_context_get_state(m_context) == PA_CONTEXT_READY;
    }
    ~PulseSession()
    {
        // The context works through the loop's API, so it has to go before the loop does.
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
    }
    // A copy would free the same loop and context twice.
    PulseSession(const PulseSession &) = delete;
    PulseSession &operator=(const PulseSession &) = delete;

    bool isReady() const { return m_ready; }
    pa_context *context() const { return m_context; }

    // Runs the loop until `done()` or the deadline; false at the deadline or a lost server.
    template <class F> bool waitFor(F done)
    {
        // The condition is tested before the deadline, so an answer that is already in counts even
        // when the time has run out.
        while (!done()) {
            const qint64 left = m_timeoutMs - m_timer.elapsed();
            if (left <= 0 || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
                return false;
            // libpulse takes microseconds here: 250 ms left become 250000. The rest is worked out
            // anew on each turn, so unrelated events cannot stretch the wait.
            if (pa_mainloop_prepare(m_loop, static_cast<int>(left * 1000)) < 0 ||
                pa_mainloop_poll(m_loop) < 0 || pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

    // Waits for `op` to finish; false when it did not in time.
    bool complete(pa_operation *op)
    {
        // libpulse returns no operation when the request could not be issued.
        if (!op)
            return false;
        // A lost connection cancels an operation, which also ends its running state. True
        // therefore means only that it ended, and callers must check what their callback stored.
        const bool done =
            waitFor([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
        // Cancelling keeps the callback from running later, when the caller's local struct it
        // writes to may be gone.
        if (!done)
            pa_operation_cancel(op);
        pa_operation_unref(op);
        return done;
    }

private:
    pa_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    QElapsedTimer m_timer;
    int m_timeoutMs;
    bool m_ready = false;
};

struct SinkQuery {
    QByteArray defaultSink;
    int channels = 0;
    bool found = false;
};

struct Result {
    bool finished = false;
    bool success = false;
};

void onSuccess(pa_context *, int success, void *userdata)
{
    auto *r = static_cast<Result *>(userdata);
    r->success = success != 0;
    r->finished = true;
}

} // namespace

PulseOutputMixer::PulseOutputMixer(std::unique_ptr<OutputMixer> fallback, const QString &server,
                                   int timeoutMs)
    : m_fallback(std::move(fallback)), m_server(server), m_timeoutMs(timeoutMs)
{
}

PulseOutputMixer::~PulseOutputMixer() = default;

quint32 PulseOutputMixer::serverVolumeForLevel(quint16 level)
{
    // Adding 32767, just under half the divisor, rounds to the nearest step: 0 stays 0, 32767
    // stays 32767, 32768 becomes 32769 and 65535 becomes 65536.
    return static_cast<quint32>((static_cast<quint64>(level) * PA_VOLUME_NORM + 32767) / 65535);
}

// Finds the default sink's name, looks that sink up, then sends the change, each step building on
// the answer before it. Only a failed connection gives NoServer; once connected, a timeout, a
// missing sink or a rejected change gives Refused. The level counts only when setVolume is true,
// mute only when it is false.
PulseOutputMixer::Outcome PulseOutputMixer::onDefaultSink(bool setVolume, quint16 level, bool mute)
{
    PulseSession session(m_server, m_timeoutMs);
    if (!session.isReady())
        return Outcome::NoServer;

    SinkQuery query;
    pa_operation *op = pa_context_get_server_info(
        session.context(),
        [](pa_context *, const pa_server_info *info, void *userdata) {
            // The info belongs to libpulse and lasts only for the callback, so the name is copied.
            if (info && info->default_sink_name)
                static_cast<SinkQuery *>(userdata)->defaultSink = info->default_sink_name;
        },
        &query);
    if (!session.complete(op) || query.defaultSink.isEmpty()) {
        qWarning("The sound server names no default sink");
        return Outcome::Refused;
    }
    op = pa_context_get_sink_info_by_name(
        session.context(), query.defaultSink.constData(),
        [](pa_context *, const pa_sink_info *info, int eol, void *userdata) {
            // An entry comes with eol 0; the closing call has it positive, or negative on an error
            // such as an unknown name, and then found stays false.
            if (eol == 0 && info) {
                auto *q = static_cast<SinkQuery *>(userdata);
                q->channels = info->channel_map.channels;
                q->found = true;
            }
        },
        &query);
    if (!session.complete(op) || !query.found || query.channels <= 0)
        return Outcome::Refused;

    Result result;
    if (setVolume) {
        // A pa_cvolume holds one value for each channel, which is why the sink's channel count was
        // needed; all channels get the same value.
        pa_cvolume volume;
        pa_cvolume_set(&volume, static_cast<unsigned>(query.channels),
                       static_cast<pa_volume_t>(serverVolumeForLevel(level)));
        op = pa_context_set_sink_volume_by_name(session.context(), query.defaultSink.constData(),
                                                &volume, onSuccess, &result);
    } else {
        op = pa_context_set_sink_mute_by_name(session.context(), query.defaultSink.constData(),
                                              mute ? 1 : 0, onSuccess, &result);
    }
    if (!session.complete(op) || !result.success) {
        qWarning("The sound server refused to change sink %s", query.defaultSink.constData());
        return Outcome::Refused;
    }
    return Outcome::Done;
}

bool PulseOutputMixer::setVolumeLevel(quint16 level)
{
    // Only NoServer goes on to the fallback mixer. A server that was reached has the last word
    // even when it refuses, and a null fallback gives false.
    switch (onDefaultSink(true, level, false)) {
    case Outcome::Done:
        return true;
    case Outcome::Refused:
        return false;
    case Outcome::NoServer:
        break;
    }
    return m_fallback && m_fallback->setVolumeLevel(level);
}

bool PulseOutputMixer::setSpeakerMute(bool mute)
{
    switch (onDefaultSink(false, 0, mute)) {
    case Outcome::Done:
        return true;
    case Outcome::Refused:
        return false;
    case Outcome::NoServer:
        break;
    }
    return m_fallback && m_fallback->setSpeakerMute(mute);
}

namespace
{
// What the three answers in queryMuted() gather. Sinks are kept under two keys because the server
// gives the default sink by name but a stream's sink by index.
struct MuteQuery {
    QByteArray defaultSink;
    QHash<quint32, bool> sinkMuted;    // index -> muted
    QHash<QByteArray, bool> sinkNamed; // name -> muted
    QByteArray pid;
    bool inputMuted = false;
    QList<quint32> inputSinks; // the sinks this process plays to
};
} // namespace

std::optional<bool> PulseOutputMixer::queryMuted(const QString &server, qint64 pid, int timeoutMs)
{
    PulseSession session(server, timeoutMs);
    if (!session.isReady())
        return std::nullopt;
    MuteQuery q;
    // Streams carry their process id as text, so the number is converted once for the comparison.
    q.pid = QByteArray::number(pid);
    pa_operation *op = pa_context_get_server_info(
        session.context(),
        [](pa_context *, const pa_server_info *info, void *userdata) {
            if (info && info->default_sink_name)
                static_cast<MuteQuery *>(userdata)->defaultSink = info->default_sink_name;
        },
        &q);
    if (!session.complete(op))
        return std::nullopt;
    op = pa_context_get_sink_info_list(
        session.context(),
        [](pa_context *, const pa_sink_info *info, int eol, void *userdata) {
            if (eol != 0 || !info)
                return;
            auto *query = static_cast<MuteQuery *>(userdata);
            query->sinkMuted.insert(info->index, info->mute != 0);
            query->sinkNamed.insert(QByteArray(info->name), info->mute != 0);
        },
        &q);
    if (!session.complete(op))
        return std::nullopt;
    op = pa_context_get_sink_input_info_list(
        session.context(),
        [](pa_context *, const pa_sink_input_info *info, int eol, void *userdata) {
            if (eol != 0 || !info)
                return;
            auto *query = static_cast<MuteQuery *>(userdata);
            const char *owner = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
            if (!owner || query->pid != owner)
                return;
            query->inputMuted = query->inputMuted || info->mute != 0;
            query->inputSinks << info->sink;
        },
        &q);
    if (!session.complete(op))
        return std::nullopt;
    // One muted stream or one muted sink is enough: streams on sinks 2 and 5 with only 5 muted
    // give true.
    if (q.inputMuted)
        return true;
    // Without a stream there is no sink index to go by. A default sink that is not in the list
    // counts as not muted.
    if (q.inputSinks.isEmpty())
        return q.sinkNamed.value(q.defaultSink, false);
    for (quint32 sink : q.inputSinks)
        if (q.sinkMuted.value(sink, false))
            return true;
    return false;
}

std::optional<QList<PulseOutputMixer::Sink>> PulseOutputMixer::listSinks(const QString &server,
                                                                         int timeoutMs)
{
    PulseSession session(server, timeoutMs);
    if (!session.isReady())
        return std::nullopt;
    struct Listing {
        QList<Sink> sinks;
        bool done = false;
    } listing;
    pa_operation *op = pa_context_get_sink_info_list(
        session.context(),
        [](pa_context *, const pa_sink_info *info, int eol, void *userdata) {
            auto *l = static_cast<Listing *>(userdata);
            if (eol) {
                l->done = true;
                return;
            }
            if (info && info->name)
                l->sinks << Sink{
                    QString::fromUtf8(info->name),
                    QString::fromUtf8(info->description ? info->description : info->name)};
        },
        &listing);
    // An operation can end without the closing call; without this check a partial list would pass
    // for the whole one.
    if (!session.complete(op) || !listing.done)
        return std::nullopt;
    return listing.sinks;
}

OutputMixer::MuteProbe PulseOutputMixer::muteProbe() const
{
    // The probe captures copies and not the mixer itself, so it may outlive the mixer.
    const QString server = m_server;
    const int timeoutMs = m_timeoutMs;
    return [server, timeoutMs] { return queryMuted(server, qint64(::getpid()), timeoutMs); };
}
