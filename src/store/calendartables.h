#pragma once

#include "store/sqlstatement.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// The rows of the operator's calendar: special days (another timetable runs), make-up workdays
// (the date runs as another weekday) and no-broadcast dates (table holiday, its note kept
// beside it in holiday_note); terms (table term: a date range and the timetable it runs) and
// rotations (table rotation, one row per cycle, and rotation_week, one row per week of it). Every
// statement binds its values. Writers that change several rows run inside the caller's
// SqlTransaction. Statements the engine refuses throw StoreError.
namespace calendartables
{
struct SpecialDay {
    QDate date;
    QString timetable;
    QString note;
};

struct MakeupDay {
    QDate date;
    int weekday = 1; // the weekday it runs as: 1 Monday .. 7 Sunday
    QString note;
    QDate standsFor{}; // the date whose lessons it makes up, when known: its rotation week counts
};

// A date range that runs one timetable.
struct Term {
    QString name;
    QDate first;
    QDate last; // inclusive
    QString timetable;
    bool operator==(const Term &o) const
    {
        return name == o.name && first == o.first && last == o.last && timetable == o.timetable;
    }
};

// A cycle of weeks counted from `anchor` (the Monday of the first week, week A). Each week
// names the timetable it runs; an empty name runs what the term (or the main window) runs.
// Tied to a term (`term` not empty), it counts only on that term's dates.
struct Rotation {
    QString name;
    QDate anchor;
    QString term;
    QStringList weeks;
    bool operator==(const Rotation &o) const
    {
        return name == o.name && anchor == o.anchor && term == o.term && weeks == o.weeks;
    }
};

struct NoBroadcastDay {
    QDate date;
    QString note;
};

std::optional<SpecialDay> specialDay(const QSqlDatabase &db, const QDate &date);
std::optional<MakeupDay> makeupDay(const QSqlDatabase &db, const QDate &date);
// Whether holiday holds a row for `date` whose mp3 is true (an empty mp3 counts as false).
bool noBroadcast(const QSqlDatabase &db, const QDate &date);

// Every row whose date lies in [from, to], in date order.
QList<SpecialDay> specialDays(const QSqlDatabase &db, const QDate &from, const QDate &to);
QList<MakeupDay> makeupDays(const QSqlDatabase &db, const QDate &from, const QDate &to);
QList<NoBroadcastDay> noBroadcastDays(const QSqlDatabase &db, const QDate &from, const QDate &to);

// Writes the row of `date`, replacing the row the date had in the same table.
void putSpecialDay(const QSqlDatabase &db, const SpecialDay &day);
void putMakeupDay(const QSqlDatabase &db, const MakeupDay &day);
// Sets mp3 true on the date's holiday row, adding one when it has none, and keeps the note.
void putNoBroadcast(const QSqlDatabase &db, const NoBroadcastDay &day);

// Writes many dates inside the caller's SqlTransaction, as the puts above do, with each
// statement prepared once and the holiday table read once at the first no-broadcast date: an
// imported calendar of thousands of dates is written in one pass instead of one read of the
// whole table per date. Nothing else may write the calendar on `db` while it is in use.
class DateWriter
{
public:
    explicit DateWriter(const QSqlDatabase &db);
    void putNoBroadcast(const NoBroadcastDay &day);
    void putMakeupDay(const MakeupDay &day);

private:
    QSqlDatabase m_db;
    // The ids of each date's holiday rows; a date whose row this writer added maps to none.
    std::optional<QHash<QDate, QList<QVariant>>> m_holidayIds;
    std::optional<PreparedStatement> m_insertHoliday, m_updateHoliday, m_deleteNote, m_insertNote,
        m_deleteMakeup, m_insertMakeup;
};

// Every term, by first date; every rotation with its weeks, by name. A database without the
// tables holds none.
QList<Term> terms(const QSqlDatabase &db);
QList<Rotation> rotations(const QSqlDatabase &db);
// Writes the term or rotation named as `term` or `rotation`, replacing the row of that name
// (and a rotation's weeks). Inside the caller's SqlTransaction when part of a larger change.
void putTerm(const QSqlDatabase &db, const Term &term);
void putRotation(const QSqlDatabase &db, const Rotation &rotation);
// Removes the term or rotation named so; true when there was one.
bool removeTerm(const QSqlDatabase &db, const QString &name);
bool removeRotation(const QSqlDatabase &db, const QString &name);

// Removes whatever the calendar holds for `date` in the three kinds; a holiday row whose date
// is stored with a midnight time is found too. Returns how many rows went.
int removeDate(const QSqlDatabase &db, const QDate &date);
} // namespace calendartables
