#pragma once

#include "store/calendartables.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

// What one date runs, decided in one place for the start-up, the day rollover and the preview.
// From the lowest rule to the highest: the main window's timetable; the timetable of the term
// the date lies in; the timetable of the date's rotation week (a week naming none runs as the
// term); a special day's timetable; and silence on a no-broadcast date, which wins over all.
// A make-up workday runs as the weekday it names, in the rotation week of the date it stands
// in for. A rule naming a timetable that does not exist is passed over for the rule below it.
namespace calendar
{
struct DayRun {
    QDate date;
    QString timetable;              // the timetable whose entries run that day
    bool specialDay = false;        // a special day named `timetable`, which exists
    QString missingTimetable;       // a special day named this timetable, which does not exist:
                                    // the active one runs instead
    int weekday = 1;                // the weekday the date runs as: 1 Monday .. 7 Sunday
    bool makeupDay = false;         // a make-up workday set `weekday`
    bool noBroadcast = false;       // a no-broadcast date: nothing sounds
    QString note;                   // the note of what decided the day, when one did
    QString term;                   // the term the date lies in, when one does
    bool termTimetable = false;     // that term set `timetable`
    QString rotation;               // the rotation counting the date's week, when one does
    int rotationWeek = -1;          // its week: 0 for A .. 7 for H; -1 when none counts
    int rotationWeeks = 0;          // the weeks of its cycle
    bool rotationTimetable = false; // that week set `timetable`

    // The calendar, not the main window, chose `timetable`.
    bool fromCalendar() const { return specialDay || termTimetable || rotationTimetable; }
};

// The weeks a rotation may have.
constexpr int kMinRotationWeeks = 2;
constexpr int kMaxRotationWeeks = 8;

// "A" .. "H" for 0..7; empty text otherwise.
QString weekLetter(int week);
// "本周：A 周" when a rotation counts the day's week; empty text otherwise.
QString weekCaption(const DayRun &day);
// "本周：A 周　作息期：冬季" as far as the day has either; empty text when it has neither.
QString schoolYearCaption(const DayRun &day);
// The same for the web page's state: {"term": name or null, "week": "A" or null,
// "rotation": name or null, "caption": schoolYearCaption()}.
QJsonObject schoolYearJson(const DayRun &day);

// The week of `rotation` that `date` lies in, 0 for A; -1 before its anchor or without weeks.
int rotationWeekOf(const calendartables::Rotation &rotation, const QDate &date);

// What a date carries in the calendar.
struct DateExceptions {
    bool noBroadcast = false;
    QString noBroadcastNote;
    std::optional<calendartables::SpecialDay> special;
    std::optional<calendartables::MakeupDay> makeup;
    QList<calendartables::Term> terms;
    QList<calendartables::Rotation> rotations;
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
