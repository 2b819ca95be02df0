#pragma once

#include <QTimer>
#include <cstdint>
#include <functional>

// When the output device may rest. A device that streams silence keeps the sound server's sink
// running (SDL2 streams silence even from a paused device), so after kIdleCloseMs with nothing
// to play the device is closed, and opened again by the next sound or by a wake.
//
// A device opened again can be slow to sound: a sound server whose sink rested may have
// rendered ahead on its own (a PulseAudio null sink renders two seconds of silence as it
// resumes, before the new stream is attached, and plays the stream after them). A launch known
// ahead is therefore woken kWakeLeadMs before its time (wakeFor), so that its sound starts on
// time; an unannounced sound (wakeNow) opens the device at once.
//
// UI thread only. The hooks are the owner's: `busy` tells whether anything plays or waits to be
// played, `open` opens the device (false when it cannot), `close` closes it.
class OutputIdler
{
public:
    static constexpr int kIdleCloseMs = 2000;
    static constexpr int kWakeLeadMs = 3000;

    struct Hooks {
        std::function<bool()> busy;
        std::function<bool()> open;
        std::function<void()> close;
    };

    explicit OutputIdler(Hooks hooks);
    OutputIdler(const OutputIdler &) = delete;
    OutputIdler &operator=(const OutputIdler &) = delete;

    // Off (the default), the device is never closed for being idle. Turning it off wakes a
    // resting device.
    void setEnabled(bool on);
    bool enabled() const { return m_enabled; }
    // Closed for being idle, to be opened on demand.
    bool resting() const { return m_resting; }

    // The device was opened, or something started, stopped or ended: the idle count starts
    // again (nothing happens while the idler is off).
    void noteActivity();
    // Opens a resting device now. True when the device is open afterwards, or was not resting.
    bool wakeNow();
    // A launch is due in `msFromNow` ms: the device is open from kWakeLeadMs before it (at once
    // when that is now) and is not closed before the launch time has passed.
    void wakeFor(int msFromNow);
    // Opens a resting device now and keeps it from resting for `ms` ms.
    void keepAwake(int ms);
    // The device is gone for good (the library is freed): timers stopped, nothing rests.
    void reset();

private:
    void idleTimeout();
    void holdUntil(int64_t steadyMs);
    static int64_t nowMs();

    Hooks m_hooks;
    QTimer m_idle;
    QTimer m_ahead;
    int64_t m_holdUntilMs = 0;   // steady clock: no rest before this
    int64_t m_aheadLaunchMs = 0; // steady clock: the launch m_ahead wakes for
    bool m_enabled = false;
    bool m_resting = false;
};
