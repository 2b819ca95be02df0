#pragma once

#include "audio/audiolibrary.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Whether the sound output is there, looked at every few seconds by a timer of its own, never
// from a launch: the output going away (a device unplugged, the sound server ended) and coming
// back are told once each. A lost output is opened again at each look (AudioLibrary::
// checkOutput), so that the next bell finds it ready. A look that comes more than an interval
// late is skipped: the process was stopped (SIGSTOP, a debugger), and the audio thread, stopped
// with it, has not run yet (a stalled callback would pass for a lost output). Runs on the
// library's thread.
class OutputWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCheckMs = 5000;

    explicit OutputWatch(AudioLibrary &library, int checkMs = kCheckMs, QObject *parent = nullptr);

    void start();
    void stop();
    // One look now (the timer's work).
    void check();
    bool available() const { return m_available; }

signals:
    void lost();
    void back();

private:
    AudioLibrary &m_library;
    QTimer m_timer;
    QElapsedTimer m_sinceLook;
    bool m_available = true;
};
