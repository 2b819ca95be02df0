#include "services/systemvolume.h"

#include <algorithm>

namespace systemvolume
{

quint16 channelLevel(int voice)
{
    const int v = std::clamp(voice, 0, 100);
    // trunc(v x 2.54) in integers: 2.54 is not exact in binary floating point.
    const int level = v * 254 / 100;
    return static_cast<quint16>(level * 256);
}

quint32 volumeWord(int voice)
{
    const quint32 level = channelLevel(voice);
    return (level << 16) | level;
}

} // namespace systemvolume
