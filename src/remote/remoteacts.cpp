/*
 * Gives the web page a JSON picture of the program and passes its commands on. The constructor
 * joins many signals of the core into the single changed() and keeps the paths of the music and
 * the reading now sounding; state() reports these beside values read afresh from the scheduler,
 * the modes and the emergency. command() checks a path's arguments before acting on them. Refusals
 * become statuses: 400 for bad arguments, 404 for an unknown path, 409 when the program declines,
 * 500 when a timetable change fails.
 */
#include "remote/remoteacts.h"
#include "remote/remoteserver.h"

#include "audio/playerengine.h"
#include "core/commands.h"
#include "core/core.h"
#include "core/storefollower.h"
#include "platform/clock.h"
#include "scheduler/dayplan.h"
#include "scheduler/emergency.h"
#include "scheduler/operatingmodes.h"
#include "scheduler/scheduler.h"
#include "store/emergencystore.h"
#include "store/tdm.h"

#include <QDateTime>
#include <QJsonArray>

namespace
{

// How the record names a request from the web page: "网页 " and the address it came from.
QString webOrigin(const QHostAddress &peer)
{
    bool v4 = false;
    const quint32 ip4 = peer.toIPv4Address(&v4);
    return QStringLiteral("网页 ") + (v4 ? QHostAddress(ip4).toString() : peer.toString());
}

http::Response done()
{
    return http::jsonResponse(QJsonObject{{"ok", true}});
}

} // namespace

RemoteActs::RemoteActs(Core &core, QObject *parent) : QObject(parent), m_core(core)
{
    // The slots that keep the paths are connected before the ones that emit changed(). Qt calls
    // slots in the order of connection, so a listener that calls state() from changed() already
    // finds the new path.
    connect(&core, &Core::playbackStarted, this,
            [this](const QString &path) { m_musicPath = path; });
    connect(&core, &Core::playbackEnded, this, [this] { m_musicPath.clear(); });
    connect(&core, &Core::readingStarted, this,
            [this](const QString &path) { m_readingPath = path; });
    connect(&core, &Core::readingEnded, this, [this] { m_readingPath.clear(); });
    // Each loop's list must hold signals of one and the same type, because auto deduces a single
    // type for it. changed() takes no arguments, so the path is dropped here.
    for (auto signal : {&Core::playbackStarted, &Core::readingStarted})
        connect(&core, signal, this, &RemoteActs::changed);
    for (auto signal : {&Core::playbackEnded, &Core::readingEnded})
        connect(&core, signal, this, &RemoteActs::changed);
    connect(&core, &Core::entryLaunched, this, &RemoteActs::changed);
    connect(&core, &Core::standbyStatusChanged, this, &RemoteActs::changed);
    connect(&core.scheduler(), &Scheduler::changed, this, &RemoteActs::changed);
    connect(&core.scheduler(), &Scheduler::todayChanged, this, &RemoteActs::changed);
    const OperatingModes *modes = &core.scheduler().modes();
    connect(modes, &OperatingModes::weatherChanged, this, &RemoteActs::changed);
    connect(modes, &OperatingModes::bellSystemChanged, this, &RemoteActs::changed);
    connect(modes, &OperatingModes::noMusicTodayChanged, this, &RemoteActs::changed);
    connect(&core.scheduler(), &Scheduler::activeTimetableChanged, this, &RemoteActs::changed);
    connect(&core.emergency(), &Emergency::changed, this, &RemoteActs::changed);
    connect(&core.storeFollower(), &StoreFollower::followed, this, &RemoteActs::changed);
}

void RemoteActs::pageSeen()
{
    // Each call asks for 20 seconds, far more than the page's one-second interval, so a few late
    // or lost requests do not let the output rest.
    m_core.audio().keepOutputAwake(RemoteServer::kPresenceAwakeMs);
}

http::Response RemoteActs::allClear(const QHostAddress &peer)
{
    // An empty text means the all-clear was accepted; otherwise the text is the reason and goes to
    // the page as the message of a 409.
    const QString refused = m_core.commands().allClear(webOrigin(peer));
    if (!refused.isEmpty())
        return http::errorResponse(409, refused);
    return done();
}

ConnectionSpec RemoteActs::storeSpec() const
{
    return m_core.store().connectionSpec();
}

void RemoteActs::storeEdited(const QList<StoreChange> &changes)
{
    TDM &store = m_core.store();
    if (store.isServerStore())
        return;
    // Emitted on the store's behalf, once for each change and in the list's order, so whatever
    // listens to the store needs no separate path for edits from the page.
    for (const StoreChange &c : changes)
        emit store.storeChanged(c);
}

http::Response RemoteActs::command(const QByteArray &path, const QJsonObject &args,
                                   const QHostAddress &peer)
{
    Scheduler &scheduler = m_core.scheduler();
    if (path == "/api/bellsystem") {
        // Only a real JSON boolean passes. Without this test a missing "on", or the text "true",
        // would be read by toBool() as false and switch the bell system off.
        if (!args.value("on").isBool())
            return http::errorResponse(400);
        m_core.commands().setBellSystemOn(args.value("on").toBool());
    } else if (path == "/api/weather") {
        if (!args.value("sunny").isBool())
            return http::errorResponse(400);
        m_core.commands().setSunnyMode(args.value("sunny").toBool());
    } else if (path == "/api/stop") {
        if (!m_core.commands().stop())
            return http::errorResponse(409, Emergency::kPlayerHeld);
    } else if (path == "/api/audition") {
        // Tested before the row is looked at, so while the player is held even a malformed row is
        // answered with 409 and not 400.
        if (m_core.engine().handsOff())
            return http::errorResponse(409, Emergency::kPlayerHeld);
        const QJsonValue row = args.value("row");
        // The number is tested as a double first: the range check stands before the cast, because
        // casting a double outside int's range is undefined. With 12 entries, 1 to 12 pass; 0, 13
        // and 2.5 get 400. Anything that is not a number becomes -1 and fails as well.
        const double value = row.toDouble(-1);
        if (!row.isDouble() || !(value >= 1 && value <= scheduler.dayPlan().entryCount()) ||
            value != static_cast<int>(value))
            return http::errorResponse(400);
        scheduler.N21Click(static_cast<int>(value));
    } else if (path == "/api/emergency") {
        if (!args.value("name").isString() || !args.value("drill").isBool())
            return http::errorResponse(400);
        // Both arguments are required, so a request that leaves out "drill" is refused and does
        // not count as a real alarm or a drill by default.
        const QString refused = m_core.commands().startEmergency(
            args.value("name").toString(), args.value("drill").toBool(), webOrigin(peer));
        if (!refused.isEmpty())
            return http::errorResponse(409, refused);
    } else if (path == "/api/timetable") {
        const QJsonValue index = args.value("index");
        // The index counts from 0, unlike the audition row: with three timetables 0, 1 and 2 pass
        // and 3 is refused. An empty list refuses every index.
        const double value = index.toDouble(-1);
        if (!index.isDouble() || !(value >= 0 && value < scheduler.Comb1().items.size()) ||
            value != static_cast<int>(value))
            return http::errorResponse(400);
        // Comb1Change() takes no argument, so the choice is made in the list first. The old index
        // is kept to put the selection back when the change fails; otherwise the list would go on
        // showing a timetable that was not taken up.
        const int before = scheduler.Comb1().selectedIndex;
        scheduler.Comb1().select(static_cast<int>(value));
        if (!scheduler.Comb1Change()) {
            scheduler.Comb1().select(before);
            return http::errorResponse(500);
        }
    } else {
        return http::errorResponse(404);
    }
    // Reached only by the branches that did not return a refusal.
    return done();
}

QJsonObject RemoteActs::state() const
{
    Scheduler &scheduler = m_core.scheduler();
    const OperatingModes &modes = scheduler.modes();
    const DayPlan &plan = scheduler.dayPlan();
    const Clock &clock = m_core.clock();
    // The clock is read once for both the time and the date, so an answer built around midnight
    // cannot pair 23:59:59 with the next day's date.
    const QDateTime now = clock.now();
    const QString nowText = now.time().toString(QStringLiteral("hh:mm:ss"));
    // Today as the scheduler decided it: a make-up workday shows the rows of the weekday it
    // runs as, and the sounding row and the next launch are the ones the window shows.
    const TodayState &day = scheduler.today();
    const int todayColumn = day.weekdayColumn;
    const PlayerEngine &engine = m_core.engine();

    QJsonArray rows;
    QJsonObject next;
    // Plan rows count from 1, and the same number goes out as "row", so the page can send it back
    // unchanged to /api/audition.
    for (int r = 1; r <= plan.entryCount(); ++r) {
        const QString start = plan.cell(r, DayPlan::Start);
        const QString end = plan.cell(r, DayPlan::End);
        const QString mark = plan.cell(r, DayPlan::Mark);
        const bool today = plan.cell(r, todayColumn) == DayPlan::kYes;
        QString rowState;
        // The first match wins, so the order matters. A row that is sounding shows as playing
        // whatever its mark, and a row marked done or skipped keeps that state even when today's
        // column does not say yes. Only an unmarked row is judged by the weekday.
        if (r == day.soundingRow)
            rowState = QStringLiteral("playing");
        else if (mark == DayPlan::kDone)
            rowState = QStringLiteral("done");
        else if (mark == DayPlan::kSkipped)
            rowState = QStringLiteral("skipped");
        else if (!today)
            rowState = QStringLiteral("nottoday");
        else
            rowState = QStringLiteral("pending");
        rows.append(QJsonObject{{"row", r},
                                {"start", start},
                                {"end", end},
                                {"subject", plan.cell(r, DayPlan::Subject)},
                                {"source", plan.cell(r, DayPlan::Source)},
                                {"weather", plan.cell(r, DayPlan::Weather)},
                                // names joined by "、"; empty: the default output
                                {"zones", plan.cell(r, DayPlan::Zones)},
                                {"state", rowState}});
        // The row number counts only while the state is Next. When no row matches, the object
        // stays empty and is sent as null, so the page can tell "nothing to come" from an entry.
        if (day.next.state == nextentry::State::Next && day.next.row == r) {
            next = QJsonObject{{"row", r},
                               {"start", start},
                               {"subject", plan.cell(r, DayPlan::Subject)},
                               {"seconds", day.next.waitSeconds}};
        }
    }

    QJsonArray timetables;
    // A name's position in this array is the index that /api/timetable expects, so the order must
    // not be changed here.
    for (const QString &name : scheduler.Comb1().items)
        timetables.append(name);

    const Emergency &emergency = m_core.emergency();
    QJsonArray presets;
    try {
        for (const EmergencyPreset &p : EmergencyLog::presets(m_core.store().Conn1()))
            presets.append(p.name);
    } catch (const std::exception &) {
        // A store that cannot list them leaves the list empty; the rest of the page works.
    }
    // Without an emergency only "active" is sent; the other keys are absent, not empty.
    QJsonObject emergencyState{{"active", emergency.active()}};
    if (emergency.active()) {
        emergencyState.insert("name", emergency.name());
        emergencyState.insert("drill", emergency.drill());
        emergencyState.insert("clearing", emergency.state() == Emergency::State::Clearing);
        emergencyState.insert("started",
                              emergency.startedAt().toString(QStringLiteral("HH:mm:ss")));
    }

    return QJsonObject{
        {"clock", nowText},
        {"date", now.date().toString(QStringLiteral("yyyy-MM-dd"))},
        {"rehearsalClock", dynamic_cast<const RehearsalClock *>(&clock) != nullptr},
        {"bellSystemOn", modes.bellSystemOn()},
        {"sunnyMode", modes.sunnyMode()},
        {"noMusicToday", modes.noMusicToday()},
        {"askWeather", OperatingModes::shown(modes.sunnyMode() ? OperatingModes::kAskRainMode
                                                               : OperatingModes::kAskSunnyMode)},
        {"askBellSystem", OperatingModes::shown(modes.bellSystemOn() ? OperatingModes::kAskPause
                                                                     : OperatingModes::kAskRun)},
        {"timetables", timetables},
        {"activeTimetable", QJsonObject{{"index", scheduler.activeTimetableIndex()},
                                        {"name", scheduler.activeTimetableName()}}},
        {"schoolYear", calendar::schoolYearJson(scheduler.today().day)},
        {"standby", m_core.standbyStatus()},
        {"plan", rows},
        {"next", next.isEmpty() ? QJsonValue() : QJsonValue(next)},
        {"playing", QJsonObject{{"music", m_musicPath},
                                {"paused", engine.playbackPaused()},
                                {"reading", m_readingPath}}},
        {"emergency", emergencyState},
        {"emergencyPresets", presets},
    };
}
