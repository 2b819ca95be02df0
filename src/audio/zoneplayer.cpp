#include "audio/zoneplayer.h"

#include "platform/clock.h"

#include <algorithm>

namespace
{
// A lost output is tried again this often (in ticks of a second), not at every tick: an open
// against a sound server takes time of the thread that rings the bells.
constexpr int kRetryTicks = 3;
} // namespace

ZonePlayer::ZonePlayer(AudioLibrary &library, const Clock &clock, int zoneId, const QString &name,
                       const QString &sink, const QString &deviceName, QObject *parent)
    : QObject(parent), m_library(library), m_clock(clock), m_zoneId(zoneId), m_name(name),
      m_sink(sink), m_deviceName(deviceName),
      m_output(sink.isEmpty() ? kDefaultOutput : library.addOutput(sink, deviceName)),
      m_prepared(library, m_output)
{
    m_prepared.setPriority(m_priority);
}

void ZonePlayer::setPriority(SoundPriority priority)
{
    m_priority = priority;
    m_prepared.setPriority(priority);
    if (m_stream)
        m_library.ChannelSetPriority(m_stream, priority);
}

void ZonePlayer::setDucking(const DuckingSettings &settings)
{
    m_library.setDucking(m_output, settings);
    m_prepared.setCutsOthers(!settings.on);
}

ZonePlayer::~ZonePlayer()
{
    m_prepared.drop();
    if (m_stream)
        m_library.StreamFree(m_stream);
    if (m_output != kDefaultOutput)
        m_library.removeOutput(m_output);
}

void ZonePlayer::setVolume(int zonePercent, int masterPercent)
{
    m_zoneVolume = std::clamp(zonePercent, 0, 100);
    m_masterVolume = std::clamp(masterPercent, 0, 100);
    if (m_stream)
        m_library.ChannelSetVolume(m_stream, streamVolume());
    m_prepared.setVolume(streamVolume());
}

void ZonePlayer::release()
{
    if (!m_stream)
        return;
    m_library.StreamFree(m_stream);
    m_stream = 0;
    m_path.clear();
    m_entryId.clear();
    emit stopped(m_zoneId);
}

bool ZonePlayer::play(const QString &entryId, const QString &path, bool loop,
                      const QString &endTime)
{
    release();
    m_loop = false;
    const bool armed = m_prepared.armed();
    StreamHandle h = entryId.isEmpty() ? 0 : m_prepared.take(path);
    const bool prepared = h >= 45;
    if (!prepared)
        h = m_library.StreamCreateFileOn(path, m_output);
    if (h < 45) {
        checkOutput();
        return false;
    }
    m_stream = h;
    m_path = path;
    m_entryId = entryId;
    m_loop = loop;
    m_loopEnd = loop ? endTime : QString();
    m_loopDate = m_clock.now().date();
    m_library.ChannelSetVolume(h, streamVolume());
    m_library.ChannelSetPriority(h, m_priority);
    // A prepared stream plays already, or waits for its boundary; one held silent plays now.
    if (!prepared || !armed)
        m_library.ChannelPlay(h);
    emit started(m_zoneId, path);
    return true;
}

void ZonePlayer::stop()
{
    m_loop = false;
    release();
}

bool ZonePlayer::playing() const
{
    return m_stream && m_library.ChannelIsActive(m_stream) != 0;
}

bool ZonePlayer::streamEnded(StreamHandle stream)
{
    if (!stream || stream != m_stream)
        return false;
    if (m_loop)
        m_library.ChannelPlay(m_stream); // from its beginning again
    else
        release();
    return true;
}

void ZonePlayer::tick()
{
    if (m_loop && !m_loopEnd.isEmpty() &&
        (m_clock.timeText() > m_loopEnd || m_clock.now().date() != m_loopDate))
        stop();
    // A present output is looked at every tick (cheap while it runs); a lost one now and then.
    if (m_present || ++m_ticksSinceCheck >= kRetryTicks)
        checkOutput();
}

bool ZonePlayer::checkOutput()
{
    m_ticksSinceCheck = 0;
    const bool present = m_library.outputAvailableOn(m_output);
    if (present != m_present) {
        m_present = present;
        emit outputChanged(m_zoneId, present);
    }
    return present;
}
