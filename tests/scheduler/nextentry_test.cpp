// What the window says sounds now or rings next: the same row tests as the tick, across a
// day with a rainy-only row, a Tuesday-only row, a row too short to ever fire, marked rows,
// the pause and a no-broadcast day.
#include "planrows.h"
#include "scheduler/dayplan.h"
#include "scheduler/nextentry.h"

#include <QTime>
#include <gtest/gtest.h>

namespace
{

using nextentry::State;

constexpr int kMonday = 5;
constexpr int kTuesday = 6;

void fill(DayPlan &plan)
{
    QList<EntryRecord> rows = records({
        {"08:00:00", "08:45:00"},
        {"10:00:00", "10:05:00", "/srv/bells/rain.mp3", "单曲播放", "1234567", "仅雨天"},
        {"10:20:00", "10:25:00"},
        {"12:00:00", "12:00:01"}, // no second lies strictly inside: never launched
        {"14:00:00", "14:10:00", "/srv/bells/tue.mp3", "单曲播放", "2"},
    });
    const QStringList subjects{"第一节上课", "雨天操", "眼保健操通知", "午铃", "周二班会"};
    for (int i = 0; i < rows.size(); ++i)
        rows[i].name = subjects[i];
    plan.getsgrid2data(rows);
}

TEST(NextEntry, NowAndNextAcrossADay)
{
    const struct {
        const char *now;
        int weekday;
        bool sunny;
        bool running;
        bool noMusic;
        QStringList marks; // rows 1..5
        int sounding;
        State state;
        int row;
        int wait;
        const char *text;
    } cases[] = {
        {"07:59:50",
         kMonday,
         true,
         true,
         false,
         {},
         0,
         State::Next,
         1,
         10,
         "下一个: 08:00:00 第一节上课 (还有 10 秒)"},
        // The start second itself is outside the window: still the next row, wait 0.
        {"08:00:00",
         kMonday,
         true,
         true,
         false,
         {},
         0,
         State::Next,
         1,
         0,
         "下一个: 08:00:00 第一节上课 (还有 0 秒)"},
        // Started late inside the window: the tick launches it at once.
        {"08:10:00",
         kMonday,
         true,
         true,
         false,
         {},
         0,
         State::Next,
         1,
         0,
         "下一个: 08:00:00 第一节上课 (还有 0 秒)"},
        {"08:10:00",
         kMonday,
         true,
         true,
         false,
         {"√"},
         1,
         State::Playing,
         1,
         0,
         "正在播放: 08:00:00 第一节上课"},
        // Played and over: the sunny day skips the rainy-only row.
        {"09:58:08",
         kMonday,
         true,
         true,
         false,
         {"√"},
         0,
         State::Next,
         3,
         1312,
         "下一个: 10:20:00 眼保健操通知 (还有 21 分 52 秒)"},
        {"09:58:08",
         kMonday,
         false,
         true,
         false,
         {"√"},
         0,
         State::Next,
         2,
         112,
         "下一个: 10:00:00 雨天操 (还有 1 分 52 秒)"},
        // A marked row is done for today, "×" as well as "√".
        {"10:08:08",
         kMonday,
         true,
         true,
         false,
         {"√", "×"},
         0,
         State::Next,
         3,
         712,
         "下一个: 10:20:00 眼保健操通知 (还有 11 分 52 秒)"},
        {"10:21:00",
         kMonday,
         true,
         true,
         false,
         {"√", "×", "√"},
         0,
         State::NothingLeft,
         0,
         0,
         "今日已无后续铃声"},
        {"11:00:00",
         kTuesday,
         true,
         true,
         false,
         {"√", "×", "√"},
         0,
         State::Next,
         5,
         10800,
         "下一个: 14:00:00 周二班会 (还有 3 小时 0 分 0 秒)"},
        // Paused: nothing is launched, but what sounds is still shown.
        {"07:59:50", kMonday, true, false, false, {}, 0, State::Paused, 0, 0, "打铃已暂停"},
        {"08:10:00",
         kMonday,
         true,
         false,
         false,
         {"√"},
         1,
         State::Playing,
         1,
         0,
         "正在播放: 08:00:00 第一节上课"},
        {"07:59:50", kMonday, true, true, true, {}, 0, State::NoMusicToday, 0, 0, "今日不播放"},
        // A row out of the plan (rebuilt since its launch) is not sounding.
        {"07:59:50",
         kMonday,
         true,
         true,
         false,
         {},
         9,
         State::Next,
         1,
         10,
         "下一个: 08:00:00 第一节上课 (还有 10 秒)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.now) + " " + c.text);
        DayPlan plan;
        fill(plan);
        for (int r = 0; r < c.marks.size(); ++r)
            plan.setMark(r + 1, c.marks[r]);
        tick::Inputs in;
        in.now = QString::fromLatin1(c.now);
        in.weekdayColumn = c.weekday;
        in.sunnyMode = c.sunny;
        in.bellSystemOn = c.running;
        in.noMusicToday = c.noMusic;
        const nextentry::Result got = nextentry::decide(plan, in, c.sounding);
        EXPECT_EQ(got.state, c.state);
        EXPECT_EQ(got.row, c.row);
        EXPECT_EQ(got.waitSeconds, c.wait);
        EXPECT_EQ(got.text, QString::fromUtf8(c.text));
    }
}

TEST(NextEntry, EmptyPlanAndTheLastSecondOfTheDay)
{
    DayPlan plan;
    tick::Inputs in;
    in.now = QStringLiteral("08:00:00");
    EXPECT_EQ(nextentry::decide(plan, in, 0).state, State::NothingLeft);

    plan.getsgrid2data(records({{"23:59:59", "23:59:59"}, {"23:59:57", "23:59:59"}}));
    in.now = QStringLiteral("23:59:50");
    const nextentry::Result got = nextentry::decide(plan, in, 0);
    EXPECT_EQ(got.state, State::Next);
    EXPECT_EQ(got.row, 2);
    EXPECT_EQ(got.waitSeconds, 7);
}

// The line carried from second to second (retimed while the same row stays the answer) is the
// line worked out afresh at every second of a whole day, on the fixture's plan and on one whose
// windows overlap and whose rows are given out of order. An end that is no time tells nothing
// ahead: with one in the plan the line is worked out afresh every second.
TEST(NextEntry, TheRetimedLineIsTheFreshOneAtEverySecondOfADay)
{
    DayPlan overlapping;
    overlapping.getsgrid2data(
        records({{"09:00:00", "09:30:00"}, {"08:50:00", "09:10:00"}, {"09:05:00", "09:06:00"}}));
    DayPlan badEnd;
    badEnd.getsgrid2data(records({{"09:00:00", "09:30:00"}, {"09:10:00", "bad"}}));
    DayPlan fixture;
    fill(fixture);
    const std::pair<const DayPlan *, int> plans[] = {
        {&fixture, 100}, {&overlapping, 100}, {&badEnd, 86401}};
    for (const auto &[plan, mostRecomputed] : plans) {
        tick::Inputs in;
        in.weekdayColumn = kMonday;
        nextentry::Result carried;
        int recomputed = 0;
        for (int second = 0; second < 86400; ++second) {
            in.now = QTime(0, 0).addSecs(second).toString(QStringLiteral("HH:mm:ss"));
            const nextentry::Result fresh = nextentry::decide(*plan, in, 0);
            if (second > 0 && second < carried.stableUntil) {
                carried = nextentry::retimed(*plan, carried, in.now);
            } else {
                carried = fresh;
                ++recomputed;
            }
            ASSERT_EQ(carried.row, fresh.row) << in.now.toStdString();
            ASSERT_EQ(carried.text, fresh.text) << in.now.toStdString();
        }
        EXPECT_LT(recomputed, mostRecomputed) << "worked out afresh only where a window moves";
    }
}

} // namespace
