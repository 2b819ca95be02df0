#include "scheduler/nextentry.h"

#include <QCoreApplication>

#include "scheduler/dayplan.h"

#include <QTime>

namespace nextentry
{

namespace
{

const QString kTimeFormat = QStringLiteral("HH:mm:ss");

QString rowText(const DayPlan &plan, int row)
{
    return plan.cell(row, DayPlan::Start) + QLatin1Char(' ') + plan.cell(row, DayPlan::Subject);
}

} // namespace

QString waitText(int seconds)
{
    seconds = qMax(0, seconds);
    const int h = seconds / 3600;
    const int m = seconds / 60 % 60;
    const int s = seconds % 60;
    if (h > 0)
        return QCoreApplication::translate("nextentry", "%1 小时 %2 分 %3 秒").arg(h).arg(m).arg(s);
    if (m > 0)
        return QCoreApplication::translate("nextentry", "%1 分 %2 秒").arg(m).arg(s);
    return QCoreApplication::translate("nextentry", "%1 秒").arg(s);
}

Result decide(const DayPlan &plan, const tick::Inputs &in, int soundingRow, bool held)
{
    Result out;
    if (held) {
        out.state = State::Held;
        out.text = kHeld;
        return out;
    }
    if (soundingRow >= 1 && soundingRow <= plan.entryCount()) {
        out.state = State::Playing;
        out.row = soundingRow;
        out.text = kPlayingPrefix + rowText(plan, soundingRow);
        return out;
    }
    if (!in.bellSystemOn) {
        out.state = State::Paused;
        out.text = kPaused;
        return out;
    }
    if (in.noMusicToday) {
        out.state = State::NoMusicToday;
        out.text = kNoMusicToday;
        return out;
    }

    const QTime now = QTime::fromString(in.now, kTimeFormat);
    if (!now.isValid()) {
        out.text = QCoreApplication::translate("nextentry", kNothingLeft.toUtf8().constData());
        return out;
    }
    int best = 0;
    int bestLaunch = 0; // seconds of the day at which the tick will launch row `best`
    for (int r = 1; r <= plan.entryCount(); ++r) {
        const DayPlan::Row &cells = plan.entry(r);
        // The tests the tick makes, at the first second it can still launch the row: the
        // second after its start, or now when that is later.
        if (!cells[DayPlan::Mark].isEmpty() || cells[in.weekdayColumn] != DayPlan::kYes ||
            DayPlan::excludedByWeather(cells[DayPlan::Weather], in.sunnyMode))
            continue;
        const QTime start = QTime::fromString(cells[DayPlan::Start], kTimeFormat);
        if (!start.isValid() || start.msecsSinceStartOfDay() >= 86399 * 1000)
            continue; // no second of today lies after it
        const QTime firstChance = qMax(now, start.addSecs(1));
        const QString at = firstChance.toString(kTimeFormat);
        if (!tick::windowOpen(cells[DayPlan::Start], cells[DayPlan::End], at))
            continue;
        const int launch = firstChance.msecsSinceStartOfDay() / 1000;
        if (best == 0 || launch < bestLaunch) {
            best = r;
            bestLaunch = launch;
        }
    }
    if (best == 0) {
        out.text = QCoreApplication::translate("nextentry", kNothingLeft.toUtf8().constData());
        return out;
    }
    const QTime start = QTime::fromString(plan.cell(best, DayPlan::Start), kTimeFormat);
    out.state = State::Next;
    out.row = best;
    out.waitSeconds = qMax(0, now.secsTo(start));
    out.text = QCoreApplication::translate("nextentry", kNextPrefix.toUtf8().constData()) +
               rowText(plan, best) + QCoreApplication::translate("nextentry", " (还有 ") +
               waitText(out.waitSeconds) + QLatin1Char(')');
    return out;
}

} // namespace nextentry
