#pragma once

#include "store/calendartables.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>

// Public holiday calendars read from an ICS file. An all-day event becomes no-broadcast dates
// (each date it covers); an all-day event marked as a working day (its summary or a category
// holding "班", or an X- property naming a workday) becomes a make-up workday standing in for
// the nearest holiday weekday of the same file within two weeks that no other make-up day took,
// run as its weekday (Monday when there is none); an all-day event carrying
// X-TOLVANE-TIMETABLE (as this program exports them) becomes a special day running that
// timetable. Recurring events, events with a time of day (time-zoned ones included) and events
// without a date are skipped and counted. Nothing is written until the caller, after the user
// saw the plan, applies it.
namespace calendar
{
// Larger files are refused: a year of holidays takes a few kilobytes.
constexpr qint64 kMaxIcsBytes = 2 * 1024 * 1024;

struct IcsPlan {
    QString error; // the whole file refused, with this message; nothing else is set then
    QList<calendartables::NoBroadcastDay> noBroadcast;
    QList<calendartables::MakeupDay> makeup;
    QList<calendartables::SpecialDay> special;
    int skippedRecurring = 0;
    int skippedTimed = 0;
    int skippedUndated = 0;
    bool empty() const { return noBroadcast.isEmpty() && makeup.isEmpty() && special.isEmpty(); }
};

IcsPlan readIcs(const QByteArray &content);
IcsPlan readIcsFile(const QString &path);

// The X- property naming a special day's timetable.
inline const char *const kIcsTimetableProperty = "X-TOLVANE-TIMETABLE";

// Why the plan may not be applied (a special day naming a timetable that does not exist), or
// empty text. `timetables` are the names that exist.
QString refusal(const IcsPlan &plan, const QStringList &timetables);

// The plan as the user reads it before confirming: the dates, what they become, the skips.
QString describe(const IcsPlan &plan);

struct IcsResult {
    int added = 0;     // dates written that the calendar did not hold so
    int unchanged = 0; // dates the calendar already held exactly so
    int conflicts = 0; // dates left alone: they hold another kind that no-broadcast would hide
};

// After each date of an apply: how many of them are done, out of how many. Returning false
// abandons the apply (it then throws StoreError and nothing is written).
using IcsProgress = std::function<bool(int done, int total)>;

// Writes the plan in one transaction: all of it or, on a failure (StoreError), nothing. A date
// that already holds exactly what the plan says is left as it is, so a second import of the
// same file changes nothing. A no-broadcast date that is a special day or a make-up day, and a
// make-up day or a special day that is a no-broadcast date, are left alone and counted as
// conflicts. The
// calendar is read once for the plan's dates and each statement prepared once.
IcsResult apply(const QSqlDatabase &db, const IcsPlan &plan, const IcsProgress &progress = {});

// The outcome as the user reads it: what was written, what already was, what was left alone.
QString describe(const IcsResult &result);
} // namespace calendar
