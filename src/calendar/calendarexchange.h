#pragma once

#include "store/calendartables.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// One calendar for many schools: every calendar rule of a store written to a file, and a file
// written by another store (a district's) read back. JSON carries all of them: no-broadcast
// dates, special days, make-up days (with the day each stands in for), terms and rotations.
// ICS carries what it can say: the no-broadcast dates and the special days, as all-day events
// (a special day's timetable in X-TOLVANE-TIMETABLE). An import shows what it will change and
// then writes all of it, in one transaction, or nothing.
namespace calendar
{
struct CalendarRules {
    QList<calendartables::NoBroadcastDay> noBroadcast;
    QList<calendartables::SpecialDay> special;
    QList<calendartables::MakeupDay> makeup;
    QList<calendartables::Term> terms;
    QList<calendartables::Rotation> rotations;
    bool empty() const
    {
        return noBroadcast.isEmpty() && special.isEmpty() && makeup.isEmpty() && terms.isEmpty() &&
               rotations.isEmpty();
    }
};

// Every rule the store holds. Throws StoreError.
CalendarRules readRules(const QSqlDatabase &db);

QByteArray writeJson(const CalendarRules &rules);
// The no-broadcast dates and special days; the rest has no form in ICS and is left out.
QByteArray writeIcs(const CalendarRules &rules);

struct ParsedRules {
    QString error; // the file refused whole, with the reason; `rules` is empty then
    CalendarRules rules;
};
// A JSON calendar as writeJson() writes it. A date given twice, a date or weekday that is not
// one, or a file of another kind is refused whole.
ParsedRules parseJson(const QByteArray &content);

// What importing `rules` into the store would change, one line each ("新增 …", "改为 …"), and
// the refusal when the store would be left with bad rules (a term overlapping another, a
// timetable that does not exist, …). A date of the file replaces whatever the store holds for
// it; a term or rotation replaces the one of the same name; the rest of the store stays.
struct ImportPlan {
    QString refusal;
    QStringList changes;
    int unchanged = 0;
};
ImportPlan planImport(const QSqlDatabase &db, const CalendarRules &rules,
                      const QStringList &timetables);

// Checks again and writes the plan in one transaction. Returns the refusal (nothing written)
// or empty text. Throws StoreError when the engine refuses (nothing written either).
QString applyImport(const QSqlDatabase &db, const CalendarRules &rules,
                    const QStringList &timetables);
} // namespace calendar
