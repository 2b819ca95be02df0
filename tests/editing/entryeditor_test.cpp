// The entry editor's acts: the checks of the add command, the rows it writes for each source,
// saving rows edited in the grid, deleting and test-playing entries.
#include "editing/entrygridmodel.h"
#include "editingrig.h"
#include "store/changerecord.h"
#include "store/entrycheck.h"

#include <functional>

namespace
{
using editing::EntryForm;
using editing::Source;

// Every test starts with the editor already opened on 夏季作息, so a form passed to the add command
// has a timetable to go under. The grid tests below build on this fixture too.
class EntryEditorTest : public EditingRig
{
protected:
    void SetUp() override
    {
        EditingRig::SetUp();
        openOn(QStringLiteral("夏季作息"));
    }
};

// One row of the table of checks. The spoil function gets a fresh good form each time, so the only
// faults in the form are the ones it puts there.
struct CheckCase {
    const char *what;
    std::function<void(EntryForm &)> spoil; // spoils this check and every later one
    QString kind;
    QString message;
};

TEST_F(EntryEditorTest, AddChecksRunInOrderAndTheFirstFailureWritesNothing)
{
    // Each case breaks its own check and all those after it, so only the order can pick the
    // message that is shown.
    auto noDays = [](EntryForm &f) { f.weekdays = {}; };
    // Blanks rather than empty strings, so a path made only of spaces has to count as not chosen.
    // Both path fields are blanked because the same helper serves the song, directory and text
    // file cases.
    auto noPaths = [](EntryForm &f) {
        f.songPath = QStringLiteral("   ");
        f.chosenPath = QStringLiteral("  ");
    };
    // The cases stand in the order in which the editor checks: subject, time range, path for the
    // source, weekdays. A check moved in the editor makes an earlier case here show another
    // message.
    const QList<CheckCase> cases = {
        {"subject of blanks",
         [&](EntryForm &f) {
             f.subject = QStringLiteral("   ");
             f.end = f.start;
             noPaths(f);
             noDays(f);
         },
         "info", editing::kNoSubject},
        {"end equal to start",
         [&](EntryForm &f) {
             // An entry of zero length is refused, so the end has to be strictly later than the
             // start.
             f.end = f.start;
             noPaths(f);
             noDays(f);
         },
         "warning", editing::kBadRange},
        {"end before start",
         [&](EntryForm &f) {
             // The end lies one second before the start, the smallest reversal that times in whole
             // seconds allow.
             f.start = QStringLiteral("09:00:00");
             f.end = QStringLiteral("08:59:59");
             noDays(f);
         },
         "warning", editing::kBadRange},
        {"no song chosen",
         [&](EntryForm &f) {
             noPaths(f);
             noDays(f);
         },
         "warning", editing::kNoSong},
        {"no directory chosen",
         [&](EntryForm &f) {
             // The paths are blanked as in the song case. Only the source differs, and it alone
             // picks which of the three path messages appears.
             f.source = Source::Directory;
             noPaths(f);
             noDays(f);
         },
         "warning", editing::kNoDirectory},
        {"no text file chosen",
         [&](EntryForm &f) {
             f.source = Source::TextFile;
             noPaths(f);
             noDays(f);
         },
         "warning", editing::kNoTextFile},
        {"no weekday", noDays, "warning", editing::kNoWeekday},
    };
    for (const CheckCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Boxes from the case before are dropped, so the count of one below belongs to this case
        // alone.
        dialogs.clear();
        EntryForm f = goodForm();
        c.spoil(f);
        EXPECT_FALSE(editor.Btn_addClick(f));
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.shown().first().kind, c.kind);
        EXPECT_EQ(dialogs.shown().first().text, c.message);
        // The table is counted after each case and never emptied in between, so a row written by
        // any refused add would fail here.
        EXPECT_EQ(rowsIn("select count(*) from sch_det"), 0);
    }
    // The music list needs no path at all, even with an empty list.
    EntryForm list = goodForm();
    // This form has an empty song path, which the single song source would refuse.
    list.source = Source::MusicList;
    list.songPath.clear();
    dialogs.clear();
    EXPECT_TRUE(editor.Btn_addClick(list));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

// Adds one entry for each source with the same play mode, loop, weather and weekdays, then reads
// the rows back. Whatever differs between the rows therefore comes from the source. A directory is
// stored with 目录 before its path and a text file with 文件, so /srv/music becomes 目录/srv/music. The
// music list stores a fixed text in place of a path.
TEST_F(EntryEditorTest, EachSourceWritesItsFields)
{
    struct SourceCase {
        Source source;
        QString filepath;
        QString playmodel;
        bool dumpplay;
    };
    const QString song = dir.filePath(QStringLiteral("ring.mp3"));
    const QList<SourceCase> cases = {
        {Source::SingleSong, song, QStringLiteral("单曲播放"), true},
        {Source::MusicList, QStringLiteral("播放列表框音乐"), QStringLiteral("随机播放"), false},
        {Source::Directory, QStringLiteral("目录/srv/music"), QStringLiteral("随机播放"), false},
        {Source::TextFile, QStringLiteral("文件/srv/texts/通知.txt"), QStringLiteral("随机播放"),
         false},
    };
    // The hour grows by one for each case, giving 08:00:00, 09:00:00, 10:00:00 and 11:00:00. Rows
    // come back in order of start time, so row i belongs to case i.
    int start = 8;
    for (const SourceCase &c : cases) {
        EntryForm f = goodForm(song);
        f.subject = QStringLiteral("  广播操 "); // stored as typed
        f.start = QStringLiteral("%1:00:00").arg(start, 2, 10, QLatin1Char('0'));
        // The hour is raised only after its use here, so start and end share it: the first entry
        // runs from 08:00:00 to 08:10:00.
        f.end = QStringLiteral("%1:10:00").arg(start++, 2, 10, QLatin1Char('0'));
        f.source = c.source;
        // The song and the music list are given a chosen path as well. It must not turn up in
        // their rows.
        f.chosenPath = c.source == Source::Directory ? QStringLiteral("/srv/music")
                                                     : QStringLiteral("/srv/texts/通知.txt");
        // Asked for with every source, yet the single song is expected to store 单曲播放 instead.
        f.playMode = QStringLiteral("随机播放");
        f.loop = true; // only a single song keeps it
        f.weather = QStringLiteral("仅雨天");
        // The array counts from Monday, as the grid's day columns do, so indexes 1 and 5 are
        // Tuesday and Saturday.
        f.weekdays = {false, true, false, false, false, true, false};
        ASSERT_TRUE(editor.Btn_addClick(f)) << dialogs.texts().join('|').toStdString();
    }
    const QList<EntryRecord> rows = tdm.entryRows();
    // A hard stop, because the loop below indexes the rows by case number.
    ASSERT_EQ(rows.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const EntryRecord &e = rows.at(i);
        EXPECT_EQ(e.name, QStringLiteral("  广播操 "));
        EXPECT_EQ(e.filepath, cases[i].filepath);
        EXPECT_EQ(e.playmodel, cases[i].playmodel);
        EXPECT_EQ(e.dumpplay, cases[i].dumpplay);
        // False for the text file source as well: its row is told apart by the 文件 prefix, not by
        // this flag.
        EXPECT_FALSE(e.txtplay);
        EXPECT_TRUE(e.isstop);
        EXPECT_EQ(e.weather.toString(), QStringLiteral("仅雨天"));
        EXPECT_EQ(e.scheduling, QStringLiteral("夏季作息"));
        EXPECT_EQ(e.weekdays, (std::array<bool, 7>{false, true, false, false, false, true, false}));
    }
}

TEST_F(EntryEditorTest, ASongDeletedBeforeAddingIsStillAddedAndReportedMissingAtItsTime)
{
    const QString song = touch(QStringLiteral("ring.mp3"));
    EntryForm f = goodForm(song);
    // The file exists while the form is filled in and is gone when the add runs. The add checks
    // only that a path was given, not that the file is there.
    QFile::remove(song);
    ASSERT_TRUE(editor.Btn_addClick(f));
    EXPECT_TRUE(dialogs.shown().isEmpty());
    // Loads the stored entries into the day plan. Without this the tick below would have no entry
    // to launch.
    scheduler.getsgrid2data();
    ASSERT_EQ(scheduler.dayPlan().entryCount(), 1);
    // One second into the window that opens at 08:00:00, so the tick tries to start the song and
    // finds it missing.
    at(8, 0, 1);
    tick();
    EXPECT_EQ(status.panel(3), QStringLiteral("文件：") + song + QStringLiteral(" 不存在"));
    EXPECT_FALSE(playing());
}

// The timetable row keeps its blanks while its entries carry the trimmed name. The grid, bound
// with the untrimmed text, must still find them, or a newly added entry would seem to vanish.
TEST_F(EntryEditorTest, ATimetableNameWithBlanksGetsEntriesThatAreShown)
{
    tdm.addTimetable(QStringLiteral(" 冬季 "));
    tdm.getgriddata(QStringLiteral(" 冬季 "));
    editor.timetable = QStringLiteral(" 冬季 "); // the list's text, untrimmed
    ASSERT_TRUE(editor.Btn_addClick(goodForm()));
    ASSERT_EQ(tdm.entryCount(), 1);
    EXPECT_EQ(tdm.entryRows().first().scheduling, QStringLiteral("冬季"));
}

TEST_F(EntryEditorTest, AStoreFailureShowsItsMessageAndWritesNothing)
{
    // From here on writes to this table fail with a "disk full" error. The form itself is good, so
    // the one box shown comes from the store and not from a check.
    refuseWrites(QStringLiteral("sch_det"));
    EXPECT_FALSE(editor.Btn_addClick(goodForm()));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown().first().kind, QStringLiteral("error"));
    EXPECT_TRUE(dialogs.shown().first().text.contains(QStringLiteral("disk full")));
    EXPECT_EQ(rowsIn("select count(*) from sch_det"), 0);
}

// Gives the grid two rows: row 0 is 第一节上课 from 08:00:00 to 08:00:30, row 1 is 第一节下课 from 08:45:00
// to 08:45:30. The tests below rely on these names, times and this order.
class EntryGridTest : public EntryEditorTest
{
protected:
    void SetUp() override
    {
        EntryEditorTest::SetUp();
        ASSERT_TRUE(editor.Btn_addClick(goodForm()));
        EntryForm second = goodForm();
        second.subject = QStringLiteral("第一节下课");
        second.start = QStringLiteral("08:45:00");
        second.end = QStringLiteral("08:45:30");
        ASSERT_TRUE(editor.Btn_addClick(second));
        dialogs.clear();
        // The grid saves through this callback, so a row edited in cells goes through the editor's
        // checks and message boxes.
        model.poster = [this](EntryRecord &row) { return editor.post(row); };
    }
    QString cell(int row, int column) const
    {
        return model.data(model.index(row, column)).toString();
    }
    // Stands for typing into a cell. The value stays pending in the model until submitRow saves it
    // or revertRow drops it; the result tells whether the cell took it.
    bool type(int row, int column, const QString &text)
    {
        return model.setData(model.index(row, column), text);
    }

    EntryGridModel model{tdm, false};
};

TEST_F(EntryGridTest, ColumnsShowRowNumbersAndLockTheSources)
{
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(cell(0, EntryGridModel::No), "1");
    EXPECT_EQ(cell(1, EntryGridModel::No), "2");
    EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("歌曲或列表"));
    for (int c : {int(EntryGridModel::Filepath), int(EntryGridModel::Playmodel)}) {
        EXPECT_FALSE(model.flags(model.index(0, c)) & Qt::ItemIsEditable);
        // The model refuses the value itself. A cleared editable flag only keeps a view from
        // opening an editor and would not stop a direct setData.
        EXPECT_FALSE(type(0, c, QStringLiteral("x")));
    }
    EXPECT_FALSE(model.flags(model.index(0, EntryGridModel::No)) & Qt::ItemIsEditable);
    model.unlockSources();
    EXPECT_TRUE(type(0, EntryGridModel::Filepath, QStringLiteral("/srv/other.mp3")));
    ASSERT_TRUE(model.submitRow());
    // Stored as typed, no prefix added.
    EXPECT_EQ(tdm.entryRows().first().filepath, QStringLiteral("/srv/other.mp3"));
    model.lockSources();
    EXPECT_FALSE(model.flags(model.index(0, EntryGridModel::Filepath)) & Qt::ItemIsEditable);
}

TEST_F(EntryGridTest, ARefusedPostKeepsTheTypedValuesUntilCorrectedOrDropped)
{
    struct Bad {
        int column;
        QString typed;
        QString message;
    };
    // 25:00:00 is no hour of the day, and 7:30:00 lacks the leading zero the format asks for.
    // 07:00:00 is well formed but lies before the row's start at 08:00:00, so it fails on order
    // instead.
    const QList<Bad> cases = {
        {EntryGridModel::Playtime, QStringLiteral("25:00:00"), EntryCheck::kFormatMessage},
        {EntryGridModel::Playtime, QStringLiteral("7:30:00"), EntryCheck::kFormatMessage},
        {EntryGridModel::Endtime, QStringLiteral("07:00:00"), EntryCheck::kOrderMessage},
    };
    for (const Bad &b : cases) {
        SCOPED_TRACE(b.typed.toStdString());
        dialogs.clear();
        // A valid change made together with the bad one. Both must survive the refusal, and
        // neither may be saved alone.
        ASSERT_TRUE(type(0, EntryGridModel::Name, QStringLiteral("早自修")));
        ASSERT_TRUE(type(0, b.column, b.typed));
        EXPECT_FALSE(model.submitRow());
        EXPECT_EQ(dialogs.texts(), QStringList{b.message});
        // The row stays pending after the refusal, which is what blocks edits in row 1 further
        // down.
        EXPECT_EQ(model.pendingRow(), 0);
        EXPECT_EQ(cell(0, b.column), b.typed);
        EXPECT_EQ(cell(0, EntryGridModel::Name), QStringLiteral("早自修"));
        // Nothing reached the store.
        EXPECT_EQ(tdm.entryRows().first().name, QStringLiteral("第一节上课"));
        // Another row cannot be edited before this one is settled.
        EXPECT_FALSE(type(1, EntryGridModel::Name, QStringLiteral("x")));
        model.revertRow(); // Esc
        EXPECT_EQ(model.pendingRow(), -1);
        EXPECT_EQ(cell(0, EntryGridModel::Name), QStringLiteral("第一节上课"));
        EXPECT_EQ(cell(0, b.column), b.column == EntryGridModel::Playtime
                                         ? QStringLiteral("08:00:00")
                                         : QStringLiteral("08:00:30"));
    }
    // Corrected, the same row is saved; moving a start past the next entry reorders the grid.
    ASSERT_TRUE(type(0, EntryGridModel::Playtime, QStringLiteral("09:00:00")));
    // Both times are changed before the row is submitted. A start of 09:00:00 with the old end of
    // 08:00:30 would fail the order check. The new start is later than 08:45:00, so the row moves
    // from index 0 to 1.
    ASSERT_TRUE(type(0, EntryGridModel::Endtime, QStringLiteral("09:00:30")));
    EXPECT_FALSE(type(0, EntryGridModel::Monday + 5, QString())); // a yes/no takes a check
    ASSERT_TRUE(
        model.setData(model.index(0, EntryGridModel::Monday + 5), Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(model.setData(model.index(0, EntryGridModel::Weather), QStringLiteral("仅晴天")));
    EXPECT_TRUE(model.submitRow());
    const QList<EntryRecord> rows = tdm.entryRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(1).playtime, QStringLiteral("09:00:00"));
    EXPECT_TRUE(rows.at(1).weekdays[5]);
    EXPECT_EQ(rows.at(1).weather.toString(), QStringLiteral("仅晴天"));
    EXPECT_EQ(cell(1, EntryGridModel::Playtime), QStringLiteral("09:00:00"));
}

TEST_F(EntryGridTest, AStoreFailureOnAGridPostKeepsTheRowAndTheTable)
{
    // Refused only now, after the fixture has stored its two rows. The typed name passes the
    // checks, so the failure comes from the write itself.
    refuseWrites(QStringLiteral("sch_det"));
    ASSERT_TRUE(type(0, EntryGridModel::Name, QStringLiteral("早自修")));
    EXPECT_FALSE(model.submitRow());
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown().first().kind, QStringLiteral("error"));
    EXPECT_EQ(cell(0, EntryGridModel::Name), QStringLiteral("早自修"));
    EXPECT_EQ(tdm.entryRows().first().name, QStringLiteral("第一节上课"));
}

TEST_F(EntryGridTest, AWeatherOutsideTheListShowsAsTheFirstItem)
{
    // Written straight to the table, since 阴天 is not among the weather conditions the grid offers.
    // The requery that follows makes the grid see it.
    raw("update sch_det set weather=? where name=?", {QStringLiteral("阴天"), "第一节上课"});
    tdm.requeryEntries();
    EXPECT_EQ(cell(0, EntryGridModel::Weather), QStringLiteral("全天候"));
    // Editing another field of that row does not rewrite its weather.
    ASSERT_TRUE(type(0, EntryGridModel::Name, QStringLiteral("早自修")));
    ASSERT_TRUE(model.submitRow());
    EXPECT_EQ(tdm.entryRows().first().weather.toString(), QStringLiteral("阴天"));

    // Picking the all-weather condition, which reads "全天候", stores its old spelling.
    ASSERT_TRUE(type(0, EntryGridModel::Weather, QStringLiteral("全天候")));
    ASSERT_TRUE(model.submitRow());
    EXPECT_EQ(tdm.entryRows().first().weather.toString(), QStringLiteral("全天侯"));
}

TEST_F(EntryGridTest, DeleteAsksAndRemovesOnlyOnYes)
{
    // The current row decides which entry is deleted. Row 1 is 第一节下课, so 第一节上课 is the one that
    // must remain.
    model.setCurrentRow(1);
    dialogs.answer(false);
    EXPECT_FALSE(editor.N1Click());
    EXPECT_EQ(tdm.entryCount(), 2);
    dialogs.answer(true);
    EXPECT_TRUE(editor.N1Click());
    // Two questions, one for each click: the refused delete asked as well.
    EXPECT_EQ(dialogs.texts(),
              (QStringList{EntryEditor::kDeleteQuestion, EntryEditor::kDeleteQuestion}));
    ASSERT_EQ(tdm.entryCount(), 1);
    EXPECT_EQ(tdm.entryRows().first().name, QStringLiteral("第一节上课"));
    EXPECT_EQ(model.rowCount(), 1);
    // An empty timetable asks nothing.
    dialogs.answer(true);
    // Removes the last entry, so the next click finds the timetable empty and returns false
    // without a box.
    ASSERT_TRUE(editor.N1Click());
    dialogs.clear();
    EXPECT_FALSE(editor.N1Click());
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

// Plays by hand whatever an entry's filepath holds. The text alone picks the kind: the fixed music
// list text, a 目录 or 文件 prefix, or otherwise a plain song path.
TEST_F(EntryEditorTest, TestPlayFollowsTheSourceKind)
{
    const QString song = track(QStringLiteral("bells/ring.mp3"));
    const QString listSong = track(QStringLiteral("list/a.mp3"));
    const QString dirSong = track(QStringLiteral("music/b.mp3"));
    sequencer.musicList().setRows({{QStringLiteral("a.mp3"), listSong, 1}});

    editor.audition(song);
    EXPECT_EQ(playingPath(), song);
    EXPECT_TRUE(engine.manualPlayOn());
    EXPECT_TRUE(engine.buttons().stop);
    EXPECT_TRUE(engine.buttons().pause);

    editor.audition(QStringLiteral("播放列表框音乐"));
    EXPECT_EQ(playingPath(), listSong);
    EXPECT_TRUE(sequencer.sequentialOn());

    // The directory holds a single track, so the expected path is certain whichever way a file is
    // picked from it.
    editor.audition(QStringLiteral("目录") + dir.filePath(QStringLiteral("music")));
    EXPECT_EQ(playingPath(), dirSong);

    // Outside every entry window the tick leaves a test-play alone.
    at(7, 0, 5);
    EXPECT_FALSE(tick());
    EXPECT_EQ(playingPath(), dirSong);

    editor.N3Click();
    EXPECT_FALSE(playing());

    const QString text = touch(QStringLiteral("通知.txt"), QByteArray("今天下午开会。"));
    editor.audition(QStringLiteral("文件") + text);
    // The text is read aloud in the background, so the spoken texts are compared only once the
    // reader is idle.
    ASSERT_TRUE(reader.waitUntilIdle(std::chrono::seconds(10)));
    EXPECT_TRUE(voice.spokenTexts().join(QString()).contains(QStringLiteral("今天下午开会")));

    EXPECT_TRUE(dialogs.shown().isEmpty());
    const QString missing = dir.filePath(QStringLiteral("gone.mp3"));
    // Without a prefix this counts as a song path. A missing file is told in a box here, while a
    // scheduled entry reports it in the status panel.
    editor.audition(missing);
    EXPECT_EQ(dialogs.texts(), QStringList{missing + QStringLiteral(" 文件不存在!")});
}

} // namespace

namespace
{
// Adding, editing and deleting an entry in the window each leave a row in the record of
// changes: by 本机 from the window, with the entry before and after.
TEST_F(EntryGridTest, TheWindowsChangesAreRecorded)
{
    ASSERT_TRUE(type(0, EntryGridModel::Name, QStringLiteral("早读")));
    ASSERT_TRUE(model.submitRow());
    // The delete takes the entry at the cursor of the query, here row 1, so the edited row 0
    // stays.
    tdm.Q_mp3().setCurrentIndex(1);
    dialogs.answer(true);
    ASSERT_TRUE(editor.N1Click());

    // The newest change comes first: the delete at 0, the edit at 1 and the fixture's two adds at
    // 2 and 3.
    const QList<ChangeRecord::Row> rows = ChangeRecord::latest(tdm.Conn1(), 10);
    ASSERT_EQ(rows.size(), 4); // two added by the fixture, one edited, one deleted
    for (const ChangeRecord::Row &r : rows) {
        EXPECT_EQ(r.who, QStringLiteral("本机"));
        EXPECT_EQ(r.origin, QStringLiteral("本机窗口"));
    }
    EXPECT_EQ(rows.at(0).what, QStringLiteral("删除铃声 (夏季作息)"));
    EXPECT_TRUE(rows.at(0).after.isEmpty());
    EXPECT_EQ(rows.at(1).what, QStringLiteral("修改铃声 (夏季作息)"));
    EXPECT_TRUE(rows.at(1).after.contains(QStringLiteral("早读")))
        << rows.at(1).after.toStdString();
    // The old name stands only in the entry before the edit, which shows that it was captured
    // ahead of the write.
    EXPECT_FALSE(rows.at(1).before.contains(QStringLiteral("早读")));
    EXPECT_EQ(rows.at(3).what, QStringLiteral("增加铃声 (夏季作息)"));
    EXPECT_TRUE(rows.at(3).before.isEmpty());
}
} // namespace
