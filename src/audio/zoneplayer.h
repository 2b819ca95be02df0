#pragma once

#include "audio/audiolibrary.h"
#include "audio/preparedlaunch.h"

#include <QDate>
#include <QObject>
#include <QString>

class Clock;

// The player of one zone: its output (a sink of the sound server), the stream it plays, its
// prepared launch and its single-file loop. A launch in the zone replaces what the zone plays
// and nothing else. No controls: the window's buttons and bar belong to the default output's
// player (PlayerEngine). Runs on the thread its owner runs on.
class ZonePlayer : public QObject
{
    Q_OBJECT
public:
    ZonePlayer(AudioLibrary &library, const Clock &clock, int zoneId, const QString &name,
               const QString &sink, const QString &deviceName, QObject *parent = nullptr);
    ~ZonePlayer() override;

    int zoneId() const { return m_zoneId; }
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    const QString &sink() const { return m_sink; }
    OutputId output() const { return m_output; }

    // The zone's own volume and the player's, both 0..100: the stream plays at their product.
    void setVolume(int zonePercent, int masterPercent);
    int zoneVolume() const { return m_zoneVolume; }
    float streamVolume() const { return m_zoneVolume / 100.0f * (m_masterVolume / 100.0f); }

    // Plays `path` in the zone for the entry `entryId` (empty: by hand), replacing what the
    // zone plays; with `loop` it plays again and again until `endTime` ("hh:mm:ss" of today;
    // empty: no end). A stream prepared and claimed for the entry is played instead of a new
    // one. False when the file cannot be opened on the zone's output.
    bool play(const QString &entryId, const QString &path, bool loop, const QString &endTime);
    void stop();
    bool playing() const;
    StreamHandle currentStream() const { return m_stream; }
    const QString &currentPath() const { return m_path; }
    const QString &currentEntry() const { return m_entryId; }
    PreparedLaunch &prepared() { return m_prepared; }

    // The library saw `stream` play to its end: true when it was this zone's (a loop restarts).
    bool streamEnded(StreamHandle stream);
    // Once a second: a loop past its end time stops; a lost output is tried again now and then.
    void tick();
    // Whether the output was there at the last look.
    bool outputPresent() const { return m_present; }
    // Looks now (and tries a lost output again).
    bool checkOutput();

signals:
    void started(int zoneId, const QString &path);
    void stopped(int zoneId);
    void outputChanged(int zoneId, bool present);

private:
    void release();

    AudioLibrary &m_library;
    const Clock &m_clock;
    int m_zoneId;
    QString m_name;
    QString m_sink;
    OutputId m_output = 0;
    PreparedLaunch m_prepared;
    StreamHandle m_stream = 0;
    QString m_path;
    QString m_entryId;
    bool m_loop = false;
    QString m_loopEnd;
    QDate m_loopDate;
    int m_zoneVolume = 100;
    int m_masterVolume = 90;
    bool m_present = true;
    int m_ticksSinceCheck = 0;
};
