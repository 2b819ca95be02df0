#pragma once

#include "audio/audiolibrary.h"
#include "services/playlog.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "scheduler/dayplan.h"

class Clock;

namespace playlog
{
// Marks "√" the rows of `plan` that play a single file once (no loop) and that `today` (the
// log's rows of this day) shows as sounded by the schedule from `timetable`, when their mark is
// still empty: a restart inside such a row's window does not ring it a second time. Looping,
// directory, list, text and station rows are left to resume. The number of rows marked.
int markSoundedRows(DayPlan &plan, const QList<Record> &today, const QString &timetable);

// The rows (1..N) whose whole window lies before `now` ("hh:nn:ss") on a day they were due
// (weekday column `weekdayColumn` ticked, the weather fits) and that have no row in `today` from
// `timetable`: they were missed while the program was not running.
// How the day plan shows an outcome.
DayPlan::Outcome planOutcome(Outcome outcome);

QList<int> missedRows(const DayPlan &plan, const QList<Record> &today, const QString &timetable,
                      const QString &now, int weekdayColumn, bool sunnyMode);
} // namespace playlog

// Matches what the output reported (AudioLibrary::takeSoundEvent) to the launch that started
// the sound, decides each launch's outcome and writes it to the play log. A launch that has not
// sounded within kSilenceMs is decided there: silent when its stream or reading ran, otherwise
// the reason it never started. UI thread only; the events are taken by a timer that runs only
// while a launch is being followed.
class SoundProof : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSilenceMs = 2000;
    static constexpr int kPollMs = 100;
    // A walk (directory, list, loop) whose sound stopped and did not go on within this ended.
    static constexpr int kWalkGapMs = 3000;
    // A first sound counts once the device is still there this long after it: a device that
    // fails its first write has taken a buffer and then given up.
    static constexpr int kConfirmMs = 200;

    struct Launch {
        playlog::Trigger trigger = playlog::Trigger::Auto;
        QString timetable;
        int entryId = 0;
        QString subject;
        QString source; // the file, directory, text file or station
        QString kind;   // as Core::entryLaunched gives it
        bool speechReady = true;
        QString endTime; // "hh:nn:ss", the end of the entry's window; empty when none
    };

    // `steadyNs`: the steady clock the library stamps its events with; the real one when empty.
    SoundProof(AudioLibrary &library, PlayLog &log, const Clock &clock,
               std::function<int64_t()> steadyNs = {}, QObject *parent = nullptr);
    // A launch still waiting for its sound is logged as it stands: sounded when the output
    // carried it, else stopped early (the program ended).
    ~SoundProof() override;

    // The schedule launched an entry (before its sound starts).
    void launched(const Launch &launch);
    // An entry due at `due` that was never launched: logged 错过 and flagged.
    void missed(const Launch &launch, const QDateTime &due, const QString &detail);
    // A music stream began. It belongs to the open launch when that launch is waiting for its
    // sound or is a walk still running; otherwise it is a play by hand.
    void streamStarted(StreamHandle stream, const QString &path);
    void streamEnded();
    // The open launch went out in zones: those that started it, with their streams, and those
    // whose output was gone (by name). Each zone's outcome is logged with the launch; a lost
    // zone makes it a failure (区域输出不可用) even when the others sounded.
    void zonesLaunched(const QStringList &started, const QStringList &lost,
                       const QList<StreamHandle> &streams);
    void readingStarted(const QString &path);
    void readingEnded();
    // What sounds is being cut: by the Stop command (`byStop`: by hand, the tick at the
    // entry's end, an emergency) or by a new file opened over it. A launch cut before its
    // first sound and before the silence limit was stopped early, not silent.
    void stopCommanded(bool byStop = true);

    // Asks, for each launch, whether the sound server mutes the program's output (off the UI
    // thread); a launch that sounds while muted there is silent. Empty: not asked.
    void setMuteProbe(std::function<std::optional<bool>()> probe)
    {
        m_muteProbe = std::move(probe);
    }

    // Names a play that no launch claimed: true, with the subject and the source the log shows
    // for `path`, when it is not a play by hand of that file (an emergency's alarm, say).
    using PlayNaming = std::function<bool(const QString &path, QString *subject, QString *source)>;
    void setPlayNaming(PlayNaming naming) { m_naming = std::move(naming); }

    // Takes the waiting events and decides what is due; the timer calls it.
    void poll();
    // The program's tick has woken it (every 100 ms): while a launch is followed the poll runs
    // in that wake-up, and the own timer, pushed back each time, only stands in for ticks that
    // do not come.
    void tickShared();
    static constexpr int kTickStandInMs = kPollMs + 20;
    const QTimer &pollTimer() const { return m_timer; }

    bool following() const { return m_current.has_value(); }
    // The last failure, until acknowledged (the operator opened the log).
    bool flagged() const { return m_flagged; }
    const playlog::Record &lastProblem() const { return m_lastProblem; }
    void acknowledge();

signals:
    // A launch's outcome was decided and written to the log.
    void recorded(const playlog::Record &record);
    // A launch of the schedule failed (silent, missing, no device, ...); `record` as written to
    // the log. Failures of plays by hand and auditions are logged without this.
    void problem(const playlog::Record &record);
    void flaggedChanged(bool flagged);

private:
    struct Current {
        playlog::Record record;
        QString kind;
        int64_t launchNs = 0;
        QSet<StreamHandle> streams;
        bool speech = false;   // a reading of it began
        bool decided = false;  // written to the log
        bool soundNow = false; // a stream or a reading of it runs now
        int64_t quietSinceNs = 0;
        int peak = -1;
        int64_t soundNs = -1; // the first sound, not yet confirmed
        bool cut = false;     // the Stop command ended it before it sounded
        bool stopped = false; // the Stop command ended it (a walk then ends with its gap)
        QString endTime;      // the end of its entry's window, "hh:nn:ss"; empty when none
        QDate day;            // the day it was launched
        // The sound server's answer: kMutePending, kMuteUnknown, 0 (not muted), 1 (muted).
        std::shared_ptr<std::atomic<int>> muted;
        QStringList zonesStarted;
        QStringList zonesLost;
    };

    int64_t now() const;
    void begin(const playlog::Record &record, const QString &kind);
    void decide(playlog::Outcome outcome, int delayMs, const QString &detail);
    void close();
    void take(const SoundEvent &event);
    // The stream belongs to the open launch (its early first sound too).
    void claim(StreamHandle stream);
    // A stream's first sound that no launch claimed yet: a stream prepared ahead sounds on its
    // boundary, a moment before its launch is made.
    void keepEarly(const SoundEvent &event);
    void confirmSound(bool final);
    bool isWalk() const;
    // A walk of the schedule whose window is still open: a gap between its tracks (files
    // passed over) does not end it.
    bool walkWindowOpen() const;
    playlog::Outcome notStartedOutcome(QString *detail) const;
    // The row of a play that no launch claimed.
    playlog::Record unclaimedPlay(const QString &path) const;
    void decideUnsounded();

    AudioLibrary &m_library;
    PlayLog &m_log;
    const Clock &m_clock;
    std::function<int64_t()> m_steady;
    static constexpr int kMutePending = -1;
    static constexpr int kMuteUnknown = -2;
    std::function<std::optional<bool>()> m_muteProbe;
    PlayNaming m_naming;
    std::optional<Current> m_current;
    QTimer m_timer;
    quint64 m_serial = 0;
    std::vector<SoundEvent> m_early; // the newest few first sounds no launch claimed
    bool m_flagged = false;
    playlog::Record m_lastProblem;
};
