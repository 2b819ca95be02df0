/*
 * Logs each request before answering with m_available, so that calls reported as failed are
 * recorded too.
 */
#include "platform/outputmixer.h"

bool FakeOutputMixer::setVolumeLevel(quint16 level)
{
    m_log.append(QStringLiteral("setVolumeLevel %1").arg(level));
    return m_available;
}

bool FakeOutputMixer::setSpeakerMute(bool mute)
{
    m_log.append(QStringLiteral("setSpeakerMute %1").arg(mute ? 1 : 0));
    return m_available;
}
