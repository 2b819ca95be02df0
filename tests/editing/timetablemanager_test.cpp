// The timetable manager's acts: new, copy and delete of timetables, the main window's refill
// by position afterwards, and the day plan rebuilt after editing.
#include "editingrig.h"

namespace
{
using Result = TimetableManager::AddResult;

class ManagerTest : public EditingRig
{
protected:
    // Timetables A, B, C; A and B with entries, C empty.
    void threeTimetables()
    {
        for (const char *name : {"A", "B", "C"})
            tdm.addTimetable(QString::fromUtf8(name));
        addEntry("A", "08:00:00", "08:00:30", "A1");
        addEntry("A", "09:00:00", "09:00:30", "A2");
        addEntry("B", "10:00:00", "10:00:30", "B1");
    }
    void addEntry(const char *timetable, const char *start, const char *end, const char *name)
    {
        openOn(QString::fromUtf8(timetable));
        editing::EntryForm f = goodForm();
        f.subject = QString::fromUtf8(name);
        f.start = QString::fromLatin1(start);
        f.end = QString::fromLatin1(end);
        ASSERT_TRUE(editor.Btn_addClick(f));
    }
    QStringList planNames()
    {
        QStringList names;
        for (int r = 1; r <= scheduler.dayPlan().entryCount(); ++r)
            names << scheduler.dayPlan().cell(r, DayPlan::Subject);
        return names;
    }
    QStringList boundNames()
    {
        QStringList names;
        for (const EntryRecord &e : tdm.entryRows())
            names << e.name;
        return names;
    }
};

TEST_F(ManagerTest, NewTimetableNames)
{
    manager.FormShow(0);
    struct NameCase {
        QString typed;
        Result result;
        QStringList boxes;
    };
    const QString longName(200, QChar(u'课'));
    const QList<NameCase> cases = {
        {QString(), Result::Ignored, {}},
        {QStringLiteral("   "), Result::Ignored, {}},
        {QStringLiteral("冬季作息"), Result::Added, {TimetableManager::kCreated}},
        {QStringLiteral("冬季作息"), Result::Exists, {TimetableManager::kExists}},
        {QStringLiteral(" 冬季作息 "), Result::Added, {TimetableManager::kCreated}},
        {QStringLiteral("O'Brien \"x\"; drop table scheduling; --"),
         Result::Added,
         {TimetableManager::kCreated}},
        {longName, Result::Added, {TimetableManager::kCreated}},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        dialogs.clear();
        EXPECT_EQ(manager.BitBtn1Click(c.typed, false, 0), c.result);
        EXPECT_EQ(dialogs.texts(), c.boxes);
    }
    // Stored exactly as typed, blanks and quotes included, in creation order.
    const QStringList expected = {QStringLiteral("冬季作息"), QStringLiteral(" 冬季作息 "),
                                  QStringLiteral("O'Brien \"x\"; drop table scheduling; --"),
                                  longName};
    EXPECT_EQ(tdm.timetableNames(), expected);
    // The list was refilled after each and stays on the main window's position.
    EXPECT_EQ(manager.list.items, expected);
    EXPECT_EQ(manager.list.selectedIndex, 0);
}

TEST_F(ManagerTest, CopyTrimsTheEntriesNameAndClearsTxtplay)
{
    threeTimetables();
    raw("update sch_det set txtplay=-1, weather=null where name='A2'");
    manager.FormShow(0); // the manager shows A
    ASSERT_EQ(boundNames(), (QStringList{"A1", "A2"}));
    EXPECT_EQ(manager.BitBtn1Click(QStringLiteral("  A 副本 "), true, 0), Result::Added);
    EXPECT_EQ(dialogs.texts().last(), TimetableManager::kCopied);
    // The timetable row keeps the blanks, the copied entries carry the trimmed name.
    EXPECT_EQ(tdm.timetableNames().last(), QStringLiteral("  A 副本 "));
    tdm.getgriddata(QStringLiteral("A 副本"));
    const QList<EntryRecord> copies = tdm.entryRows();
    ASSERT_EQ(copies.size(), 2);
    for (const EntryRecord &e : copies) {
        EXPECT_EQ(e.scheduling, QStringLiteral("A 副本"));
        EXPECT_FALSE(e.txtplay);
    }
    EXPECT_TRUE(copies.at(1).weather.isNull());
    EXPECT_EQ(copies.at(0).playtime, QStringLiteral("08:00:00"));
    EXPECT_EQ(copies.at(0).filepath, QStringLiteral("/srv/bells/ring.mp3"));
    // The source keeps its values.
    EXPECT_EQ(rowsIn("select count(*) from sch_det where scheduling='A' and txtplay=-1"), 1);

    // An empty timetable is copied too, and reported.
    manager.Comb1Change(2); // C
    dialogs.clear();
    EXPECT_EQ(manager.BitBtn1Click(QStringLiteral("C2"), true, 0), Result::Added);
    EXPECT_EQ(dialogs.texts(), QStringList{TimetableManager::kCopied});
    EXPECT_EQ(rowsIn("select count(*) from sch_det where scheduling='C2'"), 0);
}

TEST_F(ManagerTest, AFailedCopyLeavesNoTimetableBehind)
{
    threeTimetables();
    manager.FormShow(0);
    refuseWrites(QStringLiteral("sch_det"));
    EXPECT_EQ(manager.BitBtn1Click(QStringLiteral("A2"), true, 0), Result::Failed);
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown().first().kind, QStringLiteral("error"));
    EXPECT_TRUE(dialogs.shown().first().text.contains(QStringLiteral("disk full")));
    EXPECT_EQ(tdm.timetableNames(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(manager.list.items, (QStringList{"A", "B", "C"}));
}

TEST_F(ManagerTest, DeleteAsksThenRemovesTheTimetableWithItsEntries)
{
    threeTimetables();
    manager.FormShow(1); // B
    dialogs.answer(false);
    EXPECT_FALSE(manager.SpeedButton2Click());
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("真的要删除 ＂B＂ 作息时间表吗？")});
    EXPECT_EQ(tdm.timetableNames().size(), 3);

    dialogs.clear();
    dialogs.answer(true);
    EXPECT_TRUE(manager.SpeedButton2Click());
    EXPECT_EQ(dialogs.texts().last(), TimetableManager::kDeleted);
    EXPECT_EQ(tdm.timetableNames(), (QStringList{"A", "C"}));
    EXPECT_EQ(rowsIn("select count(*) from sch_det where scheduling='B'"), 0);
    EXPECT_EQ(rowsIn("select count(*) from sch_det"), 2);
    // The list chooses the first timetable and the grid shows its entries.
    EXPECT_EQ(manager.list.selectedIndex, 0);
    EXPECT_EQ(boundNames(), (QStringList{"A1", "A2"}));

    // A refused delete changes nothing.
    refuseWrites(QStringLiteral("sch_det"));
    dialogs.clear();
    dialogs.answer(true);
    EXPECT_FALSE(manager.SpeedButton2Click());
    EXPECT_EQ(dialogs.shown().last().kind, QStringLiteral("error"));
    EXPECT_EQ(tdm.timetableNames(), (QStringList{"A", "C"}));
    EXPECT_EQ(boundNames(), (QStringList{"A1", "A2"}));
}

TEST_F(ManagerTest, DeletingTheActiveTimetableRefillsTheMainWindowByPosition)
{
    threeTimetables();
    addEntry("C", "11:00:00", "11:00:30", "C1");
    scheduler.startup(1, true, true); // the main window shows B
    ASSERT_EQ(planNames(), QStringList{"B1"});

    manager.FormShow(scheduler.activeTimetableIndex());
    dialogs.answer(true);
    ASSERT_TRUE(manager.SpeedButton2Click());
    // While the manager is open the day plan is the main window's copy.
    EXPECT_EQ(planNames(), QStringList{"B1"});
    refillAfterManager(scheduler);
    // Position 1 now names C.
    EXPECT_EQ(scheduler.Comb1().text(), QStringLiteral("C"));
    EXPECT_EQ(planNames(), QStringList{"C1"});
    EXPECT_EQ(scheduler.activeTimetableName(), QStringLiteral("C"));
    EXPECT_EQ(boundNames(), QStringList{"C1"});

    // Deleting C leaves position 1 past the end: nothing selected, an empty plan.
    manager.FormShow(scheduler.activeTimetableIndex());
    dialogs.answer(true);
    ASSERT_TRUE(manager.SpeedButton2Click());
    refillAfterManager(scheduler);
    EXPECT_EQ(scheduler.Comb1().selectedIndex, -1);
    EXPECT_TRUE(scheduler.Comb1().text().isEmpty());
    EXPECT_EQ(scheduler.dayPlan().entryCount(), 0);

    // Deleting the last one leaves an empty list.
    manager.FormShow(0);
    dialogs.answer(true);
    ASSERT_TRUE(manager.SpeedButton2Click());
    EXPECT_TRUE(manager.list.items.isEmpty());
    EXPECT_TRUE(manager.list.text().isEmpty());
    EXPECT_EQ(tdm.entryCount(), 0);
}

TEST_F(ManagerTest, RefillKeepsTheDayPlanWhenItsTimetableIsStillThere)
{
    threeTimetables();
    scheduler.startup(0, true, true);
    at(8, 0, 10);
    tick(); // A1 rings and is marked
    ASSERT_EQ(mark(1), QStringLiteral("√"));
    manager.FormShow(2);
    ASSERT_EQ(manager.BitBtn1Click(QStringLiteral("D"), false, 0), Result::Added);
    refillAfterManager(scheduler);
    EXPECT_EQ(planNames(), (QStringList{"A1", "A2"}));
    EXPECT_EQ(mark(1), QStringLiteral("√")); // the bell does not ring a second time
    EXPECT_EQ(boundNames(), (QStringList{"A1", "A2"}));
}

TEST_F(ManagerTest, EditingRebuildsTheDayPlanOnlyForTheMainWindowsTimetable)
{
    threeTimetables();
    scheduler.startup(0, true, true);
    ASSERT_EQ(planNames(), (QStringList{"A1", "A2"}));

    // B is edited: the main window's plan stays.
    manager.FormShow(0);
    manager.Comb1Change(1);
    editor.timetable = manager.list.text();
    editing::EntryForm f = goodForm();
    f.subject = QStringLiteral("B2");
    f.start = QStringLiteral("12:00:00");
    f.end = QStringLiteral("12:00:30");
    ASSERT_TRUE(editor.Btn_addClick(f));
    manager.afterEdit(QStringLiteral("B"), scheduler);
    EXPECT_EQ(planNames(), (QStringList{"A1", "A2"}));

    // A is edited: its plan is rebuilt with the new entry.
    manager.Comb1Change(0);
    editor.timetable = manager.list.text();
    f.subject = QStringLiteral("A3");
    ASSERT_TRUE(editor.Btn_addClick(f));
    manager.afterEdit(QStringLiteral("A"), scheduler);
    EXPECT_EQ(planNames(), (QStringList{"A1", "A2", "A3"}));
}

TEST_F(ManagerTest, ADayRolloverWhileTheManagerShowsAnotherTimetableKeepsTheActiveOne)
{
    threeTimetables();
    scheduler.startup(0, true, true);
    manager.FormShow(0);
    manager.Comb1Change(1); // the manager, left open overnight, shows B
    at(6, 0, 0, 1);
    scheduler.chk_loginTimer();
    EXPECT_EQ(planNames(), (QStringList{"A1", "A2"}));
    EXPECT_EQ(boundNames(), QStringList{"B1"}); // the manager's grid is left alone
}

TEST_F(ManagerTest, AfterAddingABellTheDayPlanIsRebuilt)
{
    threeTimetables();
    scheduler.startup(0, true, true);
    tdm.clearEntryDataChanged();
    editor.timetable = scheduler.Comb1().text();
    editing::EntryForm f = goodForm();
    f.subject = QStringLiteral("A3");
    f.start = QStringLiteral("13:00:00");
    f.end = QStringLiteral("13:00:30");
    ASSERT_TRUE(editor.Btn_addClick(f));
    EXPECT_EQ(planNames(), (QStringList{"A1", "A2"}));
    reloadAfterAddBell(tdm, scheduler, dialogs);
    EXPECT_EQ(planNames(), (QStringList{"A1", "A2", "A3"}));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

} // namespace
