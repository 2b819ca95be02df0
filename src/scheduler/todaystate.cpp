/*
 * Builds the value that describes today for the bells and compares two such values field by field.
 * todayState leaves the sounding row and the next entry at their defaults.
 */
#include "scheduler/todaystate.h"

#include "scheduler/dayplan.h"
#include "scheduler/operatingmodes.h"

bool TodayState::operator==(const TodayState &o) const
{
    // The members of day and next are listed one by one: a field added to the struct but not here
    // would let two different values compare equal.
    return date == o.date && weekdayColumn == o.weekdayColumn && bellSystemOn == o.bellSystemOn &&
           noMusicToday == o.noMusicToday && sunnyMode == o.sunnyMode && held == o.held &&
           day.date == o.day.date && day.timetable == o.day.timetable &&
           day.specialDay == o.day.specialDay && day.missingTimetable == o.day.missingTimetable &&
           day.weekday == o.day.weekday && day.makeupDay == o.day.makeupDay &&
           day.noBroadcast == o.day.noBroadcast && day.note == o.day.note &&
           day.term == o.day.term && day.termTimetable == o.day.termTimetable &&
           day.rotation == o.day.rotation && day.rotationWeek == o.day.rotationWeek &&
           day.rotationWeeks == o.day.rotationWeeks &&
           day.rotationTimetable == o.day.rotationTimetable && soundingRow == o.soundingRow &&
           next.state == o.next.state && next.row == o.next.row &&
           next.waitSeconds == o.next.waitSeconds && next.text == o.next.text;
}

TodayState todayState(const QDate &date, const calendar::DayRun &day, const OperatingModes &modes,
                      bool held)
{
    TodayState s;
    s.date = date;
    // Copied even when it was decided for another date. Its weekday is then not used below, and
    // the column comes from date itself: a Wednesday, dayOfWeek() 3, gives Monday + 2.
    s.day = day;
    // dayOfWeek(): 1 Monday .. 7 Sunday, the order of the plan's columns.
    s.weekdayColumn =
        day.date == date ? calendar::weekdayColumn(day) : DayPlan::Monday + date.dayOfWeek() - 1;
    s.bellSystemOn = modes.bellSystemOn();
    s.noMusicToday = modes.noMusicToday();
    s.sunnyMode = modes.sunnyMode();
    s.held = held;
    return s;
}
