#pragma once

#include "store/calendartables.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

// What one date runs, decided in one place for the start-up, the day rollover and the preview:
// the active timetable unless a special day names another; the date's weekday unless a
// make-up workday says it runs as another; silence on a no-broadcast date, which wins over
// both. With none of the three for the date it is exactly the active timetable on the date's
// own weekday, with sound.
namespace calendar
{
struct DayRun {
    QDate date;
    QString timetable;        // the timetable whose entries run that day
    bool specialDay = false;  // a special day named `timetable`, which exists
    QString missingTimetable; // a special day named this timetable, which does not exist:
                              // the active one runs instead
    int weekday = 1;          // the weekday the date runs as: 1 Monday .. 7 Sunday
    bool makeupDay = false;   // a make-up workday set `weekday`
    bool noBroadcast = false; // a no-broadcast date: nothing sounds
    QString note;             // the note of what decided the day, when one did
};

// What a date carries in the calendar.
struct DateExceptions {
    bool noBroadcast = false;
    QString noBroadcastNote;
    std::optional<calendartables::SpecialDay> special;
    std::optional<calendartables::MakeupDay> makeup;
};

// The decision itself. `timetables` are the names of the timetables that exist; `active` is
// the active timetable's name.
DayRun decide(const QDate &date, const QString &active, const QStringList &timetables,
              const DateExceptions &exceptions);

// The same, with the exceptions of `date` read from the database.
DayRun decide(const QSqlDatabase &db, const QDate &date, const QString &active,
              const QStringList &timetables);

// The day plan column of the weekday the day runs as: Monday 5 .. Sunday 11.
inline int weekdayColumn(const DayRun &day)
{
    return 4 + day.weekday;
}

// The status line for a special day whose timetable is gone.
QString missingTimetableMessage(const DayRun &day);
} // namespace calendar
