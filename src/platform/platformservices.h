#pragma once

#include "platform/autostart.h"
#include "platform/outputmixer.h"
#include "platform/powercontrol.h"
#include "platform/systemtimesetter.h"

#include <QString>

#include <memory>

// The program's links to the machine: power, clock, mixer and autostart. With
// TOLVANE_PLATFORM=fake they are the fakes, which only log to <data dir>/platform.log, so
// that tests, rehearsals and demonstrations never switch a computer off or change its clock.
class PlatformServices
{
public:
    enum class Mode { Real, Fake };

    // The mode the environment asks for: "fake" gives the fakes, unset, empty or "real" the
    // real ones. Any other value is taken as a mistyped "fake", since the real services can
    // switch the machine off.
    static Mode modeFromEnvironment();

    static std::unique_ptr<PlatformServices> create(const QString &dataDir);
    static std::unique_ptr<PlatformServices> create(const QString &dataDir, Mode mode);

    Mode mode() const { return m_mode; }
    bool isFake() const { return m_mode == Mode::Fake; }

    PowerControl &powerControl() { return *m_power; }
    SystemTimeSetter &systemTimeSetter() { return *m_time; }
    OutputMixer &outputMixer() { return *m_mixer; }
    Autostart &autostart() { return *m_autostart; }

private:
    explicit PlatformServices(Mode mode) : m_mode(mode) {}

    Mode m_mode;
    std::unique_ptr<PowerControl> m_power;
    std::unique_ptr<SystemTimeSetter> m_time;
    std::unique_ptr<OutputMixer> m_mixer;
    std::unique_ptr<Autostart> m_autostart;
};
