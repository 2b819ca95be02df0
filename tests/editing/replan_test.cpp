// The acts that rebuild the day plan during the day (the entry editor closing, the timetable
// manager's edit, the restore of a temporary shift, the restore of a backup) keep what already
// rang: a bell whose window is open does not ring again. A bell whose start time the edit
// moved is judged anew.
#include "editingrig.h"

#include "editing/backuprestore.h"
#include "scheduler/timetableshift.h"
#include "store/backup.h"
#include "store/calendartables.h"

namespace
{

class Replan : public EditingRig
{
protected:
    void SetUp() override
    {
        EditingRig::SetUp();
        bell = track("bell.mp3", 3);
        openOn(QStringLiteral("作息"));
        editing::EntryForm f = goodForm(bell);
        f.start = QStringLiteral("08:00:00");
        f.end = QStringLiteral("08:45:00");
        ASSERT_TRUE(editor.Btn_addClick(f));
        at(7, 59, 0);
        scheduler.startup(0, true, true);
    }
    // Ticks at `h:m:s` and the second after; the number of files launched so far.
    int ringsAt(int h, int m, int s)
    {
        at(h, m, s);
        tick();
        at(h, m, s + 1);
        tick();
        return audio.played().size();
    }
    // The editor opened by "增加铃声" adds a bell at `start` and closes.
    void addBell(const QString &start)
    {
        tdm.clearEntryDataChanged();
        openOn(QStringLiteral("作息"));
        editing::EntryForm f = goodForm(bell);
        f.subject = QStringLiteral("新铃声 ") + start;
        f.start = start;
        f.end = start.left(6) + QStringLiteral("30");
        ASSERT_TRUE(editor.Btn_addClick(f));
        reloadAfterAddBell(tdm, scheduler, dialogs);
    }

    QString bell;
};

TEST_F(Replan, RebuildsDuringTheDayDoNotRingABellAgain)
{
    ASSERT_EQ(ringsAt(8, 0, 1), 1);
    ASSERT_EQ(mark(1), DayPlan::kDone);

    addBell(QStringLiteral("12:00:00"));
    ASSERT_EQ(scheduler.dayPlan().entryCount(), 2);
    EXPECT_EQ(ringsAt(8, 2, 0), 1) << "the entry editor closed";

    manager.FormShow(0);
    editing::EntryForm f = goodForm(bell);
    f.start = QStringLiteral("13:00:00");
    f.end = QStringLiteral("13:00:30");
    ASSERT_TRUE(editor.Btn_addClick(f));
    manager.afterEdit(QStringLiteral("作息"), scheduler);
    ASSERT_EQ(scheduler.dayPlan().entryCount(), 3);
    EXPECT_EQ(ringsAt(8, 4, 0), 1) << "the timetable manager's edit";

    TimetableShift shift(scheduler, clock);
    shift.apply(TimetableShift::Postpone, 5, false);
    EXPECT_EQ(scheduler.dayPlan().cell(1, DayPlan::Start), "08:05:00");
    EXPECT_EQ(ringsAt(8, 6, 0), 1) << "shifted over a bell that rang";
    shift.apply(TimetableShift::Restore, 0, false);
    EXPECT_EQ(scheduler.dayPlan().cell(1, DayPlan::Start), "08:00:00");
    EXPECT_EQ(ringsAt(8, 6, 30), 1) << "作息表还原";

    const QString backups = dir.filePath("backups");
    ASSERT_EQ(StoreBackup::backupNow(tdm.Conn1(), backups, monday(), false).outcome,
              StoreBackup::Outcome::Taken);
    BackupRestore restore{tdm, dialogs, scheduler};
    dialogs.answer(true);
    ASSERT_TRUE(restore.restore(restore.copies().first()));
    EXPECT_EQ(ringsAt(8, 8, 0), 1) << "恢复备份";
    EXPECT_EQ(mark(1), DayPlan::kDone);

    // Its start moved by an edit, inside the window: judged anew, it rings for the new time.
    tdm.clearEntryDataChanged();
    openOn(QStringLiteral("作息"));
    EntryRecord moved = tdm.entryRows().first();
    moved.playtime = QStringLiteral("08:09:00");
    ASSERT_TRUE(editor.post(moved));
    reloadAfterAddBell(tdm, scheduler, dialogs);
    EXPECT_EQ(mark(1), QString());
    EXPECT_EQ(ringsAt(8, 9, 1), 2);
}

} // namespace

namespace
{

// On a special day the day plan runs the calendar's timetable: an edit of the active one (the
// main list's) leaves it, an edit of the special day's own rebuilds it.
TEST_F(EditingRig, OnASpecialDayTheEditsRebuildTheDaysOwnTimetable)
{
    auto add = [&](const QString &timetable, const QString &subject, const QString &start) {
        openOn(timetable);
        editing::EntryForm f = goodForm();
        f.subject = subject;
        f.start = start;
        f.end = start.left(6) + QStringLiteral("30");
        ASSERT_TRUE(editor.Btn_addClick(f));
    };
    auto subjects = [&] {
        QStringList out;
        for (int r = 1; r <= scheduler.dayPlan().entryCount(); ++r)
            out << scheduler.dayPlan().cell(r, DayPlan::Subject);
        return out;
    };
    add(QStringLiteral("作息"), QStringLiteral("上课"), QStringLiteral("08:00:00"));
    add(QStringLiteral("考试"), QStringLiteral("开考"), QStringLiteral("09:00:00"));
    calendartables::putSpecialDay(tdm.Conn1(), {monday(), QStringLiteral("考试"), {}});
    scheduler.startup(0, true, true);
    ASSERT_EQ(subjects(), QStringList{"开考"});

    // "增加铃声" files the bell under the active timetable, which does not run today.
    tdm.clearEntryDataChanged();
    add(scheduler.Comb1().text(), QStringLiteral("午休"), QStringLiteral("12:00:00"));
    reloadAfterAddBell(tdm, scheduler, dialogs);
    EXPECT_EQ(subjects(), QStringList{"开考"});

    manager.FormShow(0);
    manager.Comb1Change(0);
    add(manager.list.text(), QStringLiteral("放学"), QStringLiteral("17:00:00"));
    manager.afterEdit(manager.list.text(), scheduler);
    EXPECT_EQ(subjects(), QStringList{"开考"}) << "the active timetable was edited";

    manager.Comb1Change(1);
    add(manager.list.text(), QStringLiteral("收卷"), QStringLiteral("11:00:00"));
    manager.afterEdit(manager.list.text(), scheduler);
    EXPECT_EQ(subjects(), (QStringList{"开考", "收卷"})) << "the special day's was edited";
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

} // namespace
