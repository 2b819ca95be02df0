/*
 * A repeating timer polls the library, and a signal goes out only when the answer differs from the
 * last one.
 */
#include "audio/outputwatch.h"

OutputWatch::OutputWatch(AudioLibrary &library, int checkMs, QObject *parent)
    : QObject(parent), m_library(library)
{
    m_timer.setInterval(checkMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const bool late = m_sinceLook.isValid() && m_sinceLook.elapsed() > 2 * m_timer.interval();
        m_sinceLook.start();
        if (!late)
            check();
    });
}

void OutputWatch::start()
{
    // Restarted here, or the time spent stopped would make the first look count as late.
    m_sinceLook.start();
    m_timer.start();
}

void OutputWatch::stop()
{
    m_timer.stop();
}

void OutputWatch::check()
{
    const bool now = m_library.checkOutput();
    if (now == m_available)
        return;
    m_available = now;
    if (now)
        emit back();
    else
        emit lost();
}
