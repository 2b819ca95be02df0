#pragma once

#include "calendar/dayrun.h"
#include "store/entryrecord.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

// The days ahead as they will really run: for each date the calendar's decision (timetable,
// weekday, no-broadcast) and the entries that will sound, in the current weather mode, with
// the problems a look before the day can find: two entries sounding at once (a music block
// over a bell among them), a sound file, directory or text file that is missing or cannot be
// opened, an entry whose end is not after its start, a special day whose timetable is gone.
namespace preview
{
enum class Kind { Bell, Music, Reading, Station };

struct Block {
    EntryRecord entry;
    Kind kind = Kind::Bell;
    QStringList problems;
};

struct Day {
    calendar::DayRun run;
    QList<Block> blocks;  // empty on a no-broadcast date
    QStringList problems; // of the day as a whole
    bool shifted = false; // today's times, moved by a temporary shift
    int problemCount() const;
};

// Whether a path names something that can be opened; the program's file checks by default.
using Opens = std::function<bool(const QString &path, bool directory)>;
bool opensOnDisk(const QString &path, bool directory);

Kind kindOf(const EntryRecord &e);
QString kindName(Kind kind);

// One day from its decision and the entries of its timetable.
Day dayOf(const calendar::DayRun &run, const QList<EntryRecord> &entries, bool sunnyMode,
          const Opens &opens = opensOnDisk);

// The times of today's day plan, by entry id: a temporary shift moves them in memory only.
using PlanTimes = QHash<int, QPair<QString, QString>>;

// `today` with the times the day plan holds for its entries in place of the stored ones, its
// problems found again; `shifted` is set when a time differs.
Day withPlanTimes(const Day &today, const PlanTimes &times, bool sunnyMode,
                  const Opens &opens = opensOnDisk);

// `count` days from `first`, each read from the database. Throws StoreError.
QList<Day> week(const QSqlDatabase &db, const QDate &first, int count, const QString &active,
                bool sunnyMode, const Opens &opens = opensOnDisk);
} // namespace preview
