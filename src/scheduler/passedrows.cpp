/*
 * Marks rows the clock has left behind, so that the tick, which passes over marked rows, no longer
 * considers them.
 */
#include "scheduler/passedrows.h"

#include "scheduler/dayplan.h"

void chkhaveplayed(DayPlan &plan, const QString &now, bool bellSystemOn, bool noMusicToday,
                   bool sunnyMode)
{
    if (!bellSystemOn || noMusicToday || plan.entryCount() < 1)
        return;
    const int count = plan.entryCount();
    for (int r = 1; r <= count; ++r) {
        const DayPlan::Row &row = plan.entry(r);
        // Text order equals time order only for zero-padded values: an end of 08:00:00 has passed
        // at 08:00:01.
        if (!(now > row[DayPlan::End]) || !row[DayPlan::Mark].isEmpty())
            continue;
        plan.setMark(r, DayPlan::excludedByWeather(row[DayPlan::Weather], sunnyMode)
                            ? DayPlan::kSkipped
                            : DayPlan::kDone);
    }
}
