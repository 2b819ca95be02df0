#pragma once

#include <QtGlobal>

// The computer's output volume set at start, from the setting Voice.
namespace systemvolume
{

// The channel level 0..65535 for `voice` percent: trunc(voice x 2.54) x 256, so 90 gives
// 0xE400 and 100 (also anything above) 0xFE00, never the full 0xFFFF. Below 0 counts as 0.
quint16 channelLevel(int voice);

// The classic volume word: the same level in the low (left) and high (right) 16 bits.
quint32 volumeWord(int voice);

} // namespace systemvolume
