/*
 * Checks which mixer element is picked for a control, how a 16-bit level is scaled to a card's own
 * range, and what is returned when the card is absent. The first two checks call functions with
 * made-up data, so they need no sound hardware; the last one builds a mixer object.
 */
#include "platform/alsaoutputmixer.h"

#include <gtest/gtest.h>

TEST(AlsaOutputMixer, ChoosesMasterThenPcmThenSpeaker)
{
    const MixerElementInfo master{"Master", true, true};
    const MixerElementInfo masterNoSwitch{"Master", true, false};
    const MixerElementInfo pcm{"PCM", true, true};
    const MixerElementInfo speaker{"Speaker", true, true};
    const MixerElementInfo headphone{"Headphone", true, true};
    const struct {
        QList<MixerElementInfo> elements;
        MixerControl control;
        // Index into this row's list, or -1 when no element suits. The name decides, not the
        // position: in the first row Master stands last and still wins, giving 3.
        int expected;
    } cases[] = {
        {{headphone, speaker, pcm, master}, MixerControl::PlaybackVolume, 3},
        {{headphone, speaker, pcm}, MixerControl::PlaybackVolume, 2},
        {{headphone, speaker}, MixerControl::PlaybackSwitch, 1},
        // A Master without a switch is skipped for the mute only.
        {{pcm, masterNoSwitch}, MixerControl::PlaybackSwitch, 0},
        {{pcm, masterNoSwitch}, MixerControl::PlaybackVolume, 1},
        {{headphone}, MixerControl::PlaybackVolume, -1},
        {{}, MixerControl::PlaybackSwitch, -1},
    };
    int row = 0;
    for (const auto &c : cases)
        EXPECT_EQ(chooseMixerElement(c.elements, c.control), c.expected) << "row " << row++;
}

TEST(AlsaOutputMixer, LevelCoversTheWholeRange)
{
    const struct {
        quint16 level;
        long min, max, raw;
    } cases[] = {
        {0, 0, 255, 0},           {65535, 0, 255, 255}, {0xE400, 0, 255, 227},
        {0xFE00, 0, 87, 86},      {0, -100, 100, -100}, {65535, -100, 100, 100},
        {32768, 0, 65536, 32769},
    };
    // Results are rounded to the nearest step: 32768 * 65536 / 65535 is just over 32768.5 and
    // gives 32769.
    for (const auto &c : cases)
        EXPECT_EQ(AlsaOutputMixer::rawForLevel(c.level, c.min, c.max), c.raw)
            << c.level << " of " << c.min << ".." << c.max;
}

// A card that does not exist stands for a computer without sound hardware; nothing can be changed.
TEST(AlsaOutputMixer, NoCardMeansFalseNotACrash)
{
    AlsaOutputMixer mixer("hw:CARD=TolvaneNoSuchCard");
    EXPECT_FALSE(mixer.setVolumeLevel(0xE400));
    EXPECT_FALSE(mixer.setSpeakerMute(false));
}
