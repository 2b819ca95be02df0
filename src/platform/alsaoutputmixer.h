#pragma once

#include "platform/outputmixer.h"

#include <QList>
#include <QString>

// What the choice of a mixer element needs to know about one simple element of a card.
struct MixerElementInfo {
    QString name;
    bool hasPlaybackVolume = false;
    bool hasPlaybackSwitch = false;
};

enum class MixerControl { PlaybackVolume, PlaybackSwitch };

// The element that stands for the speakers: "Master", else "PCM", else "Speaker", the first
// of them that has the wanted control. -1 when none has it.
int chooseMixerElement(const QList<MixerElementInfo> &elements, MixerControl control);

// The ALSA simple mixer of one card, the default one unless told otherwise. Each call opens
// the mixer and closes it again: the calls are rare and a card may come and go meanwhile.
class AlsaOutputMixer : public OutputMixer
{
public:
    explicit AlsaOutputMixer(const QString &device = QStringLiteral("default"));
    bool setVolumeLevel(quint16 level) override;
    bool setSpeakerMute(bool mute) override;

    // The raw value for `level` of the full scale 0..65535 within min..max, rounded to the
    // nearest step.
    static long rawForLevel(quint16 level, long min, long max);

private:
    QString m_device;
};
