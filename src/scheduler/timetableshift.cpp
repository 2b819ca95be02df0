/*
 * Moves the start and end times of a day plan by whole minutes and words the messages that report
 * it. TimetableShift::apply is the entry point: a restore goes through the scheduler's timetable
 * switch, while a shift goes through shiftPlan, which parses and wraps each cell with readTime and
 * shiftTime. After a shift that worked, the scheduler marks the passed rows and the running total
 * changes; a cell that cannot be read ends the call before either.
 */
#include "scheduler/timetableshift.h"

#include "platform/clock.h"
#include "scheduler/dayplan.h"
#include "scheduler/scheduler.h"

#include <QCoreApplication>
#include <vector>

namespace timeshift
{

namespace
{

// Two decimal digits at `at`, or -1.
int twoDigits(const QString &text, int at)
{
    // There is no bounds check here: readTime has already made sure of eight characters. The
    // explicit range accepts ASCII digits only, where QChar::isDigit would also take the digits of
    // other scripts.
    const QChar a = text[at];
    const QChar b = text[at + 1];
    if (a < u'0' || a > u'9' || b < u'0' || b > u'9')
        return -1;
    return (a.unicode() - u'0') * 10 + (b.unicode() - u'0');
}

} // namespace

std::optional<int> readTime(const QString &time)
{
    if (time.size() != 8 || time[2] != u':' || time[5] != u':')
        return std::nullopt;
    // A pair that is not two digits gives -1, which the range tests below reject along with values
    // such as 24 or 60.
    const int h = twoDigits(time, 0);
    const int m = twoDigits(time, 3);
    const int s = twoDigits(time, 6);
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return std::nullopt;
    return h * 3600 + m * 60 + s;
}

std::optional<QString> shiftTime(const QString &time, int minutes)
{
    const std::optional<int> seconds = readTime(time);
    if (!seconds)
        return std::nullopt;
    // Widened before the multiplication, so that a large number of minutes cannot overflow an int.
    const long long moved = *seconds + static_cast<long long>(minutes) * 60;
    // In C++ the remainder of a negative number is negative, so a day is added before the second
    // remainder: 00:03:00 - 5 is 180 - 300 = -120, then 86280, which is 23:58:00.
    const int t = static_cast<int>(((moved % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay);
    return QStringLiteral("%1:%2:%3")
        .arg(t / 3600, 2, 10, QLatin1Char('0'))
        .arg(t / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(t % 60, 2, 10, QLatin1Char('0'));
}

PlanShift shiftPlan(DayPlan &plan, int minutes, bool onlyLater, const QString &now)
{
    struct Change {
        int row;
        QString start;
        QString end;
    };
    // Every new time is worked out before the first is written, so that a cell that does not
    // read as a time leaves the whole plan as it was.
    std::vector<Change> changes;
    const int count = plan.entryCount();
    for (int r = 1; r <= count; ++r) {
        const QString start = plan.cell(r, DayPlan::Start);
        const QString end = plan.cell(r, DayPlan::End);
        // The texts are compared before start is known to be a time. A row skipped here is not
        // parsed at all, so an unreadable cell in it does not fail the shift.
        if (onlyLater && !(start > now))
            continue;
        const std::optional<QString> newStart = shiftTime(start, minutes);
        if (!newStart)
            return {false, r, start, 0};
        const std::optional<QString> newEnd = shiftTime(end, minutes);
        if (!newEnd)
            return {false, r, end, 0};
        changes.push_back({r, *newStart, *newEnd});
    }
    for (const Change &c : changes) {
        plan.setCell(c.row, DayPlan::Start, c.start);
        plan.setCell(c.row, DayPlan::End, c.end);
    }
    return {true, 0, QString(), static_cast<int>(changes.size())};
}

} // namespace timeshift

const QString TimetableShift::kRestoredMessage =
    QStringLiteral(QT_TRANSLATE_NOOP("scheduler", "作息表时间已还原!"));

QString TimetableShift::totalMessage(int totalMinutes)
{
    // A total of 0 takes this branch too and reads as 0 minutes. The sign is dropped because the
    // words carry the direction.
    if (totalMinutes <= 0)
        return QCoreApplication::translate("scheduler", "整体提前了：") +
               QString::number(-totalMinutes) + QCoreApplication::translate("scheduler", "分钟 !");
    return QCoreApplication::translate("scheduler", "整体推迟了：") +
           QString::number(totalMinutes) + QCoreApplication::translate("scheduler", "分钟 !");
}

QString TimetableShift::onlyLaterNote(int rows)
{
    return QCoreApplication::translate("scheduler", "\n（本次只调整了此后的 %1 个铃声）").arg(rows);
}

QString TimetableShift::badTimeMessage(int row, const QString &text)
{
    return QCoreApplication::translate(
               "scheduler", "第 %1 行的时间“%2”不是有效的时间（应为 时:分:秒），作息表未作变更。")
        .arg(row)
        .arg(text);
}

TimetableShift::TimetableShift(Scheduler &scheduler, const Clock &clock)
    : m_scheduler(scheduler), m_clock(clock)
{
}

TimetableShift::Outcome TimetableShift::apply(Action action, int minutes, bool onlyLater)
{
    if (action == Restore) {
        // The timetable switch rebuilds the plan from the store and marks the passed rows; a
        // store that cannot be read has had its error box, and nothing was restored.
        if (!m_scheduler.Comb1Change())
            return {};
        return {Outcome::Info,
                QCoreApplication::translate("scheduler", kRestoredMessage.toUtf8().constData())};
    }
    const int signedMinutes = action == Advance ? -minutes : minutes;
    const QString now = m_clock.now().toString(QStringLiteral("hh:mm:ss"));
    const timeshift::PlanShift shift =
        timeshift::shiftPlan(m_scheduler.dayPlan(), signedMinutes, onlyLater, now);
    if (!shift.ok)
        return {Outcome::Warning, badTimeMessage(shift.badRow, shift.badText)};
    m_scheduler.chkhaveplayed();
    ShiftTotalMinutes += signedMinutes;
    QString message = totalMessage(ShiftTotalMinutes);
    if (onlyLater)
        message += onlyLaterNote(shift.rowsShifted);
    return {Outcome::Info, message};
}
