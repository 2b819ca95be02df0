#pragma once

#include "audio/audiolibrary.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A scripted AudioLibrary for logic tests. Nothing sounds and no file is read: a test registers
// the paths it wants to open, with a length, or marks them undecodable; every other path fails
// to open. Time does not pass by itself: advance() moves the playing streams on, so a test
// decides exactly how far a track has got. A stream that reaches its end stops there, at its
// full length, as a real stream that has played out.
//
// StreamTestFile may be called from any thread; the scripting calls may too.
//
// Handles start at 45 and are never reused. Calls on 0, a freed or an unknown handle fail and
// change nothing. Opens work without Init, so that logic tests need no start-up; after an Init
// that was scripted to fail, every open fails, as with the real library.
//
// Every call is recorded in log(): "init", "open <path>" or "open <path> failed",
// "play <path>", "playat <path>", "stop <path>", "free <path>", "volume <path> <0.00>",
// "setpos <path> <bytes>", "wake", "free library"; a call on a bad handle is recorded as
// "<call> #<handle> failed". A stream started with ChannelPlayAt counts as playing but does not
// move (and does not sound) in advance() until the steady clock has reached its start.
class FakeAudioLibrary : public AudioLibrary
{
public:
    static constexpr int kDefaultByteRate = 44100 * 4; // 16-bit stereo at 44.1 kHz

    // Scripting.
    void addFile(const QString &path, double seconds, int bytesPerSecond = kDefaultByteRate);
    void addUndecodable(const QString &path);
    void setVersion(uint32_t version) { m_version = version; }
    void setInitResult(bool ok) { m_initResult = ok; }
    void setSpeechFeed(PcmFeed *feed) { m_speechFeed = feed; }
    // Data handed out by ChannelGetSampleData / ChannelGetFftData for a playing stream; zeros
    // until set. Shorter vectors are padded with zeros.
    void setSampleData(std::vector<int16_t> samples) { m_samples = std::move(samples); }
    void setFftData(std::vector<float> magnitudes) { m_fft = std::move(magnitudes); }

    // Runs on the calling thread at the start of every StreamTestFile, before the answer: a test
    // holds a check at a file there, or cancels it.
    void setTestHook(std::function<void(const QString &path)> hook);

    // A registered file whose stream plays only zeros: it never reports a first sound.
    void addSilentFile(const QString &path, double seconds);
    // Whether startsAhead() says yes, so that the player prepares launches ahead; false until
    // set, so that a test of the launch sees every file opened at its launch.
    void setStartsAhead(bool on) { m_startsAhead = on; }
    // Whether an output device is there (outputAvailable()); true until set.
    void setOutputAvailable(bool available) { m_outputAvailable = available; }
    // The steady clock the sound events are stamped with (nanoseconds); the real one until set.
    void setSteadyClock(std::function<int64_t()> clock) { m_steady = std::move(clock); }
    // The speech feed sounds: a FirstSound of the speech source, stamped now.
    void reportSpeechSound(int level = 12000);

    // Moves every playing stream on by `seconds`; a stream stops at its end, and the end is
    // reported to the stream end handler at once, after every stream has moved. A playing
    // stream of a sounding file reports its first sound (stamped now) and a peak for the step.
    void advance(double seconds);

    // Inspection.
    const QStringList &log() const { return m_log; }
    void clearLog() { m_log.clear(); }
    QStringList played() const; // the paths of successful "play" calls, in order
    bool isOpen(StreamHandle h) const { return m_streams.contains(h); }
    bool isPlaying(StreamHandle h) const;
    double positionSeconds(StreamHandle h) const; // -1 for a bad handle
    float volume(StreamHandle h) const;           // -1 for a bad handle
    QString pathOf(StreamHandle h) const;
    // The start ChannelPlayAt set that advance() has not yet reached; 0 when none.
    int64_t pendingStartNs(StreamHandle h) const;
    int openStreams() const { return m_streams.size(); }
    // The paths given to StreamTestFile, in call order (kept apart from log(), as the tests
    // come from another thread).
    QStringList tested() const;
    // The threads StreamTestFile ran on, one entry per call.
    std::vector<std::thread::id> testThreads() const;
    bool libraryFreed() const { return m_freed; }

    // AudioLibrary
    uint32_t GetVersion() override { return m_version; }
    bool Init() override;
    StreamHandle StreamCreateFile(const QString &path) override;
    // Answers as StreamCreateFile would, opens nothing; any thread.
    bool StreamTestFile(const QString &path) override;
    int64_t ChannelGetLength(StreamHandle h) override;
    double ChannelBytes2Seconds(StreamHandle h, int64_t bytes) override;
    int64_t ChannelSeconds2Bytes(StreamHandle h, double seconds) override;
    int64_t ChannelGetPosition(StreamHandle h) override;
    bool ChannelSetPosition(StreamHandle h, int64_t bytes) override;
    bool ChannelSetVolume(StreamHandle h, float volume) override;
    bool ChannelPlay(StreamHandle h) override;
    bool ChannelStop(StreamHandle h) override;
    bool ChannelPlayAt(StreamHandle h, int64_t startNs, bool cutOthers) override;
    void wakeForLaunch(int64_t startNs) override;
    int64_t steadyNs() const override { return steadyNow(); }
    bool startsAhead() const override { return m_startsAhead; }
    bool StreamFree(StreamHandle h) override;
    int ChannelIsActive(StreamHandle h) override;
    bool ChannelGetSampleData(StreamHandle h, int16_t *out1024) override;
    bool ChannelGetFftData(StreamHandle h, float *out512) override;
    void Free() override;
    PcmFeed *speechFeed() override { return m_speechFeed; }
    bool takeSoundEvent(SoundEvent &out) override;
    bool outputAvailable() override { return m_outputAvailable; }
    // Further outputs: any sink name is taken; opens on it log "open <path> on <sink>".
    OutputId addOutput(const QString &sinkName, const QString &deviceName) override;
    void removeOutput(OutputId id) override;
    StreamHandle StreamCreateFileOn(const QString &path, OutputId output) override;
    bool outputAvailableOn(OutputId output) override;
    // A sink that is gone: opens on its outputs fail until it is back.
    void setSinkPresent(const QString &sinkName, bool present);
    // The sink a stream plays to; empty for the default output or a bad handle.
    QString outputOf(StreamHandle h) const;
    void keepOutputAwake(int ms) override { m_keptAwake.push_back(ms); }
    // The spans keepOutputAwake was called with, in order.
    const std::vector<int> &keptAwake() const { return m_keptAwake; }
    void setStreamEndHandler(StreamEndHandler handler) override
    {
        m_endHandler = std::move(handler);
    }

private:
    struct FileScript {
        bool decodable = true;
        double seconds = 0;
        int bytesPerSecond = kDefaultByteRate;
        bool silent = false;
    };
    struct Stream {
        QString path;
        int bytesPerSecond = kDefaultByteRate;
        int64_t length = 0;
        int64_t position = 0;
        bool playing = false;
        float volume = 1.0f;
        bool silent = false;
        bool sounded = false;
        int64_t startNs = 0; // a start ChannelPlayAt set, not yet reached
        bool cutOthers = false;
        StreamHandle cutBy = 0; // the stream whose start stopped this one
        OutputId output = kDefaultOutput;
    };
    QMap<OutputId, QString> m_outputs;
    QSet<QString> m_missingSinks;
    OutputId m_nextOutput = 1;

    Stream *find(StreamHandle h, const char *call);
    const Stream *find(StreamHandle h) const;

    bool decodable(const QString &path, FileScript *script) const;

    mutable std::mutex m_filesMutex; // m_files, m_tested, m_testThreads, m_testHook
    QHash<QString, FileScript> m_files;
    QStringList m_tested;
    std::vector<std::thread::id> m_testThreads;
    std::function<void(const QString &)> m_testHook;
    QMap<StreamHandle, Stream> m_streams;
    StreamHandle m_nextHandle = 45;
    uint32_t m_version = uint32_t(kExpectedVersionHigh) << 16;
    bool m_initResult = true;
    bool m_initFailed = false;
    bool m_freed = false;
    PcmFeed *m_speechFeed = nullptr;
    std::vector<int16_t> m_samples;
    std::vector<float> m_fft;
    QStringList m_log;
    bool m_outputAvailable = true;
    bool m_startsAhead = false;
    std::vector<int> m_keptAwake;
    std::function<int64_t()> m_steady;
    std::deque<SoundEvent> m_events;
    int64_t steadyNow() const;
    StreamEndHandler m_endHandler;
};
