/*
 * Builds the list of sound outputs: list() takes the sinks from the sound server and turns to
 * alsaDevices() only when it gets no answer, and both sources end up as SoundOutput entries.
 */
#include "platform/soundoutputs.h"

#include "platform/pulseoutputmixer.h"

#include <alsa/asoundlib.h>

namespace soundoutputs
{

QList<SoundOutput> alsaDevices()
{
    QList<SoundOutput> out;
    void **hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints)
        return out;
    for (void **h = hints; *h; ++h) {
        char *name = snd_device_name_get_hint(*h, "NAME");
        char *desc = snd_device_name_get_hint(*h, "DESC");
        char *io = snd_device_name_get_hint(*h, "IOID");
        // No IOID: both directions; "Input": capture only.
        const bool playback = !io || QLatin1String(io) == QLatin1String("Output");
        // ALSA's "null" device discards what is played to it, so it is no use as an output.
        if (name && playback && QLatin1String(name) != QLatin1String("null")) {
            QString description = desc ? QString::fromUtf8(desc) : QString::fromUtf8(name);
            description.replace(QLatin1Char('\n'), QLatin1Char(' '));
            out << SoundOutput{QString::fromUtf8(name), description};
        }
        // The hint strings are allocated for the caller; a missing one is null, which free()
        // accepts.
        free(name);
        free(desc);
        free(io);
    }
    snd_device_name_free_hint(hints);
    return out;
}

QList<SoundOutput> list(const QString &server, int timeoutMs, bool *fromServer)
{
    const auto sinks = PulseOutputMixer::listSinks(server, timeoutMs);
    if (fromServer)
        *fromServer = sinks.has_value();
    // A server without sinks has still answered: the list is then empty.
    if (!sinks)
        return alsaDevices();
    QList<SoundOutput> out;
    for (const PulseOutputMixer::Sink &s : *sinks)
        out << SoundOutput{s.name, s.description};
    return out;
}

} // namespace soundoutputs
