#pragma once

#include "audio/audiolibrary.h"
#include "audio/outputidler.h"
#include "audio/samplehistory.h"
#include "audio/sdlaudio.h"
#include "audio/serverlatency.h"
#include "audio/spectrum.h"
#include "audio/speechfeed.h"
#include "audio/spscring.h"

#include <QObject>
#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore.h>
#include <thread>
#include <vector>

class NetworkOutput;
class PlaybackStream;

// The real audio library: libsndfile decodes, SDL2 plays on the default output device (and on
// any further outputs added, one SDL device each) at 44100 Hz stereo, FFTW gives the spectrum. Each
// open stream has its own decoder thread; SDL's audio thread mixes the playing streams and the
// speech feed. A further output whose sink name is a network address ("rtp://...", see
// NetworkOutputSettings) has no SDL device: a paced thread of its own mixes it a little ahead of
// time and hands what sounds to a NetworkOutput, which sends each frame at its time.
//
// Threads: every public method runs on the UI thread. The callback (audio thread) sees the
// list of streams and their state only through atomics and the device lock, which the UI
// thread takes just long enough to swap state. The sample data, the spectrum and the output
// history are read from lock-free histories the callback fills, without the device lock.
class SdlAudioLibrary : public AudioLibrary
{
public:
    // Our own build number, in the low 16 bits of GetVersion().
    static constexpr uint32_t kBuild = 1;
    // Frames per device buffer: 23 ms at 44100 Hz.
    static constexpr int kBufferFrames = 1024;

    SdlAudioLibrary();
    ~SdlAudioLibrary() override;
    SdlAudioLibrary(const SdlAudioLibrary &) = delete;
    SdlAudioLibrary &operator=(const SdlAudioLibrary &) = delete;

    uint32_t GetVersion() override;
    bool Init() override;
    StreamHandle StreamCreateFile(const QString &path) override;
    bool StreamTestFile(const QString &path) override; // any thread
    int64_t ChannelGetLength(StreamHandle h) override;
    double ChannelBytes2Seconds(StreamHandle h, int64_t bytes) override;
    int64_t ChannelSeconds2Bytes(StreamHandle h, double seconds) override;
    int64_t ChannelGetPosition(StreamHandle h) override;
    bool ChannelSetPosition(StreamHandle h, int64_t bytes) override;
    bool ChannelSetVolume(StreamHandle h, float volume) override;
    bool ChannelPlay(StreamHandle h) override;
    bool ChannelStop(StreamHandle h) override;
    bool ChannelPlayAt(StreamHandle h, int64_t startNs, bool cutOthers) override;
    bool startsAhead() const override { return true; }
    // Makes sure the device runs (reopened if it was lost) before a start due at `startNs`.
    void wakeForLaunch(int64_t startNs) override;
    bool StreamFree(StreamHandle h) override;
    int ChannelIsActive(StreamHandle h) override;
    // Both give what the stream handed to the device most recently, before its volume, as
    // 44100 Hz stereo whatever the file's format; zeros while the stream is not playing.
    bool ChannelGetSampleData(StreamHandle h, int16_t *out1024) override;
    bool ChannelGetFftData(StreamHandle h, float *out512) override;
    void Free() override;
    PcmFeed *speechFeed() override;
    bool takeSoundEvent(SoundEvent &out) override;
    bool outputAvailable() override { return deviceOpen(); }
    bool checkOutput() override;
    OutputId addOutput(const QString &sinkName, const QString &deviceName) override;
    void removeOutput(OutputId id) override;
    StreamHandle StreamCreateFileOn(const QString &path, OutputId output) override;
    bool outputAvailableOn(OutputId output) override;
    // Under the disk driver, the file a further output writes: SDL_DISKAUDIOFILE (read when
    // the output opens; SDL's own default name when unset) followed by "." and the sink name,
    // with any "/" of the name as "_".
    static QString diskFileFor(const QString &sinkName);
    bool ChannelSetPriority(StreamHandle h, SoundPriority priority) override;
    bool setDucking(OutputId output, const DuckingSettings &settings) override;
    void setSpeechPriority(SoundPriority priority) override;
    void setSilentSound(OutputId output, SoundPriority priority, bool on) override;
    // Whether a further output's sink name is a network stream's address (rtp://...).
    static bool isNetworkSink(const QString &sinkName);
    // How far ahead of the clock a network output is mixed: a launch that is not prepared
    // sounds there this much after its start.
    static constexpr int64_t kNetworkLeadNs = 40LL * 1000 * 1000;
    // Frames a network output mixes at a time: 20 ms, a packet of most speakers.
    static constexpr int kNetworkPaceFrames = 882;
    void setStreamEndHandler(StreamEndHandler handler) override;

    // The last mixed output, as the device got it (after volumes, speech included), for the
    // visualisers: the newest `frames` (<= kOutputHistoryFrames) interleaved stereo frames,
    // oldest first. Any thread; takes no lock and never holds up the callback. False when the
    // callback overwrote the frames on every try.
    static constexpr int kOutputHistoryFrames = 2048;
    bool copyOutputHistory(int16_t *out, int frames) const;

    // Whether the output device is open and running, or closed only for being idle (false
    // after Free or when it was lost and could not be opened again).
    bool deviceOpen() const;

    // The idle rest (see OutputIdler): on a sound device or server the output is closed while
    // nothing plays, so that the server can let its sink suspend. Not with SDL's disk and
    // dummy drivers, whose output is a capture that runs on, unless a test turns it on.
    void wakeOutput() override;
    void wakeOutputFor(int msFromNow) override;
    void keepOutputAwake(int ms) override;
    bool outputResting() const { return m_idler.resting(); }
    void setIdleRest(bool on) { m_idler.setEnabled(on && m_initialised); }

private:
    struct StreamWatch {
        PlaybackStream *stream = nullptr;
        bool wasPlaying = false;
        SoundWatch watch;
    };
    // One output device and what mixes into it. The default output (m_main) also mixes the
    // speech and keeps the output history; further outputs are a zone's loudspeakers.
    struct Output {
        SdlAudioLibrary *owner = nullptr;
        OutputId id = kDefaultOutput;
        QString sink;        // the sound server's sink name; empty for the default output
        QString description; // how the sound server describes the sink, where known
        QByteArray device;   // what SDL opens; empty: the default device
        SdlOutputDevice dev;
        // What the callback mixes: changed by the UI thread only with the device locked.
        // m_watches runs beside it (same order, changed together).
        std::vector<PlaybackStream *> mixing;
        std::vector<StreamWatch> watches;
        std::vector<int32_t> mixBuffer;    // audio thread; sized when the device opens
        std::vector<int32_t> sourceBuffer; // one source's share of a buffer; sized with the mix
        std::atomic<int64_t> lastCallbackNs{0};
        int64_t openedNs = 0; // UI: when the device was last opened
        int64_t deviceFrames = 0;
        SoundEventRing events;
        SpscRing<StreamHandle, 64> ends; // callback to the notifier thread
        Ducker ducker;
        // Bit p: a silent sound of priority p is on (setSilentSound); any thread.
        std::atomic<uint32_t> silentSounds{0};
        // A network output: the sender (null for an address that does not parse, with the
        // reason in networkError, which also keeps the sender's last logged reason) and the
        // paced thread that mixes into it. mixLock takes the device lock's place; the sender
        // is set when the output is added and kept till it goes.
        std::unique_ptr<NetworkOutput> network;
        QString networkError;
        bool isNetwork = false;
        std::mutex mixLock;
        std::thread pacer;
        std::mutex pacerMutex;
        std::condition_variable pacerWake;
        bool pacerQuit = false;   // under pacerMutex
        bool pacerKicked = false; // under pacerMutex: a stream was made while it rested
        // The device lock of either kind: the UI thread holds it for one short state change.
        void lock();
        void unlock();
    };

    static void audioCallback(void *user, int16_t *out, int frames);
    // Audio thread (SDL's, or a network output's pacer): mixes `frames` frames into `out`,
    // whose first frame sounds at `steadyNs`.
    void mix(Output &o, int16_t *out, int frames, int64_t steadyNs);
    void paceNetwork(Output &o); // a network output's pacer thread
    // Pacer: hands frames [from, frames) of a mixed buffer to the output's sender.
    void pushToNetwork(Output &o, const int16_t *out, int from, int frames, int64_t steadyNs);
    bool openNetwork(Output &o);
    void closeNetwork(Output &o);
    void noteNetworkError(Output &o); // the sender's reason, to the log when it is new

    // Reopens the output's device when the one it had was lost; false when there is none.
    bool ensureDevice() { return ensureOutput(m_main); }
    bool ensureOutput(Output &o);
    bool openDevice() { return openOutput(m_main); }
    bool openOutput(Output &o);
    void closeDevice() { closeOutput(m_main); }
    void closeOutput(Output &o);
    // The output's device is open, SDL has not given it up, and its callback has run lately.
    bool outputRunning(const Output &o) const;
    // The same for the default output, which the output watch looks at (AudioLibrary::
    // checkOutput); zones' outputs are looked at by their players (ZonePlayer::checkOutput).
    bool deviceRunning() const { return outputRunning(m_main); }
    QByteArray deviceNameFor(const QString &sink, const QString &description) const;
    PlaybackStream *find(StreamHandle h) const;
    Output &outputOf(StreamHandle h);
    Output *outputById(OutputId id);
    // Audio thread: mixes the output's streams (and the default one's speech) into `buffer`,
    // each through its watch.
    void mixWatched(Output &o, int32_t *buffer, int frames, int64_t steadyNs);
    // Audio thread: the frame of a buffer of `frames` frames whose first frame goes to the
    // device at `bufferNs` from which a start due at `startNs` sounds: the first frame at or
    // after that time, 0 when it has passed, `frames` when it lies beyond the buffer.
    static int startFrame(int64_t startNs, int64_t bufferNs, int frames);
    // Audio thread: the frame at which each priority is first heard in this buffer (see
    // Ducker::begin), from the streams' states before they are mixed.
    std::array<int, kSoundPriorities> onsets(const Output &o, int frames, int64_t steadyNs) const;
    // Audio thread: `share` (one source's frames) at the gains of its priority.
    static void applyGains(int32_t *share, const float *gains, int frames);
    // The end of a stream travels from the callback through a lock-free ring and a semaphore
    // (both safe in the callback) to a thread of ours, which queues it for the UI thread.
    void notifierLoop();
    void deliverEnd(StreamHandle h); // UI thread
    // The idle rest's side: what counts as busy, the close and open it asks for, and the
    // speaking thread's request for a resting output.
    OutputIdler::Hooks idleHooks();
    bool busyForIdle() const;
    void wakeForSpeech(); // speaking thread; does not wait

    bool m_initialised = false; // Init succeeded and Free has not been called
    bool m_wakeFailed = false;  // the idle rest's last opening failed: no output to wake
    Output m_main;
    // Further outputs, by id; an output is never destroyed while its device is open.
    std::map<OutputId, std::unique_ptr<Output>> m_outputs;
    OutputId m_nextOutput = 1;
    std::mutex m_outputsMutex; // m_outputs' shape, for the notifier thread's walk
    std::map<StreamHandle, std::unique_ptr<PlaybackStream>> m_streams;
    std::map<StreamHandle, OutputId> m_streamOutput; // streams of further outputs
    std::atomic<int64_t> &m_lastCallbackNs = m_main.lastCallbackNs;
    SampleHistory<kOutputHistoryFrames> m_output; // written by the default output's callback
    ServerLatency m_serverLatency;                // the default output's, asked of the sound server
    SpeechFeed m_speech;
    std::atomic<SoundPriority> m_speechPriority{SoundPriority::Announcement};
    Spectrum m_spectrum;
    SoundWatch m_speechWatch;
    sem_t m_endSignal;
    std::atomic<bool> m_notifierQuit{false};
    std::thread m_notifier;
    QObject m_uiContext; // lives on the UI thread; the ends are queued to it
    StreamEndHandler m_endHandler;
    OutputIdler m_idler; // last: its hooks use the members above
};
