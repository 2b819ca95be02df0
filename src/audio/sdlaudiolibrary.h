#pragma once

#include "audio/audiolibrary.h"
#include "audio/outputidler.h"
#include "audio/samplehistory.h"
#include "audio/sdlaudio.h"
#include "audio/spectrum.h"
#include "audio/speechfeed.h"
#include "audio/spscring.h"

#include <QObject>
#include <atomic>
#include <map>
#include <memory>
#include <semaphore.h>
#include <thread>
#include <vector>

class PlaybackStream;

// The real audio library: libsndfile decodes, SDL2 plays on the default output device at
// 44100 Hz stereo, FFTW gives the spectrum. Each open stream has its own decoder thread; SDL's
// audio thread mixes the playing streams and the speech feed.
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
    bool takeSoundEvent(SoundEvent &out) override { return m_events.take(out); }
    bool outputAvailable() override { return deviceOpen(); }
    bool checkOutput() override;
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
    static void audioCallback(void *user, int16_t *out, int frames);
    void mix(int16_t *out, int frames); // audio thread

    // Reopens the default device when the one we had was lost; false when there is none.
    bool ensureDevice();
    // The device is open, SDL has not given it up, and its callback has run lately.
    bool deviceRunning() const;
    bool openDevice();
    void closeDevice();
    PlaybackStream *find(StreamHandle h) const;
    // Audio thread: mixes the streams and the speech into `buffer`, each through its watch.
    void mixWatched(int32_t *buffer, int frames, int64_t steadyNs);
    // Audio thread: the frame of a buffer of `frames` frames whose first frame goes to the
    // device at `bufferNs` from which a start due at `startNs` sounds: the first frame at or
    // after that time, 0 when it has passed, `frames` when it lies beyond the buffer.
    static int startFrame(int64_t startNs, int64_t bufferNs, int frames);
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
    SdlOutputDevice m_device;
    std::map<StreamHandle, std::unique_ptr<PlaybackStream>> m_streams;
    // What the callback mixes: changed by the UI thread only with the device locked.
    std::vector<PlaybackStream *> m_mixing;
    std::vector<int32_t> m_mixBuffer; // audio thread; sized when the device opens
    std::atomic<int64_t> m_lastCallbackNs{0};
    int64_t m_openedNs = 0;                       // UI: when the device was last opened
    SampleHistory<kOutputHistoryFrames> m_output; // written by the callback alone
    SpeechFeed m_speech;
    Spectrum m_spectrum;

    // The evidence of sound. m_watches runs beside m_mixing (same order, changed together with
    // the device locked); the rest is the audio thread's.
    struct StreamWatch {
        PlaybackStream *stream = nullptr;
        bool wasPlaying = false;
        SoundWatch watch;
    };
    std::vector<StreamWatch> m_watches;
    SoundWatch m_speechWatch;
    std::vector<int32_t> m_sourceBuffer; // one source's share of a buffer; sized with the mix
    int64_t m_deviceFrames = 0;
    SoundEventRing m_events;
    SpscRing<StreamHandle, 64> m_ends; // callback to the notifier thread
    sem_t m_endSignal;
    std::atomic<bool> m_notifierQuit{false};
    std::thread m_notifier;
    QObject m_uiContext; // lives on the UI thread; the ends are queued to it
    StreamEndHandler m_endHandler;
    OutputIdler m_idler; // last: its hooks use the members above
};
