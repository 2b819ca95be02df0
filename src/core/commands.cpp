/*
 * Passes each request straight to the object that carries it out: the scheduler, the player
 * engine, the settings or the emergency. It owns none of them, so they must outlive it. The player
 * buttons ask the engine for leave first, and the emergency calls turn a thrown exception into
 * text.
 */
#include "core/commands.h"

#include "audio/playerengine.h"
#include "base/settings.h"
#include "scheduler/emergency.h"
#include "scheduler/scheduler.h"

#include <QCoreApplication>
#include <exception>

Commands::Commands(Scheduler &scheduler, PlayerEngine &engine, Settings &settings,
                   Emergency *emergency)
    : m_scheduler(scheduler), m_engine(engine), m_settings(settings), m_emergency(emergency)
{
}

void Commands::lock()
{
    m_scheduler.lock();
}

void Commands::unlock()
{
    m_scheduler.unlock();
}

void Commands::setSunnyMode(bool sunny)
{
    m_scheduler.setSunnyMode(sunny);
}

void Commands::setBellSystemOn(bool on)
{
    m_scheduler.setBellSystemOn(on);
}

// The engine is asked before the click, so a refused press leaves the playback untouched.
bool Commands::play()
{
    if (m_engine.refuseByHand())
        return false;
    m_engine.mp3_playerClick();
    return true;
}

bool Commands::stop()
{
    if (m_engine.refuseByHand())
        return false;
    m_engine.mp3_stopClick();
    return true;
}

bool Commands::pause()
{
    if (m_engine.refuseByHand())
        return false;
    m_engine.mp3_pauseClick();
    return true;
}

void Commands::saveExitState()
{
    // The values are read live, so this must run while the scheduler and the engine still exist.
    const OperatingModes &modes = m_scheduler.modes();
    m_settings.writeScheduling(m_scheduler.Comb1().selectedIndex);
    m_settings.writeWeather(modes.sunnyMode());
    m_settings.writeRunplaymp3(modes.bellSystemOn());
    m_settings.writePlayVoice(m_engine.volume());
}

QString Commands::startEmergency(const QString &name, bool drill, const QString &origin)
{
    // The pointer may be null; the caller then gets a refusal text like any other.
    if (!m_emergency)
        return QCoreApplication::translate("core", "紧急广播不可用");
    try {
        return m_emergency->start(name, drill, origin).message;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

QString Commands::allClear(const QString &origin)
{
    if (!m_emergency)
        return QCoreApplication::translate("core", "紧急广播不可用");
    try {
        // An exception comes back as text, so callers handle it like an ordinary refusal.
        return m_emergency->allClear(origin).message;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}
