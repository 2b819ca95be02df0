#include "scheduler/nextentry.h"

#include <QCoreApplication>

#include "scheduler/dayplan.h"

#include <QTime>

namespace nextentry
{

namespace
{

const QString kTimeFormat = QStringLiteral("HH:mm:ss");

// Seconds of the day of a time written "HH:mm:ss", -1 when it is not one: the per-row test of
// the scan, cheaper than a parse by format.
int secondsOfDay(const QString &text)
{
    if (text.size() != 8 || text[2] != QLatin1Char(':') || text[5] != QLatin1Char(':'))
        return -1;
    int part[3];
    for (int i = 0; i < 3; ++i) {
        const QChar hi = text[i * 3];
        const QChar lo = text[i * 3 + 1];
        if (!hi.isDigit() || !lo.isDigit() || hi.unicode() > '9' || lo.unicode() > '9')
            return -1;
        part[i] = (hi.unicode() - '0') * 10 + (lo.unicode() - '0');
    }
    if (part[0] > 23 || part[1] > 59 || part[2] > 59)
        return -1;
    return part[0] * 3600 + part[1] * 60 + part[2];
}

QString clockText(int seconds)
{
    return QTime(0, 0).addSecs(seconds).toString(kTimeFormat);
}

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

    const int now = secondsOfDay(in.now);
    if (now < 0) {
        out.text = QCoreApplication::translate("nextentry", kNothingLeft.toUtf8().constData());
        return out;
    }
    int best = 0;
    int bestLaunch = 0; // seconds of the day at which the tick will launch row `best`
    // The next second at which a window of a row that can launch opens or closes.
    int stable = 86400;
    for (int r = 1; r <= plan.entryCount(); ++r) {
        const DayPlan::Row &cells = plan.entry(r);
        // The tests the tick makes, at the first second it can still launch the row: the
        // second after its start, or now when that is later.
        if (!cells[DayPlan::Mark].isEmpty() || cells[in.weekdayColumn] != DayPlan::kYes ||
            DayPlan::excludedByWeather(cells[DayPlan::Weather], in.sunnyMode))
            continue;
        const int start = secondsOfDay(cells[DayPlan::Start]);
        if (start < 0 || start >= 86399)
            continue; // no second of today lies after it
        if (start + 1 > now)
            stable = qMin(stable, start + 1);
        const int end = secondsOfDay(cells[DayPlan::End]);
        if (end < 0)
            stable = now + 1; // an end that is no time: nothing is known ahead
        else if (end > now)
            stable = qMin(stable, end);
        const int launch = qMax(now, start + 1);
        if (best != 0 && launch >= bestLaunch)
            continue;
        if (!tick::windowOpen(cells[DayPlan::Start], cells[DayPlan::End], clockText(launch)))
            continue;
        best = r;
        bestLaunch = launch;
    }
    out.stableUntil = stable;
    if (best == 0) {
        out.text = QCoreApplication::translate("nextentry", kNothingLeft.toUtf8().constData());
        return out;
    }
    out.state = State::Next;
    out.row = best;
    return retimed(plan, out, in.now);
}

Result retimed(const DayPlan &plan, const Result &result, const QString &now)
{
    if (result.state != State::Next)
        return result;
    Result out = result;
    out.waitSeconds = qMax(0, secondsOfDay(plan.cell(out.row, DayPlan::Start)) - secondsOfDay(now));
    out.text = QCoreApplication::translate("nextentry", kNextPrefix.toUtf8().constData()) +
               rowText(plan, out.row) + QCoreApplication::translate("nextentry", " (还有 ") +
               waitText(out.waitSeconds) + QLatin1Char(')');
    return out;
}

} // namespace nextentry
