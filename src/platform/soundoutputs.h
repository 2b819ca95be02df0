#pragma once

#include <QList>
#include <QString>

// The outputs a zone may be put on: the sound server's sinks (PulseAudio, or PipeWire's pulse
// server), listed by description and kept by their stable name; where no server answers, the
// ALSA playback devices, by name and description. Blocks for up to `timeoutMs` while a server
// is asked: call it from a worker, never from the thread that rings the bells.
struct SoundOutput {
    QString name;        // what a zone stores
    QString description; // what the window shows
};

namespace soundoutputs
{
// `server` empty: libpulse's own choice. `fromServer` says which kind of list it is.
QList<SoundOutput> list(const QString &server = {}, int timeoutMs = 2000,
                        bool *fromServer = nullptr);
// The ALSA playback devices alone.
QList<SoundOutput> alsaDevices();
} // namespace soundoutputs
