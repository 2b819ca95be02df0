#pragma once

#include "calendar/dayrun.h"

#include <QDate>

class OperatingModes;

// What today is for the bell path, decided once by the scheduler and read by everyone else:
// the date, what the calendar made of it (the timetable that runs and the weekday it runs
// as), the day plan column of that weekday, and the modes. The window's now/next line, the
// day plan's signs, the missed-bell check and the web page read this value; none of them
// works out a weekday of its own.
struct TodayState {
    QDate date;
    calendar::DayRun day;  // the calendar's decision for `date`
    int weekdayColumn = 5; // the day plan column the date runs as: Monday 5 .. Sunday 11
    bool bellSystemOn = true;
    bool noMusicToday = false;
    bool sunnyMode = true;
    bool held = false; // an emergency holds the tick

    bool operator==(const TodayState &other) const;
    bool operator!=(const TodayState &other) const { return !(*this == other); }
};

// Today at `date` with the calendar's last decision `day`: a make-up workday runs as the
// weekday the calendar gave it; a date the calendar has not decided yet (the minutes between
// midnight and the rollover's check) runs as its own weekday.
TodayState todayState(const QDate &date, const calendar::DayRun &day, const OperatingModes &modes,
                      bool held);
