#pragma once

#include "audio/audiolibrary.h"
#include "store/zonetables.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <map>
#include <memory>

class Clock;
class StatusBarModel;
class ZonePlayer;

// The owner of the zones' players: it keeps one ZonePlayer per zone of the set-up and routes
// a launch to the zones of its entry. An entry with no zones (and every entry while there are
// no zones) is not routed: it sounds in the default output, through PlayerEngine, as always.
// Runs on the thread of the player engine that owns it.
class ZoneRouter : public QObject
{
    Q_OBJECT
public:
    ZoneRouter(AudioLibrary &library, const Clock &clock, StatusBarModel &status,
               QObject *parent = nullptr);
    ~ZoneRouter() override;

    // Takes a new set-up: players of zones that are gone go (their sound with them), new zones
    // get one, a zone whose sink changed gets a new output. `deviceNames` gives the output
    // layer's name (description) of a sink, where known; a silent zone whose sink is now known
    // by a description it was not opened with gets a new output too (the start-up takes the
    // set-up before the sound server has been asked for the descriptions).
    void setSetup(const ZoneSetup &setup, const QHash<QString, QString> &deviceNames = {});
    const ZoneSetup &setup() const { return m_setup; }
    void clear();

    // The zones the entry `entryId` (the day plan's id text) sounds in; empty: the default output.
    QList<int> zonesFor(const QString &entryId) const;
    bool routes(const QString &entryId) const { return !zonesFor(entryId).isEmpty(); }
    // The names of those zones, joined by "、" (the day plan's and the log's text).
    QString zoneText(const QString &entryId) const;

    ZonePlayer *player(int zoneId) const;
    QList<ZonePlayer *> players() const;

    // The launch of a single file for `entryId` in each of its zones: each zone's current
    // stream is replaced, other zones play on. The zones that could not play it are in `failed`.
    // False when no zone played it.
    bool launchFile(const QString &entryId, const QString &path, bool loop, const QString &endTime,
                    QList<int> *failed = nullptr);
    // Plays `path` once in `zoneId` alone (a test tone, a sound by hand); false when it cannot.
    bool playInZone(int zoneId, const QString &path);
    void stopZone(int zoneId);
    void stopAll();

    // The prepared launch of `entryId` in each of its zones; `masterPercent` is the player's
    // volume; `armed` false prepares it held (see PreparedLaunch).
    void prepare(const QString &entryId, const QString &path, int msToStart, int masterPercent,
                 bool armed = true);
    void claimPrepared(const QString &entryId);
    void dropPrepared();

    // The library's end of `stream`: true when a zone's stream it was.
    bool streamEnded(StreamHandle stream);
    void setMasterVolume(int percent);
    // How lower sounds step aside in every zone's output (zones added later too).
    void setDucking(const DuckingSettings &settings);
    // The text the status bar shows while a zone's output is gone.
    static QString lostText(const QString &zoneName); // "区域“…”的输出不可用"
    // The test tone of the zone window: three short rising beeps, a WAV file image (16-bit
    // mono, 44.1 kHz), quiet enough not to startle anyone under the loudspeaker.
    static QByteArray testToneWav();

signals:
    // A launch went out: the zones it sounded in and those that failed, by id.
    void launched(const QString &entryId, const QList<int> &sounded, const QList<int> &failed);
    void zoneOutputChanged(int zoneId, bool present);

private:
    void tick();
    void outputChanged(int zoneId, bool present);

    AudioLibrary &m_library;
    const Clock &m_clock;
    StatusBarModel &m_status;
    ZoneSetup m_setup;
    std::map<int, std::unique_ptr<ZonePlayer>> m_players;
    int m_masterVolume = 90;
    DuckingSettings m_ducking;
    QTimer m_tick;
};
