#include "audio/outputidler.h"

#include <algorithm>
#include <chrono>

OutputIdler::OutputIdler(Hooks hooks) : m_hooks(std::move(hooks))
{
    m_idle.setSingleShot(true);
    m_idle.setInterval(kIdleCloseMs);
    QObject::connect(&m_idle, &QTimer::timeout, [this] { idleTimeout(); });
    m_ahead.setSingleShot(true);
    QObject::connect(&m_ahead, &QTimer::timeout, [this] {
        holdUntil(m_aheadLaunchMs + kIdleCloseMs);
        wakeNow();
    });
}

int64_t OutputIdler::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void OutputIdler::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    if (!on) {
        wakeNow();
        m_idle.stop();
        m_ahead.stop();
    }
    m_enabled = on;
    noteActivity();
}

void OutputIdler::noteActivity()
{
    if (m_enabled && !m_resting)
        m_idle.start();
}

bool OutputIdler::wakeNow()
{
    if (!m_resting)
        return true;
    if (!m_hooks.open())
        return false; // still resting: the next sound or wake tries again
    m_resting = false;
    noteActivity();
    return true;
}

void OutputIdler::wakeFor(int msFromNow)
{
    const int64_t launchMs = nowMs() + std::max(0, msFromNow);
    const int early = msFromNow - kWakeLeadMs;
    if (early <= 0) {
        // Held open until the launch has had time to start its sound.
        holdUntil(launchMs + kIdleCloseMs);
        wakeNow();
        return;
    }
    // The earliest announced launch decides when to wake.
    if (!m_ahead.isActive() || m_ahead.remainingTime() > early) {
        m_aheadLaunchMs = launchMs;
        m_ahead.start(early);
    }
}

void OutputIdler::keepAwake(int ms)
{
    holdUntil(nowMs() + std::max(0, ms));
    wakeNow();
}

void OutputIdler::holdUntil(int64_t steadyMs)
{
    m_holdUntilMs = std::max(m_holdUntilMs, steadyMs);
    noteActivity();
}

void OutputIdler::reset()
{
    m_idle.stop();
    m_ahead.stop();
    m_resting = false;
    m_holdUntilMs = 0;
}

void OutputIdler::idleTimeout()
{
    if (!m_enabled || m_resting)
        return;
    const int64_t held = m_holdUntilMs - nowMs();
    if (held > 0) {
        m_idle.start(int(std::min<int64_t>(held, kIdleCloseMs)));
        return;
    }
    if (m_hooks.busy()) {
        // A stream that plays reports its end, which counts again; this covers speech and
        // anything else that ends without a word.
        m_idle.start();
        return;
    }
    m_hooks.close();
    m_resting = true;
}
