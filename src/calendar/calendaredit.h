#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The operator's changes to the calendar: a date or a range of dates made a no-broadcast
// date, a special day or a make-up workday, or cleared; the checks that refuse bad input with
// a message; the year's list. A change is written in one transaction or not at all.
namespace calendar
{
enum class Kind { NoBroadcast, Special, Makeup };

struct Edit {
    Kind kind = Kind::NoBroadcast;
    QDate from;
    QDate to;          // equal to `from` for a single date
    QString timetable; // Special: the timetable that runs
    int weekday = 0;   // Makeup: the weekday the dates run as, 1 Monday .. 7 Sunday
    QString note;
};

// The longest range one change may cover.
constexpr int kMaxRangeDays = 366;

// Why `edit` is refused, or empty text when it may be written. `timetables` are the names of
// the timetables that exist.
QString check(const QSqlDatabase &db, const Edit &edit, const QStringList &timetables);

// Checks and writes in one transaction. Returns the refusal message (nothing written) or empty
// text. Throws StoreError when the engine refuses a statement (nothing written either).
QString apply(const QSqlDatabase &db, const Edit &edit, const QStringList &timetables);

// Removes everything the calendar holds for the dates from..to, in one transaction; returns
// how many rows went. Refuses (returns -1 and sets *message) a reversed or too long range.
int remove(const QSqlDatabase &db, const QDate &from, const QDate &to, QString *message);

// One line of the year's list.
struct YearEntry {
    QDate date;
    Kind kind;
    QString what; // "不播音", "作息表：考试日", "按星期一上课"
    QString note;
};

// Every exception of `year`, in date order (a date with two kinds gives two lines).
QList<YearEntry> yearList(const QSqlDatabase &db, int year);

// "不播音日", "特殊作息日", "调休上课日".
QString kindName(Kind kind);
// "星期一" .. "星期日" for 1..7.
QString weekdayName(int weekday);
} // namespace calendar
