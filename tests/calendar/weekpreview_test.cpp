// The days ahead as they will run: which entries sound, and the problems found before the day.
#include "calendar/weekpreview.h"

#include "store/calendartables.h"
#include "store/tdm.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
// Builds an entry that sounds on every weekday and, unless told otherwise, in any weather, so a
// test only has to name what matters to it.
EntryRecord entry(const char *name, const char *start, const char *end, const QString &source,
                  const QString &weather = QStringLiteral("全天侯"))
{
    EntryRecord e;
    e.name = QString::fromUtf8(name);
    e.playtime = QString::fromLatin1(start);
    e.endtime = QString::fromLatin1(end);
    e.filepath = source;
    e.weekdays.fill(true);
    e.playmodel = QStringLiteral("单曲播放");
    e.weather = weather;
    return e;
}

calendar::DayRun plainMonday()
{
    // The active timetable is in the list and there are no exceptions, so the day itself brings no
    // problem into the result.
    return calendar::decide(QDate(2026, 1, 5), QStringLiteral("作息"), {QStringLiteral("作息")},
                            {});
}

// Only the paths named here exist.
preview::Opens existing(const QStringList &paths)
{
    // The list is captured by value because the returned function outlives the argument. The
    // second parameter is ignored: only the path decides.
    return [paths](const QString &path, bool) { return paths.contains(path); };
}

TEST(WeekPreview, AHandBuiltDayIsFlaggedWhereItWillGoWrong)
{
    // The order matters, since the checks below go by position. The rainy-day entry at index 5
    // drops out, so blocks 5 and 6 are the entries at 6 and 7.
    const QList<EntryRecord> entries = {
        entry("上课", "08:00:00", "08:00:30", "/b/ring.wav"),
        entry("课间操", "08:00:10", "08:20:00", "目录/music"),            // over the bell
        entry("广播", "09:00:00", "09:05:00", "文件/texts/notice.txt"),   // text missing
        entry("下课", "10:00:00", "10:00:30", "/b/gone.wav"),             // file missing
        entry("倒过来", "11:00:00", "10:59:00", "/b/ring.wav"),           // end before start
        entry("雨天铃", "12:00:00", "12:00:30", "/b/ring.wav", "仅雨天"), // not in sunny
        entry("午间", "12:30:00", "12:40:00", "/b/ring.wav"),             // fine
        entry("午间二", "12:35:00", "12:36:00", "/b/ring.wav"),           // clash with 午间
    };
    // The third argument, true, means sunny weather. The folder is listed as "/music", without the
    // prefix it has in the entry, because the prefix is taken off before the path is looked up.
    const preview::Day day =
        preview::dayOf(plainMonday(), entries, true, existing({"/b/ring.wav", "/music"}));
    ASSERT_EQ(day.blocks.size(), 7) << "the rainy-day entry does not sound on a sunny day";
    const auto problemsOf = [&](int i) { return day.blocks.at(i).problems.join("|"); };
    // The music starts at 08:00:10, inside the bell's 08:00:00 to 08:00:30. An overlap is reported
    // on both entries, so block 1 shows it too.
    EXPECT_TRUE(problemsOf(0).contains(QStringLiteral("音乐与铃声时间重叠")))
        << problemsOf(0).toStdString();
    EXPECT_TRUE(problemsOf(1).contains(QStringLiteral("音乐与铃声时间重叠")));
    EXPECT_EQ(day.blocks.at(1).kind, preview::Kind::Music);
    EXPECT_TRUE(problemsOf(2).contains(QStringLiteral("文本文件不存在")));
    // The kind comes from the prefix of the source, even though the text file is missing.
    EXPECT_EQ(day.blocks.at(2).kind, preview::Kind::Reading);
    EXPECT_TRUE(problemsOf(3).contains(QStringLiteral("声音文件不存在")));
    EXPECT_TRUE(problemsOf(4).contains(QStringLiteral("结束时间不晚于开始时间")));
    // 12:35 to 12:36 lies within 12:30 to 12:40. Two sounds of the same kind get a different
    // message from music over a bell.
    EXPECT_TRUE(problemsOf(5).contains(QStringLiteral("同时播放")));
    EXPECT_TRUE(problemsOf(6).contains(QStringLiteral("同时播放")));
    // One for each of the seven blocks, with an overlap counted on both of its sides.
    EXPECT_EQ(day.problemCount(), 7);

    // The same entries with everything in place and no overlaps are clean.
    const preview::Day clean = preview::dayOf(plainMonday(), {entries.at(0), entries.at(6)}, true,
                                              existing({"/b/ring.wav"}));
    EXPECT_EQ(clean.problemCount(), 0);
}

TEST(WeekPreview, TheWeekFollowsTheCalendar)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TDM tdm(dir.path());
    ASSERT_TRUE(tdm.DataModuleCreate());
    tdm.addTimetable(QStringLiteral("作息"));
    tdm.addTimetable(QStringLiteral("考试"));
    EntryRecord daily = entry("上课", "08:00:00", "08:00:30", "/b/ring.wav");
    // The array starts with Monday, so this entry is silent at weekends. The exam entry keeps all
    // seven days.
    daily.weekdays = {true, true, true, true, true, false, false};
    daily.scheduling = QStringLiteral("作息");
    EntryRecord exam = entry("考试", "09:00:00", "09:00:30", "/b/ring.wav");
    exam.scheduling = QStringLiteral("考试");
    ASSERT_TRUE(tdm.appendEntry(daily));
    ASSERT_TRUE(tdm.appendEntry(exam));
    const QDate monday(2026, 1, 5);
    calendartables::putNoBroadcast(tdm.Conn1(), {monday.addDays(1), QStringLiteral("校庆")});
    calendartables::putSpecialDay(tdm.Conn1(), {monday.addDays(2), QStringLiteral("考试"), {}});
    // Saturday 10 January is to run as weekday 1, Monday; otherwise the daily entry would be
    // silent on it.
    calendartables::putMakeupDay(tdm.Conn1(), {monday.addDays(5), 1, {}});
    // This timetable was never added, so the second Monday refers to one that does not exist.
    calendartables::putSpecialDay(tdm.Conn1(), {monday.addDays(7), QStringLiteral("已删"), {}});

    // Eight days instead of seven, so that the second Monday at index 7 is included.
    const QList<preview::Day> week = preview::week(tdm.Conn1(), monday, 8, QStringLiteral("作息"),
                                                   true, existing({"/b/ring.wav"}));
    ASSERT_EQ(week.size(), 8);
    const auto starts = [&](int i) {
        QStringList out;
        for (const preview::Block &b : week.at(i).blocks)
            out << b.entry.playtime;
        return out;
    };
    EXPECT_EQ(starts(0), QStringList({"08:00:00"}));
    EXPECT_TRUE(week.at(1).run.noBroadcast);
    // A no-broadcast day is still listed, but without blocks.
    EXPECT_TRUE(starts(1).isEmpty());
    // The special day replaces the timetable: the exam entry sounds and the daily one, though
    // valid on Wednesdays, does not.
    EXPECT_EQ(starts(2), QStringList({"09:00:00"}));
    EXPECT_EQ(starts(5), QStringList({"08:00:00"})) << "the make-up Saturday runs as Monday";
    EXPECT_TRUE(starts(6).isEmpty()) << "an ordinary Sunday";
    // The day falls back to the active timetable and still rings.
    EXPECT_EQ(starts(7), QStringList({"08:00:00"}));
    // The missing timetable is a problem of the day as a whole, so it is kept here and not on a
    // block.
    ASSERT_EQ(week.at(7).problems.size(), 1);
    EXPECT_TRUE(week.at(7).problems.first().contains(QStringLiteral("已删")));
    // The shared entry query is not moved by the preview.
    EXPECT_TRUE(tdm.boundTimetable().isEmpty());
}
} // namespace
