#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

class DayPlan;

// The decisions of the scheduler tick, as plain functions of the day plan and a snapshot of
// the state the tick reads. The Scheduler carries them out.
//
// Times are "hh:nn:ss" texts compared code unit by code unit. Against the all-ASCII clock
// text this orders every cell exactly as a comparison of the GBK bytes would: a non-ASCII
// character sorts above every ASCII one in both forms, and a shorter prefix sorts first.
namespace tick
{

struct Inputs {
    QString now;           // the local time, "hh:nn:ss"
    int weekdayColumn = 5; // today's weekday column of the day plan
    bool bellSystemOn = true;
    bool noMusicToday = false;
    bool sunnyMode = true;
    bool manualPlayOn = false;
    bool readingAloud = false;
    bool radioPlaying = false;
    bool streamPresent = false;
};

// What steps 1 to 4 of a tick do.
struct Ending {
    bool idle = false;              // steps 1-2 ended the tick: paused, no rows, no-music day
    bool stop = false;              // the Stop command: no window open, playback not manual
    bool releaseForReading = false; // silence music under an automatic reading
    bool releaseForRadio = false;   // silence music under an automatic station entry
};

enum class RowAction { None, MarkSkipped, Launch };

// a < b in code-unit order, as QString's operator< orders them, written out so that the
// per-row scans of a long plan pay no call per comparison.
inline bool textLess(const QString &a, const QString &b)
{
    const QChar *pa = a.constData();
    const QChar *pb = b.constData();
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] != pb[i])
            return pa[i].unicode() < pb[i].unicode();
    }
    return a.size() < b.size();
}

// Strictly after the start and strictly before the end.
inline bool windowOpen(const QString &start, const QString &end, const QString &now)
{
    return textLess(start, now) && textLess(now, end);
}

// Whether any of rows 1..count has its window open; weekday, weather and mark are ignored.
bool anyWindowOpen(const DayPlan &plan, int count, const QString &now);

// Steps 1 and 2: paused, no entry rows or a no-broadcast day; the tick does nothing.
bool idle(int entryCount, const Inputs &in);

// Steps 1 to 4 for a plan of `entryCount` rows of which some window is open or not.
Ending decideEnding(int entryCount, bool someWindowOpen, const Inputs &in);

// Step 5 for entry row r; rows outside the plan give None.
RowAction decideRow(const DayPlan &plan, int row, const Inputs &in);

// The look ahead to the next second boundary. `now` is the tick's clock reading; `in` its
// inputs. The boundary is the next whole second of the same day: the moment the clock text
// next changes, at which rows whose start is the current second become due.
struct Lookahead {
    int row = 0;  // the row whose launch there can be prepared; 0 when none
    QString path; // its single file
    int msToBoundary = 0;
};

// The row to prepare for the next second boundary when it is at most `leadMs` away: of the
// rows that the tick at the boundary would launch, with the modes as they stand, the last one
// that does anything (its sound is what remains once every launch of that tick is made), when
// it plays a single file. None across midnight, within idle ticks, or beyond the lead.
Lookahead lookahead(const DayPlan &plan, const QDateTime &now, const Inputs &in, int leadMs);

} // namespace tick
