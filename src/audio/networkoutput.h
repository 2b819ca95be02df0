#pragma once

#include "audio/networkoutputsettings.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

// A zone's mix sent as RTP to network loudspeakers, through GStreamer:
//   appsrc ! audioconvert ! audioresample ! <encoder> ! <payloader> ! udpsink
//
// The zone's mixer hands it interleaved 16-bit stereo 44.1 kHz frames with the steady-clock
// time at which their first frame is to sound. pushFrames() only copies into a lock-free ring
// and never waits, so it may be called from an audio callback or the bell thread. A sender
// thread of this object moves the frames into the pipeline; the sink holds each packet to its
// time, so frames given ahead leave on their boundary. Nothing is sent while nothing is pushed:
// when pushing stops, the last packet is completed with silence and the stream rests until the
// next frames, whose first packet carries the RTP marker bit.
//
// Errors (a missing GStreamer element, a socket that cannot be set up, sending that fails) set
// failed() and emit failedWith() once, from whichever thread saw them (connect it queued), so
// that the zone is reported silent while the others ring; the zone retries with stop() and
// start().
class NetworkOutput : public QObject
{
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

    explicit NetworkOutput(const NetworkOutputSettings &settings, QObject *parent = nullptr);
    ~NetworkOutput() override;
    NetworkOutput(const NetworkOutput &) = delete;
    NetworkOutput &operator=(const NetworkOutput &) = delete;

    // Checks the settings and this machine's interface, builds the pipeline and starts it;
    // false with errorText() set (and failedWith emitted). Called from the owner's thread.
    bool start();
    // Stops the sender and the pipeline; what was pushed and not yet sent is dropped.
    void stop();
    bool isRunning() const { return m_running.load(std::memory_order_acquire); }

    // One producer thread (the zone's mix): copies `frames` interleaved stereo frames into the
    // ring and wakes the sender (a semaphore post). Never blocks, locks or allocates. False
    // when the output is not running or has failed, or the ring is full (the frames that did
    // not fit are dropped and counted).
    bool pushFrames(const int16_t *stereo, size_t frames, Clock::time_point firstFrameTime);

    bool failed() const { return m_failed.load(std::memory_order_acquire); }
    // The first error's text for the user; empty while none. Not for the audio thread.
    QString errorText() const;
    // Frames pushed that the ring could not take.
    uint64_t droppedFrames() const { return m_dropped.load(std::memory_order_relaxed); }

    const NetworkOutputSettings &settings() const { return m_settings; }

    // Whether GStreamer and the elements of `codec` are installed; the reason when not.
    static bool available(NetworkOutputSettings::Codec codec, QString *reason);

signals:
    void failedWith(const QString &text);

private:
    struct Impl;
    void fail(const QString &text);
    void senderLoop();

    NetworkOutputSettings m_settings;
    std::unique_ptr<Impl> m_impl;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_failed{false};
    std::atomic<uint64_t> m_dropped{0};
};
