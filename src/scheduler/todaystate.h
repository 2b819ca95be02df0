#pragma once

#include "calendar/dayrun.h"
#include "scheduler/nextentry.h"

#include <QDate>

class OperatingModes;

// What today is for the bell path, decided once by the scheduler and read by everyone else:
// the date, what the calendar made of it (the timetable that runs and the weekday it runs
// as), the day plan column of that weekday, the modes, the row whose sound is on and what the
// tick launches next. The window's now/next line, the day plan's signs, the missed-bell check
// and the web page read this value; none of them works out a weekday or a launch of its own.
struct TodayState {
    QDate date;
    calendar::DayRun day;  // the calendar's decision for `date`
    int weekdayColumn = 5; // the day plan column the date runs as: Monday 5 .. Sunday 11
    bool bellSystemOn = true;
    bool noMusicToday = false;
    bool sunnyMode = true;
    bool held = false;      // an emergency holds the tick
    int soundingRow = 0;    // the day plan row (1..N) whose launched sound is on, 0 when none
    nextentry::Result next; // the now/next line: what sounds, or what the tick launches next

    bool operator==(const TodayState &other) const;
    bool operator!=(const TodayState &other) const { return !(*this == other); }
};

// Today at `date` with the calendar's last decision `day`: a make-up workday runs as the
// weekday the calendar gave it; a date the calendar has not decided yet (the minutes between
// midnight and the rollover's check) runs as its own weekday.
TodayState todayState(const QDate &date, const calendar::DayRun &day, const OperatingModes &modes,
                      bool held);
