/*
 * Follows one launch at a time from its start to its end and settles whether it was heard.
 * launched(), or a stream or reading that no launch claims, opens m_current through begin();
 * poll() feeds it the sound events, decide() writes its outcome and close() finishes the log row.
 * Starts and ends have to be reported in the order they happen, since a stream is assigned by what
 * is open at that moment. The functions at the end compare the day's log rows with the day plan.
 */
#include "services/soundproof.h"

#include "audio/fileexists.h"
#include "platform/clock.h"
#include "scheduler/dayplan.h"
#include "scheduler/launchdispatch.h"

#include <QDir>
#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace
{
constexpr int64_t kNsPerMs = 1000 * 1000;
} // namespace

SoundProof::SoundProof(AudioLibrary &library, PlayLog &log, const Clock &clock,
                       std::function<int64_t()> steadyNs, QObject *parent)
    : QObject(parent), m_library(library), m_log(log), m_clock(clock), m_steady(std::move(steadyNs))
{
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &SoundProof::poll);
}

SoundProof::~SoundProof()
{
    if (!m_current)
        return;
    blockSignals(true); // the log only: those who listen may be gone already
    // Takes the events still waiting, so a sound just before the exit is counted. It may also
    // close the launch, hence the second test of m_current.
    poll();
    if (m_current && !m_current->decided && m_current->soundNs < 0 &&
        (!m_current->streams.isEmpty() || m_current->speech))
        decide(playlog::Outcome::StoppedEarly, -1, QStringLiteral("响起之前程序退出了"));
    close();
}

int64_t SoundProof::now() const
{
    if (m_steady)
        return m_steady();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool SoundProof::walkWindowOpen() const
{
    if (!isWalk() || m_current->stopped || m_current->endTime.isEmpty() ||
        m_current->record.trigger != playlog::Trigger::Auto)
        return false;
    const QDateTime wall = m_clock.now();
    // Fixed-width times compare correctly as text: "09:59:59" sorts before "10:00:00". The day is
    // compared too, or yesterday's window could look open again after midnight.
    return wall.date() == m_current->day &&
           wall.toString(QStringLiteral("HH:mm:ss")) < m_current->endTime;
}

bool SoundProof::isWalk() const
{
    static const QStringList walks{QStringLiteral("loop"), QStringLiteral("directory"),
                                   QStringLiteral("randomdirectory"), QStringLiteral("musiclist"),
                                   QStringLiteral("randommusiclist")};
    return m_current && walks.contains(m_current->kind);
}

void SoundProof::begin(const playlog::Record &record, const QString &kind)
{
    poll(); // what the output said so far belongs to the launch before
    close();
    Current c;
    c.record = record;
    // The key only has to be unique, across runs too: the system's epoch time needs no time zone
    // (a local time's conversion reads the zone file on every call, in the launching tick).
    c.record.key = QStringLiteral("%1-%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(++m_serial);
    c.record.launched = m_clock.now();
    c.kind = kind;
    c.launchNs = now();
    if (m_muteProbe && kind != QLatin1String("station")) {
        // Asked on a thread of its own: the server may be slow to answer, the tick is not.
        c.muted = std::make_shared<std::atomic<int>>(kMutePending);
        // The thread gets copies of the probe and of the shared pointer but not `this`, so a late
        // answer goes to memory that still exists even when the launch is over.
        std::thread([probe = m_muteProbe, answer = c.muted] {
            const std::optional<bool> muted = probe();
            *answer = muted ? int(*muted) : kMuteUnknown;
        }).detach();
    }
    m_current = std::move(c);
    m_timer.start();
}

void SoundProof::launched(const Launch &launch)
{
    playlog::Record r;
    r.trigger = launch.trigger;
    r.timetable = launch.timetable;
    r.entryId = launch.entryId;
    r.subject = launch.subject;
    r.source = launch.source;
    begin(r, launch.kind);
    // begin() has closed the launch before and replaced m_current, so the fields it does not fill
    // are set after it.
    m_current->endTime = launch.endTime;
    m_current->day = m_current->record.launched.date();
    if (launch.kind == QLatin1String("station")) {
        decide(playlog::Outcome::Station, -1, QString());
        close();
    } else if (launch.kind == QLatin1String("text") && !launch.speechReady) {
        decide(playlog::Outcome::SpeechNotSetUp, -1, QString());
        close();
    } else if (launch.kind == QLatin1String("none")) {
        decide(playlog::Outcome::CannotPlay, -1, QStringLiteral("未知的播放方式"));
        close();
    }
}

void SoundProof::missed(const Launch &launch, const QDateTime &due, const QString &detail)
{
    // decide() works on m_current, so the launch being followed is set aside, the missed one takes
    // its place just long enough to be logged, and the other returns with its streams and times.
    // close() is not called, as it would stop the timer the followed launch needs.
    const std::optional<Current> following = std::move(m_current);
    m_current.reset();
    Current c;
    c.record.key = QStringLiteral("%1-%2").arg(due.toMSecsSinceEpoch()).arg(++m_serial);
    c.record.launched = due;
    c.record.trigger = launch.trigger;
    c.record.timetable = launch.timetable;
    c.record.entryId = launch.entryId;
    c.record.subject = launch.subject;
    c.record.source = launch.source;
    c.kind = launch.kind;
    m_current = c;
    decide(playlog::Outcome::Missed, -1, detail);
    m_current = following;
}

void SoundProof::streamStarted(StreamHandle stream, const QString &path)
{
    // An undecided launch takes one stream; a walk takes one after another, decided or not. A text
    // launch takes none, so a file started meanwhile gets a row of its own.
    const bool ours = m_current && m_current->kind != QLatin1String("text") &&
                      ((!m_current->decided && m_current->streams.isEmpty()) || isWalk());
    if (!ours)
        begin(unclaimedPlay(path), QStringLiteral("file"));
    m_current->streams.insert(stream);
    m_current->soundNow = true;
    // Looked up after begin(), whose poll() may only now have moved this stream's first sound into
    // m_early. A match older than 2000 ms is not used.
    const auto early = std::find_if(m_early.begin(), m_early.end(), [&](const SoundEvent &e) {
        return e.source == stream && now() - e.steadyNs < int64_t(kSilenceMs) * kNsPerMs;
    });
    if (early != m_early.end()) {
        const SoundEvent event = *early;
        m_early.erase(early);
        take(event);
    }
}

playlog::Record SoundProof::unclaimedPlay(const QString &path) const
{
    playlog::Record r;
    r.trigger = playlog::Trigger::Manual;
    r.subject = QDir::toNativeSeparators(path).section(QDir::separator(), -1);
    r.source = path;
    QString subject;
    QString source;
    if (m_naming && m_naming(path, &subject, &source)) {
        r.subject = subject;
        r.source = source;
    }
    return r;
}

void SoundProof::keepEarly(const SoundEvent &event)
{
    if (event.kind != SoundEvent::Kind::FirstSound || event.source == SoundEventRing::kSpeechSource)
        return;
    if (m_early.size() >= 8)
        m_early.erase(m_early.begin());
    m_early.push_back(event);
}

void SoundProof::streamEnded()
{
    if (!m_current || m_current->streams.isEmpty())
        return;
    // Sound reported before the end but not yet taken still counts. The poll can close the launch,
    // so m_current is tested again.
    poll();
    if (!m_current)
        return;
    m_current->soundNow = false;
    m_current->quietSinceNs = now();
    if (m_current->cut && !m_current->decided && m_current->soundNs < 0) {
        decide(playlog::Outcome::StoppedEarly, -1, QStringLiteral("响起之前被停止"));
        close();
        return;
    }
    // A sound still short of its 200 ms is settled by close(). A walk stays open for its next
    // track, and a launch without sound stays open until poll() reaches the silence limit, as its
    // event may still arrive.
    if ((m_current->decided || m_current->soundNs >= 0) && !isWalk())
        close();
}

void SoundProof::readingStarted(const QString &path)
{
    // A reading joins an open text launch that is still undecided; otherwise begin() closes what
    // was followed and opens a row for it.
    if (!m_current || m_current->kind != QLatin1String("text") || m_current->decided)
        begin(unclaimedPlay(path), QStringLiteral("text"));
    m_current->speech = true;
    m_current->soundNow = true;
}

void SoundProof::readingEnded()
{
    if (!m_current || !m_current->speech)
        return;
    poll();
    if (!m_current)
        return;
    m_current->soundNow = false;
    m_current->quietSinceNs = now();
    if (m_current->cut && !m_current->decided && m_current->soundNs < 0) {
        decide(playlog::Outcome::StoppedEarly, -1, QStringLiteral("响起之前被停止"));
        close();
        return;
    }
    if (m_current->decided || m_current->soundNs >= 0)
        close();
}

void SoundProof::stopCommanded(bool byStop)
{
    // Set even after the outcome is decided: it makes walkWindowOpen() false, so a stopped walk
    // closes after its 3000 ms gap without waiting for the window's end.
    if (m_current && byStop)
        m_current->stopped = true;
    if (!m_current || m_current->decided || !m_current->soundNow)
        return;
    poll(); // a launch already past the silence limit is silent, stopped or not
    if (m_current && !m_current->decided && m_current->soundNs < 0)
        m_current->cut = true;
}

// Needs an open launch. The first FirstSound fixes soundNs, so later tracks of a walk do not move
// the delay, while a louder event of its streams still raises the peak.
void SoundProof::take(const SoundEvent &event)
{
    Current &c = *m_current;
    const bool mine = event.source == SoundEventRing::kSpeechSource
                          ? c.speech
                          : c.streams.contains(StreamHandle(event.source));
    if (!mine) {
        keepEarly(event);
        return;
    }
    c.peak = std::max(c.peak, event.level);
    if (event.kind == SoundEvent::Kind::FirstSound && !c.decided && c.soundNs < 0)
        c.soundNs = event.steadyNs;
}

// `final` comes from close(), where there is no later poll to wait for: the 200 ms are skipped,
// and a mute answer still pending counts as not muted.
void SoundProof::confirmSound(bool final)
{
    Current &c = *m_current;
    if (c.decided || c.soundNs < 0)
        return;
    if (!final && now() - c.soundNs < int64_t(kConfirmMs) * kNsPerMs)
        return;
    const int muted = c.muted ? c.muted->load() : kMuteUnknown;
    if (muted == kMutePending && !final && now() - c.launchNs < int64_t(kSilenceMs) * kNsPerMs)
        return; // the sound server has not answered yet
    if (muted == 1) {
        decide(playlog::Outcome::Silent, -1, QStringLiteral("声音服务器把本程序的输出静音了"));
        return;
    }
    if (!m_library.outputAvailable()) {
        decide(playlog::Outcome::NoDevice, -1, QStringLiteral("声音设备已断开"));
        return;
    }
    // A stream prepared ahead may sound before launchNs is taken, hence the floor of 0. A launch
    // at 5000 ms heard at 5130 ms is logged with 130.
    const int64_t delayNs = std::max<int64_t>(0, c.soundNs - c.launchNs);
    decide(playlog::Outcome::Sounded, int(delayNs / kNsPerMs), QString());
}

void SoundProof::tickShared()
{
    if (!m_timer.isActive())
        return;
    // start(int) also changes the timer's interval, from 100 to 120 ms. Ticks that come every 100
    // ms push it back before it fires.
    m_timer.start(kTickStandInMs); // before the poll, which may end the following
    poll();
}

// The order matters: events are drained, then a sound is confirmed, and the silence limit comes
// last, so a sound that waited in the queue is not judged silent.
void SoundProof::poll()
{
    SoundEvent event;
    while (m_library.takeSoundEvent(event)) {
        if (m_current)
            take(event);
        else
            keepEarly(event);
    }
    if (!m_current)
        return;
    confirmSound(false);
    const int64_t t = now();
    Current &c = *m_current;
    if (!c.decided && c.soundNs < 0 && t - c.launchNs >= int64_t(kSilenceMs) * kNsPerMs) {
        const bool ran = !c.streams.isEmpty() || c.speech;
        if (c.cut) {
            // Stopped in time, but its reading has not ended yet.
            decide(playlog::Outcome::StoppedEarly, -1, QStringLiteral("响起之前被停止"));
        } else if (!m_library.outputAvailable()) {
            decide(playlog::Outcome::NoDevice, -1, QStringLiteral("没有可用的声音设备"));
        } else if (ran) {
            decide(playlog::Outcome::Silent, -1,
                   QStringLiteral("播放了 %1 秒，但没有声音到达声卡").arg(kSilenceMs / 1000));
        } else {
            QString detail;
            const playlog::Outcome outcome = notStartedOutcome(&detail);
            decide(outcome, -1, detail);
        }
        // A stream or reading still running keeps the launch open after the decision, so its peak
        // goes on being measured until its end closes it.
        if (!ran || !c.soundNow) {
            close();
            return;
        }
    }
    // This ends a walk after 3000 ms of quiet, unless its window is open and a next track may
    // come. Other launches were closed when their sound ended.
    if (m_current && m_current->decided && !m_current->soundNow &&
        t - m_current->quietSinceNs >= int64_t(kWalkGapMs) * kNsPerMs && !walkWindowOpen())
        close();
}

playlog::Outcome SoundProof::notStartedOutcome(QString *detail) const
{
    const QString &source = m_current->record.source;
    const bool isDirectory = m_current->kind.endsWith(QLatin1String("directory"));
    const bool present = isDirectory ? QDir(source).exists() : fileExists(source);
    // An empty source has no path to report as missing, so it falls through to CannotPlay.
    if (!source.isEmpty() && !present) {
        *detail = QStringLiteral("文件：") + source + QStringLiteral(" 不存在");
        return playlog::Outcome::FileMissing;
    }
    *detail = QStringLiteral("不能播放:") + source;
    return playlog::Outcome::CannotPlay;
}

void SoundProof::decideUnsounded()
{
    // Followed by another launch or a play by hand before its silence limit.
    const Current &c = *m_current;
    // The cut is tested before soundNow, because soundNow stays set after a cut until the stream
    // ends and would make it look like a replacement.
    if (c.streams.isEmpty() && !c.speech) {
        QString detail;
        const playlog::Outcome outcome = notStartedOutcome(&detail);
        decide(outcome, -1, detail);
    } else if (c.cut) {
        decide(playlog::Outcome::StoppedEarly, -1, QStringLiteral("响起之前被停止"));
    } else if (c.soundNow) {
        decide(playlog::Outcome::StoppedEarly, -1, QStringLiteral("响起之前被别的播放替换"));
    } else {
        decide(playlog::Outcome::Silent, -1, QStringLiteral("播放结束，但没有声音到达声卡"));
    }
}

// Callers make sure the launch is undecided. `decided` is set before the signals go out, so a slot
// that calls poll() does not decide it again.
void SoundProof::decide(playlog::Outcome outcome, int delayMs, const QString &detail)
{
    Current &c = *m_current;
    c.decided = true;
    c.record.outcome = outcome;
    c.record.delayMs = delayMs;
    c.record.detail = detail;
    if (c.peak >= 0)
        c.record.peak = c.peak;
    m_log.add(c.record);
    emit recorded(c.record);
    // Only the schedule's own launches raise the flag: by hand, the operator is there to hear.
    if (playlog::isFailure(outcome) && c.record.trigger == playlog::Trigger::Auto) {
        m_lastProblem = c.record;
        const bool was = m_flagged;
        m_flagged = true;
        emit problem(c.record);
        if (!was)
            emit flaggedChanged(true);
    }
}

void SoundProof::close()
{
    if (!m_current)
        return;
    confirmSound(true);
    if (!m_current->decided)
        decideUnsounded();
    // The row was written when the outcome was decided; the end time and the peak, which may have
    // risen since, follow under its key.
    m_log.finish(m_current->record.key, m_clock.now(), m_current->peak);
    m_current.reset();
    m_timer.stop();
}

void SoundProof::acknowledge()
{
    if (!m_flagged)
        return;
    m_flagged = false;
    emit flaggedChanged(false);
}

int playlog::markSoundedRows(DayPlan &plan, const QList<Record> &today, const QString &timetable)
{
    QSet<int> sounded;
    for (const Record &r : today)
        if (r.trigger == Trigger::Auto && r.outcome == Outcome::Sounded && r.entryId > 0 &&
            r.timetable == timetable)
            sounded.insert(r.entryId);
    int marked = 0;
    for (int row = 1; row <= plan.entryCount(); ++row) {
        const DayPlan::Row &entry = plan.entry(row);
        if (!entry[DayPlan::Mark].isEmpty() || !sounded.contains(entry[DayPlan::Id].toInt()))
            continue;
        const launch::Action action =
            launch::decide(entry[DayPlan::Source], entry[DayPlan::PlayMode], entry[DayPlan::Loop]);
        if (action.kind != launch::Kind::SingleFile || action.loop)
            continue;
        plan.markLaunched(row);
        ++marked;
    }
    return marked;
}

QList<int> playlog::missedRows(const DayPlan &plan, const QList<Record> &today,
                               const QString &timetable, const QString &now, int weekdayColumn,
                               bool sunnyMode)
{
    QSet<int> logged;
    for (const Record &r : today)
        if (r.trigger == Trigger::Auto && r.entryId > 0 && r.timetable == timetable)
            logged.insert(r.entryId);
    QList<int> out;
    for (int row = 1; row <= plan.entryCount(); ++row) {
        const DayPlan::Row &entry = plan.entry(row);
        // An entry that ends exactly at `now` is not missed yet: "08:00:10" >= "08:00:10" passes
        // it over, and a second later it is listed. A logged row of whatever outcome counts, so an
        // entry already logged as missed is not listed again after a restart.
        if (entry[DayPlan::End] >= now || entry[weekdayColumn] != DayPlan::kYes ||
            DayPlan::excludedByWeather(entry[DayPlan::Weather], sunnyMode) ||
            logged.contains(entry[DayPlan::Id].toInt()))
            continue;
        out << row;
    }
    return out;
}

// Missed is tested before isFailure(), so it keeps its own outcome whatever isFailure() answers
// for it. An outcome that is neither of the two nor a failure shows as None.
DayPlan::Outcome playlog::planOutcome(Outcome outcome)
{
    if (outcome == Outcome::Sounded)
        return DayPlan::Outcome::Sounded;
    if (outcome == Outcome::Missed)
        return DayPlan::Outcome::Missed;
    return isFailure(outcome) ? DayPlan::Outcome::Failed : DayPlan::Outcome::None;
}
