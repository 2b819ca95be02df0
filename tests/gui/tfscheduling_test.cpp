// The timetable manager and its new-timetable dialog, offscreen, over the real store and
// scheduler with scripted boxes.
#include "editing/timetableexchange.h"
#include "editing/timetablemanager.h"
#include "gui/editing/tfschedul_add.h"
#include "gui/editing/tfscheduling.h"
#include "namedchild.h"
#include "scheduler/schedulerrig.h"
#include "store/backup.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace
{
using testsupport::child;

// Adds the manager window and its dialog to the scheduler rig, both working on the rig's store and
// scripted dialogs.
class ManagerWindowTest : public SchedulerRig
{
protected:
    // The base comes first, as it prepares what the windows use. The dialog is handed over here
    // because it is built with a pointer to the manager and so exists only after it.
    void SetUp() override
    {
        SchedulerRig::SetUp();
        manager.setAddDialog(add);
    }
    // Both windows are hidden before the base takes down what they work on.
    void TearDown() override
    {
        add.hide();
        manager.hide();
        SchedulerRig::TearDown();
    }
    QComboBox *list() { return child<QComboBox>(&manager, "Comb1"); }
    QToolButton *button(const char *name) { return child<QToolButton>(&manager, name); }
    // Counts the rows of the model behind the grid, so it needs no visible or painted table.
    int gridRows() { return child<QTableView>(&manager, "DBGridEh1")->model()->rowCount(); }

    TimetableManager acts{tdm, dialogs};
    // The order of these three is needed: acts serves both windows, and add keeps to the end
    // because it takes the manager's address. Destruction then runs in reverse, so add goes while
    // the manager still exists.
    TFscheduling manager{acts, tdm, scheduler};
    TFschedul_add add{acts, scheduler, &manager};
};

TEST_F(ManagerWindowTest, OpensOnTheMainWindowsTimetableAndFollowsTheChoice)
{
    for (const char *name : {"A", "B"})
        tdm.addTimetable(QString::fromUtf8(name));
    // Makes B the current timetable before an entry is appended to it. A stays without entries, so
    // the row count tells the two apart: 1 for B and 0 for A.
    tdm.getgriddata(QStringLiteral("B"));
    EntryRecord e;
    e.name = QStringLiteral("B1");
    e.playtime = QStringLiteral("08:00:00");
    e.endtime = QStringLiteral("08:00:30");
    e.scheduling = QStringLiteral("B");
    ASSERT_TRUE(tdm.appendEntry(e));
    scheduler.startup(1, true, true);

    manager.show();
    EXPECT_EQ(manager.windowTitle(), QStringLiteral("作息时间表编辑"));
    EXPECT_EQ(button("SpeedButton1")->text(), QStringLiteral("新建时间表"));
    EXPECT_EQ(button("SpeedButton2")->text(), QStringLiteral("删除当前时间表"));
    EXPECT_EQ(button("SpeedButton3")->text(), QStringLiteral("复制为新时间表"));
    EXPECT_EQ(button("SpeedButton4")->text(), QStringLiteral("编辑时间表"));
    EXPECT_EQ(list()->toolTip(), QStringLiteral("点此选择列表"));
    EXPECT_FALSE(list()->isEditable());
    auto *grid = child<QTableView>(&manager, "DBGridEh1");
    EXPECT_EQ(grid->toolTip(), QStringLiteral("此表格不能修改"));
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, 1)) & Qt::ItemIsEditable);

    EXPECT_EQ(list()->currentText(), QStringLiteral("B"));
    EXPECT_EQ(gridRows(), 1);
    // Sends the signal a user's choice of the first item, A, would send; emitting it does not move
    // the box's own index.
    list()->activated(0);
    EXPECT_EQ(gridRows(), 0);
    // The main window's timetable is not changed by the choice.
    EXPECT_EQ(scheduler.Comb1().text(), QStringLiteral("B"));
}

TEST_F(ManagerWindowTest, NewDialogCaptionsAndStaysOpenAfterASuccess)
{
    manager.show();
    // Set before show(), because the caption is chosen when the dialog is shown. That is also why
    // the dialog is hidden before the mode changes.
    add.CopyMode = true;
    add.show();
    EXPECT_EQ(add.windowTitle(), QStringLiteral("复制新的作息时间表"));
    add.hide();
    add.CopyMode = false;
    add.show();
    EXPECT_EQ(add.windowTitle(), QStringLiteral("建立新的作息时间表"));
    auto *edit = child<QLineEdit>(&add, "Edit1");
    EXPECT_TRUE(edit->text().isEmpty());
    QTest::keyClicks(edit, QStringLiteral("Term 2"));
    // The Return key has to do the same as the button BitBtn1 used below.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(add.isVisible());
    EXPECT_EQ(dialogs.texts(), QStringList{TimetableManager::kCreated});
    // The manager's list has picked up the new timetable while the dialog is still open.
    EXPECT_EQ(list()->count(), 1);
    // The same name again is refused.
    child<QPushButton>(&add, "BitBtn1")->click();
    EXPECT_EQ(dialogs.texts(),
              (QStringList{TimetableManager::kCreated, TimetableManager::kExists}));
    // The refusal left the store with one timetable and no duplicate.
    EXPECT_EQ(tdm.timetableNames(), QStringList{"Term 2"});
}

TEST_F(ManagerWindowTest, DeleteAsksByNameAndAnEmptyListDisablesTheButtons)
{
    tdm.addTimetable(QStringLiteral("A"));
    manager.show();
    // Scripts the yes for the question that the click is about to ask.
    dialogs.answer(true);
    button("SpeedButton2")->click();
    // Two boxes in this order: the question, then the report that the timetable is deleted.
    EXPECT_EQ(dialogs.texts(), (QStringList{QStringLiteral("真的要删除 ＂A＂ 作息时间表吗？"),
                                            TimetableManager::kDeleted}));
    EXPECT_EQ(list()->count(), 0);
    EXPECT_TRUE(list()->currentText().isEmpty());
    EXPECT_EQ(gridRows(), 0);
    // Deleting, copying and editing need a timetable to work on. Creating one does not, so that
    // button stays usable.
    for (const char *name : {"SpeedButton2", "SpeedButton3", "SpeedButton4"})
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    EXPECT_TRUE(button("SpeedButton1")->isEnabled());
}

} // namespace

namespace
{

TEST_F(ManagerWindowTest, RestoreWindowListsTheCopiesAndRestoresTheChosenOne)
{
    tdm.addTimetable(QStringLiteral("夏季"));
    tdm.getgriddata(QStringLiteral("夏季"));
    EntryRecord e;
    e.name = QStringLiteral("上课");
    e.playtime = QStringLiteral("08:00:00");
    e.endtime = QStringLiteral("08:00:30");
    e.scheduling = QStringLiteral("夏季");
    ASSERT_TRUE(tdm.appendEntry(e));
    // The date is passed in and fixed, so the line shown in the list of copies can be compared as
    // a whole. The copy must be taken before the timetable is deleted below.
    ASSERT_EQ(StoreBackup::backupNow(tdm.Conn1(), dir.filePath("backups"), QDate(2026, 3, 1), false)
                  .outcome,
              StoreBackup::Outcome::Taken);
    ASSERT_TRUE(tdm.deleteTimetable(QStringLiteral("夏季")));
    scheduler.startup(0, true, true);
    manager.show();
    // Proves that the timetable is really gone, so its return later can only come from the copy.
    EXPECT_EQ(list()->count(), 0);

    EXPECT_EQ(button("SpeedButton5")->text(), QStringLiteral("恢复备份"));
    QTest::mouseClick(button("SpeedButton5"), Qt::LeftButton);
    auto *copies = child<QListWidget>(&manager, "ListBox1");
    ASSERT_TRUE(copies->isVisible());
    ASSERT_EQ(copies->count(), 1);
    // A copy is described by its date, the timetable's name and its number of entries, here one.
    EXPECT_EQ(copies->item(0)->text(), QStringLiteral("2026-03-01  夏季 1条"));

    // The restore asks first, so the answer is set before the click.
    dialogs.answer(true);
    QTest::mouseClick(child<QPushButton>(&manager, "Btn_restore"), Qt::LeftButton);
    EXPECT_EQ(list()->count(), 1) << "the manager's list is read again";
    EXPECT_EQ(list()->currentText(), QStringLiteral("夏季"));
    EXPECT_EQ(gridRows(), 1);
    // One copy from March plus one taken by the restore itself, which makes the restore
    // reversible.
    EXPECT_EQ(copies->count(), 2) << "the store before the restore is listed as a copy";
    child<QPushButton>(&manager, "Btn_close")->click();
}

} // namespace

namespace
{

TEST_F(ManagerWindowTest, ExportThenImportThroughThePreview)
{
    tdm.addTimetable(QStringLiteral("夏季"));
    tdm.addTimetable(QStringLiteral("冬季"));
    tdm.getgriddata(QStringLiteral("夏季"));
    EntryRecord e;
    // The comma and the double quotes have a meaning of their own in CSV, so the name survives the
    // round trip only if writing and reading both handle the quoting.
    e.name = QStringLiteral("上课, \"一\"");
    e.playtime = QStringLiteral("08:00:00");
    e.endtime = QStringLiteral("08:00:30");
    e.scheduling = QStringLiteral("夏季");
    ASSERT_TRUE(tdm.appendEntry(e));
    scheduler.startup(0, true, true);
    manager.show();
    const QString file = dir.filePath("夏季.csv");
    // Replaces the file dialog for export and import alike, so the import reads the very file the
    // export wrote. The bool argument is ignored.
    manager.chooseFile = [&](bool) { return file; };

    dialogs.answer(false); // only the chosen timetable
    QTest::mouseClick(button("SpeedButton6"), Qt::LeftButton);
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(dialogs.shown().last().text, TimetableExchange::kExported);

    QTest::mouseClick(button("SpeedButton7"), Qt::LeftButton);
    auto *summary = child<QLabel>(&manager, "Label1");
    // One timetable although the store holds two, as the export was limited to 夏季.
    EXPECT_EQ(summary->text(), QStringLiteral("1 个作息时间表 (夏季), 1 条铃声"));
    auto *importButton = child<QPushButton>(&manager, "Btn_import");
    ASSERT_TRUE(importButton->isEnabled());
    // Forgets the boxes shown by the export, so that the count after the click starts from zero.
    dialogs.clear();
    QTest::mouseClick(importButton, Qt::LeftButton);
    ASSERT_EQ(dialogs.shown().size(), 1);
    // Importing under a name already in the store is refused, and nothing is merged or
    // overwritten: the store still has two timetables.
    EXPECT_EQ(dialogs.shown().first().text, QStringLiteral("作息时间表 \"夏季\" 已经存在"));
    EXPECT_EQ(tdm.timetableNames().size(), 2);

    // A new name in the edit resolves the clash without choosing the file again.
    child<QLineEdit>(&manager, "Edit_name")->setText(QStringLiteral("夏季二"));
    QTest::mouseClick(importButton, Qt::LeftButton);
    EXPECT_EQ(dialogs.shown().last().text, TimetableExchange::kImported);
    EXPECT_EQ(tdm.timetableNames(), (QStringList{"夏季", "冬季", "夏季二"}));
    EXPECT_EQ(list()->count(), 3) << "the manager's list is read again";
    EXPECT_EQ(tdm.entriesOf(QStringLiteral("夏季二")).first().name, e.name);
    // Exactly one copy, so the import refused before did not make one.
    EXPECT_EQ(QDir(dir.filePath("backups")).entryList(QDir::Files).size(), 1)
        << "the store is copied before the import";

    // A file with a bad row: listed with its reason, nothing to import.
    QFile bad(dir.filePath("bad.csv"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The valid headings let the file pass as an exchange file, so only the row is at fault:
    // 25:00:00 is past the last hour of a day.
    bad.write((Exchange::csvHeadings().join(',') +
               "\n新表,上课,25:00:00,08:45:00,/a.mp3,,,,,,,,,单曲播放,,√,,\n")
                  .toUtf8());
    // Flushes the rows to disk before the import reads them.
    bad.close();
    manager.chooseFile = [&](bool) { return bad.fileName(); };
    QTest::mouseClick(button("SpeedButton7"), Qt::LeftButton);
    auto *grid = child<QTableWidget>(&manager, "StringGrid1");
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("2"));
    EXPECT_EQ(grid->item(0, 1)->text(), EntryCheck::kFormatMessage);
    // The only row is bad, so there is nothing left to import.
    EXPECT_FALSE(importButton->isEnabled());
    child<QPushButton>(&manager, "Btn_cancel")->click();
    // Still the three timetables from before: previewing a bad file and cancelling changes nothing
    // in the store.
    EXPECT_EQ(tdm.timetableNames().size(), 3);
}

} // namespace
