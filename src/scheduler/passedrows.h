#pragma once

#include <QString>

class DayPlan;

// Marks the rows whose end time has passed (column 2 strictly before `now`, "hh:nn:ss") and
// whose mark is empty: "×" for a row restricted to the other weather, "√" otherwise. Does
// nothing while the bell system is paused, on a no-broadcast day or with no entry rows.
// Weekdays are not looked at: the tick tests the weekday first, so a mark on another
// weekday's row only changes what the user sees. The clock is read once by the caller,
// which gives the same marks as reading it per row except across a second boundary.
void chkhaveplayed(DayPlan &plan, const QString &now, bool bellSystemOn, bool noMusicToday,
                   bool sunnyMode);
