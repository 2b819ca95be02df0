#include "scheduler/scheduler.h"

#include "audio/playerengine.h"
#include "audio/sequencer.h"
#include "base/playbackflags.h"
#include "base/settings.h"
#include "base/statusbarmodel.h"
#include "base/textrules.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "scheduler/passedrows.h"
#include "store/tdm.h"

#include <algorithm>
#include <exception>

namespace
{
const QString kTimeFormat = QStringLiteral("hh:mm:ss");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
} // namespace

Scheduler::Scheduler(TDM &tdm, Settings &settings, const Clock &clock, Dialogs &dialogs,
                     PlayerEngine &engine, Sequencer &sequencer, TextReader &reader,
                     StatusBarModel &status, PlaybackFlags &flags, QObject *parent)
    : QObject(parent), m_tdm(tdm), m_settings(settings), m_clock(clock), m_dialogs(dialogs),
      m_engine(engine), m_flags(flags), m_status(status), m_modes(m_comb1), m_sequencer(sequencer),
      m_launcher(m_plan, engine, sequencer, reader, status, flags),
      m_audition(m_plan, engine, sequencer, reader, m_launcher, dialogs)
{
    // Any change of a mode is a change of the toolbar.
    connect(&m_modes, &OperatingModes::lockChanged, this, &Scheduler::changed);
    connect(&m_modes, &OperatingModes::weatherChanged, this, &Scheduler::changed);
    connect(&m_modes, &OperatingModes::bellSystemChanged, this, &Scheduler::changed);
    connect(&m_modes, &OperatingModes::weatherChanged, this, [this] { publishToday(); });
    connect(&m_modes, &OperatingModes::bellSystemChanged, this, [this] { publishToday(); });
    connect(&m_modes, &OperatingModes::noMusicTodayChanged, this, [this] { publishToday(); });
    m_launcher.onLaunch = [this](int row, const launch::Action &action) {
        const QString kind = launch::eventKind(action);
        m_sounding.launched(row, kind, action.target, m_plan.cell(row, DayPlan::Id));
        emit entryLaunched(row, kind, action.target);
        publishToday();
    };
    // Any change of the day plan may change the next row: the line is worked out again once
    // the change is over (a rebuild or a marking of many rows is many changes), or at the end
    // of the tick that made it.
    const auto planChanged = [this] {
        m_nextStale = true;
        if (m_publishQueued)
            return;
        m_publishQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_publishQueued = false;
                if (m_nextStale)
                    publishToday();
            },
            Qt::QueuedConnection);
    };
    connect(&m_plan, &QAbstractItemModel::modelReset, this, planChanged);
    connect(&m_plan, &QAbstractItemModel::dataChanged, this, planChanged);
    connect(&m_plan, &QAbstractItemModel::rowsInserted, this, planChanged);
    connect(&m_plan, &QAbstractItemModel::rowsRemoved, this, planChanged);
    connect(&m_plan, &QAbstractItemModel::layoutChanged, this, planChanged);

    // The tick is re-armed after every run for just after the clock's next tenth of a second, so
    // that a bell rings within a few milliseconds of the second after its start time however
    // long the start-up took, and a busy moment cannot shift the rhythm for good.
    playmp3.setInterval(kTickMs);
    playmp3.setSingleShot(true);
    playmp3.setTimerType(Qt::PreciseTimer);
    chk_login.setInterval(kRolloverMs);
    connect(&playmp3, &QTimer::timeout, this, [this] {
        playmp3Timer();
        armTick();
        emit ticked();
    });
    connect(&chk_login, &QTimer::timeout, this, &Scheduler::chk_loginTimer);
}

void Scheduler::startup(int scheduling, bool sunnyMode, bool bellSystemOn)
{
    m_modes.start(sunnyMode, bellSystemOn);
    const int previousIndex = ActiveTimetableIndex;
    ActiveTimetableIndex = scheduling; // the list is filled and selected by it
    getschlist();
    m_comb1.select(ActiveTimetableIndex);
    ActiveTimetableIndex = previousIndex;
    setActiveTimetable(scheduling, trimBlanksAndControls(m_comb1.text()));
    startCalendarDay();
    emit changed();
}

void Scheduler::startTimers()
{
    armTick();
    chk_login.start();
}

int Scheduler::msToNextTick(const QTime &now)
{
    return kTickMs - now.msec() % kTickMs + kTickLeadMs;
}

void Scheduler::armTick()
{
    playmp3.start(msToNextTick(m_clock.now().time()));
}

void Scheduler::getschlist()
{
    guarded([this] {
        m_comb1.items = m_tdm.timetableNames();
        m_comb1.select(ActiveTimetableIndex);
        m_tdm.getgriddata(planTimetable());
    });
    emit changed();
}

void Scheduler::getsgrid2data()
{
    m_plan.reload(m_tdm.entryRows());
    m_planTimetable = trimBlanksAndControls(m_tdm.boundTimetable());
    reviewPreparedLaunch();
}

void Scheduler::setActiveTimetable(int index, const QString &name)
{
    const bool changedNow = index != ActiveTimetableIndex || name != ActiveTimetableName;
    ActiveTimetableIndex = index;
    ActiveTimetableName = name;
    if (changedNow)
        emit activeTimetableChanged(index, name);
}

void Scheduler::chkhaveplayed()
{
    ::chkhaveplayed(m_plan, Clock::timeText(m_clock.now().time()), m_modes.bellSystemOn(),
                    m_modes.noMusicToday(), m_modes.sunnyMode());
    // The plan may have been moved (a shift) or rebuilt: what was prepared may no longer fit.
    reviewPreparedLaunch();
}

bool Scheduler::Comb1Change()
{
    const bool done = guarded([this] {
        // A pick of another timetable runs it for the rest of the day, whatever the calendar
        // chose (special day, term or rotation week); the same one again (the restore of a
        // temporary shift) keeps what the calendar chose.
        if (m_comb1.selectedIndex != ActiveTimetableIndex ||
            m_comb1.text() != ActiveTimetableName) {
            m_day.specialDay = false;
            m_day.termTimetable = false;
            m_day.rotationTimetable = false;
            m_day.timetable = trimBlanksAndControls(m_comb1.text());
        }
        setActiveTimetable(m_comb1.selectedIndex, m_comb1.text());
        m_tdm.getgriddata(planTimetable());
        getsgrid2data();
        chkhaveplayed();
    });
    reviewPreparedLaunch();
    emit changed();
    return done;
}

void Scheduler::playmp3Timer()
{
    // One reading of the clock per tick: within a tick every comparison sees the same second.
    const QDateTime t = m_clock.now();
    // The now/next line waits until the launch is done: its scan never delays a bell.
    publishToday(t, false);
    tickAt(t);
    reviewPreparedLaunch(t);
    // What the tick started or stopped (a station's switch included) is in today's state.
    publishToday(t);
}

void Scheduler::publishToday()
{
    publishToday(m_clock.now());
}

void Scheduler::publishToday(const QDateTime &t, bool withNext)
{
    TodayState next = todayState(t.date(), m_day, m_modes, m_held);
    next.soundingRow = m_sounding.row(m_plan, m_flags.RadioPlaying);
    const QString at = Clock::timeText(t.time());
    next.next = m_today.next;
    TodayState same = m_today;
    same.next = next.next;
    const bool sameDay = !m_nextStale && same == next;
    const int second = t.time().msecsSinceStartOfDay() / 1000;
    if (withNext && sameDay && at != m_nextAt && second >= m_nextFrom &&
        second < next.next.stableUntil) {
        // The same row as a second ago: only the wait moved on.
        next.next = nextentry::retimed(m_plan, next.next, at);
        m_nextAt = at;
    } else if (withNext && (!sameDay || at != m_nextAt)) {
        tick::Inputs in;
        in.now = at;
        in.weekdayColumn = next.weekdayColumn;
        in.bellSystemOn = next.bellSystemOn;
        in.noMusicToday = next.noMusicToday;
        in.sunnyMode = next.sunnyMode;
        next.next = nextentry::decide(m_plan, in, next.soundingRow, next.held);
        m_nextAt = at;
        m_nextFrom = second;
        m_nextStale = false;
    }
    if (next == m_today)
        return;
    m_today = next;
    emit todayChanged(m_today);
}

void Scheduler::soundStarted(const QString &path, bool byHand)
{
    m_sounding.playbackStarted(path, byHand);
    publishToday();
}

void Scheduler::soundEnded()
{
    m_sounding.playbackEnded();
    publishToday();
}

void Scheduler::readingChanged(bool reading)
{
    m_sounding.setReading(reading);
    publishToday();
}

tick::Inputs Scheduler::inputsAt(const QDateTime &t) const
{
    tick::Inputs in;
    in.now = Clock::timeText(t.time());
    // Today's published state where it is for this date (every tick); a look ahead past
    // midnight works the other date out by the same rule.
    in.weekdayColumn = m_today.date == t.date()
                           ? m_today.weekdayColumn
                           : todayState(t.date(), m_day, m_modes, m_held).weekdayColumn;
    in.bellSystemOn = m_modes.bellSystemOn();
    in.noMusicToday = m_modes.noMusicToday();
    in.sunnyMode = m_modes.sunnyMode();
    in.manualPlayOn = m_engine.manualPlayOn();
    in.readingAloud = m_flags.ReadingAloud.load();
    in.radioPlaying = m_flags.RadioPlaying;
    in.streamPresent = m_engine.streamPresent();
    return in;
}

void Scheduler::tickAt(const QDateTime &t)
{
    if (m_held)
        return;
    const tick::Inputs in = inputsAt(t);

    const int count = m_plan.entryCount();
    if (tick::idle(count, in))
        return;
    const tick::Ending ending =
        tick::decideEnding(count, tick::anyWindowOpen(m_plan, count, in.now), in);
    if (ending.stop)
        m_engine.mp3_stopClick();
    // With ducking on the music steps aside for the reading or the station instead.
    if ((ending.releaseForReading || ending.releaseForRadio) && !m_engine.duckingOn())
        silenceMusic();

    // Each row is decided when it is reached, against the plan as it is then: a launch that
    // lets other events run (an error box) cannot make a row start twice.
    const int rows = m_plan.entryCount();
    for (int r = 1; r <= rows; ++r) {
        switch (tick::decideRow(m_plan, r, in)) {
        case tick::RowAction::None:
            break;
        case tick::RowAction::MarkSkipped:
            m_plan.setMark(r, DayPlan::kSkipped);
            break;
        case tick::RowAction::Launch:
            if (m_launchGate && !m_launchGate(0)) {
                m_engine.dropPrepared();
                m_plan.markLaunched(r);
                emit launchWithheld(r);
                break;
            }
            // A stream prepared for this row is what its launch plays.
            m_engine.claimPrepared(m_plan.cell(r, DayPlan::Id));
            m_launcher.playmp3file2(m_plan.cell(r, DayPlan::Id), r);
            break;
        }
    }
    lookAhead(t, in);
}

void Scheduler::lookAhead(const QDateTime &now, const tick::Inputs &in)
{
    const int second = now.time().msecsSinceStartOfDay() / 1000;
    if (second == m_lookedAheadSecond)
        return;
    m_lookedAheadSecond = second;
    // The rows the tick would launch a few seconds from now, by the tick's own rules.
    tick::Inputs ahead = in;
    ahead.now = Clock::timeText(now.addSecs(kLookAheadSeconds).time());
    const int rows = m_plan.entryCount();
    for (int r = 1; r <= rows; ++r) {
        if (tick::decideRow(m_plan, r, ahead) != tick::RowAction::Launch)
            continue;
        // A window opens once the clock is past its start second.
        const QTime start = QTime::fromString(m_plan.cell(r, DayPlan::Start), kTimeFormat);
        const int ms = start.isValid() ? now.time().msecsTo(start) + 1000 : 0;
        emit launchDueSoon(std::clamp(ms, 0, kLookAheadSeconds * 1000));
        return;
    }
}

void Scheduler::reviewPreparedLaunch()
{
    reviewPreparedLaunch(m_clock.now());
}

void Scheduler::reviewPreparedLaunch(const QDateTime &t)
{
    const tick::Lookahead next =
        m_held ? tick::Lookahead{} : tick::lookahead(m_plan, t, inputsAt(t), kPrepareLeadMs);
    if (next.row == 0) {
        m_engine.dropPrepared();
        return;
    }
    // A prepared stream starts by itself on its boundary's sample: only while the gate will
    // still be open at the tick that claims it. Otherwise (a PC that stands by) it is held
    // open, silent, for a takeover before the launch.
    const QString id = m_plan.cell(next.row, DayPlan::Id);
    if (m_launchGate && !m_launchGate(next.msToBoundary + kTickMs))
        m_engine.prepareHeld(id, next.path, next.msToBoundary);
    else
        m_engine.prepareLaunch(id, next.path, next.msToBoundary);
}

void Scheduler::silenceMusic()
{
    m_engine.silence();
}

void Scheduler::chk_loginTimer()
{
    guarded([this] {
        const QDate today = m_clock.now().date();
        const QString todayText = today.toString(kDateFormat);
        if (m_settings.readOpendate() == todayText)
            return;
        m_settings.writeOpendate(todayText);
        // Yesterday's scheduled walk is over, whatever the time of day says.
        m_sequencer.endScheduledWalk();
        // The shared entry query is left alone: an editing window left open overnight may
        // hold it bound to another timetable. Yesterday's marks go.
        loadCalendarDay(today, false, false);
        chkhaveplayed();
        m_modes.setNoMusicToday(m_day.noBroadcast);
        emit dayRolledOver(today);
    });
}

void Scheduler::startCalendarDay()
{
    if (!m_tdm.upgradeError().isEmpty())
        m_status.setPanel(StatusBarModel::kPanels - 1, kCalendarUnavailableMessage);
    loadCalendarDay(m_clock.now().date(), true, false);
    m_modes.setNoMusicToday(m_day.noBroadcast);
}

bool Scheduler::reloadCalendarDay()
{
    const bool done = guarded([this] {
        loadCalendarDay(m_clock.now().date());
        // The silence first: a date that stops being a no-broadcast date gets its passed rows
        // marked, so that nothing of the morning is played late.
        m_modes.setNoMusicToday(m_day.noBroadcast);
        chkhaveplayed();
    });
    emit changed();
    return done;
}

bool Scheduler::refreshFromStore(const QString &renamedFrom, const QString &renamedTo)
{
    bool present = true;
    guarded([&] {
        const QStringList names = m_tdm.timetableNames();
        QString active = ActiveTimetableName;
        if (!renamedFrom.isEmpty() && !renamedTo.isEmpty() &&
            trimBlanksAndControls(renamedFrom) == trimBlanksAndControls(active))
            active = renamedTo;
        const int index = names.indexOf(active);
        if (index < 0) {
            // Deleted elsewhere: today's bells keep ringing from the plan already loaded.
            present = false;
            return;
        }
        const bool followQuery = trimBlanksAndControls(m_tdm.boundTimetable()) == planTimetable();
        m_comb1.items = names;
        m_comb1.select(index);
        setActiveTimetable(index, names.at(index));
        // An entry editor may have the shared entry query bound elsewhere: it stays there.
        loadCalendarDay(m_clock.now().date(), followQuery);
        m_modes.setNoMusicToday(m_day.noBroadcast);
        chkhaveplayed();
    });
    emit changed();
    return present;
}

void Scheduler::loadCalendarDay(const QDate &date, bool rebindEntryQuery, bool keepMarks)
{
    // A holiday record whose mp3 column is empty counts as false, music plays: an empty
    // yes/no column is false everywhere else in the program too.
    m_day = calendar::decide(m_tdm.Conn1(), date, trimBlanksAndControls(ActiveTimetableName),
                             m_tdm.timetableNames());
    if (rebindEntryQuery)
        m_tdm.getgriddata(m_day.timetable);
    const QList<EntryRecord> entries =
        rebindEntryQuery ? m_tdm.entryRows() : m_tdm.entriesOf(m_day.timetable);
    if (keepMarks)
        m_plan.reload(entries);
    else
        m_plan.getsgrid2data(entries);
    m_planTimetable = m_day.timetable;
    if (!m_day.missingTimetable.isEmpty())
        m_status.setPanel(StatusBarModel::kPanels - 1, calendar::missingTimetableMessage(m_day));
    publishToday();
    reviewPreparedLaunch();
}

QString Scheduler::planTimetable() const
{
    if (m_day.fromCalendar() && m_day.date == m_clock.now().date())
        return m_day.timetable;
    return trimBlanksAndControls(m_comb1.text());
}

void Scheduler::lock()
{
    m_modes.lock();
}

void Scheduler::unlock()
{
    m_modes.unlock();
}

void Scheduler::setSunnyMode(bool sunny)
{
    m_modes.setSunnyMode(sunny);
    reviewPreparedLaunch();
}

void Scheduler::setBellSystemOn(bool on)
{
    if (m_modes.setBellSystemOn(on))
        chkhaveplayed(); // rows whose end passed during the pause are not played late
    reviewPreparedLaunch();
}

bool Scheduler::guarded(const std::function<void()> &command)
{
    try {
        command();
        return true;
    } catch (const std::exception &e) {
        m_dialogs.ShowError(QString::fromUtf8(e.what()));
        return false;
    }
}
