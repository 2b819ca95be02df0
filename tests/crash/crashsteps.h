#pragma once

// The numbered writes that crashwriter makes and the crash run checks. Every write is one
// operation that goes to disk on its own: one settings key through Settings (one file replace),
// one timetable added, one entry appended, one entry updated. Step n makes eight of them, in this
// order, and the writer goes through steps 1, 2, 3 ... without end. An operation's position is
// the number of operations done before it, so the state on disk after the first p operations
// is a function of p alone; the check compares the disk with that state.

#include "base/settings.h"
#include "store/entryrecord.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

namespace crashsteps
{

struct SettingWrite {
    const char *section;
    const char *key;
    void (*write)(Settings &, int step);
    QString (*read)(const Settings &); // through the named reader the program uses
    QString (*value)(int step);        // what the reader gives back after step's write
};

inline QString openDate(int step)
{
    return QDate(2020, 1, 1).addDays(step).toString(QStringLiteral("yyyyMMdd"));
}
inline QString musicPath(int step)
{
    return QStringLiteral("/srv/音乐/铃声 %1/").arg(step);
}
inline QString speaker(int step)
{
    return QStringLiteral("Voice %1 普通话").arg(step);
}

inline const SettingWrite kSettingWrites[] = {
    {"System", "Scheduling", [](Settings &s, int n) { s.writeScheduling(n); },
     [](const Settings &s) { return QString::number(s.readScheduling()); },
     [](int n) { return QString::number(n); }},
    {"System", "Opendate", [](Settings &s, int n) { s.writeOpendate(openDate(n)); },
     [](const Settings &s) { return s.readOpendate(); }, openDate},
    {"System", "DefaultMusicPath",
     [](Settings &s, int n) { s.writeDefaultMusicPath(musicPath(n)); },
     [](const Settings &s) { return s.readDefaultMusicPath(); }, musicPath},
    {"Speaker", "Speaker", [](Settings &s, int n) { s.writeSpeaker(speaker(n)); },
     [](const Settings &s) { return s.readSpeaker(); }, speaker},
    {"Speaker", "Rate", [](Settings &s, int n) { s.writeRate(n); },
     [](const Settings &s) { return QString::number(s.readRate()); },
     [](int n) { return QString::number(n); }},
};

constexpr int kSettingCount = int(sizeof(kSettingWrites) / sizeof(kSettingWrites[0]));

// The operations of one step, by their index within it.
enum Operation : int {
    // 0 .. kSettingCount - 1 write kSettingWrites[i]
    kAddTimetable = kSettingCount,
    kAppendEntry,
    kUpdateEntry,
    kOperationsPerStep
};

inline int stepOf(qint64 position)
{
    return int(position / kOperationsPerStep) + 1;
}
inline int operationOf(qint64 position)
{
    return int(position % kOperationsPerStep);
}

inline QString timetableName(int step)
{
    return QStringLiteral("课表 %1").arg(step);
}

// Entry `step` as appended: every column has a value that follows from the number, so a row
// with any column from another write or another row shows up in the comparison.
inline EntryRecord appendedEntry(int step)
{
    EntryRecord e;
    const QTime start = QTime(6, 0).addSecs((step * 7) % 36000);
    e.name = QStringLiteral("第%1节").arg(step);
    e.playtime = start.toString(QStringLiteral("hh:mm:ss"));
    e.endtime = start.addSecs(45).toString(QStringLiteral("hh:mm:ss"));
    e.filepath = QStringLiteral("/srv/铃声/%1.mp3").arg(step);
    for (int d = 0; d < 7; ++d)
        e.weekdays[d] = (step >> d) & 1;
    e.txtplay = step % 2 == 1;
    e.playmodel = step % 3 == 0 ? QStringLiteral("顺序播放") : QStringLiteral("单曲播放");
    e.dumpplay = step % 4 == 0;
    // The save check sets isstop whenever dumpplay is set.
    e.isstop = e.dumpplay || step % 3 == 1;
    e.scheduling = timetableName(step);
    if (step % 5 != 0)
        e.weather = step % 2 ? QStringLiteral("仅晴天") : QStringLiteral("仅雨天");
    if (step % 7 != 0)
        e.stoptime = step * 3;
    return e;
}

// Entry `step` after its update: several columns change in the one statement.
inline EntryRecord updatedEntry(int step)
{
    EntryRecord e = appendedEntry(step);
    e.name += QStringLiteral(" 已改");
    e.endtime = QTime::fromString(e.playtime, QStringLiteral("hh:mm:ss"))
                    .addSecs(90)
                    .toString(QStringLiteral("hh:mm:ss"));
    e.filepath = QStringLiteral("/srv/铃声/%1.wav").arg(step);
    e.weekdays[6] = !e.weekdays[6];
    e.stoptime = step * 5;
    return e;
}

inline QString nullable(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

// One line with every column, for comparing rows and for failure messages.
inline QString describe(const EntryRecord &e)
{
    QString days;
    for (bool d : e.weekdays)
        days += d ? QLatin1Char('1') : QLatin1Char('0');
    return QStringLiteral("entry id=%1 name=%2 play=%3 end=%4 file=%5 days=%6 txt=%7 model=%8 "
                          "dump=%9 stop=%10 sched=%11 weather=%12 stoptime=%13")
        .arg(e.id)
        .arg(e.name, e.playtime, e.endtime, e.filepath, days)
        .arg(int(e.txtplay))
        .arg(e.playmodel)
        .arg(int(e.dumpplay))
        .arg(int(e.isstop))
        .arg(e.scheduling, nullable(e.weather), nullable(e.stoptime));
}

// The second sequence: copies of one large timetable, each a transaction of many rows over
// many pages. Operation 2c - 2 copies the source timetable into copy c, operation 2c - 1 deletes
// copy c - 1 with its rows, so at most two copies are on disk at any time.
namespace copies
{
constexpr int kSourceRows = 200;

inline QString sourceName()
{
    return QStringLiteral("大表");
}
inline QString copyName(int copy)
{
    return QStringLiteral("副本 %1").arg(copy);
}
// Row `row` (1-based) of the source timetable. Its start times rise with the number, so the
// entry query walks the rows in this order.
inline EntryRecord sourceEntry(int row)
{
    EntryRecord e = appendedEntry(row);
    e.scheduling = sourceName();
    return e;
}
// The copy of source row `row` in copy `copy`, as the copy writes it: txtplay false, the new
// timetable's name, and no repeat interval, which the copy does not carry over.
inline EntryRecord copiedEntry(int copy, int row)
{
    EntryRecord e = sourceEntry(row);
    e.txtplay = false;
    e.scheduling = copyName(copy);
    e.stoptime = QVariant();
    return e;
}
inline bool isCopy(qint64 position)
{
    return position % 2 == 0;
}
inline int copyOf(qint64 position)
{
    return int(position / 2) + 1;
}
} // namespace copies

} // namespace crashsteps
