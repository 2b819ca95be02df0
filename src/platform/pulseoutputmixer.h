#pragma once

#include "platform/outputmixer.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The default sink of the PulseAudio server in use (PipeWire's pulse server too), through
// libpulse. When no server answers, the calls go to the fallback mixer (the ALSA simple
// mixer of the default card) instead. Each call connects and disconnects again: the calls
// are rare and a server may come and go meanwhile.
class PulseOutputMixer : public OutputMixer
{
public:
    // `server` empty: libpulse's own choice (PULSE_SERVER, the user's runtime directory, the
    // system server); never spawns a server. `fallback` may be null.
    explicit PulseOutputMixer(std::unique_ptr<OutputMixer> fallback, const QString &server = {},
                              int timeoutMs = 3000);
    ~PulseOutputMixer() override;

    bool setVolumeLevel(quint16 level) override;
    bool setSpeakerMute(bool mute) override;

    // Asks the server whether the streams of process `pid` are muted, or the sinks they play
    // to (the default sink when the process has none): nullopt when no server answers within
    // `timeoutMs`. Blocks; any thread.
    static std::optional<bool> queryMuted(const QString &server, qint64 pid, int timeoutMs);
    MuteProbe muteProbe() const override;

    // The server's sinks, in its order: their stable names and descriptions; nullopt when no
    // server answers within `timeoutMs`. Blocks; any thread.
    struct Sink {
        QString name;
        QString description;
    };
    static std::optional<QList<Sink>> listSinks(const QString &server, int timeoutMs);

    // The server volume for `level` of the full scale 0..65535 (PA_VOLUME_NORM = 65536 is 100%).
    static quint32 serverVolumeForLevel(quint16 level);

private:
    enum class Outcome { Done, Refused, NoServer };
    Outcome onDefaultSink(bool setVolume, quint16 level, bool mute);

    std::unique_ptr<OutputMixer> m_fallback;
    QString m_server;
    int m_timeoutMs;
};
