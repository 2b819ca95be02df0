#include "audio/sdlaudiolibrary.h"

#include "audio/networkoutput.h"
#include "audio/playbackstream.h"
#include "base/queuedcall.h"

#include <QFile>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

namespace
{
// Process-wide, so that no handle is ever given out twice, not even by a later instance.
std::atomic<StreamHandle> g_nextHandle{45};

// No callback for this long means the device has stopped even if SDL still calls it open.
constexpr int64_t kStalledNs = 2000LL * 1000 * 1000;
// A device just opened may leave a gap in its first callbacks (a sound server resuming its
// sink): not taken as stalled for this long after the open.
constexpr int64_t kOpenGraceNs = 4000LL * 1000 * 1000;

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t frameBytes(const PlaybackStream &stream)
{
    return int64_t(stream.channels()) * int64_t(sizeof(int16_t));
}

// Holds the device lock for one short state change.
template <class Device> class DeviceLock
{
public:
    explicit DeviceLock(Device &device) : m_device(device) { m_device.lock(); }
    ~DeviceLock() { m_device.unlock(); }
    DeviceLock(const DeviceLock &) = delete;
    DeviceLock &operator=(const DeviceLock &) = delete;

private:
    Device &m_device;
};
} // namespace

SdlAudioLibrary::SdlAudioLibrary() : m_speech(m_lastCallbackNs), m_idler(idleHooks())
{
    m_main.owner = this;
    m_speech.setWake([this] { wakeForSpeech(); });
    m_main.mixing.reserve(16);
    m_main.watches.reserve(16);
    m_speechWatch.reset(SoundEventRing::kSpeechSource, true);
    sem_init(&m_endSignal, 0, 0);
    m_notifier = std::thread(&SdlAudioLibrary::notifierLoop, this);
}

SdlAudioLibrary::~SdlAudioLibrary()
{
    Free();
    m_notifierQuit.store(true, std::memory_order_release);
    sem_post(&m_endSignal);
    m_notifier.join();
    sem_destroy(&m_endSignal);
}

void SdlAudioLibrary::setStreamEndHandler(StreamEndHandler handler)
{
    m_endHandler = std::move(handler);
}

void SdlAudioLibrary::notifierLoop()
{
    while (true) {
        while (sem_wait(&m_endSignal) != 0 && errno == EINTR) {
        }
        if (m_notifierQuit.load(std::memory_order_acquire))
            return;
        auto drain = [this](Output &o) {
            while (const StreamHandle *slot = o.ends.readSlot()) {
                const StreamHandle h = *slot;
                o.ends.release();
                queueCall(&m_uiContext, [this, h] { deliverEnd(h); });
            }
        };
        drain(m_main);
        std::lock_guard<std::mutex> guard(m_outputsMutex);
        for (auto &entry : m_outputs)
            drain(*entry.second);
    }
}

void SdlAudioLibrary::deliverEnd(StreamHandle h)
{
    m_idler.noteActivity();
    // A stream freed, or started again, since its end was seen has nothing to report.
    const PlaybackStream *s = find(h);
    if (!s || !s->hasEnded() || !m_endHandler)
        return;
    m_endHandler(h);
}

uint32_t SdlAudioLibrary::GetVersion()
{
    return (kExpectedVersionHigh << 16) | kBuild;
}

bool SdlAudioLibrary::Init()
{
    if (m_initialised)
        return ensureDevice();
    if (!sdlaudio::initSubsystem())
        return false;
    if (!openDevice()) {
        sdlaudio::quitSubsystem();
        return false;
    }
    m_initialised = true;
    // Outputs added before the start open now; one that is not there is tried at its next use.
    for (auto &entry : m_outputs) {
        Output &o = *entry.second;
        if (!o.isNetwork)
            o.device = deviceNameFor(o.sink, o.description);
        openOutput(o);
    }
    m_idler.setEnabled(sdlaudio::realOutput());
    return true;
}

void SdlAudioLibrary::Free()
{
    if (!m_initialised)
        return;
    m_idler.reset();
    m_wakeFailed = false;
    m_idler.setEnabled(false);
    m_speech.setResting(false);
    closeDevice();
    for (auto &entry : m_outputs) {
        closeOutput(*entry.second);
        entry.second->mixing.clear();
        entry.second->watches.clear();
    }
    m_main.mixing.clear();
    m_main.watches.clear();
    m_streamOutput.clear();
    m_streams.clear(); // joins the decoder threads
    sdlaudio::quitSubsystem();
    m_initialised = false;
}

bool SdlAudioLibrary::deviceOpen() const
{
    return (m_idler.resting() && !m_wakeFailed) || (m_main.dev.isOpen() && !m_main.dev.isLost());
}

bool SdlAudioLibrary::outputRunning(const Output &o) const
{
    const int64_t heard =
        std::max(o.lastCallbackNs.load(std::memory_order_acquire), o.openedNs + kOpenGraceNs);
    return o.dev.isOpen() && !o.dev.isLost() && nowNs() - heard <= kStalledNs;
}

bool SdlAudioLibrary::checkOutput()
{
    if (!m_initialised)
        return false; // the engine's start-up retry brings the library up
    if (m_idler.resting()) {
        if (!m_wakeFailed)
            return true;
        m_idler.wakeNow();
        return false;
    }
    if (deviceRunning())
        return true;
    closeDevice();
    if (openDevice())
        m_idler.noteActivity();
    return false;
}

QString SdlAudioLibrary::diskFileFor(const QString &sinkName)
{
    QString base = qEnvironmentVariable("SDL_DISKAUDIOFILE");
    if (base.isEmpty())
        base = QStringLiteral("sdlaudio.raw"); // SDL's own default
    QString name = sinkName;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return base + QLatin1Char('.') + name;
}

QByteArray SdlAudioLibrary::deviceNameFor(const QString &sink, const QString &description) const
{
    if (sdlaudio::diskOutput())
        return QFile::encodeName(diskFileFor(sink));
    // SDL lists a sound server's sinks by description; a driver that lists them by name (ALSA)
    // finds the sink's own name.
    const std::vector<std::string> names = sdlaudio::deviceNames();
    for (const QString &wanted : {description, sink}) {
        const std::string w = wanted.toStdString();
        if (!w.empty() && std::find(names.begin(), names.end(), w) != names.end())
            return QByteArray::fromStdString(w);
    }
    return QByteArray();
}

bool SdlAudioLibrary::isNetworkSink(const QString &sinkName)
{
    return sinkName.startsWith(QLatin1String("rtp://"), Qt::CaseInsensitive);
}

void SdlAudioLibrary::Output::lock()
{
    if (isNetwork)
        mixLock.lock();
    else
        dev.lock();
}

void SdlAudioLibrary::Output::unlock()
{
    if (isNetwork)
        mixLock.unlock();
    else
        dev.unlock();
}

bool SdlAudioLibrary::openNetwork(Output &o)
{
    if (!o.network)
        return false; // an address that does not parse stays unavailable
    if (!o.network->start()) {
        noteNetworkError(o);
        return false;
    }
    o.networkError.clear();
    {
        std::lock_guard<std::mutex> guard(o.pacerMutex);
        o.pacerQuit = false;
    }
    o.pacer = std::thread(&SdlAudioLibrary::paceNetwork, this, std::ref(o));
    return true;
}

void SdlAudioLibrary::noteNetworkError(Output &o)
{
    // Each new reason once: the zone tries the output again every few seconds.
    const QString error = o.network->errorText();
    if (error.isEmpty() || error == o.networkError)
        return;
    o.networkError = error;
    qWarning("network output %s: %s", qPrintable(o.sink), qPrintable(error));
}

void SdlAudioLibrary::closeNetwork(Output &o)
{
    if (o.pacer.joinable()) {
        {
            std::lock_guard<std::mutex> guard(o.pacerMutex);
            o.pacerQuit = true;
        }
        o.pacerWake.notify_all();
        o.pacer.join();
    }
    if (o.network)
        o.network->stop();
}

void SdlAudioLibrary::paceNetwork(Output &o)
{
    std::vector<int16_t> out(size_t(kNetworkPaceFrames) * sdlaudio::kChannels);
    // The buffers follow on from an anchor, frame by frame, so that their times do not drift;
    // a pacer that fell behind (the machine stalled, or it rested) starts afresh from the clock.
    int64_t anchorNs = nowNs() + kNetworkLeadNs;
    int64_t mixed = 0;
    std::unique_lock<std::mutex> wait(o.pacerMutex);
    while (!o.pacerQuit) {
        wait.unlock();
        int64_t bufferNs = anchorNs + SoundWatch::framesToNs(mixed);
        const int64_t now = nowNs();
        if (bufferNs < now + kNetworkLeadNs / 2) {
            anchorNs = now + kNetworkLeadNs;
            mixed = 0;
            bufferNs = anchorNs;
        }
        bool idle = false;
        {
            std::lock_guard<std::mutex> guard(o.mixLock);
            mix(o, out.data(), kNetworkPaceFrames, bufferNs);
            idle = o.mixing.empty();
        }
        mixed += kNetworkPaceFrames;
        const int64_t nextNs = anchorNs + SoundWatch::framesToNs(mixed) - kNetworkLeadNs;
        wait.lock();
        // With no stream on the output the pacer rests until one is made (pacerKicked).
        if (idle)
            o.pacerWake.wait(wait, [&o] { return o.pacerQuit || o.pacerKicked; });
        else
            o.pacerWake.wait_until(
                wait, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nextNs)),
                [&o] { return o.pacerQuit; });
        o.pacerKicked = false;
    }
}

bool SdlAudioLibrary::openOutput(Output &o)
{
    // Sized before the device starts: the callback may run before open() returns.
    o.mixBuffer.assign(size_t(kBufferFrames) * sdlaudio::kChannels, 0);
    o.sourceBuffer.assign(o.mixBuffer.size(), 0);
    o.openedNs = nowNs();
    o.lastCallbackNs.store(o.openedNs, std::memory_order_release);
    if (o.isNetwork)
        return openNetwork(o);
    const bool main = &o == &m_main;
    if (!main) {
        // A further output opens its own sink or nothing: never the default in its place.
        if (o.device.isEmpty())
            return false;
    }
    if (!o.dev.open(kBufferFrames, &SdlAudioLibrary::audioCallback, &o,
                    o.device.isEmpty() ? nullptr : o.device.constData()))
        return false;
    if (main) {
        m_speech.setOutputOpen(true);
        m_speech.setResting(false);
        m_serverLatency.deviceOpened();
    }
    return true;
}

void SdlAudioLibrary::closeOutput(Output &o)
{
    if (&o == &m_main)
        m_speech.setOutputOpen(false);
    if (o.isNetwork)
        closeNetwork(o);
    o.dev.close();
}

bool SdlAudioLibrary::ensureOutput(Output &o)
{
    if (!m_initialised)
        return false;
    const bool main = &o == &m_main;
    if (main && m_idler.resting())
        return m_idler.wakeNow();
    if (o.isNetwork) {
        // A sender that failed (the network went down, the interface went) is started again;
        // the streams go on where they stood.
        if (o.network && o.network->isRunning() && !o.network->failed() && o.pacer.joinable())
            return true;
        if (!o.network)
            return false;
        noteNetworkError(o);
        closeOutput(o);
        return openOutput(o);
    }
    if (outputRunning(o))
        return true;
    // Lost (unplugged, sound server gone) or never reopened: try the device again. The
    // streams keep their state; they go on where they stood.
    closeOutput(o);
    if (!main)
        o.device = deviceNameFor(o.sink, o.description);
    if (!openOutput(o))
        return false;
    if (main)
        m_idler.noteActivity();
    return true;
}

SdlAudioLibrary::Output *SdlAudioLibrary::outputById(OutputId id)
{
    if (id == kDefaultOutput)
        return &m_main;
    const auto it = m_outputs.find(id);
    return it == m_outputs.end() ? nullptr : it->second.get();
}

SdlAudioLibrary::Output &SdlAudioLibrary::outputOf(StreamHandle h)
{
    const auto it = m_streamOutput.find(h);
    if (it == m_streamOutput.end())
        return m_main;
    Output *o = outputById(it->second);
    return o ? *o : m_main;
}

OutputId SdlAudioLibrary::addOutput(const QString &sinkName, const QString &deviceName)
{
    if (sinkName.isEmpty())
        return 0;
    auto o = std::make_unique<Output>();
    o->owner = this;
    o->id = m_nextOutput++;
    o->sink = sinkName;
    o->description = deviceName;
    o->mixing.reserve(16);
    o->watches.reserve(16);
    if (isNetworkSink(sinkName)) {
        o->isNetwork = true;
        NetworkOutputSettings settings;
        if (NetworkOutputSettings::fromText(sinkName, &settings, &o->networkError))
            o->network = std::make_unique<NetworkOutput>(settings);
        else
            qWarning("network output %s: %s", qPrintable(sinkName), qPrintable(o->networkError));
    }
    Output &ref = *o;
    {
        std::lock_guard<std::mutex> guard(m_outputsMutex);
        m_outputs.emplace(ref.id, std::move(o));
    }
    if (m_initialised) {
        if (!ref.isNetwork)
            ref.device = deviceNameFor(sinkName, deviceName);
        openOutput(ref);
    }
    return ref.id;
}

void SdlAudioLibrary::removeOutput(OutputId id)
{
    const auto it = m_outputs.find(id);
    if (it == m_outputs.end())
        return;
    closeOutput(*it->second);
    std::vector<StreamHandle> streams;
    for (const auto &entry : m_streamOutput)
        if (entry.second == id)
            streams.push_back(entry.first);
    for (StreamHandle h : streams)
        StreamFree(h);
    std::lock_guard<std::mutex> guard(m_outputsMutex);
    m_outputs.erase(id);
}

bool SdlAudioLibrary::outputAvailableOn(OutputId output)
{
    if (output == kDefaultOutput)
        return outputAvailable();
    Output *o = outputById(output);
    return o && ensureOutput(*o);
}

// --- The idle rest: the output closes while nothing plays and opens for the next sound. ---

OutputIdler::Hooks SdlAudioLibrary::idleHooks()
{
    OutputIdler::Hooks hooks;
    hooks.busy = [this] { return busyForIdle(); };
    hooks.open = [this] {
        m_wakeFailed = !(m_initialised && openDevice());
        return !m_wakeFailed;
    };
    hooks.close = [this] {
        m_wakeFailed = false;
        // Resting before closed: a push in between waits for the wake instead of failing.
        m_speech.setResting(true);
        closeDevice();
    };
    return hooks;
}

bool SdlAudioLibrary::busyForIdle() const
{
    const bool playing = std::any_of(m_main.mixing.begin(), m_main.mixing.end(),
                                     [](const PlaybackStream *s) { return s->isPlaying(); });
    return playing || m_speech.busy();
}

void SdlAudioLibrary::wakeForSpeech()
{
    if (QThread::currentThread() == m_uiContext.thread()) {
        m_idler.wakeNow();
        return;
    }
    // The speech waits in its queue meanwhile; the UI thread opens the device.
    queueCall(&m_uiContext, [this] { m_idler.wakeNow(); });
}

void SdlAudioLibrary::wakeOutput()
{
    if (m_initialised)
        m_idler.wakeNow();
}

void SdlAudioLibrary::wakeOutputFor(int msFromNow)
{
    if (m_initialised)
        m_idler.wakeFor(msFromNow);
}

void SdlAudioLibrary::keepOutputAwake(int ms)
{
    if (m_initialised)
        m_idler.keepAwake(ms);
}

// --- End of the idle rest. ---

PlaybackStream *SdlAudioLibrary::find(StreamHandle h) const
{
    const auto it = m_streams.find(h);
    return it == m_streams.end() ? nullptr : it->second.get();
}

StreamHandle SdlAudioLibrary::StreamCreateFile(const QString &path)
{
    return StreamCreateFileOn(path, kDefaultOutput);
}

StreamHandle SdlAudioLibrary::StreamCreateFileOn(const QString &path, OutputId output)
{
    Output *o = outputById(output);
    if (!o || !ensureOutput(*o))
        return 0;
    std::unique_ptr<PlaybackStream> stream = PlaybackStream::open(path);
    if (!stream)
        return 0;
    const StreamHandle handle = g_nextHandle.fetch_add(1);
    if (handle < 45)
        return 0; // the counter has wrapped after four billion streams: refuse rather than reuse
    PlaybackStream *raw = stream.get();
    raw->setHandle(handle);
    m_streams.emplace(handle, std::move(stream));
    if (output != kDefaultOutput)
        m_streamOutput.emplace(handle, output);
    StreamWatch watch;
    watch.stream = raw;
    watch.watch.reset(handle, false);
    {
        DeviceLock lock(*o);
        o->mixing.push_back(raw);
        o->watches.push_back(watch);
    }
    if (o->isNetwork) {
        std::lock_guard<std::mutex> guard(o->pacerMutex);
        o->pacerKicked = true;
        o->pacerWake.notify_all();
    }
    return handle;
}

bool SdlAudioLibrary::StreamTestFile(const QString &path)
{
    // The decoding StreamCreateFile does, without the device: nothing of the library is touched.
    return PlaybackStream::canOpen(path);
}

bool SdlAudioLibrary::StreamFree(StreamHandle h)
{
    const auto it = m_streams.find(h);
    if (it == m_streams.end())
        return false;
    Output &o = outputOf(h);
    {
        DeviceLock lock(o);
        o.mixing.erase(std::remove(o.mixing.begin(), o.mixing.end(), it->second.get()),
                       o.mixing.end());
        o.watches.erase(
            std::remove_if(o.watches.begin(), o.watches.end(),
                           [&](const StreamWatch &w) { return w.stream == it->second.get(); }),
            o.watches.end());
        // A start that was let go after it had cut the others gives them their sound back.
        for (const auto &other : m_streams)
            if (other.second->cutter() == h)
                other.second->play();
    }
    m_streamOutput.erase(h);
    m_streams.erase(it); // the callback no longer sees it; this joins its decoder thread
    m_idler.noteActivity();
    return true;
}

int64_t SdlAudioLibrary::ChannelGetLength(StreamHandle h)
{
    const PlaybackStream *s = find(h);
    return s ? s->lengthFrames() * frameBytes(*s) : -1;
}

double SdlAudioLibrary::ChannelBytes2Seconds(StreamHandle h, int64_t bytes)
{
    const PlaybackStream *s = find(h);
    if (!s || bytes < 0)
        return -1.0;
    return double(bytes) / double(frameBytes(*s) * s->sampleRate());
}

int64_t SdlAudioLibrary::ChannelSeconds2Bytes(StreamHandle h, double seconds)
{
    const PlaybackStream *s = find(h);
    if (!s || !(seconds >= 0.0) || !std::isfinite(seconds))
        return -1;
    return std::llround(seconds * s->sampleRate()) * frameBytes(*s);
}

int64_t SdlAudioLibrary::ChannelGetPosition(StreamHandle h)
{
    const PlaybackStream *s = find(h);
    return s ? s->positionFrames() * frameBytes(*s) : -1;
}

bool SdlAudioLibrary::ChannelSetPosition(StreamHandle h, int64_t bytes)
{
    PlaybackStream *s = find(h);
    if (!s || bytes < 0 || bytes > s->lengthFrames() * frameBytes(*s))
        return false;
    DeviceLock lock(outputOf(h));
    s->seek(bytes / frameBytes(*s));
    return true;
}

bool SdlAudioLibrary::ChannelSetVolume(StreamHandle h, float volume)
{
    PlaybackStream *s = find(h);
    if (!s || std::isnan(volume))
        return false;
    s->setVolume(std::clamp(volume, 0.0f, 1.0f)); // the callback reads it on its next buffer
    return true;
}

bool SdlAudioLibrary::ChannelPlay(StreamHandle h)
{
    PlaybackStream *s = find(h);
    if (!s || !ensureOutput(outputOf(h)))
        return false;
    DeviceLock lock(outputOf(h));
    s->play();
    return true;
}

bool SdlAudioLibrary::ChannelPlayAt(StreamHandle h, int64_t startNs, bool cutOthers)
{
    PlaybackStream *s = find(h);
    if (!s || startNs <= 0 || !ensureOutput(outputOf(h)))
        return false;
    Output &o = outputOf(h);
    DeviceLock lock(o);
    // Through a sound server a frame is heard that much after the callback hands it over (the
    // default output's latency is asked of the server; a zone's output starts as handed over).
    s->playAt(startNs - (&o == &m_main ? m_serverLatency.ns() : 0), cutOthers);
    return true;
}

void SdlAudioLibrary::wakeForLaunch(int64_t startNs)
{
    (void)startNs; // the device runs from Init on; a lost one is opened again here
    ensureDevice();
}

bool SdlAudioLibrary::ChannelStop(StreamHandle h)
{
    PlaybackStream *s = find(h);
    if (!s)
        return false;
    {
        DeviceLock lock(outputOf(h));
        s->stop();
    }
    m_idler.noteActivity();
    return true;
}

int SdlAudioLibrary::ChannelIsActive(StreamHandle h)
{
    const PlaybackStream *s = find(h);
    return s && s->isPlaying() ? 1 : 0;
}

bool SdlAudioLibrary::ChannelGetSampleData(StreamHandle h, int16_t *out1024)
{
    PlaybackStream *s = find(h);
    if (!s || !out1024)
        return false;
    constexpr int kFrames = 512;
    if (!s->isPlaying()) {
        std::fill(out1024, out1024 + kFrames * sdlaudio::kChannels, int16_t(0));
        return true;
    }
    s->copyHistory(out1024, kFrames); // lock-free: the callback is never held up
    return true;
}

bool SdlAudioLibrary::ChannelGetFftData(StreamHandle h, float *out512)
{
    PlaybackStream *s = find(h);
    if (!s || !out512)
        return false;
    if (!s->isPlaying()) {
        std::fill(out512, out512 + Spectrum::kBins, 0.0f);
        return true;
    }
    int16_t frames[Spectrum::kPoints * sdlaudio::kChannels];
    s->copyHistory(frames, int(Spectrum::kPoints));
    float mono[Spectrum::kPoints];
    for (size_t i = 0; i < Spectrum::kPoints; ++i)
        mono[i] = (float(frames[2 * i]) + float(frames[2 * i + 1])) / 65536.0f;
    m_spectrum.magnitudes(mono, out512);
    return true;
}

bool SdlAudioLibrary::copyOutputHistory(int16_t *out, int frames) const
{
    if (!out)
        return false;
    return m_output.copyLatest(out, frames);
}

PcmFeed *SdlAudioLibrary::speechFeed()
{
    return &m_speech;
}

bool SdlAudioLibrary::takeSoundEvent(SoundEvent &out)
{
    if (m_main.events.take(out))
        return true;
    for (auto &entry : m_outputs)
        if (entry.second->events.take(out))
            return true;
    return false;
}

void SdlAudioLibrary::audioCallback(void *user, int16_t *out, int frames)
{
    auto *o = static_cast<Output *>(user);
    o->owner->mix(*o, out, frames, nowNs());
}

void SdlAudioLibrary::mix(Output &o, int16_t *out, int frames, int64_t steadyNs)
{
    o.lastCallbackNs.store(steadyNs, std::memory_order_release);
    const int capacity = int(o.mixBuffer.size() / sdlaudio::kChannels);
    const bool main = &o == &m_main;
    while (frames > 0) {
        const int n = std::min(frames, capacity);
        // A network output sends only from the first frame that sounds: a start due inside
        // the buffer leaves on its own frame, and nothing leaves while nothing plays.
        int sounding = n;
        if (o.network)
            for (const PlaybackStream *stream : o.mixing)
                if (stream->isPlaying()) {
                    const int64_t startNs = stream->pendingStartNs();
                    sounding = std::min(sounding, startNs ? startFrame(startNs, steadyNs, n) : 0);
                }
        int32_t *buffer = o.mixBuffer.data();
        std::fill(buffer, buffer + n * sdlaudio::kChannels, 0);
        mixWatched(o, buffer, n, steadyNs);
        for (int i = 0; i < n * sdlaudio::kChannels; ++i)
            out[i] = int16_t(std::clamp(buffer[i], -32768, 32767));
        if (sounding < n)
            pushToNetwork(o, out, sounding, n, steadyNs);
        steadyNs += SoundWatch::framesToNs(n);
        if (main)
            m_output.write(out, n);
        out += n * sdlaudio::kChannels;
        frames -= n;
    }
}

void SdlAudioLibrary::pushToNetwork(Output &o, const int16_t *out, int from, int frames,
                                    int64_t steadyNs)
{
    int to = frames;
    // Where the sound ended in this buffer, the silence after it is not sent.
    if (std::none_of(o.mixing.begin(), o.mixing.end(),
                     [](const PlaybackStream *s) { return s->isPlaying(); }))
        while (to > from && out[2 * to - 1] == 0 && out[2 * to - 2] == 0)
            --to;
    if (to > from)
        o.network->pushFrames(out + from * sdlaudio::kChannels, size_t(to - from),
                              NetworkOutput::Clock::time_point(std::chrono::nanoseconds(
                                  steadyNs + SoundWatch::framesToNs(from))));
}

int SdlAudioLibrary::startFrame(int64_t startNs, int64_t bufferNs, int frames)
{
    if (startNs <= bufferNs)
        return 0;
    // Rounded up: the frame that goes out at or after the start, never one before it.
    const int64_t ahead = startNs - bufferNs;
    if (ahead >= 1000000000) // beyond any buffer
        return frames;
    const int64_t frame = (ahead * sdlaudio::kRate + 999999999) / 1000000000;
    return frame >= frames ? frames : int(frame);
}

void SdlAudioLibrary::mixWatched(Output &o, int32_t *buffer, int frames, int64_t steadyNs)
{
    const std::vector<PlaybackStream *> &mixing = o.mixing;
    std::vector<StreamWatch> &watches = o.watches;
    SoundEventRing &events = o.events;
    const int samples = frames * sdlaudio::kChannels;
    // A start that falls in this buffer and cuts the others: they are heard up to its frame.
    int cutFrame = frames;
    uint32_t cutter = 0;
    for (PlaybackStream *stream : mixing) {
        const int64_t startNs = stream->pendingStartNs();
        if (startNs == 0 || !stream->isPlaying() || !stream->cutsOthers())
            continue;
        const int at = startFrame(startNs, steadyNs, frames);
        if (at < cutFrame) {
            cutFrame = at;
            cutter = stream->handle();
        }
    }
    Ducker &ducker = o.ducker;
    ducker.begin(onsets(o, frames, steadyNs), frames);
    int32_t *share = o.sourceBuffer.data();
    auto addShare = [&] {
        for (int i = 0; i < samples; ++i)
            buffer[i] += share[i];
    };
    // A stream's end leaves through a lock-free ring and a semaphore, both safe here.
    auto reportEnd = [this, &o](PlaybackStream *stream) {
        if (!stream->takeEnd())
            return;
        if (StreamHandle *slot = o.ends.writeSlot()) {
            *slot = stream->handle();
            o.ends.publish();
            sem_post(&m_endSignal);
        }
    };
    for (size_t i = 0; i < mixing.size(); ++i) {
        PlaybackStream *stream = mixing[i];
        StreamWatch *w = i < watches.size() && watches[i].stream == stream ? &watches[i] : nullptr;
        if (!w || !stream->isPlaying()) {
            if (w && w->wasPlaying)
                w->watch.flush(o.deviceFrames, steadyNs, events);
            if (w)
                w->wasPlaying = false;
            stream->mixInto(buffer, frames); // drops stale blocks; adds nothing while stopped
            reportEnd(stream);
            continue;
        }
        const SoundPriority priority = stream->priority();
        // Paused under a higher sound: not mixed at all, so that it goes on where it stood.
        if (ducker.held(priority) && stream->pendingStartNs() == 0)
            continue;
        std::fill(share, share + samples, 0);
        if (const int64_t startNs = stream->pendingStartNs()) {
            // Held back until its start, then begun on the frame that lies at it.
            const int at = startFrame(startNs, steadyNs, frames);
            if (at >= frames)
                continue;
            stream->startReached();
            stream->mixInto(share + at * sdlaudio::kChannels, frames - at);
        } else if (cutFrame < frames) {
            stream->mixInto(share, cutFrame);
            stream->cutBy(cutter);
        } else {
            stream->mixInto(share, frames);
        }
        reportEnd(stream);
        if (const float *gains = ducker.gains(priority))
            applyGains(share, gains, frames);
        w->wasPlaying = true;
        w->watch.feed(share, frames, o.deviceFrames, steadyNs, events);
        addShare();
    }
    if (&o != &m_main) {
        o.deviceFrames += frames;
        return;
    }
    std::fill(share, share + samples, 0);
    const SoundPriority speechPriority = m_speechPriority.load(std::memory_order_relaxed);
    const int fresh = ducker.held(speechPriority) ? -1 : m_speech.mixInto(share, frames);
    if (const float *gains = ducker.gains(speechPriority))
        applyGains(share, gains, frames);
    if (fresh < 0) {
        m_speechWatch.feed(share, frames, o.deviceFrames, steadyNs, events);
    } else {
        // The frames before the new utterance still belong to what was cut or ended.
        m_speechWatch.feed(share, fresh, o.deviceFrames, steadyNs, events);
        m_speechWatch.restart();
        m_speechWatch.feed(share + fresh * sdlaudio::kChannels, frames - fresh,
                           o.deviceFrames + fresh, steadyNs + SoundWatch::framesToNs(fresh),
                           events);
    }
    addShare();
    o.deviceFrames += frames;
}

std::array<int, kSoundPriorities> SdlAudioLibrary::onsets(const Output &o, int frames,
                                                          int64_t steadyNs) const
{
    std::array<int, kSoundPriorities> at;
    at.fill(frames);
    auto heard = [&](SoundPriority p, int frame) {
        int &slot = at[size_t(p)];
        slot = std::min(slot, frame);
    };
    for (const PlaybackStream *stream : o.mixing) {
        if (!stream->isPlaying())
            continue;
        const int64_t startNs = stream->pendingStartNs();
        heard(stream->priority(), startNs ? startFrame(startNs, steadyNs, frames) : 0);
    }
    if (&o == &m_main && m_speech.queued())
        heard(m_speechPriority.load(std::memory_order_relaxed), 0);
    const uint32_t silent = o.silentSounds.load(std::memory_order_acquire);
    for (int p = 0; p < kSoundPriorities; ++p)
        if (silent & (1u << p))
            heard(SoundPriority(p), 0);
    return at;
}

void SdlAudioLibrary::applyGains(int32_t *share, const float *gains, int frames)
{
    for (int i = 0; i < frames; ++i) {
        const float g = gains[i];
        for (int c = 0; c < sdlaudio::kChannels; ++c) {
            int32_t &v = share[i * sdlaudio::kChannels + c];
            v = int32_t(std::lrint(float(v) * g));
        }
    }
}

bool SdlAudioLibrary::ChannelSetPriority(StreamHandle h, SoundPriority priority)
{
    PlaybackStream *s = find(h);
    if (!s)
        return false;
    s->setPriority(priority); // the callback reads it on its next buffer
    return true;
}

bool SdlAudioLibrary::setDucking(OutputId output, const DuckingSettings &settings)
{
    Output *o = outputById(output);
    if (!o)
        return false;
    o->ducker.configure(settings);
    return true;
}

void SdlAudioLibrary::setSpeechPriority(SoundPriority priority)
{
    m_speechPriority.store(priority, std::memory_order_relaxed);
}

void SdlAudioLibrary::setSilentSound(OutputId output, SoundPriority priority, bool on)
{
    Output *o = outputById(output);
    if (!o)
        return;
    const uint32_t bit = 1u << unsigned(priority);
    if (on)
        o->silentSounds.fetch_or(bit, std::memory_order_acq_rel);
    else
        o->silentSounds.fetch_and(~bit, std::memory_order_acq_rel);
}
