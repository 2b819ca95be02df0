/*
 * Works out which entries sound on a date and what would go wrong with them. week() reads the
 * database and takes the calendar's decision for each date, then dayOf() picks the entries and
 * looks for problems without touching the database, so withPlanTimes() can run it again over the
 * same day with other times. Problems are kept on the block they concern or on the day itself.
 * Files are tested through `opens`, which a caller can replace.
 */
#include "calendar/weekpreview.h"

#include "store/entryquery.h"
#include "store/sqlstatement.h"
#include "store/values.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlRecord>

namespace
{
// Only the value for the opposite weather keeps an entry out; one with another value, or with
// none, sounds in both modes.
bool appliesInWeather(const EntryRecord &e, bool sunnyMode)
{
    const QString w = e.weather.toString();
    return sunnyMode ? w != Values::kWeatherRainyOnly : w != Values::kWeatherSunnyOnly;
}

// Cuts the first two characters, so it is meant for sources that carry a prefix. A bell's path has
// none and must be used whole.
QString argumentOf(const EntryRecord &e)
{
    return e.filepath.mid(2);
}
} // namespace

// An overlap is noted on both of its blocks and so counts as two.
int preview::Day::problemCount() const
{
    int n = problems.size();
    for (const Block &b : blocks)
        n += b.problems.size();
    return n;
}

// The kind must fit as well: a directory found where a file is expected does not count as opening.
bool preview::opensOnDisk(const QString &path, bool directory)
{
    const QFileInfo info(path);
    return info.isReadable() && (directory ? info.isDir() : info.isFile());
}

// A source that matches none of the marks is a bell, its whole text being the file path; an empty
// source ends up here too. The music list is matched as a whole text, not as a prefix.
preview::Kind preview::kindOf(const EntryRecord &e)
{
    if (e.filepath.startsWith(Values::kTextFilePrefix))
        return Kind::Reading;
    if (e.filepath.startsWith(Values::kStationPrefix))
        return Kind::Station;
    if (e.filepath.startsWith(Values::kDirectoryPrefix) || e.filepath == Values::kMusicListSource)
        return Kind::Music;
    return Kind::Bell;
}

QString preview::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Bell:
        return QCoreApplication::translate("calendar", "铃声");
    case Kind::Music:
        return QCoreApplication::translate("calendar", "音乐");
    case Kind::Reading:
        return QCoreApplication::translate("calendar", "朗读");
    case Kind::Station:
        return QCoreApplication::translate("calendar", "电台");
    }
    // Reached only by a value outside the enum. With no default case above, a compiler can warn
    // when a new kind is not handled.
    return QString();
}

preview::Day preview::dayOf(const calendar::DayRun &run, const QList<EntryRecord> &entries,
                            bool sunnyMode, const Opens &opens)
{
    Day day;
    day.run = run;
    if (!run.missingTimetable.isEmpty())
        day.problems << QCoreApplication::translate("calendar",
                                                    "指定的作息时间表“%1”不存在，这一天按“%2”打铃")
                            .arg(run.missingTimetable, run.timetable);
    // Comes after the missing timetable is noted, so a no-broadcast date has no blocks but may
    // still carry that problem.
    if (run.noBroadcast)
        return day;
    for (const EntryRecord &e : entries) {
        // `weekday` counts from 1 and the array from 0; a weekday of 0 would read before its
        // start.
        if (!e.weekdays[run.weekday - 1] || !appliesInWeather(e, sunnyMode))
            continue;
        Block b;
        b.entry = e;
        b.kind = kindOf(e);
        // Equal times are a problem too. The entry stays among the day's blocks, so the preview
        // shows it with its reason.
        if (!(e.playtime < e.endtime))
            b.problems << QCoreApplication::translate("calendar",
                                                      "结束时间不晚于开始时间，不会播放");
        switch (b.kind) {
        case Kind::Bell:
            if (!opens(e.filepath, false))
                b.problems << QCoreApplication::translate("calendar",
                                                          "声音文件不存在或不能打开：%1")
                                  .arg(e.filepath);
            break;
        case Kind::Music:
            // The music list names no directory, so there is nothing to test on disk for it.
            if (e.filepath != Values::kMusicListSource && !opens(argumentOf(e), true))
                b.problems << QCoreApplication::translate("calendar", "目录不存在或不能打开：%1")
                                  .arg(argumentOf(e));
            break;
        case Kind::Reading:
            if (!opens(argumentOf(e), false))
                b.problems << QCoreApplication::translate("calendar", "文本文件不存在：%1")
                                  .arg(argumentOf(e));
            break;
        case Kind::Station:
            break;
        }
        day.blocks << b;
    }
    // Windows that overlap: only one thing sounds at a time, so one of them is cut short.
    for (int i = 0; i < day.blocks.size(); ++i) {
        // Starting after `i` meets each pair once; the note is then written on both blocks, each
        // naming the other.
        for (int j = i + 1; j < day.blocks.size(); ++j) {
            Block &a = day.blocks[i];
            Block &b = day.blocks[j];
            // Touching windows do not overlap: 08:00:00 to 08:10:00 and 08:10:00 to 08:20:00 pass,
            // while a second start at 08:09:00 is noted on both.
            if (!(a.entry.playtime < b.entry.endtime && b.entry.playtime < a.entry.endtime))
                continue;
            const bool musicOverBell = (a.kind == Kind::Music && b.kind == Kind::Bell) ||
                                       (a.kind == Kind::Bell && b.kind == Kind::Music);
            const QString what =
                musicOverBell ? QCoreApplication::translate("calendar", "音乐与铃声时间重叠：“%1”")
                              : QCoreApplication::translate("calendar", "与“%1”同时播放");
            a.problems << what.arg(b.entry.name);
            b.problems << what.arg(a.entry.name);
        }
    }
    return day;
}

// Starts from the blocks of `today`, not from the whole timetable: an entry that dayOf() left out
// then cannot come back, so `today` should have been built in the same weather mode.
preview::Day preview::withPlanTimes(const Day &today, const PlanTimes &times, bool sunnyMode,
                                    const Opens &opens)
{
    QList<EntryRecord> entries;
    bool shifted = false;
    for (const Block &b : today.blocks) {
        EntryRecord e = b.entry;
        const auto it = times.constFind(e.id);
        // An entry the plan does not hold keeps its stored times. Equal times change nothing and
        // do not mark the day as shifted.
        if (it != times.cend() && (it->first != e.playtime || it->second != e.endtime)) {
            e.playtime = it->first;
            e.endtime = it->second;
            shifted = true;
        }
        entries << e;
    }
    Day day = dayOf(today.run, entries, sunnyMode, opens);
    // Set afterwards because dayOf() returns a fresh Day with the flag off.
    day.shifted = shifted;
    return day;
}

QList<preview::Day> preview::week(const QSqlDatabase &db, const QDate &first, int count,
                                  const QString &active, bool sunnyMode, const Opens &opens)
{
    QStringList timetables;
    for (const QSqlRecord &r : SqlStatement::fetchAll(
             db, QStringLiteral("select scheduling from scheduling order by id")))
        timetables << r.value(0).toString();
    QList<Day> days;
    for (int i = 0; i < count; ++i) {
        // The decision's timetable, not `active`, selects the entries below, so a date that runs
        // another timetable shows that one's entries.
        const calendar::DayRun run = calendar::decide(db, first.addDays(i), active, timetables);
        QList<EntryRecord> entries;
        for (const QSqlRecord &r : SqlStatement::fetchAll(db, EntryQuery::kSelect,
                                                          {{QStringLiteral(":aa"), run.timetable}}))
            entries << EntryQuery::fromRecord(r);
        days << dayOf(run, entries, sunnyMode, opens);
    }
    return days;
}
