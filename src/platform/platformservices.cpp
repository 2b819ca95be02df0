/*
 * Chooses between the real services and the logging fakes and builds a full set of them. The mode
 * comes from the environment unless the caller passes one, and it alone decides all the classes
 * made, so that real and fake services are not mixed in one set.
 */
#include "platform/platformservices.h"

#include "platform/alsaoutputmixer.h"
#include "platform/pulseoutputmixer.h"

#include <QtDebug>

PlatformServices::Mode PlatformServices::modeFromEnvironment()
{
    const QString value = qEnvironmentVariable("TOLVANE_PLATFORM").trimmed().toLower();
    if (value.isEmpty() || value == QLatin1String("real"))
        return Mode::Real;
    if (value != QLatin1String("fake"))
        qWarning("TOLVANE_PLATFORM=%s is neither \"fake\" nor \"real\"; using the fakes",
                 qPrintable(value));
    return Mode::Fake;
}

std::unique_ptr<PlatformServices> PlatformServices::create(const QString &dataDir)
{
    return create(dataDir, modeFromEnvironment());
}

std::unique_ptr<PlatformServices> PlatformServices::create(const QString &dataDir, Mode mode)
{
    // The constructor is private, out of reach for std::make_unique, hence the plain new.
    std::unique_ptr<PlatformServices> services(new PlatformServices(mode));
    if (mode == Mode::Fake) {
        services->m_power = std::make_unique<FakePowerControl>(dataDir);
        services->m_time = std::make_unique<FakeSystemTimeSetter>(dataDir);
        services->m_mixer = std::make_unique<FakeOutputMixer>(dataDir);
        services->m_autostart = std::make_unique<FakeAutostart>(dataDir);
    } else {
        services->m_power = std::make_unique<LogindPowerControl>();
        services->m_time = std::make_unique<TimedatedTimeSetter>();
        // The ALSA mixer is the fallback, asked only when no sound server can be reached.
        services->m_mixer = std::make_unique<PulseOutputMixer>(std::make_unique<AlsaOutputMixer>());
        services->m_autostart = std::make_unique<XdgAutostart>();
    }
    return services;
}
