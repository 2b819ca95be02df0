#pragma once

#include "calendar/dayrun.h"
#include "platform/clock.h"
#include "scheduler/audition.h"
#include "scheduler/dayplan.h"
#include "scheduler/entrylauncher.h"
#include "scheduler/operatingmodes.h"
#include "scheduler/soundingrow.h"
#include "scheduler/tickdecision.h"
#include "scheduler/timetablelist.h"
#include "scheduler/todaystate.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>
#include <functional>

class Clock;
class Dialogs;
class PlayerEngine;
class Sequencer;
class Settings;
class StatusBarModel;
class TDM;
class TextReader;
struct PlaybackFlags;

// The scheduler of the main window: the day plan of the active timetable, the timetable
// list, the operating modes, the 100 ms tick that launches and ends entries, and the
// once-a-minute day rollover. The window binds its widgets to the values held here and
// forwards its commands. Every time comes from the injected Clock. UI thread only.
class Scheduler : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTickMs = 100;
    // How long after each tenth of a second of the clock the tick runs.
    static constexpr int kTickLeadMs = kWakeLeadMs;
    // The wait from `now` to the next tick: just after the next tenth of a second.
    static int msToNextTick(const QTime &now);
    static constexpr int kRolloverMs = 60000;
    // How far ahead of a second boundary the single file of a row due there is opened and
    // set to start on the boundary's sample.
    static constexpr int kPrepareLeadMs = 300;
    // How far ahead the tick tells of a launch (launchDueSoon).
    static constexpr int kLookAheadSeconds = 4;
    // The status line when the database could not take the calendar's tables.
    static inline const QString kCalendarUnavailableMessage =
        QStringLiteral("数据库文件不能写入，未能建立校历数据表：特殊作息日和调休不起作用");

    Scheduler(TDM &tdm, Settings &settings, const Clock &clock, Dialogs &dialogs,
              PlayerEngine &engine, Sequencer &sequencer, TextReader &reader,
              StatusBarModel &status, PlaybackFlags &flags, QObject *parent = nullptr);

    DayPlan &dayPlan() { return m_plan; }
    const DayPlan &dayPlan() const { return m_plan; }
    TimetableList &Comb1() { return m_comb1; }
    OperatingModes &modes() { return m_modes; }
    const OperatingModes &modes() const { return m_modes; }
    EntryLauncher &launcher() { return m_launcher; }

    // The day plan's part of the start-up, with the values read from the settings file:
    // start values of the modes, the timetable list, the active timetable and its plan.
    void startup(int scheduling, bool sunnyMode, bool bellSystemOn);
    // Starts playmp3 (the tick) and chk_login (the rollover); they run until exit.
    void startTimers();

    // Fills the timetable list and binds the entry query to the remembered timetable; the
    // day plan is not rebuilt.
    void getschlist();
    // Rebuilds the day plan from the entry query's current rows. The rows already dealt with
    // today keep their marks (DayPlan::reload): an edit never rings a bell a second time.
    void getsgrid2data();
    // Marks the rows whose end time has passed.
    void chkhaveplayed();
    // The user picked another timetable in Comb1 (selectedIndex already set). False when the
    // store could not be read: the error box was shown and the plan is as it was.
    bool Comb1Change();

    // The tick's timer, to be looked at (its rhythm); only the scheduler arms it.
    const QTimer &tickTimer() const { return playmp3; }
    void playmp3Timer();   // the scheduler tick
    void chk_loginTimer(); // the day rollover

    // The acts of the mode buttons (see OperatingModes); the caller has asked the user.
    void lock();
    void unlock(); // the password was checked
    void setSunnyMode(bool sunny);
    // Resuming marks the rows whose end time passed during the pause: they are not played late.
    void setBellSystemOn(bool on);

    // Held by an emergency: the tick launches, ends and marks nothing until it is let go.
    void setHeld(bool held)
    {
        m_held = held;
        if (held)
            m_sounding.endTurn(); // the emergency stopped what the row played
        publishToday();
        reviewPreparedLaunch();
    }
    bool held() const { return m_held; }

    // Whether the schedule's launches may sound `msAhead` ms from now: no on a PC that stands
    // by for another of its group. Asked at every launch and every preparation of one, so it
    // must be cheap and never wait. Empty (the default): always. A row that comes due while
    // the gate is shut is marked dealt with and not sounded: another PC rings it, and a PC
    // that takes over later rings what comes due from then on, never a bell late.
    void setLaunchGate(std::function<bool(int msAhead)> gate)
    {
        m_launchGate = std::move(gate);
        reviewPreparedLaunch();
    }

    void playmp3file2(const QString &id, int row) { m_launcher.playmp3file2(id, row); }
    void playradio(const QString &address, bool manual) { m_launcher.playradio(address, manual); }
    // The manual audition of entry row `row` (1..N); out of range does nothing.
    void N21Click(int row)
    {
        emit auditionStarting(row);
        m_audition.N21Click(row);
    }
    // The same audition of a stored source (the entry editor's test-play).
    void audition(const QString &source) { m_audition.play(source); }

    // What today runs, as the calendar decided it at the start or the last rollover (or as the
    // user's pick of another timetable changed it).
    const calendar::DayRun &calendarDay() const { return m_day; }
    // What today is, as the tick last saw it: the one answer for every reader (todayChanged
    // tells of each change).
    const TodayState &today() const { return m_today; }
    // What the sound the last launch started does, as the core hears of it: today's sounding
    // row and now/next line follow. `byHand`: the user started the music himself.
    void soundStarted(const QString &path, bool byHand);
    void soundEnded();
    void readingChanged(bool reading); // a station's switching is seen by the next tick
    // The calendar was changed for today: today is decided again, its day plan rebuilt (the
    // rows already dealt with keep their marks) and the rows whose end time has passed marked.
    // False when the store could not be read: the error box was shown.
    bool reloadCalendarDay();
    // Another bell PC changed the shared store: the timetable list is read again and, unless
    // the active timetable is gone, today's day plan rebuilt from the store; rows of the same
    // entry id keep their marks and the rows whose end time has passed are marked. A rename of
    // the active timetable (renamedFrom to renamedTo) is followed. Returns whether the active
    // timetable is still there (false: the day plan was kept as it was). The error box is shown
    // when the store could not be read.
    bool refreshFromStore(const QString &renamedFrom = QString(),
                          const QString &renamedTo = QString());

    // The timetable whose day plan is shown: its position in the list and its name.
    int activeTimetableIndex() const { return ActiveTimetableIndex; }
    const QString &activeTimetableName() const { return ActiveTimetableName; }
    // The timetable the day plan's rows were read from, without surrounding blanks: on a special
    // day the calendar's, not the active one. What the play log names for a row that rang.
    const QString &dayPlanTimetable() const { return m_planTimetable; }

signals:
    // The timetable list or a mode changed; the window refreshes the toolbar.
    void changed();
    // Another timetable became the active one (start-up or the user's pick in Comb1).
    void activeTimetableChanged(int index, const QString &name);
    // The tick (or a test) launched day-plan row `row`; kind and target as
    // launch::eventKind() and launch::Action::target give them.
    void entryLaunched(int row, const QString &kind, const QString &target);
    // The operator auditions day-plan row `row` (any number; out of range does nothing).
    void auditionStarting(int row);
    // A row will be launched in about `msFromNow` ms (within kLookAheadSeconds): told once a
    // second while it is so, so that a resting audio output is opened in time for it.
    void launchDueSoon(int msFromNow);
    // The rollover noticed a new date and rebuilt the day plan.
    void dayRolledOver(const QDate &today);
    // A tick ran (every kTickMs): other periodic work due now can share its wake-up.
    void ticked();
    // Today's state changed: a new date, the calendar's decision, a mode, the hold.
    void todayChanged(const TodayState &today);
    // Day-plan row `row` came due while the launch gate was shut: marked, not sounded.
    void launchWithheld(int row);

private:
    // Steps 1 to 5 of the tick at the clock reading `t`.
    void tickAt(const QDateTime &t);
    // The tick's inputs at the clock reading `t`.
    tick::Inputs inputsAt(const QDateTime &t) const;
    // Prepares the launch at the next second boundary (tick::lookahead), or drops what was
    // prepared when nothing fits any more: after every tick and every change of a mode or of
    // the day plan.
    void reviewPreparedLaunch(const QDateTime &t);
    void reviewPreparedLaunch();
    // Works out today's state at the clock's reading and publishes it when it changed.
    void publishToday();
    // Without `withNext` the now/next line is left as it was (worked out at the next call).
    void publishToday(const QDateTime &t, bool withNext = true);
    void setActiveTimetable(int index, const QString &name);
    void armTick();
    // Once a clock second: emits launchDueSoon for the first row whose launch is near.
    void lookAhead(const QDateTime &now, const tick::Inputs &in);
    // Disables Play, Pause and Stop and releases the stream under an automatic reading or
    // station entry.
    void silenceMusic();
    // Decides what `date` runs (calendar::decide) and fills the day plan with it; a special day
    // whose timetable is gone gets a status line. With `rebindEntryQuery` the shared entry query
    // is bound to that timetable too, as at the start. With `keepMarks` the rows already dealt
    // with keep their marks (the same day); without, every mark is cleared (a start, a new day).
    void loadCalendarDay(const QDate &date, bool rebindEntryQuery = true, bool keepMarks = true);
    // The start-up's part of the calendar: today's timetable, weekday and no-broadcast state.
    void startCalendarDay();
    // The timetable the day plan is built from: today's special timetable, else Comb1's.
    QString planTimetable() const;
    // Runs a command; an error it does not handle itself is shown in the error box and the
    // command goes no further, as a timer or button handler must not end the program. False
    // when it was stopped so.
    bool guarded(const std::function<void()> &command);

    QTimer playmp3;   // the tick, re-armed after each run
    QTimer chk_login; // the day rollover, once a minute

    TDM &m_tdm;
    Settings &m_settings;
    const Clock &m_clock;
    Dialogs &m_dialogs;
    PlayerEngine &m_engine;
    PlaybackFlags &m_flags;
    StatusBarModel &m_status;
    calendar::DayRun m_day;
    DayPlan m_plan;
    TimetableList m_comb1;
    OperatingModes m_modes;
    Sequencer &m_sequencer;
    EntryLauncher m_launcher;
    ManualAudition m_audition;
    int ActiveTimetableIndex = 0;
    QString ActiveTimetableName;
    QString m_planTimetable;
    bool m_held = false;
    std::function<bool(int msAhead)> m_launchGate;
    int m_lookedAheadSecond = -1; // the clock second lookAhead last ran in
    SoundingRow m_sounding;
    TodayState m_today;
    // The now/next line is worked out again only when the second, the plan or the rest of
    // today's state changed since: the per-tick cost stays that of the tick.
    QString m_nextAt;
    int m_nextFrom = 0; // the second of the day the line was last worked out from scratch
    bool m_nextStale = true;
    bool m_publishQueued = false;
};
