// What a date runs: the active timetable, the date's weekday and sound, unless the calendar
// holds a special day, a make-up workday or a no-broadcast date for it.
#include "calendar/dayrun.h"

#include <gtest/gtest.h>

namespace
{
using calendartables::MakeupDay;
using calendartables::SpecialDay;

// Weekday 6 in Qt's numbering, where Monday is 1 and Sunday 7; cases without a valid make-up day
// expect this number.
const QDate kSaturday(2026, 10, 10);
// The name used below for a deleted timetable is absent from this list, and that absence is what
// makes it count as missing.
const QStringList kTimetables = {QStringLiteral("作息时间"), QStringLiteral("考试日")};

// The three exceptions act on separate parts of the result: a special day chooses the timetable, a
// make-up day chooses the weekday, and a no-broadcast date only adds silence. That is why the
// combined cases expect the effects of both.
TEST(DayRun, DecisionTable)
{
    const QString active = QStringLiteral("作息时间");
    const QString exam = QStringLiteral("考试日");
    // The first three members after the name are the input; from timetable on they are the
    // expected result. An empty missing means that no timetable was looked for in vain.
    struct Case {
        const char *name;
        bool noBroadcast;
        std::optional<SpecialDay> special;
        std::optional<MakeupDay> makeup;
        QString timetable;
        int weekday;
        bool silent;
        bool specialDay;
        bool makeupDay;
        QString missing;
    } cases[] = {
        {"plain weekday", false, {}, {}, active, 6, false, false, false, {}},
        {"no-broadcast date", true, {}, {}, active, 6, true, false, false, {}},
        {"special day",
         false,
         SpecialDay{kSaturday, exam, {}},
         {},
         exam,
         6,
         false,
         true,
         false,
         {}},
        {"make-up workday",
         false,
         {},
         MakeupDay{kSaturday, 1, {}},
         active,
         1,
         false,
         false,
         true,
         {}},
        {"special and make-up",
         false,
         SpecialDay{kSaturday, exam, {}},
         MakeupDay{kSaturday, 3, {}},
         exam,
         3,
         false,
         true,
         true,
         {}},
        {"no-broadcast wins over special",
         true,
         SpecialDay{kSaturday, exam, {}},
         {},
         exam,
         6,
         true,
         true,
         false,
         {}},
        {"no-broadcast wins over make-up",
         true,
         {},
         MakeupDay{kSaturday, 1, {}},
         active,
         1,
         true,
         false,
         true,
         {}},
        {"special day naming a deleted timetable",
         false,
         SpecialDay{kSaturday, QStringLiteral("旧表"), {}},
         {},
         active,
         6,
         false,
         false,
         false,
         QStringLiteral("旧表")},
        {"special day name with blanks",
         false,
         SpecialDay{kSaturday, QStringLiteral(" 考试日 "), {}},
         {},
         exam,
         6,
         false,
         true,
         false,
         {}},
        {"make-up weekday out of range",
         false,
         {},
         MakeupDay{kSaturday, 0, {}},
         active,
         6,
         false,
         false,
         false,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built afresh for each case, so no exception carries over from the one before.
        calendar::DateExceptions e;
        e.noBroadcast = c.noBroadcast;
        e.special = c.special;
        e.makeup = c.makeup;
        const calendar::DayRun day = calendar::decide(kSaturday, active, kTimetables, e);
        EXPECT_EQ(day.date, kSaturday);
        EXPECT_EQ(day.timetable, c.timetable);
        EXPECT_EQ(day.weekday, c.weekday);
        // Weekday columns follow one another from Monday at 5 to Sunday at 11; the plain Saturday
        // gives 4 + 6 = 10.
        EXPECT_EQ(calendar::weekdayColumn(day), 4 + c.weekday);
        // A silent day still carries its timetable and weekday, so whoever uses the result has to
        // look at this flag before playing anything.
        EXPECT_EQ(day.noBroadcast, c.silent);
        // True only if the named timetable was found. Blanks around the name are ignored; for a
        // deleted one the active timetable runs and the flag stays false.
        EXPECT_EQ(day.specialDay, c.specialDay);
        // A stored weekday of 0 is outside 1 to 7, so the make-up day is ignored: the date keeps
        // its own 6 and the flag stays false.
        EXPECT_EQ(day.makeupDay, c.makeupDay);
        EXPECT_EQ(day.missingTimetable, c.missing);
    }
}

TEST(DayRun, EveryWeekdayOfAPlainWeekIsItsOwn)
{
    // From i = 0, Monday with weekday 1 and column 5, to i = 6, Sunday with weekday 7 and column
    // 11.
    for (int i = 0; i < 7; ++i) {
        const QDate date = QDate(2026, 1, 5).addDays(i); // a Monday
        const calendar::DayRun day =
            calendar::decide(date, QStringLiteral("作息时间"), kTimetables, {});
        EXPECT_EQ(day.weekday, i + 1);
        EXPECT_EQ(calendar::weekdayColumn(day), 5 + i);
        EXPECT_FALSE(day.noBroadcast);
        EXPECT_EQ(day.timetable, QStringLiteral("作息时间"));
    }
}

TEST(DayRun, MissingTimetableMessageNamesBoth)
{
    calendar::DateExceptions e;
    // The named timetable is not in kTimetables, so decide falls back to the active one and
    // records the name the message needs.
    e.special = SpecialDay{kSaturday, QStringLiteral("旧表"), {}};
    const calendar::DayRun day =
        calendar::decide(kSaturday, QStringLiteral("作息时间"), kTimetables, e);
    // The message has to tell which timetable is gone, which one runs in its place, and on what
    // date.
    const QString message = calendar::missingTimetableMessage(day);
    EXPECT_TRUE(message.contains(QStringLiteral("旧表")));
    EXPECT_TRUE(message.contains(QStringLiteral("作息时间")));
    EXPECT_TRUE(message.contains(QStringLiteral("2026-10-10")));
}
} // namespace
