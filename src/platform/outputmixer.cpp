#include "platform/outputmixer.h"

bool FakeOutputMixer::setVolumePercent(int percent)
{
    m_log.append(QStringLiteral("setVolumePercent %1").arg(percent));
    return m_available;
}

bool FakeOutputMixer::setSpeakerMute(bool mute)
{
    m_log.append(QStringLiteral("setSpeakerMute %1").arg(mute ? 1 : 0));
    return m_available;
}
