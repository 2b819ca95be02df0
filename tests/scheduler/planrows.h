/*
 * Lets scheduler tests write a day plan as short brace lists: records() turns the rows into store
 * entries for a DayPlan, and marks() reads the resulting mark column back as a list to compare.
 */
#pragma once

#include "scheduler/dayplan.h"
#include "store/entryrecord.h"

#include <QList>
#include <QString>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// Builds day plan entries in a line: times, source, mode, weekdays as "1234567" digits
// (Monday 1 .. Sunday 7), weather, loop.
struct PlanRow {
    // Brace lists fill the fields by position, so a new field belongs at the end.
    QString start;
    QString end;
    QString source = QStringLiteral("/srv/bells/ring.mp3");
    QString mode = QStringLiteral("单曲播放");
    QString days = QStringLiteral("1234567");
    QString weather = QStringLiteral("全天侯");
    bool loop = false;
    int id = 0;

    EntryRecord record() const
    {
        EntryRecord e;
        e.id = id;
        e.name = QStringLiteral("铃声");
        e.playtime = start;
        e.endtime = end;
        e.filepath = source;
        for (int d = 0; d < 7; ++d)
            e.weekdays[d] = days.contains(QChar(u'1' + d));
        e.playmodel = mode;
        e.dumpplay = loop;
        // A null string gives a null variant, while an empty one stays a string.
        e.weather = weather.isNull() ? QVariant() : QVariant(weather);
        return e;
    }
};

inline QList<EntryRecord> records(const QList<PlanRow> &rows)
{
    QList<EntryRecord> out;
    int id = 1;
    for (PlanRow r : rows) {
        if (r.id == 0)
            r.id = id;
        // Counts rows with their own id too: ids 0, 9, 0 become 1, 9, 3.
        ++id;
        out << r.record();
    }
    return out;
}

inline QStringList marks(const DayPlan &plan)
{
    QStringList out;
    for (int r = 1; r <= plan.entryCount(); ++r)
        out << plan.cell(r, DayPlan::Mark);
    return out;
}
