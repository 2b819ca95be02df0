/*
 * Spreads launches over a set of zone players, one per zone id, each with its own output and
 * stream. setSetup() brings the players in line with the zone setup and must run before anything
 * can sound; launchFile() then turns an entry id into zone ids and starts the file in each of
 * them. prepare() and claimPrepared() come ahead of a launch, so that play() can take a stream
 * already opened. A one-second timer drives loop ends and output checks, and a change of an output
 * reaches the status bar and leaves as a signal.
 */
#include "audio/zonerouter.h"

#include "audio/fileexists.h"
#include "audio/zoneplayer.h"
#include "base/statusbarmodel.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace
{
constexpr int kStatusNowPlaying = 2;
constexpr int kStatusProblem = 3;
} // namespace

ZoneRouter::ZoneRouter(AudioLibrary &library, const Clock &clock, StatusBarModel &status,
                       QObject *parent)
    : QObject(parent), m_library(library), m_clock(clock), m_status(status)
{
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &ZoneRouter::tick);
}

// Each player's destructor frees its stream and output through m_library, so the library must
// outlive the router.
ZoneRouter::~ZoneRouter()
{
    clear();
}

// Builds three beeps, each followed by silence: 3 * (13230 + 8820) = 66150 mono frames, which is
// 1.5 s or 132300 bytes of samples.
QByteArray ZoneRouter::testToneWav()
{
    constexpr int rate = 44100;
    constexpr double beeps[] = {660.0, 880.0, 1100.0};
    constexpr int beepFrames = rate * 3 / 10; // 0.3 s each
    constexpr int gapFrames = rate / 5;       // 0.2 s between
    QByteArray pcm;
    for (double freq : beeps) {
        for (int i = 0; i < beepFrames; ++i) {
            // 10 ms rises and falls: no click at either end.
            const double edge = std::min({1.0, i / 441.0, (beepFrames - 1 - i) / 441.0});
            const double v = std::sin(2 * M_PI * freq * i / rate) * 12000 * edge;
            const qint16 sample = qint16(std::lround(v));
            pcm.append(char(sample & 0xff)).append(char((sample >> 8) & 0xff));
        }
        pcm.append(QByteArray(gapFrames * 2, '\0'));
    }
    auto le32 = [](QByteArray &out, quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto le16 = [](QByteArray &out, quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    QByteArray wav("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data chunk's header make 36, so this tone gives 132336.
    le32(wav, quint32(36 + pcm.size()));
    wav.append("WAVEfmt ");
    le32(wav, 16);
    le16(wav, 1); // PCM
    le16(wav, 1); // mono
    le32(wav, rate);
    le32(wav, rate * 2);
    le16(wav, 2);
    le16(wav, 16);
    wav.append("data");
    le32(wav, quint32(pcm.size()));
    wav.append(pcm);
    return wav;
}

// outputChanged() clears a notice only while the panel holds exactly this text, so every such
// notice has to be built here.
QString ZoneRouter::lostText(const QString &zoneName)
{
    return QStringLiteral("区域“%1”的输出不可用").arg(zoneName);
}

void ZoneRouter::clear()
{
    m_tick.stop();
    m_players.clear();
    m_setup = ZoneSetup{};
}

void ZoneRouter::setSetup(const ZoneSetup &setup, const QHash<QString, QString> &deviceNames)
{
    for (auto it = m_players.begin(); it != m_players.end();) {
        const ZoneRow *zone = setup.zone(it->first);
        const QString known = zone ? deviceNames.value(zone->sink) : QString();
        // A new device name needs a new player, but one that is playing is left alone until a
        // later setSetup() finds it idle. An unknown name is no reason to rebuild.
        const bool newDescription =
            !known.isEmpty() && known != it->second->deviceName() && !it->second->playing();
        if (!zone || zone->sink != it->second->sink() || newDescription)
            it = m_players.erase(it);
        else
            ++it;
    }
    for (const ZoneRow &zone : setup.zones) {
        auto it = m_players.find(zone.id);
        if (it == m_players.end()) {
            auto player = std::make_unique<ZonePlayer>(m_library, m_clock, zone.id, zone.name,
                                                       zone.sink, deviceNames.value(zone.sink));
            connect(player.get(), &ZonePlayer::outputChanged, this, &ZoneRouter::outputChanged);
            player->setDucking(m_ducking);
            // The player enters the map before its first check: a missing output emits
            // outputChanged at once, and that slot finds the zone's name through player().
            it = m_players.emplace(zone.id, std::move(player)).first;
            it->second->checkOutput();
            if (!it->second->outputPresent())
                m_status.setPanel(kStatusProblem, lostText(zone.name));
        }
        it->second->setName(zone.name);
        it->second->setVolume(zone.volume, m_masterVolume);
    }
    m_setup = setup;
    // An active timer is not started again, since that would begin its second anew at each setup
    // change.
    if (m_players.empty())
        m_tick.stop();
    else if (!m_tick.isActive())
        m_tick.start();
}

QList<int> ZoneRouter::zonesFor(const QString &entryId) const
{
    if (m_players.empty())
        return {};
    bool ok = false;
    const int id = entryId.toInt(&ok);
    return ok ? m_setup.zonesOfEntry(id) : QList<int>{};
}

QString ZoneRouter::zoneText(const QString &entryId) const
{
    bool ok = false;
    const int id = entryId.toInt(&ok);
    return ok ? m_setup.describe(m_setup.entryTargets.value(id)) : QString();
}

// The map keeps ownership; the pointer is good only until setSetup() or clear() erases the player.
ZonePlayer *ZoneRouter::player(int zoneId) const
{
    const auto it = m_players.find(zoneId);
    return it == m_players.end() ? nullptr : it->second.get();
}

QList<ZonePlayer *> ZoneRouter::players() const
{
    QList<ZonePlayer *> out;
    for (const auto &entry : m_players)
        out << entry.second.get();
    return out;
}

bool ZoneRouter::launchFile(const QString &entryId, const QString &path, bool loop,
                            const QString &endTime, QList<int> *failed)
{
    QList<int> sounded, refused;
    for (int zoneId : zonesFor(entryId)) {
        ZonePlayer *p = player(zoneId);
        if (p && p->play(entryId, path, loop, endTime))
            sounded << zoneId;
        else
            refused << zoneId;
    }
    // A failed open makes play() look at the output again, so outputPresent() is fresh here. Only
    // the first lost zone is named.
    const ZonePlayer *lost = nullptr;
    QStringList names;
    for (int zoneId : refused)
        if (const ZonePlayer *p = player(zoneId)) {
            names << p->name();
            if (!lost && !p->outputPresent())
                lost = p;
        }
    if (lost) {
        // The output is the fault, not the file: the notice goes when the output is back.
        m_status.setPanel(kStatusProblem, lostText(lost->name()));
    } else if (!refused.isEmpty()) {
        const QString what = fileExists(path)
                                 ? QStringLiteral("不能播放:") + path
                                 : QStringLiteral("文件：") + path + QStringLiteral(" 不存在");
        m_status.setPanel(kStatusProblem,
                          QStringLiteral("区域“%1”%2").arg(names.join(QStringLiteral("、")), what));
    } else {
        m_status.setPanel(kStatusProblem, QString());
    }
    if (!sounded.isEmpty())
        m_status.setPanel(kStatusNowPlaying, path);
    if (failed)
        *failed = refused;
    emit launched(entryId, sounded, refused);
    // One sounding zone is enough: with zones 1, 2 and 3 and only 2 failing, the result is true
    // and `failed` holds 2.
    return !sounded.isEmpty();
}

// The empty entry id keeps play() from taking a prepared stream, so one held for a coming launch
// survives.
bool ZoneRouter::playInZone(int zoneId, const QString &path)
{
    ZonePlayer *p = player(zoneId);
    return p && p->play(QString(), path, false, QString());
}

void ZoneRouter::stopZone(int zoneId)
{
    if (ZonePlayer *p = player(zoneId))
        p->stop();
}

// Prepared streams stay as they are; dropPrepared() is the call for those.
void ZoneRouter::stopAll()
{
    for (const auto &entry : m_players)
        entry.second->stop();
}

void ZoneRouter::prepare(const QString &entryId, const QString &path, int msToStart,
                         int masterPercent, bool armed)
{
    m_masterVolume = masterPercent;
    const QList<int> zones = zonesFor(entryId);
    // Players outside the entry's zones drop what they held, so a stream of an earlier entry does
    // not linger there.
    for (const auto &entry : m_players) {
        ZonePlayer &p = *entry.second;
        if (zones.contains(entry.first))
            p.prepared().prepare(entryId, path, msToStart, p.streamVolume(), p.outputPresent(),
                                 armed);
        else
            p.prepared().drop();
    }
}

// play() passes only the path to take(), so the launching entry has to be made known here first.
void ZoneRouter::claimPrepared(const QString &entryId)
{
    for (const auto &entry : m_players)
        entry.second->prepared().claim(entryId);
}

void ZoneRouter::dropPrepared()
{
    for (const auto &entry : m_players)
        entry.second->prepared().drop();
}

// False means the handle is no zone's current stream, which includes one that a newer launch has
// replaced.
bool ZoneRouter::streamEnded(StreamHandle stream)
{
    for (const auto &entry : m_players)
        if (entry.second->streamEnded(stream))
            return true;
    return false;
}

void ZoneRouter::setMasterVolume(int percent)
{
    m_masterVolume = percent;
    for (const auto &entry : m_players)
        if (const ZoneRow *zone = m_setup.zone(entry.first))
            entry.second->setVolume(zone->volume, percent);
}

void ZoneRouter::setDucking(const DuckingSettings &settings)
{
    // Kept for the players that setSetup() creates later.
    m_ducking = settings;
    for (const auto &entry : m_players)
        entry.second->setDucking(settings);
}

// Receivers called directly from a tick's signals must not call setSetup() or clear(), which could
// erase the player being ticked.
void ZoneRouter::tick()
{
    for (const auto &entry : m_players)
        entry.second->tick();
}

void ZoneRouter::outputChanged(int zoneId, bool present)
{
    const ZonePlayer *p = player(zoneId);
    // If zone A is lost and then B, the panel names B; A's return does not match that text and
    // leaves it standing.
    const QString text = lostText(p ? p->name() : QString());
    if (!present)
        m_status.setPanel(kStatusProblem, text);
    else if (m_status.panel(kStatusProblem) == text)
        m_status.setPanel(kStatusProblem, QString()); // the notice goes with the problem
    emit zoneOutputChanged(zoneId, present);
}
