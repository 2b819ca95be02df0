// The school year: terms switch the timetable on a date, rotations count weeks from a Monday,
// and the day's other rules stand above both. The checks refuse bad rules whole.
#include "calendar/dayrun.h"
#include "calendar/schoolyear.h"
#include "store/sqlstatement.h"
#include "store/tdm.h"

#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
namespace ct = calendartables;

QDate day(const char *text)
{
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd"));
}

const QString kActive = QStringLiteral("作息时间");
const QStringList kTimetables = {kActive,
                                 QStringLiteral("夏季作息"),
                                 QStringLiteral("夏季B"),
                                 QStringLiteral("冬季作息"),
                                 QStringLiteral("冬季B"),
                                 QStringLiteral("全年C"),
                                 QStringLiteral("考试日")};

// Summer and winter back to back, winter over the turn of the year and a leap day; each term
// with an A/B rotation of its own; outside the terms a three-week cycle over ISO week 53.
const QList<ct::Term> kTerms = {
    {QStringLiteral("夏季"), day("2027-05-01"), day("2027-09-30"), QStringLiteral("夏季作息")},
    {QStringLiteral("冬季"), day("2027-10-01"), day("2028-04-30"), QStringLiteral("冬季作息")},
};
const QList<ct::Rotation> kRotations = {
    {QStringLiteral("夏季单双周"),
     day("2027-04-26"),
     QStringLiteral("夏季"),
     {QString(), QStringLiteral("夏季B")}},
    {QStringLiteral("冬季单双周"),
     day("2027-09-27"),
     QStringLiteral("冬季"),
     {QString(), QStringLiteral("冬季B")}},
    {QStringLiteral("三周轮换"),
     day("2026-12-21"),
     QString(),
     {QString(), QString(), QStringLiteral("全年C")}},
};

TEST(SchoolYear, DecisionTable)
{
    struct Case {
        const char *name;
        const char *date;
        bool noBroadcast;
        std::optional<ct::SpecialDay> special;
        std::optional<ct::MakeupDay> makeup;
        QString timetable;
        int weekday;
        const char *term;
        const char *week; // the letter, or "" outside every rotation
    } cases[] = {
        // Outside the terms: the main window's choice, in the cycle tied to no term.
        {"anchor week", "2026-12-21", false, {}, {}, kActive, 1, "", "A"},
        {"ISO week 53", "2026-12-28", false, {}, {}, kActive, 1, "", "B"},
        {"first week of the new year",
         "2027-01-04",
         false,
         {},
         {},
         QStringLiteral("全年C"),
         1,
         "",
         "C"},
        {"Sunday ends the week", "2027-01-10", false, {}, {}, QStringLiteral("全年C"), 7, "", "C"},
        {"the cycle starts again", "2027-01-11", false, {}, {}, kActive, 1, "", "A"},
        {"before every rotation", "2026-12-20", false, {}, {}, kActive, 7, "", ""},
        // Terms back to back, each with its own rotation.
        {"first day of summer, week A",
         "2027-05-01",
         false,
         {},
         {},
         QStringLiteral("夏季作息"),
         6,
         "夏季",
         "A"},
        {"summer week B", "2027-05-03", false, {}, {}, QStringLiteral("夏季B"), 1, "夏季", "B"},
        {"last day of summer",
         "2027-09-30",
         false,
         {},
         {},
         QStringLiteral("夏季作息"),
         4,
         "夏季",
         "A"},
        {"first day of winter, same week",
         "2027-10-01",
         false,
         {},
         {},
         QStringLiteral("冬季作息"),
         5,
         "冬季",
         "A"},
        {"winter week B", "2027-10-04", false, {}, {}, QStringLiteral("冬季B"), 1, "冬季", "B"},
        // The holiday week is silent but still counts: the week after it is A again.
        {"holiday week is silent",
         "2027-10-06",
         true,
         {},
         {},
         QStringLiteral("冬季B"),
         3,
         "冬季",
         "B"},
        {"after the holiday week",
         "2027-10-11",
         false,
         {},
         {},
         QStringLiteral("冬季作息"),
         1,
         "冬季",
         "A"},
        // A make-up Saturday inside week B: as the weekday it names, in the week of the day it
        // stands in for when it knows that day, else in its own week.
        {"make-up Saturday standing in for a week-A day",
         "2027-10-09",
         false,
         {},
         ct::MakeupDay{day("2027-10-09"), 4, {}, day("2027-10-14")},
         QStringLiteral("冬季作息"),
         4,
         "冬季",
         "A"},
        {"make-up Saturday of week B",
         "2027-10-09",
         false,
         {},
         ct::MakeupDay{day("2027-10-09"), 4, {}, {}},
         QStringLiteral("冬季B"),
         4,
         "冬季",
         "B"},
        // The turn of the year and a leap day inside the winter term.
        {"31 December", "2027-12-31", false, {}, {}, QStringLiteral("冬季B"), 5, "冬季", "B"},
        {"1 January, same week",
         "2028-01-01",
         false,
         {},
         {},
         QStringLiteral("冬季B"),
         6,
         "冬季",
         "B"},
        {"leap day", "2028-02-29", false, {}, {}, QStringLiteral("冬季作息"), 2, "冬季", "A"},
        {"day after the leap day",
         "2028-03-01",
         false,
         {},
         {},
         QStringLiteral("冬季作息"),
         3,
         "冬季",
         "A"},
        {"Monday after the leap day",
         "2028-03-06",
         false,
         {},
         {},
         QStringLiteral("冬季B"),
         1,
         "冬季",
         "B"},
        {"last day of winter",
         "2028-04-30",
         false,
         {},
         {},
         QStringLiteral("冬季作息"),
         7,
         "冬季",
         "A"},
        {"after the last term", "2028-05-01", false, {}, {}, QStringLiteral("全年C"), 1, "", "C"},
        // The day's own rules stand above both.
        {"special day over week B",
         "2027-05-03",
         false,
         ct::SpecialDay{day("2027-05-03"), QStringLiteral("考试日"), {}},
         {},
         QStringLiteral("考试日"),
         1,
         "夏季",
         "B"},
        {"special day with a deleted timetable keeps week B",
         "2027-05-03",
         false,
         ct::SpecialDay{day("2027-05-03"), QStringLiteral("旧表"), {}},
         {},
         QStringLiteral("夏季B"),
         1,
         "夏季",
         "B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.date);
        calendar::DateExceptions e;
        e.noBroadcast = c.noBroadcast;
        e.special = c.special;
        e.makeup = c.makeup;
        e.terms = kTerms;
        e.rotations = kRotations;
        const calendar::DayRun run = calendar::decide(day(c.date), kActive, kTimetables, e);
        EXPECT_EQ(run.timetable, c.timetable);
        EXPECT_EQ(run.weekday, c.weekday);
        EXPECT_EQ(run.noBroadcast, c.noBroadcast);
        EXPECT_EQ(run.term, QString::fromUtf8(c.term));
        EXPECT_EQ(calendar::weekLetter(run.rotationWeek), QString::fromLatin1(c.week));
        EXPECT_EQ(run.fromCalendar(), c.timetable != kActive);
    }
}

TEST(SchoolYear, ARuleNamingAMissingTimetableFallsToTheRuleBelow)
{
    calendar::DateExceptions e;
    e.terms = {
        {QStringLiteral("夏季"), day("2027-05-01"), day("2027-09-30"), QStringLiteral("夏季作息")}};
    e.rotations = {{QStringLiteral("单双周"),
                    day("2027-04-26"),
                    QString(),
                    {QString(), QStringLiteral("夏季B")}}};
    // Both gone since they were set: the main window's choice runs and the name is reported.
    const calendar::DayRun run =
        calendar::decide(day("2027-05-03"), kActive, QStringList{kActive}, e);
    EXPECT_EQ(run.timetable, kActive);
    EXPECT_FALSE(run.fromCalendar());
    EXPECT_EQ(run.missingTimetable, QStringLiteral("夏季B"));
    EXPECT_EQ(calendar::weekCaption(run), QStringLiteral("本周：B 周"));
}

TEST(SchoolYear, BadRulesAreRefusedWithTheReason)
{
    const ct::Term summer = kTerms.at(0);
    const ct::Rotation ab = kRotations.at(0);
    ct::Term overlapping = kTerms.at(1);
    overlapping.first = day("2027-09-30");
    ct::Term reversed = summer;
    reversed.last = day("2027-04-30");
    ct::Term noTimetable = summer;
    noTimetable.timetable = QStringLiteral("春季作息");
    ct::Rotation noWeeks = ab;
    noWeeks.weeks.clear();
    ct::Rotation nineWeeks = ab;
    nineWeeks.weeks = QStringList(9, QString());
    ct::Rotation tuesday = ab;
    tuesday.anchor = day("2027-04-27");
    ct::Rotation badWeek = ab;
    badWeek.weeks[1] = QStringLiteral("春季B");
    ct::Rotation noTerm = ab;
    noTerm.term = QStringLiteral("春季");
    ct::Rotation second = ab;
    second.name = QStringLiteral("另一个");
    struct Case {
        const char *name;
        QList<ct::Term> terms;
        QList<ct::Rotation> rotations;
        const char *says;
    } cases[] = {
        {"overlapping terms", {summer, overlapping}, {}, "重叠"},
        {"end before start", {reversed}, {}, "早于"},
        {"term timetable missing", {summer}, {}, nullptr},
        {"term timetable that does not exist", {noTimetable}, {}, "春季作息"},
        {"rotation without weeks", {summer}, {noWeeks}, "没有设置"},
        {"rotation of nine weeks", {summer}, {nineWeeks}, "2 到 8"},
        {"anchor on a Tuesday", {summer}, {tuesday}, "不是星期一"},
        {"week timetable that does not exist", {summer}, {badWeek}, "春季B"},
        {"tied to a term that does not exist", {summer}, {noTerm}, "春季"},
        {"two rotations for one term", {summer}, {ab, second}, "已有一个轮换周"},
        {"a blank name",
         {ct::Term{QStringLiteral(" "), summer.first, summer.last, summer.timetable}},
         {},
         "名字"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString why = calendar::checkRules(c.terms, c.rotations, kTimetables);
        if (!c.says)
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        else
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.says))) << why.toStdString();
    }
    EXPECT_TRUE(calendar::checkRules(kTerms, kRotations, kTimetables).isEmpty());
}

class SchoolYearStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(tdm.DataModuleCreate()) << tdm.lastError().toStdString();
    }
    QTemporaryDir dir;
    TDM tdm{dir.path()};
};

TEST_F(SchoolYearStore, RulesAreSavedReadBackAndARefusalWritesNothing)
{
    const QSqlDatabase db = tdm.Conn1();
    for (const ct::Term &t : kTerms)
        ASSERT_EQ(calendar::saveTerm(db, t, {}, kTimetables), QString());
    for (const ct::Rotation &r : kRotations)
        ASSERT_EQ(calendar::saveRotation(db, r, {}, kTimetables), QString());
    EXPECT_EQ(ct::terms(db), kTerms);
    QList<ct::Rotation> byName = kRotations;
    std::sort(byName.begin(), byName.end(),
              [](const ct::Rotation &a, const ct::Rotation &b) { return a.name < b.name; });
    EXPECT_EQ(ct::rotations(db), byName);

    // Moving winter's start into summer is refused; the stored term stays as it was.
    ct::Term moved = kTerms.at(1);
    moved.first = day("2027-09-01");
    EXPECT_TRUE(calendar::saveTerm(db, moved, moved.name, kTimetables).contains("重叠"));
    EXPECT_EQ(ct::terms(db), kTerms);

    // A term with a rotation tied to it is not deleted; renamed, it takes its rotation along.
    EXPECT_FALSE(calendar::deleteTerm(db, QStringLiteral("夏季")).isEmpty());
    ct::Term renamed = kTerms.at(0);
    renamed.name = QStringLiteral("夏令");
    ASSERT_EQ(calendar::saveTerm(db, renamed, QStringLiteral("夏季"), kTimetables), QString());
    int tied = 0;
    for (const ct::Rotation &r : ct::rotations(db))
        tied += r.term == QStringLiteral("夏令") ? 1 : 0;
    EXPECT_EQ(tied, 1);

    // The make-up day keeps the date it stands in for.
    ct::putMakeupDay(db, {day("2027-10-09"), 4, QStringLiteral("调休"), day("2027-10-14")});
    EXPECT_EQ(ct::makeupDay(db, day("2027-10-09"))->standsFor, day("2027-10-14"));
    ct::putMakeupDay(db, {day("2027-10-10"), 5, {}, {}});
    EXPECT_FALSE(ct::makeupDay(db, day("2027-10-10"))->standsFor.isValid());

    // decide() reads them all from the store.
    const calendar::DayRun run = calendar::decide(db, day("2027-10-04"), kActive, kTimetables);
    EXPECT_EQ(run.timetable, QStringLiteral("冬季B"));
    EXPECT_EQ(run.rotationWeek, 1);
}
} // namespace
