/*
 * Tests how todayState combines a date, the calendar's decision for a day and the operating modes
 * into one value that can be compared. The calendar's weekday counts only if its decision is for
 * the date asked about; otherwise the date's own weekday is used.
 */
#include "scheduler/dayplan.h"
#include "scheduler/operatingmodes.h"
#include "scheduler/timetablelist.h"
#include "scheduler/todaystate.h"

#include <gtest/gtest.h>

namespace
{

// Weekday runs from 1 for Monday to 7 for Sunday and need not match the date, which is how a
// make-up day is expressed.
calendar::DayRun decided(const QDate &date, int weekday, bool makeup)
{
    calendar::DayRun day;
    day.date = date;
    day.timetable = QStringLiteral("作息");
    day.weekday = weekday;
    day.makeupDay = makeup;
    return day;
}

// After midnight the decision still carries Friday's date, so its weekday 1 is ignored and
// Saturday gives Monday + 5. Once decided for Saturday itself, the same weekday 1 selects Monday's
// column.
TEST(TodayState, TheWeekdayColumnIsTheCalendarsForItsDateAndTheDatesOwnBeforeThat)
{
    const QDate monday(2026, 1, 5);
    const struct Case {
        const char *what;
        QDate date;
        calendar::DayRun day;
        int column;
    } cases[] = {
        {"an ordinary Monday", monday, decided(monday, 1, false), DayPlan::Monday},
        {"an ordinary Sunday", monday.addDays(6), decided(monday.addDays(6), 7, false),
         DayPlan::Sunday},
        {"a make-up Saturday run as Monday", monday.addDays(5), decided(monday.addDays(5), 1, true),
         DayPlan::Monday},
        {"after midnight, before the calendar decided the Saturday", monday.addDays(5),
         decided(monday.addDays(4), 1, true), DayPlan::Monday + 5},
        {"a date the calendar never decided", monday.addDays(2), calendar::DayRun{},
         DayPlan::Monday + 2},
    };
    TimetableList list;
    OperatingModes modes(list);
    modes.start(true, true);
    for (const Case &c : cases)
        EXPECT_EQ(todayState(c.date, c.day, modes, false).weekdayColumn, c.column) << c.what;
}

TEST(TodayState, CarriesTheModesAndTheHoldAndComparesByValue)
{
    TimetableList list;
    OperatingModes modes(list);
    modes.start(false, false);
    modes.setNoMusicToday(true);
    const QDate date(2026, 1, 5);
    const TodayState held = todayState(date, decided(date, 1, false), modes, true);
    EXPECT_FALSE(held.sunnyMode);
    EXPECT_FALSE(held.bellSystemOn);
    EXPECT_TRUE(held.noMusicToday);
    EXPECT_TRUE(held.held);
    EXPECT_EQ(held, todayState(date, decided(date, 1, false), modes, true));
    EXPECT_NE(held, todayState(date, decided(date, 1, false), modes, false));
    // Date and weekday are unchanged here, so the make-up flag alone must make the states differ.
    EXPECT_NE(held, todayState(date, decided(date, 1, true), modes, true));
}

} // namespace
