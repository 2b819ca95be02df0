/*
 * Decides what a scheduler tick should do from the plan and a snapshot of inputs, without changing
 * either. decideEnding settles whether the tick goes idle, stops playback or frees the stream, and
 * decideRow judges one row at a time. lookahead runs the same decideRow against the next second's
 * clock text, so that a prepared file agrees with what the tick at that second would launch.
 */
#include "scheduler/tickdecision.h"

#include "scheduler/dayplan.h"
#include "scheduler/launchdispatch.h"

namespace tick
{

bool anyWindowOpen(const DayPlan &plan, int count, const QString &now)
{
    for (int r = 1; r <= count && r <= plan.entryCount(); ++r) {
        const DayPlan::Row &row = plan.entry(r);
        if (windowOpen(row[DayPlan::Start], row[DayPlan::End], now))
            return true;
    }
    return false;
}

bool idle(int entryCount, const Inputs &in)
{
    return !in.bellSystemOn || entryCount < 1 || in.noMusicToday;
}

Ending decideEnding(int entryCount, bool someWindowOpen, const Inputs &in)
{
    Ending out;
    if (idle(entryCount, in)) {
        out.idle = true;
        return out;
    }
    // Manual play returns with every flag false, so neither a closed window nor a reading nor a
    // station touches what the user started.
    if (in.manualPlayOn)
        return out;
    if (!someWindowOpen) {
        out.stop = true;
        return out;
    }
    out.releaseForReading = in.readingAloud && in.streamPresent;
    out.releaseForRadio = in.radioPlaying && in.streamPresent;
    return out;
}

RowAction decideRow(const DayPlan &plan, int row, const Inputs &in)
{
    if (row < 1 || row > plan.entryCount())
        return RowAction::None;
    // The three tests have no effects, so the cheapest comes first: most rows of a long
    // day are already marked.
    const DayPlan::Row &cells = plan.entry(row);
    if (!cells[DayPlan::Mark].isEmpty())
        return RowAction::None;
    if (cells[in.weekdayColumn] != DayPlan::kYes)
        return RowAction::None;
    if (!windowOpen(cells[DayPlan::Start], cells[DayPlan::End], in.now))
        return RowAction::None;
    if (DayPlan::excludedByWeather(cells[DayPlan::Weather], in.sunnyMode))
        return RowAction::MarkSkipped;
    return RowAction::Launch;
}

Lookahead lookahead(const DayPlan &plan, const QDateTime &now, const Inputs &in, int leadMs)
{
    Lookahead out;
    // At 10:00:00.950 this is 50 and the boundary is 10:00:01.000; exactly on a second it is 1000,
    // not 0.
    const int ms = 1000 - now.time().msec();
    const QDateTime boundary = now.addMSecs(ms);
    if (ms > leadMs || boundary.date() != now.date())
        return out;
    Inputs next = in;
    next.now = boundary.toString(QStringLiteral("hh:mm:ss"));
    const int count = plan.entryCount();
    if (idle(count, next))
        return out;
    for (int r = 1; r <= count; ++r) {
        if (decideRow(plan, r, next) != RowAction::Launch)
            continue;
        const launch::Action action =
            launch::decide(plan.cell(r, DayPlan::Source), plan.cell(r, DayPlan::PlayMode),
                           plan.cell(r, DayPlan::Loop));
        if (action.kind == launch::Kind::Nothing)
            continue;
        // A later launch that is not a single file puts row back to 0, so an earlier row's file is
        // not prepared when something else would sound after it.
        out.row = action.kind == launch::Kind::SingleFile ? r : 0;
        out.path = action.target;
    }
    if (out.row == 0)
        out.path.clear();
    else
        out.msToBoundary = ms;
    return out;
}

} // namespace tick
