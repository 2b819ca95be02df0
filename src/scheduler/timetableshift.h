#pragma once

#include <QString>
#include <optional>

class Clock;
class DayPlan;
class Scheduler;

// The temporary shift of today's day plan: every start and end time moved by the same number
// of minutes, in memory only. The stored timetable is never written; a restore (or any other
// rebuild of the day plan) brings the stored times back.
namespace timeshift
{

constexpr int kSecondsPerDay = 24 * 60 * 60;

// Seconds since midnight of an "hh:nn:ss" text (exactly eight characters, hours 00 to 23);
// nothing when the text does not read as a time of day.
std::optional<int> readTime(const QString &time);
// `time` moved by `minutes` (negative: earlier), as "hh:nn:ss". The result is a time of day:
// past midnight it wraps round in either direction, so 23:58:00 + 5 gives 00:03:00 and
// 00:03:00 - 5 gives 23:58:00. Nothing when `time` does not read as a time of day.
std::optional<QString> shiftTime(const QString &time, int minutes);

struct PlanShift {
    bool ok = true;
    int badRow = 0;  // when not ok: the first row with a cell that does not read as a time
    QString badText; // and that cell's text
    int rowsShifted = 0;
};

// Moves the start and end (columns 1 and 2) of the day plan's rows by `minutes`; with
// `onlyLater`, only the rows whose start is after `now` ("hh:nn:ss", strictly). Marks and
// order are left as they are. All or nothing: when a cell does not read as a time, no row is
// changed.
PlanShift shiftPlan(DayPlan &plan, int minutes, bool onlyLater, const QString &now);

} // namespace timeshift

// What the shift dialog does with its "确定", apart from the dialog: the actions of its list,
// the running total of this showing and the message each apply ends with. UI thread only.
class TimetableShift
{
public:
    // The actions in the order of the dialog's list.
    enum Action { Advance = 0, Postpone = 1, Restore = 2 };

    static const QString kRestoredMessage; // "作息表时间已还原!"
    static QString totalMessage(int totalMinutes);
    // Added to the total's message when only the bells still to come were moved.
    static QString onlyLaterNote(int rows);
    static QString badTimeMessage(int row, const QString &text);

    TimetableShift(Scheduler &scheduler, const Clock &clock);

    // The dialog was shown: the total starts again at 0.
    void FormShow() { ShiftTotalMinutes = 0; }

    struct Outcome {
        enum Kind { Info, Warning, None };
        Kind kind = None; // None: nothing to show (the error box was shown already)
        QString message;
    };
    // Applies `action`: a shift by `minutes` (of all rows, or with `onlyLater` of the rows
    // still to come), then the passed rows are marked; or a restore from the store.
    Outcome apply(Action action, int minutes, bool onlyLater);

    int shiftTotalMinutes() const { return ShiftTotalMinutes; }

private:
    Scheduler &m_scheduler;
    const Clock &m_clock;
    // The sum of the shifts since the dialog was last shown: advances negative.
    int ShiftTotalMinutes = 0;
};
