/*
 * Turns a percentage into 16-bit mixer levels and applies the stored percentage to the output
 * mixer, which also takes the speaker mute.
 */
#include "services/systemvolume.h"

#include "base/settings.h"
#include "platform/outputmixer.h"

#include <algorithm>

namespace systemvolume
{

quint16 channelLevel(int voice)
{
    const int v = std::clamp(voice, 0, 100);
    // trunc(v x 2.54) in integers: 2.54 is not exact in binary floating point.
    const int level = v * 254 / 100;
    // 50 gives 12700 / 100 = 127, times 256 = 32512; the clamp caps the result at 65024, so the
    // cast loses nothing.
    return static_cast<quint16>(level * 256);
}

quint32 volumeWord(int voice)
{
    const quint32 level = channelLevel(voice);
    return (level << 16) | level;
}

bool getvoice(const Settings &settings, OutputMixer &mixer)
{
    return mixer.setVolumeLevel(channelLevel(settings.readVoice()));
}

int SetVolumeMute(OutputMixer &mixer, int line, bool mute)
{
    if (line != Speakers)
        return -1;
    return mixer.setSpeakerMute(mute) ? 0 : -1;
}

} // namespace systemvolume
