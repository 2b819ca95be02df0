/*
 * Changes the volume or the mute switch of a sound card through ALSA's simple mixer. Both setters
 * go through withElement, which opens a session for that one call, finds the element to change and
 * runs the setter's lambda on it. The choice itself works on plain descriptions of the elements,
 * so it needs no open card. Failure at any step gives false, and only a change the mixer refuses
 * is logged.
 */
#include "platform/alsaoutputmixer.h"

#include <QtDebug>

#include <alsa/asoundlib.h>

#include <algorithm>
#include <functional>

namespace
{

// Owns an open, loaded simple mixer; closes it on every path out.
class MixerSession
{
public:
    // ALSA needs this order: open, attach a card, register the element class, load. Only after
    // loading are there elements to walk through. A failure does not throw but leaves m_mixer
    // null, so isOpen() must be asked before find().
    explicit MixerSession(const QString &device)
    {
        if (snd_mixer_open(&m_mixer, 0) < 0) {
            m_mixer = nullptr;
            return;
        }
        const QByteArray name = device.toLocal8Bit();
        if (snd_mixer_attach(m_mixer, name.constData()) < 0 ||
            snd_mixer_selem_register(m_mixer, nullptr, nullptr) < 0 ||
            snd_mixer_load(m_mixer) < 0) {
            // Closed here because the pointer is nulled next, which keeps the destructor from
            // closing the handle a second time.
            snd_mixer_close(m_mixer);
            m_mixer = nullptr;
        }
    }
    ~MixerSession()
    {
        if (m_mixer)
            snd_mixer_close(m_mixer);
    }
    // A copy would hold the same handle, and both destructors would close it.
    MixerSession(const MixerSession &) = delete;
    MixerSession &operator=(const MixerSession &) = delete;

    bool isOpen() const { return m_mixer != nullptr; }

    // The session must be open. The returned element belongs to the mixer and is valid only while
    // this session lives.
    snd_mixer_elem_t *find(MixerControl control) const
    {
        QList<MixerElementInfo> infos;
        QList<snd_mixer_elem_t *> elems;
        for (snd_mixer_elem_t *e = snd_mixer_first_elem(m_mixer); e; e = snd_mixer_elem_next(e)) {
            // Elements may share a name and differ by index; only the first of such a name is
            // considered. A skipped element enters neither list, so a position in infos always
            // names the same element in elems.
            if (!snd_mixer_selem_is_active(e) || snd_mixer_selem_get_index(e) != 0)
                continue;
            infos.append({QString::fromLocal8Bit(snd_mixer_selem_get_name(e)),
                          snd_mixer_selem_has_playback_volume(e) != 0,
                          snd_mixer_selem_has_playback_switch(e) != 0});
            elems.append(e);
        }
        const int chosen = chooseMixerElement(infos, control);
        return chosen < 0 ? nullptr : elems.at(chosen);
    }

private:
    snd_mixer_t *m_mixer = nullptr;
};

bool withElement(const QString &device, MixerControl control,
                 const std::function<int(snd_mixer_elem_t *)> &apply)
{
    MixerSession session(device);
    if (!session.isOpen())
        return false;
    snd_mixer_elem_t *elem = session.find(control);
    if (!elem)
        return false;
    const int err = apply(elem);
    if (err < 0) {
        qWarning("Mixer of %s refused the change: %s", qPrintable(device), snd_strerror(err));
        return false;
    }
    return true;
}

} // namespace

// The names are the outer loop, so preference beats the card's order: for PCM, Master with both
// controls the result is 1. If Master has only a switch and PCM only a volume, muting uses Master
// and the volume uses PCM.
int chooseMixerElement(const QList<MixerElementInfo> &elements, MixerControl control)
{
    static const char *const preferred[] = {"Master", "PCM", "Speaker"};
    for (const char *name : preferred) {
        for (int i = 0; i < elements.size(); ++i) {
            const MixerElementInfo &e = elements.at(i);
            const bool has =
                control == MixerControl::PlaybackVolume ? e.hasPlaybackVolume : e.hasPlaybackSwitch;
            if (has && e.name == QLatin1String(name))
                return i;
        }
    }
    return -1;
}

AlsaOutputMixer::AlsaOutputMixer(const QString &device) : m_device(device) {}

long AlsaOutputMixer::rawForLevel(quint16 level, long min, long max)
{
    const long long l = level;
    // Adding 32767, half the divisor, makes the division round to the nearest step. For 0..87 and
    // level 32768: 87 * 32768 + 32767 = 2883583, divided by 65535 gives 44. Level 0 gives min and
    // 65535 gives max. The wider type matters where long has 32 bits, as the product could
    // overflow there.
    return static_cast<long>(min + ((static_cast<long long>(max) - min) * l + 32767) / 65535);
}

bool AlsaOutputMixer::setVolumeLevel(quint16 level)
{
    return withElement(m_device, MixerControl::PlaybackVolume, [level](snd_mixer_elem_t *e) {
        long min = 0;
        long max = 0;
        const int err = snd_mixer_selem_get_playback_volume_range(e, &min, &max);
        // The negative code is passed up so that withElement logs it and reports failure; without
        // a range no raw value can be worked out.
        if (err < 0)
            return err;
        return snd_mixer_selem_set_playback_volume_all(e, rawForLevel(level, min, max));
    });
}

bool AlsaOutputMixer::setSpeakerMute(bool mute)
{
    // ALSA's switch is "sound on", the opposite of a mute flag.
    return withElement(m_device, MixerControl::PlaybackSwitch, [mute](snd_mixer_elem_t *e) {
        return snd_mixer_selem_set_playback_switch_all(e, mute ? 0 : 1);
    });
}
