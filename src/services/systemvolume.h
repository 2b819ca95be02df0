#pragma once

#include <QtGlobal>

class OutputMixer;
class Settings;

// The computer's output volume set at start, from the setting Voice.
namespace systemvolume
{

// The channel level 0..65535 for `voice` percent: trunc(voice x 2.54) x 256, so 90 gives
// 0xE400 and 100 (also anything above) 0xFE00, never the full 0xFFFF. Below 0 counts as 0.
quint16 channelLevel(int voice);

// The classic volume word: the same level in the low (left) and high (right) 16 bits.
quint32 volumeWord(int voice);

// Sets the computer's output to the level of the setting Voice; false when there is no sound
// server or card to set.
bool getvoice(const Settings &settings, OutputMixer &mixer);

// The lines the classic mixer call could select; only the speakers have a counterpart here
// (the sound server's default sink, or the card's master control).
enum MixerLine { Speakers = 0, Microphone = 1, WaveOut = 2, Synthesizer = 3 };

// Mutes or un-mutes a line: 0 on success, -1 when the line has no counterpart or the mixer
// refused.
int SetVolumeMute(OutputMixer &mixer, int line, bool mute);

} // namespace systemvolume
