// The acts that rebuild the day plan during the day (the entry editor closing, the timetable
// manager's edit, the restore of a temporary shift, the restore of a backup) keep what already
// rang: a bell whose window is open does not ring again. A bell whose start time the edit
// moved is judged anew.
#include "editingrig.h"

#include "editing/backuprestore.h"
#include "scheduler/timetableshift.h"
#include "store/backup.h"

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
        tdm.EntryDataChanged = false;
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
    manager.afterEdit(QStringLiteral("作息"), scheduler.Comb1().text(), scheduler);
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
    tdm.EntryDataChanged = false;
    openOn(QStringLiteral("作息"));
    EntryRecord moved = tdm.entryRows().first();
    moved.playtime = QStringLiteral("08:09:00");
    ASSERT_TRUE(editor.post(moved));
    reloadAfterAddBell(tdm, scheduler, dialogs);
    EXPECT_EQ(mark(1), QString());
    EXPECT_EQ(ringsAt(8, 9, 1), 2);
}

} // namespace
