/*
 * Tests the decisions a scheduler tick takes from a day plan and a set of inputs: whether a time
 * window is open, whether playback stops or gives way, what happens to a row, and which file falls
 * due at the next second. Times are compared as text with both ends excluded, and the row, scan
 * and lookahead tests rest on that same rule. Plans are filled through records(), marked
 * afterwards where a case needs it, and then queried by row numbers that start at 1.
 */
#include "planrows.h"
#include "scheduler/tickdecision.h"

#include <gtest/gtest.h>

namespace
{

using tick::RowAction;

// Text order agrees with the clock only for zero-padded times. With both ends excluded, a window
// of n seconds is open for n - 1 whole seconds: 08:00:00 to 08:45:00 gives 2699, and 08:00:00 to
// 08:00:01 gives none. Malformed or empty cells are compared like any other text rather than
// refused.
TEST(TickDecision, WindowIsStrictAtBothEnds)
{
    struct Case {
        const char *start, *end, *now;
        bool open;
    } cases[] = {
        {"08:00:00", "08:45:00", "07:59:59", false},
        {"08:00:00", "08:45:00", "08:00:00", false}, // start second itself
        {"08:00:00", "08:45:00", "08:00:01", true},
        {"08:00:00", "08:45:00", "08:44:59", true},
        {"08:00:00", "08:45:00", "08:45:00", false}, // end second itself
        {"08:00:00", "08:00:01", "08:00:00", false}, // one-second window: never open
        {"08:00:00", "08:00:01", "08:00:01", false},
        {"8:00:00", "08:45:00", "08:30:00", false}, // not "hh:nn:ss": "8" sorts above "0"
        {"", "", "08:30:00", false},                // empty times
        {"", "23:59:59", "08:30:00", true},         // empty start sorts first
        {"08:00:00", "下课", "08:30:00", true},     // any Chinese text sorts above digits
    };
    for (const Case &c : cases)
        EXPECT_EQ(tick::windowOpen(c.start, c.end, c.now), c.open)
            << c.start << " " << c.end << " " << c.now;
}

// Idle comes first: with the bells paused, no rows, or music off for the day, neither a stop nor a
// release is asked for, even while a stream exists. Otherwise a closed window asks for a stop, and
// an open one may release the stream to a reading or the radio. The manual cases expect neither.
TEST(TickDecision, EndingAndSilencing)
{
    struct Case {
        const char *name;
        int rows;
        // A release is expected only when a stream is present, whereas the stop is expected even
        // without one.
        bool open, bell, noMusic, manual, reading, radio, stream;
        // The two releases are independent, so a reading and the radio together set both.
        bool idle, stop, releaseReading, releaseRadio;
    } cases[] = {
        {"paused", 1, false, false, false, false, false, false, true, true, false, false, false},
        {"no rows", 0, false, true, false, false, false, false, true, true, false, false, false},
        {"no music today", 1, false, true, true, false, false, false, true, true, false, false,
         false},
        {"idle: stop", 1, false, true, false, false, false, false, false, false, true, false,
         false},
        {"manual: no stop", 1, false, true, false, true, true, true, true, false, false, false,
         false},
        {"open, plain music", 1, true, true, false, false, false, false, true, false, false, false,
         false},
        {"reading over music", 1, true, true, false, false, true, false, true, false, false, true,
         false},
        {"radio over music", 1, true, true, false, false, false, true, true, false, false, false,
         true},
        {"both", 1, true, true, false, false, true, true, true, false, false, true, true},
        {"reading, never a stream", 1, true, true, false, false, true, false, false, false, false,
         false, false},
        {"reading, manual", 1, true, true, false, true, true, false, true, false, false, false,
         false},
    };
    for (const Case &c : cases) {
        tick::Inputs in;
        in.bellSystemOn = c.bell;
        in.noMusicToday = c.noMusic;
        in.manualPlayOn = c.manual;
        in.readingAloud = c.reading;
        in.radioPlaying = c.radio;
        in.streamPresent = c.stream;
        const tick::Ending e = tick::decideEnding(c.rows, c.open, in);
        EXPECT_EQ(e.idle, c.idle) << c.name;
        EXPECT_EQ(e.stop, c.stop) << c.name;
        EXPECT_EQ(e.releaseForReading, c.releaseReading) << c.name;
        EXPECT_EQ(e.releaseForRadio, c.releaseRadio) << c.name;
    }
}

// The two filters end differently: a wrong weekday gives None, as for row 2 on Saturday, while the
// wrong weather gives MarkSkipped, as for row 3 in sunny mode. An empty weather cell excludes
// nothing.
TEST(TickDecision, DueRows)
{
    DayPlan plan;
    plan.getsgrid2data(records({
        {"08:00:00", "08:45:00"},                                       // 1 due
        {"08:00:00", "08:45:00", "x", "单曲播放", "1"},                 // 2 Monday only
        {"08:00:00", "08:45:00", "x", "单曲播放", "1234567", "仅雨天"}, // 3 rainy only
        {"08:00:00", "08:45:00", "x", "单曲播放", "1234567", "仅晴天"}, // 4 sunny only
        {"08:00:00", "08:45:00", "x", "单曲播放", "1234567", ""},       // 5 empty weather
        {"08:00:00", "08:45:00"},                                       // 6 already done
        {"08:00:00", "08:45:00"},                                       // 7 already skipped
        {"09:00:00", "09:45:00"},                                       // 8 not open
    }));
    // Rows 6 and 7 have the same open window as row 1, so only their marks account for the None
    // expected of them.
    plan.setMark(6, DayPlan::kDone);
    plan.setMark(7, DayPlan::kSkipped);

    // sunnyMode is not set here: skipping row 3 and launching row 4 depend on its default being
    // sunny.
    tick::Inputs saturdaySunny;
    saturdaySunny.now = QStringLiteral("08:10:00");
    // The weekday cells start at column 5 for Monday, so Saturday is 5 + 5 = 10.
    saturdaySunny.weekdayColumn = 10;
    const RowAction sunny[] = {RowAction::Launch, RowAction::None,   RowAction::MarkSkipped,
                               RowAction::Launch, RowAction::Launch, RowAction::None,
                               RowAction::None,   RowAction::None};
    // The copy keeps 08:10:00, so differing results come from weekday and weather alone: row 2
    // becomes due, and rows 3 and 4 swap outcomes.
    tick::Inputs mondayRain = saturdaySunny;
    mondayRain.weekdayColumn = 5;
    mondayRain.sunnyMode = false;
    const RowAction rain[] = {RowAction::Launch,      RowAction::Launch, RowAction::Launch,
                              RowAction::MarkSkipped, RowAction::Launch, RowAction::None,
                              RowAction::None,        RowAction::None};
    // Both inputs are tried on one plan, so deciding must not itself mark a row: a mark left by
    // the first call would turn the second answer into None.
    for (int r = 1; r <= 8; ++r) {
        EXPECT_EQ(tick::decideRow(plan, r, saturdaySunny), sunny[r - 1]) << r;
        EXPECT_EQ(tick::decideRow(plan, r, mondayRain), rain[r - 1]) << r;
    }
    // Row numbers just outside 1 to 8 must give None instead of reading a missing row.
    EXPECT_EQ(tick::decideRow(plan, 0, saturdaySunny), RowAction::None);
    EXPECT_EQ(tick::decideRow(plan, 9, saturdaySunny), RowAction::None);
}

// Row 2 has an empty weekday cell, rainy-only weather and a skipped mark, any of which could keep
// it from launching, yet its window still counts as open.
TEST(TickDecision, OpenWindowScanIgnoresWeekdayWeatherAndMark)
{
    DayPlan plan;
    plan.getsgrid2data(records(
        {{"07:00:00", "07:30:00"}, {"08:00:00", "08:45:00", "x", "单曲播放", "", "仅雨天"}}));
    plan.setMark(2, DayPlan::kSkipped);
    EXPECT_TRUE(tick::anyWindowOpen(plan, 2, QStringLiteral("08:10:00")));
    EXPECT_FALSE(tick::anyWindowOpen(plan, 1, QStringLiteral("08:10:00"))); // count limits it
    EXPECT_FALSE(tick::anyWindowOpen(plan, 2, QStringLiteral("08:45:00")));
}

// The boundary is the next whole second: at 08:00:00.900 it is 08:00:01, 100 ms away and within
// the 300 ms lead. A row starting at 08:00:00 is closed in its own start second but open at
// 08:00:01, so it is found; one starting at 08:00:01 is not.
TEST(TickDecision, LookaheadFindsTheSingleFileDueAtTheNextBoundary)
{
    const QString text = QStringLiteral("文件/srv/texts/notice.txt");
    const QString bell = QStringLiteral("/srv/bells/ring.mp3");
    const QString other = QStringLiteral("/srv/bells/other.mp3");
    struct Case {
        const char *name;
        QList<PlanRow> rows;
        QTime now;
        int row; // expected; 0 for none
        // These defaults describe a sunny day with the bells on, so a case spells out only its
        // departures from that.
        bool bellOn = true, sunny = true, noMusic = false;
        int markRow = 0;
    };
    // The lead is inclusive: .700 leaves exactly 300 ms and counts, .690 leaves 310 and does not.
    // Among rows due together the last one that would play decides, so a later text entry hides
    // the bell before it. Across midnight, row 2 would be open at 00:00:00 by text order, but the
    // plan belongs to the day that is ending, so nothing is found.
    const QList<Case> cases = {
        {"due at the boundary", {{"08:00:00", "08:00:30"}}, QTime(8, 0, 0, 900), 1},
        {"the lead's first tick", {{"08:00:00", "08:00:30"}}, QTime(8, 0, 0, 700), 1},
        {"further than the lead", {{"08:00:00", "08:00:30"}}, QTime(8, 0, 0, 690), 0},
        {"not yet due", {{"08:00:01", "08:00:30"}}, QTime(8, 0, 0, 900), 0},
        {"bell system paused", {{"08:00:00", "08:00:30"}}, QTime(8, 0, 0, 900), 0, false},
        {"no music today", {{"08:00:00", "08:00:30"}}, QTime(8, 0, 0, 900), 0, true, true, true},
        {"rainy only on a sunny day",
         {{"08:00:00", "08:00:30", bell, "单曲播放", "1234567", "仅雨天"}},
         QTime(8, 0, 0, 900),
         0},
        {"rainy only on a rainy day",
         {{"08:00:00", "08:00:30", bell, "单曲播放", "1234567", "仅雨天"}},
         QTime(8, 0, 0, 900),
         1,
         true,
         false},
        {"not on Mondays",
         {{"08:00:00", "08:00:30", bell, "单曲播放", "23"}},
         QTime(8, 0, 0, 900),
         0},
        {"already marked",
         {{"08:00:00", "08:00:30"}},
         QTime(8, 0, 0, 900),
         0,
         true,
         true,
         false,
         1},
        {"a text entry", {{"08:00:00", "08:00:30", text}}, QTime(8, 0, 0, 900), 0},
        {"a directory",
         {{"08:00:00", "08:00:30", "目录/srv/music", "顺序播放"}},
         QTime(8, 0, 0, 900),
         0},
        {"the last launch wins",
         {{"08:00:00", "08:00:30"}, {"08:00:00", "08:00:30", other}},
         QTime(8, 0, 0, 900),
         2},
        {"a reading after the bell takes the output",
         {{"08:00:00", "08:00:30"}, {"08:00:00", "08:00:30", text}},
         QTime(8, 0, 0, 900),
         0},
        {"a row of no play mode changes nothing",
         {{"08:00:00", "08:00:30"}, {"08:00:00", "08:00:30", other, "停止"}},
         QTime(8, 0, 0, 900),
         1},
        {"across midnight",
         {{"23:59:59", "23:59:59"}, {"", "00:00:30"}},
         QTime(23, 59, 59, 900),
         0},
    };
    for (const Case &c : cases) {
        DayPlan plan;
        plan.getsgrid2data(records(c.rows));
        if (c.markRow)
            plan.setMark(c.markRow, DayPlan::kDone);
        tick::Inputs in;
        // The text drops the milliseconds, so 08:00:00.900 becomes 08:00:00; the lookahead gets
        // the exact moment separately through the QDateTime.
        in.now = c.now.toString(QStringLiteral("hh:mm:ss"));
        in.bellSystemOn = c.bellOn;
        in.sunnyMode = c.sunny;
        in.noMusicToday = c.noMusic;
        const QDateTime now(QDate(2026, 1, 5), c.now); // a Monday
        const tick::Lookahead next = tick::lookahead(plan, now, in, 300);
        EXPECT_EQ(next.row, c.row) << c.name;
        if (c.row) {
            EXPECT_EQ(next.path, plan.cell(c.row, DayPlan::Source)) << c.name;
            // For 08:00:00.700 this is 1000 - 700 = 300 ms.
            EXPECT_EQ(next.msToBoundary, 1000 - c.now.msec()) << c.name;
        } else {
            // Finding nothing is reported as row 0 with an empty path; the distance is not checked
            // then.
            EXPECT_TRUE(next.path.isEmpty()) << c.name;
        }
    }
}

} // namespace
