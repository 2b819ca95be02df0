#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class DayPlan;

// The last moment the program is known to have run, kept in a small file of the data directory
// (written once a minute and at the end, off the bell thread). A start judges by it which bells
// fell due while no copy of the program was running.
namespace runstamp
{

inline const QString kFileName = QStringLiteral("last-run.txt");

struct Stamp {
    QDateTime ran;        // invalid: not known
    int lastEntryId = -1; // the highest entry id of the store then; -1: not known
};

// "ran=yyyy-MM-dd HH:mm:ss.zzz" and "lastentry=N", a line each.
QByteArray format(const Stamp &stamp);
// What of the text can be read; a missing or damaged line leaves its value unknown.
Stamp parse(const QByteArray &text);
Stamp read(const QString &path);
// Replaces the file in one step; false when the write failed (the old file stays).
bool write(const QString &path, const Stamp &stamp);

// Of the day plan's `rows` (bells of `today` whose window has closed and that nobody launched),
// those that fell due while no copy ran: the window opened (one second after the start) after
// `last.ran`, and the entry existed then (entry ids only grow, so an id above
// `last.lastEntryId` was made later; an unknown id leaves that part out). A stamp without its
// time, or one later than `now` (a clock set back since), keeps every row, as before stamps.
QList<int> dueWhileNotRunning(const DayPlan &plan, const QList<int> &rows, const QDate &today,
                              const QDateTime &now, const Stamp &last);

} // namespace runstamp
