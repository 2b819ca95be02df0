// "恢复备份": the list of copies, and a restore that first copies the current store, then
// replaces it and reloads the day plan; a refused answer or a damaged copy changes nothing.
#include "editingrig.h"

#include "editing/backuprestore.h"

#include <QDir>
#include <QFile>

namespace
{

class RestoreActTest : public EditingRig
{
protected:
    QString backups() const { return dir.filePath("backups"); }
    QStringList planNames()
    {
        QStringList names;
        for (int r = 1; r <= scheduler.dayPlan().entryCount(); ++r)
            names << scheduler.dayPlan().cell(r, DayPlan::Subject);
        return names;
    }
    void add(const QString &timetable, const QString &name, const QString &start)
    {
        openOn(timetable);
        editing::EntryForm f = goodForm();
        f.subject = name;
        f.start = start;
        f.end = start.left(6) + "30";
        ASSERT_TRUE(editor.Btn_addClick(f));
    }

    BackupRestore restore{tdm, dialogs, scheduler};
};

TEST_F(RestoreActTest, RestoreReplacesTheStoreAfterCopyingItAndReloadsTheDayPlan)
{
    add("夏季", "第一节", "08:00:00");
    add("夏季", "第二节", "09:00:00");
    scheduler.getschlist();
    ASSERT_EQ(StoreBackup::backupNow(tdm.Conn1(), backups(), QDate(2026, 3, 1), false).outcome,
              StoreBackup::Outcome::Taken);
    // The timetable is lost after the copy.
    manager.FormShow(0);
    dialogs.answer(true);
    ASSERT_TRUE(manager.SpeedButton2Click());
    scheduler.getschlist();
    scheduler.getsgrid2data();
    ASSERT_TRUE(planNames().isEmpty());
    dialogs.clear();

    QList<StoreBackup::CopyInfo> copies = restore.copies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(BackupRestore::describe(copies.first()), "2026-03-01  夏季 2条");

    dialogs.answer(false);
    EXPECT_FALSE(restore.restore(copies.first()));
    EXPECT_TRUE(tdm.timetableNames().isEmpty()) << "No changes nothing";
    EXPECT_EQ(QDir(backups()).entryList(QDir::Files).size(), 1);

    dialogs.clear();
    dialogs.answer(true);
    ASSERT_TRUE(restore.restore(copies.first()));
    EXPECT_EQ(tdm.timetableNames(), QStringList{"夏季"});
    EXPECT_EQ(planNames(), (QStringList{"第一节", "第二节"})) << "the day plan is reloaded";
    ASSERT_FALSE(dialogs.shown().isEmpty());
    EXPECT_EQ(dialogs.shown().last().text, BackupRestore::kRestored);

    // The store as it was before the restore is kept as a copy of its own.
    copies = restore.copies();
    ASSERT_EQ(copies.size(), 2);
    const auto before = std::find_if(copies.begin(), copies.end(), [](const auto &c) {
        return QFileInfo(c.path).fileName().startsWith("draft-before-restore-");
    });
    ASSERT_NE(before, copies.end());
    EXPECT_TRUE(before->timetables.isEmpty());
    EXPECT_TRUE(before->error.isEmpty());

    // A damaged copy: a warning, no question, nothing changed.
    const QString daily = QDir(backups()).filePath("draft-2026-03-01.dat");
    QFile damaged(daily);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    // Past the 100-byte file header: the first page's b-tree, which holds the schema.
    damaged.seek(100);
    damaged.write(QByteArray(3000, '\xff'));
    damaged.close();
    add("夏季", "第三节", "10:00:00");
    dialogs.clear();
    StoreBackup::CopyInfo chosen;
    chosen.path = daily;
    EXPECT_FALSE(restore.restore(chosen));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown().first().kind, "warning");
    EXPECT_TRUE(dialogs.shown().first().text.startsWith("备份已损坏"))
        << dialogs.shown().first().text.toStdString();
    EXPECT_EQ(tdm.entriesOf("夏季").size(), 3);
    EXPECT_TRUE(BackupRestore::describe(StoreBackup::describeCopy(daily)).contains("已损坏"));
}

} // namespace
