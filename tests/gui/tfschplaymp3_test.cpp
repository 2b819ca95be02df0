// The entry editor window, offscreen, over the real store, player and scheduler with scripted
// boxes and audio: its controls, the add command, the source choosers and editing in the grid
// by keyboard as in a spreadsheet.
#include "editing/entryeditor.h"
#include "editing/entryform.h"
#include "editing/entrygridmodel.h"
#include "gui/editing/entrygrid.h"
#include "gui/editing/tfschplaymp3.h"
#include "namedchild.h"
#include "scheduler/schedulerrig.h"
#include "store/entrycheck.h"
#include "store/zonetables.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

namespace
{
using testsupport::child;

class EditorWindowTest : public SchedulerRig
{
protected:
    void SetUp() override
    {
        // The base goes first, because the timetable below is added to the store it sets up.
        SchedulerRig::SetUp();
        tdm.addTimetable(QStringLiteral("夏季作息"));
        // The store and the editor each keep their own current timetable. Both are set to the same
        // name, so that added entries appear in the rows on show.
        tdm.getgriddata(QStringLiteral("夏季作息"));
        editor.timetable = QStringLiteral("夏季作息");
        // All three choosers draw from the same queue, so a test lists its answers in the order in
        // which the choosers will open.
        window.chooseSong = [this] { return nextChoice(); };
        window.chooseDirectory = [this] { return nextChoice(); };
        window.chooseTextFile = [this] { return nextChoice(); };
    }
    void TearDown() override
    {
        // The window is hidden before the base takes down what it works on.
        window.hide();
        SchedulerRig::TearDown();
    }
    QString nextChoice()
    {
        // A cancelled choice counts too: an empty queue returns an empty string, which is how the
        // window sees a cancel.
        ++choosers;
        return choices.isEmpty() ? QString() : choices.takeFirst();
    }
    void showWindow()
    {
        window.show();
        // The key helpers follow the application's focus widget, so the window has to be active
        // and exposed before anything is typed.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    template <class T> T *c(const char *name) { return child<T>(&window, QLatin1String(name)); }
    // Adds one entry through the panel alone, as a user would. It relies on the single song source
    // being selected, as it is at the start.
    void addSong(const QString &subject, const QTime &start, const QTime &end)
    {
        // The answer must be queued before the click, because the chooser runs while the click is
        // being handled.
        choices << QStringLiteral("/srv/bells/ring.mp3");
        c<QPushButton>("btn_open")->click();
        c<QComboBox>("edit1")->setEditText(subject);
        c<QTimeEdit>("TimeEdit1")->setTime(start);
        c<QTimeEdit>("TimeEdit2")->setTime(end);
        c<QPushButton>("Btn_add")->click();
    }
    EntryGrid *grid() { return c<EntryGrid>("DBGridEh1"); }
    QString cell(int row, int column)
    {
        return grid()->model()->index(row, column).data().toString();
    }
    // Types into the cell editor that has the focus, or starts one on the grid.
    void typeText(const QString &text)
    {
        // An open cell editor has the focus and gets the keys. The grid is only the fallback when
        // no widget has it.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : grid();
        QTest::keyClicks(target, text);
    }
    void key(Qt::Key k)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : grid();
        QTest::keyClick(target, k);
    }

    // The editor is built on the rig's objects and the window on the editor, so this order has to
    // stay.
    EntryEditor editor{tdm, dialogs, engine, sequencer, reader, scheduler};
    Tfschplaymp3 window{editor, tdm, dialogs, clock};
    QStringList choices;
    int choosers = 0;
};

TEST_F(EditorWindowTest, ControlsAsTheUserFindsThem)
{
    EXPECT_EQ(window.windowTitle(), QStringLiteral("音乐播放计划"));
    auto *edit1 = c<QComboBox>("edit1");
    EXPECT_TRUE(edit1->isEditable());
    ASSERT_EQ(edit1->count(), 21);
    EXPECT_EQ(edit1->itemText(0), QStringLiteral("早自修"));
    EXPECT_EQ(edit1->itemText(6), QStringLiteral("广播操"));
    EXPECT_EQ(edit1->itemText(20), QStringLiteral("晚自修"));
    const char *days[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    // The boxes are numbered from 1 and the days from 0: CheckBox1 is Monday at d = 0. Monday to
    // Friday, d = 0 to 4, start ticked.
    for (int d = 0; d < 7; ++d) {
        auto *box = c<QCheckBox>(QStringLiteral("CheckBox%1").arg(d + 1).toLatin1().constData());
        EXPECT_EQ(box->text(), QString::fromUtf8(days[d]));
        EXPECT_EQ(box->isChecked(), d < 5);
    }
    EXPECT_TRUE(c<QRadioButton>("RB1")->isChecked());
    EXPECT_EQ(c<QRadioButton>("RB3")->text(), QStringLiteral("播放目录 "));
    EXPECT_EQ(c<QRadioButton>("RB5")->text(), QStringLiteral("文本朗读"));
    EXPECT_FALSE(c<QComboBox>("Comb1")->isEnabled());
    EXPECT_EQ(c<QComboBox>("Comb1")->currentText(), QStringLiteral("顺序播放"));
    EXPECT_EQ(c<QComboBox>("Comb2")->currentText(), QStringLiteral("全天候")); // stored "全天侯"
    EXPECT_EQ(c<QComboBox>("Comb2")->count(), 3);
    EXPECT_EQ(c<QPushButton>("btn_open")->toolTip(), QStringLiteral("打开文件"));
    EXPECT_EQ(c<QPushButton>("Btn_add")->text(), QStringLiteral("增加列表"));
    EXPECT_EQ(c<QPushButton>("Btn_close")->text(), QStringLiteral("退    出"));
    EXPECT_EQ(c<QPushButton>("BitBtn1")->text(), QStringLiteral("语音初始化"));
    EXPECT_TRUE(c<QLineEdit>("Edit2")->isReadOnly());
    EXPECT_EQ(grid()->toolTip(), QStringLiteral("直接在表格中修改或点右键操作"));
    // The titles are gathered in column order, so one comparison covers their wording, number and
    // order.
    QStringList titles;
    for (int col = 0; col < grid()->model()->columnCount(); ++col)
        titles << grid()->model()->headerData(col, Qt::Horizontal).toString();
    EXPECT_EQ(titles, EntryGridModel::kTitles);
    QStringList menu;
    // Each action becomes its object name and text, and a separator becomes a dash. One comparison
    // then covers the order, the names and the captions.
    for (QAction *a : c<QMenu>("PopupMenu1")->actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + "=" + a->text());
    EXPECT_EQ(menu, (QStringList{"N2=试听", "N3=停止", "-", "N1=删除记录", "N5=修改歌曲名"}));

    // Every showing proposes now + 30 and + 35 minutes.
    at(23, 40, 0);
    // The clock is set before the showing because the times are proposed then. 23:40 plus 30 and
    // 35 minutes passes midnight and gives 00:10 and 00:15.
    showWindow();
    EXPECT_EQ(c<QTimeEdit>("TimeEdit1")->time(), QTime(0, 10, 0));
    EXPECT_EQ(c<QTimeEdit>("TimeEdit2")->time(), QTime(0, 15, 0));
}

TEST_F(EditorWindowTest, AddingKeepsThePanelButAsksForTheSongAgain)
{
    showWindow();
    addSong(QStringLiteral("第一节上课"), QTime(8, 0), QTime(8, 0, 30));
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(grid()->model()->rowCount(), 1);
    EXPECT_EQ(cell(0, EntryGridModel::Name), QStringLiteral("第一节上课"));
    EXPECT_TRUE(c<QLabel>("statusPanel0")->text().isEmpty());
    EXPECT_EQ(c<QComboBox>("edit1")->currentText(), QStringLiteral("第一节上课"));
    // The second add changes nothing in between: the subject is still there but the song was
    // cleared by the first add, so it is refused and the store keeps one entry.
    c<QPushButton>("Btn_add")->click();
    EXPECT_EQ(dialogs.texts(), QStringList{editing::kNoSong});
    EXPECT_EQ(tdm.entryCount(), 1);
}

TEST_F(EditorWindowTest, SourceChoosersFollowTheMouse)
{
    showWindow();
    auto *rb3 = c<QRadioButton>("RB3");
    auto *edit2 = c<QLineEdit>("Edit2");
    choices << QStringLiteral("/srv/music");
    // The click lands near the left edge at half height, on the button's indicator. A radio button
    // ignores clicks beyond its indicator and text, which the centre of a wide one can be.
    QTest::mouseClick(rb3, Qt::LeftButton, {}, QPoint(8, rb3->height() / 2));
    // The chooser may open only after the click has returned to the event loop, so its count is
    // awaited.
    QTRY_COMPARE_WITH_TIMEOUT(choosers, 1, 10000);
    EXPECT_TRUE(rb3->isChecked());
    EXPECT_EQ(edit2->text(), QStringLiteral("/srv/music"));
    EXPECT_TRUE(c<QComboBox>("Comb1")->isEnabled());
    EXPECT_FALSE(c<QPushButton>("btn_open")->isEnabled());
    // Clicked again and cancelled: the directory is gone and adding is refused.
    QTest::mouseClick(rb3, Qt::LeftButton, {}, QPoint(8, rb3->height() / 2));
    // The button was already checked, so its state did not change; the chooser opens on the click
    // itself. The queue is empty now, which makes this a cancel.
    QTRY_COMPARE_WITH_TIMEOUT(choosers, 2, 10000);
    EXPECT_TRUE(edit2->text().isEmpty());
    c<QPushButton>("Btn_add")->click();
    EXPECT_EQ(dialogs.texts(), QStringList{editing::kNoDirectory});

    // The music list warns at the choice when it is empty, and adds all the same.
    dialogs.clear();
    c<QRadioButton>("RB2")->click();
    EXPECT_EQ(dialogs.texts(), QStringList{editing::kEmptyMusicList});
    // Times are set by hand because the proposed ones depend on the clock.
    c<QTimeEdit>("TimeEdit1")->setTime(QTime(10, 0));
    c<QTimeEdit>("TimeEdit2")->setTime(QTime(10, 20));
    c<QPushButton>("Btn_add")->click();
    // Still the single warning from the choice: adding neither repeats it nor refuses the entry.
    EXPECT_EQ(dialogs.texts(), QStringList{editing::kEmptyMusicList});
    ASSERT_EQ(tdm.entryCount(), 1);
    // This source has no path of its own, so a fixed text is stored in the path's place.
    EXPECT_EQ(tdm.entryRows().first().filepath, QStringLiteral("播放列表框音乐"));
    EXPECT_EQ(tdm.entryRows().first().weather.toString(),
              QStringLiteral("全天侯")); // shown "全天候"
}

TEST_F(EditorWindowTest, GridEditsLikeASpreadsheet)
{
    showWindow();
    // The two start times put this entry in row 0 and the next one in row 1, which the row checks
    // below rely on.
    addSong(QStringLiteral("第一节上课"), QTime(8, 0), QTime(8, 0, 30));
    addSong(QStringLiteral("第一节下课"), QTime(8, 45), QTime(8, 45, 30));
    ASSERT_EQ(grid()->model()->rowCount(), 2);
    grid()->setFocus();
    grid()->setCurrentIndex(grid()->model()->index(0, EntryGridModel::Name));

    // Typing starts an editor, Tab commits and moves on, Enter too.
    typeText(QStringLiteral("X"));
    key(Qt::Key_Tab);
    // Tab has put the X into the model and moved to the start time, but the row as a whole is not
    // saved yet. That is why Escape can still bring the old name back.
    EXPECT_EQ(grid()->currentIndex().column(), int(EntryGridModel::Playtime));
    EXPECT_EQ(cell(0, EntryGridModel::Name), QStringLiteral("X"));
    key(Qt::Key_Escape); // leaves the time editor: the whole row's edit is dropped
    EXPECT_EQ(cell(0, EntryGridModel::Name), QStringLiteral("第一节上课"));

    // A malformed start typed into the grid: leaving the row is refused, the user is kept in
    // it with what was typed.
    grid()->setCurrentIndex(grid()->model()->index(0, EntryGridModel::Playtime));
    // The cell is opened explicitly so that its line edit has the focus and can be fetched from
    // the application.
    grid()->edit(grid()->currentIndex());
    auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(line, nullptr);
    // Everything is selected first so that the digits replace the old time. They are typed without
    // colons: 250000 becomes 25:00:00.
    line->selectAll();
    typeText(QStringLiteral("250000"));
    key(Qt::Key_Return);
    EXPECT_EQ(grid()->currentIndex().column(), int(EntryGridModel::Endtime));
    // Return may have opened an editor in the next column. It is closed with another Return, or
    // the grid would not be free to handle the Down key.
    if (grid()->isEditing())
        key(Qt::Key_Return);
    // Down goes to the grid itself and not through key(), since leaving the row is what triggers
    // the check.
    QTest::keyClick(grid(), Qt::Key_Down);
    // The refusal and the return to row 0 may come through the event loop, so both are awaited.
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.texts(), QStringList{EntryCheck::kFormatMessage}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(grid()->currentIndex().row(), 0, 10000);
    // The model keeps the bad time for the user to correct, while the store still has 08:00:00.
    EXPECT_EQ(cell(0, EntryGridModel::Playtime), QStringLiteral("25:00:00"));
    EXPECT_EQ(tdm.entryRows().first().playtime, QStringLiteral("08:00:00"));
    // Closing the window does not drop it either.
    dialogs.clear();
    // Closing checks the pending row in the same way and is refused, so the window stays open with
    // the same message.
    c<QPushButton>("Btn_close")->click();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(dialogs.texts(), QStringList{EntryCheck::kFormatMessage});

    // Corrected, leaving the row saves it.
    grid()->setCurrentIndex(grid()->model()->index(0, EntryGridModel::Playtime));
    grid()->edit(grid()->currentIndex());
    // A new editor was opened, so the pointer from the first round must not be used any more.
    line = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(line, nullptr);
    line->selectAll();
    typeText(QStringLiteral("075500"));
    key(Qt::Key_Return);
    if (grid()->isEditing())
        key(Qt::Key_Return);
    QTest::keyClick(grid(), Qt::Key_Down);
    // The store is polled here, not the model, which would show the typed time even without a
    // save. The caret then reaches row 1, where the first attempt was sent back.
    QTRY_COMPARE_WITH_TIMEOUT(tdm.entryRows().first().playtime, QStringLiteral("07:55:00"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(grid()->currentIndex().row(), 1, 10000);

    // Down on the last row stays there and starts no row.
    QTest::keyClick(grid(), Qt::Key_Down);
    EXPECT_EQ(grid()->currentIndex().row(), 1);
    EXPECT_EQ(grid()->model()->rowCount(), 2);
}

TEST_F(EditorWindowTest, MenuTestPlaysStopsAndDeletesTheSelectedRow)
{
    showWindow();
    const QString first = track(QStringLiteral("first.mp3"));
    const QString second = track(QStringLiteral("second.mp3"));
    // The first song gets 8:00 to 8:01 and the second 9:00 to 9:01, so they end up in rows 0 and
    // 1.
    for (const QString &song : {first, second}) {
        choices << song;
        c<QPushButton>("btn_open")->click();
        c<QTimeEdit>("TimeEdit1")->setTime(song == first ? QTime(8, 0) : QTime(9, 0));
        c<QTimeEdit>("TimeEdit2")->setTime(song == first ? QTime(8, 1) : QTime(9, 1));
        c<QPushButton>("Btn_add")->click();
    }
    ASSERT_EQ(grid()->model()->rowCount(), 2);
    // The second row is selected on purpose: acting on the first row by default would play and
    // delete the wrong entry.
    grid()->setCurrentIndex(grid()->model()->index(1, EntryGridModel::Name));
    c<QAction>("N2")->trigger();
    EXPECT_EQ(playingPath(), second);
    EXPECT_TRUE(engine.manualPlayOn());
    c<QAction>("N3")->trigger();
    EXPECT_FALSE(playing());

    // The answer is queued before the command, because the question is asked while the action
    // runs.
    dialogs.answer(true);
    c<QAction>("N1")->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList{EntryEditor::kDeleteQuestion});
    ASSERT_EQ(tdm.entryCount(), 1);
    EXPECT_EQ(tdm.entryRows().first().filepath, first);
    EXPECT_EQ(grid()->model()->rowCount(), 1);
}

TEST_F(EditorWindowTest, UnlockedSourcesAreLockedAgainAtTheNextShowing)
{
    showWindow();
    addSong(QStringLiteral("午休"), QTime(12, 0), QTime(12, 0, 30));
    // The index stays usable across the unlocking, which changes the flags of the cell but adds or
    // removes no rows.
    const QModelIndex source = grid()->model()->index(0, EntryGridModel::Filepath);
    EXPECT_FALSE(source.flags() & Qt::ItemIsEditable);
    // Locked cells are marked by this background. Once unlocked the role returns nothing, and the
    // view paints its normal one.
    EXPECT_EQ(source.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0xC0, 0xDC, 0xC0));
    c<QAction>("N5")->trigger();
    EXPECT_TRUE(source.flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(source.data(Qt::BackgroundRole).isValid());
    window.hide();
    showWindow();
    // The index is fetched anew, since a showing may reload the rows and leave the old one
    // invalid.
    EXPECT_FALSE(grid()->model()->index(0, EntryGridModel::Filepath).flags() & Qt::ItemIsEditable);
}

} // namespace

namespace
{

// Another bell PC changes the timetable this window shows (as the shared store announces it)
// while a cell is being typed: the cell editor and its text stay, the status line names the
// other PC, and the rows that came meanwhile are shown once the edit is dropped. A rename there
// files new entries under the new name.
TEST_F(EditorWindowTest, AChangeFromAnotherPcKeepsTheCellBeingTyped)
{
    showWindow();
    addSong(QStringLiteral("第一节上课"), QTime(8, 0), QTime(8, 0, 30));
    ASSERT_EQ(grid()->model()->rowCount(), 1);
    EXPECT_EQ(c<QLabel>("statusPanel1")->text(), QString());
    grid()->setFocus();
    grid()->setCurrentIndex(grid()->model()->index(0, EntryGridModel::Name));
    grid()->edit(grid()->currentIndex());
    auto *line = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(line, nullptr);
    // The character goes straight into the open editor and is not committed, so a reload of the
    // grid now would lose it.
    line->insert(QStringLiteral("早"));

    StoreChange change;
    // The change names the table of entries, and the timetable is the same before and after, so
    // this is a change of rows and not a rename.
    change.table = QStringLiteral("sch_det");
    change.timetable = change.timetableBefore = QStringLiteral("夏季作息");
    change.site = QStringLiteral("东楼");
    emit tdm.storeChanged(change);
    EntryRecord theirs = tdm.entryRows().first();
    // With id 0 the copy is added as a new record and does not stand for the one it was copied
    // from.
    theirs.id = 0;
    // The start is earlier than 08:00, so the new entry must appear as row 0 once the grid is
    // refreshed.
    theirs.playtime = QStringLiteral("07:00:00");
    theirs.endtime = QStringLiteral("07:00:30");
    ASSERT_TRUE(tdm.appendEntry(theirs)); // reads the shared entry query again
    EXPECT_TRUE(grid()->isEditing());
    // The same widget must still have the focus; a rebuilt editor with the same text would not
    // pass.
    EXPECT_EQ(QApplication::focusWidget(), line);
    EXPECT_TRUE(line->text().endsWith(QStringLiteral("早")));
    // The store holds two entries by now, but the grid keeps showing one until the edit ends.
    EXPECT_EQ(grid()->model()->rowCount(), 1);
    EXPECT_EQ(c<QLabel>("statusPanel1")->text(),
              EntryGridModel::changedWhileEditing(QStringLiteral("东楼")));

    key(Qt::Key_Escape); // the typing is dropped
    // Dropping the edit releases the refresh held back until then, and the status line changes to
    // the text for a change already shown.
    QTRY_COMPARE_WITH_TIMEOUT(grid()->model()->rowCount(), 2, 10000);
    EXPECT_EQ(cell(0, EntryGridModel::Playtime), QStringLiteral("07:00:00"));
    EXPECT_EQ(c<QLabel>("statusPanel1")->text(), EntryGridModel::changedBy(QStringLiteral("东楼")));

    // This time the timetable differs from timetableBefore, which still has the old name. That
    // makes it a rename, and both the editor and the window title follow it.
    change.table = QStringLiteral("scheduling");
    change.timetable = QStringLiteral("秋季作息");
    emit tdm.storeChanged(change);
    EXPECT_EQ(editor.timetable, QStringLiteral("秋季作息"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("秋季作息"));
    // A change this PC made itself says nothing.
    window.FormShow();
    // Everything else in the change stays the same, so this flag alone decides that no other PC is
    // named.
    change.fromThisCopy = true;
    emit tdm.storeChanged(change);
    EXPECT_EQ(c<QLabel>("statusPanel1")->text(), QString());
}

} // namespace

namespace
{

// The zones are ticked in the menu of "选择…": the field shows their names in the order they
// were ticked, a name ticked again goes, and the panel hands the names to the add.
TEST_F(EditorWindowTest, ZonesAreTickedInTheMenuBesideTheField)
{
    QSqlDatabase db = tdm.Conn1();
    // The zone is added before the group is put together, because the group lists its members by
    // id and this one starts at 0.
    ZoneRow east{0, QStringLiteral("东楼"), QStringLiteral("east"), 100};
    ZoneTables::addZone(db, east);
    ZoneGroupRow block{0, QStringLiteral("教学楼"), {east.id}};
    ZoneTables::addGroup(db, block);
    auto *field = c<QLineEdit>("ZoneEdit");
    EXPECT_EQ(field->placeholderText(), QStringLiteral("默认输出（不分区）"));
    QMenu *menu = c<QToolButton>("ZoneButton")->menu();
    ASSERT_NE(menu, nullptr);
    auto tick = [&](const QString &name) {
        // The signal is sent by hand so that the menu is filled with the zones just added without
        // opening a popup. tick() repeats it each time, as the actions may be rebuilt on every
        // showing.
        emit menu->aboutToShow();
        for (QAction *a : menu->actions())
            if (a->text() == name)
                a->trigger();
    };
    tick(QStringLiteral("教学楼"));
    tick(QStringLiteral("东楼"));
    // Two ticks give two names, joined with the Chinese enumeration mark in the order they were
    // ticked.
    EXPECT_EQ(field->text(), QStringLiteral("教学楼、东楼"));
    emit menu->aboutToShow();
    QStringList shown;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            shown << a->text() + (a->isChecked() ? "✓" : "");
    // The entry for all comes first, then the group, then the zone. The ticks are derived from
    // what the field holds when the menu is shown.
    EXPECT_EQ(shown, (QStringList{"全部", "教学楼✓", "东楼✓"}));
    tick(QStringLiteral("教学楼"));
    EXPECT_EQ(field->text(), QStringLiteral("东楼"));
    EXPECT_EQ(window.form().zones, QStringLiteral("东楼"));
    // The picture is written only when this variable names a directory; an ordinary run leaves no
    // file behind.
    if (qEnvironmentVariableIsSet("TOLVANE_SCREENSHOTS"))
        window.grab().save(qEnvironmentVariable("TOLVANE_SCREENSHOTS") + "/entryeditor.png");
}

} // namespace
