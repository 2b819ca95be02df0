/*
 * Checks how the scheduler picks the active timetable at start-up, on a switch in the list and on
 * a refill of the list. Each path goes by position: the list gives a name, the data module is
 * bound to it, and the day plan is rebuilt from its entries, except on a refill, which leaves the
 * plan alone. The tests compare these separately held states, since list text, active name,
 * binding and plan can differ.
 */
#include "schedulerrig.h"

#include <QSignalSpy>

namespace
{

// Three timetables in the store, one stored with blanks around its name, one without entries.
class Selection : public SchedulerRig
{
protected:
    void SetUp() override
    {
        SchedulerRig::SetUp();
        tdm.addTimetable(QStringLiteral("夏季作息"));
        tdm.addTimetable(QStringLiteral(" 冬季作息 "));
        tdm.addTimetable(QStringLiteral("空表"));
        addEntry("夏季作息", "07:00:00", "07:30:00", "早读");
        addEntry("夏季作息", "08:00:00", "08:45:00", "第一节");
        // Entries refer to the timetable by its trimmed name, although the store keeps the blanks
        // around it; binding has to trim or this entry would not be found.
        addEntry("冬季作息", "08:30:00", "09:15:00", "冬季第一节");
    }

    void addEntry(const QString &timetable, const QString &start, const QString &end,
                  const QString &name)
    {
        PlanRow row{start, end};
        EntryRecord e = row.record();
        e.name = name;
        e.scheduling = timetable;
        ASSERT_TRUE(tdm.appendEntry(e)) << dialogs.texts().join(' ').toStdString();
    }

    QStringList subjects() const
    {
        QStringList out;
        // Plan rows count from 1, so the last entry is at entryCount() itself.
        for (int r = 1; r <= scheduler.dayPlan().entryCount(); ++r)
            out << scheduler.dayPlan().cell(r, DayPlan::Subject);
        return out;
    }
};

TEST_F(Selection, StartupSelectsTheRememberedTimetableByPosition)
{
    scheduler.startup(1, true, true);
    EXPECT_EQ(scheduler.Comb1().items, QStringList({"夏季作息", " 冬季作息 ", "空表"}));
    EXPECT_EQ(scheduler.Comb1().selectedIndex, 1);
    EXPECT_EQ(scheduler.activeTimetableIndex(), 1);
    EXPECT_EQ(scheduler.activeTimetableName(), "冬季作息"); // trimmed at start-up
    EXPECT_EQ(tdm.boundTimetable(), "冬季作息");
    EXPECT_EQ(subjects(), QStringList{"冬季第一节"});
    EXPECT_EQ(marks(scheduler.dayPlan()), QStringList{""}) << "start-up marks nothing yet";
}

TEST_F(Selection, SwitchRebindsRebuildsAndMarksPassedRows)
{
    QSignalSpy active(&scheduler, &Scheduler::activeTimetableChanged);
    scheduler.startup(1, true, true);
    // By 08:10 the 07:00 to 07:30 row has passed and the 08:00 to 08:45 row is still open, hence
    // the marks "√" and empty after the switch.
    at(8, 10, 0);
    scheduler.Comb1().select(0);
    scheduler.Comb1Change();
    scheduler.Comb1Change(); // the same pick again: no change
    ASSERT_EQ(active.size(), 2);
    EXPECT_EQ(active[0], QVariantList({1, QStringLiteral("冬季作息")}));
    EXPECT_EQ(active[1], QVariantList({0, QStringLiteral("夏季作息")}));
    EXPECT_EQ(scheduler.activeTimetableIndex(), 0);
    EXPECT_EQ(scheduler.activeTimetableName(), "夏季作息");
    EXPECT_EQ(subjects(), QStringList({"早读", "第一节"}));
    EXPECT_EQ(marks(scheduler.dayPlan()), QStringList({"√", ""}));

    scheduler.Comb1().select(1);
    scheduler.Comb1Change();
    // After a switch the active name keeps its blanks, while start-up gives it trimmed, so
    // comparing names from the two paths needs trimming.
    EXPECT_EQ(scheduler.activeTimetableName(), " 冬季作息 "); // the list's text, untrimmed
    EXPECT_EQ(tdm.boundTimetable(), "冬季作息");
    EXPECT_EQ(subjects(), QStringList{"冬季第一节"});

    scheduler.Comb1().select(2);
    scheduler.Comb1Change();
    EXPECT_EQ(scheduler.dayPlan().entryCount(), 0);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(Selection, IndexOutsideTheListSelectsNothingAndGivesAnEmptyPlan)
{
    QSignalSpy active(&scheduler, &Scheduler::activeTimetableChanged);
    scheduler.startup(7, true, true);
    ASSERT_EQ(active.size(), 1) << "a new position with the same empty name is a change";
    EXPECT_EQ(active[0], QVariantList({7, QString()}));
    // The list has positions 0 to 2, so nothing is selected for 7, yet activeTimetableIndex keeps
    // the 7 it was given.
    EXPECT_EQ(scheduler.Comb1().selectedIndex, -1);
    EXPECT_EQ(scheduler.Comb1().text(), "");
    EXPECT_EQ(scheduler.activeTimetableIndex(), 7);
    EXPECT_EQ(scheduler.activeTimetableName(), "");
    EXPECT_EQ(tdm.boundTimetable(), "");
    EXPECT_EQ(scheduler.dayPlan().entryCount(), 0);
    EXPECT_TRUE(dialogs.shown().isEmpty());
    // The tick and the marking then do nothing.
    at(9, 0, 0);
    EXPECT_FALSE(tick());
}

TEST_F(Selection, ListRefillSelectsByPositionAndLeavesThePlan)
{
    scheduler.startup(1, true, true);
    // A timetable removed in front of the active one moves the selection on.
    ASSERT_TRUE(tdm.deleteTimetable(QStringLiteral("夏季作息")));
    // Position 1 was the winter timetable and is now the empty one. The refill binds the new name,
    // so binding and day plan disagree until the next rebuild.
    scheduler.getschlist();
    EXPECT_EQ(scheduler.Comb1().items, QStringList({" 冬季作息 ", "空表"}));
    EXPECT_EQ(scheduler.Comb1().text(), "空表");
    EXPECT_EQ(tdm.boundTimetable(), "空表");
    EXPECT_EQ(subjects(), QStringList{"冬季第一节"}) << "the day plan is not rebuilt here";
}

TEST_F(Selection, RefusedStatementIsShownAndThePlanStays)
{
    scheduler.startup(0, true, true);
    // Dropping the table through the second connection makes reading the entries fail during the
    // switch, after start-up has already built a plan.
    raw(QStringLiteral("drop table sch_det"));
    scheduler.Comb1().select(1);
    scheduler.Comb1Change();
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].kind, "error");
    // The old rows survive, so a failed read must not clear the plan first.
    EXPECT_EQ(subjects(), QStringList({"早读", "第一节"}));
}

} // namespace
