/*
 * Drives the sequencer by hand and checks what it plays, in which order, and what state it leaves.
 * The rig supplies the engine, a settable clock, the status line, the dialogs and a library that
 * records the files it plays. A typical test fills one of three lists, calls a click handler, then
 * moves a track to its end and runs Timer2Timer, which opens a follower when one is due. Expected
 * results are read from the play log, PlayIndex, PlaySource, the two mode flags and the status
 * panels. Where a random choice must be predictable, the draw function is replaced by a scripted
 * one.
 */
#include "audio/sequencer.h"
#include "playerrig.h"

#include <QSignalSpy>
#include <functional>

namespace
{

class SequencerTest : public ::testing::Test, public PlayerRig
{
protected:
    // Holds on to parts of the PlayerRig base. Bases are built before members and destroyed after
    // them, so engine, clock and status outlive the sequencer.
    Sequencer seq{engine, clock, status};

    // Warnings go to the rig's recorder, so a test can read them back from dialogs.shown() and
    // dialogs.texts().
    void SetUp() override { seq.setDialogs(dialogs); }

    // A directory of audio files, each 3 s long, pointed at by `list`.
    QStringList fillDirectory(DirectoryList &list, const QString &sub, const QStringList &names)
    {
        // Tests use the returned paths by list index, and the directory list is sorted, so pass
        // the names in sorted order.
        QStringList paths;
        for (const QString &name : names)
            paths << track(sub + "/" + name, 3);
        // The files are written first, so that the list already finds them when it is pointed at
        // the directory.
        list.setDirectory(dir.filePath(sub));
        return paths;
    }
    // Rows keep the order given and get ids from 1. A path need not exist on disk, which the
    // missing-file tests rely on.
    QStringList fillMusicList(const QStringList &paths)
    {
        QList<MusicList::Row> rows;
        int id = 1;
        for (const QString &p : paths)
            rows.append({QFileInfo(p).fileName(), p, id++});
        seq.musicList().setRows(rows);
        return paths;
    }
    // One second of the running program: the progress tick, then the sequencer.
    void tick()
    {
        second();
        seq.Timer2Timer();
    }
    // Moves on by one entry. The end of a track may already be followed inside finish(); the timer
    // step then finds a fresh track and does not step again. If the bar is still at its end, the
    // timer step does the work.
    void finishThenSequence()
    {
        finish();
        seq.Timer2Timer();
    }
};

TEST_F(SequencerTest, SequentialWalkFromTheSecondOfThreeWraps)
{
    const QStringList p = fillDirectory(seq.defaultList(), "d", {"a.mp3", "b.mp3", "c.mp3"});
    seq.defaultList().selectedIndex = 1;
    seq.MenuItem1Click();
    EXPECT_EQ(seq.playSource(), 2);
    EXPECT_EQ(status.panel(1), "顺序播放-默认目录");

    // Starting from entry 1, the walk goes to 2, wraps to 0 and comes back to 1. With the starting
    // track that makes four plays, and the list selection moves along with PlayIndex.
    for (int expected : {2, 0, 1}) {
        tick(); // mid-track: nothing new
        finishThenSequence();
        EXPECT_EQ(seq.playIndex(), expected);
        EXPECT_EQ(seq.defaultList().selectedIndex, expected);
    }
    EXPECT_EQ(lib.played(), QStringList({p[1], p[2], p[0], p[1]}));
}

TEST_F(SequencerTest, NoNewFileOnceTheScheduledWindowHasClosed)
{
    const QStringList p = fillMusicList({track("a.mp3", 3), track("b.mp3", 3), track("c.mp3", 3)});
    setTime(8, 0, 1);
    // With false the scheduled list is walked in order: a.mp3 starts now, and b.mp3 follows at
    // 08:00:04, one second before the end.
    seq.startScheduledMusicList(false, "08:00:05");
    setTime(8, 0, 4); // inside the window: the walk goes on
    finishThenSequence();
    EXPECT_EQ(lib.played(), QStringList({p[0], p[1]}));

    // The end second itself is outside the window: a track ending then has no follower, nor
    // has one ending later.
    setTime(8, 0, 5);
    finishThenSequence();
    setTime(8, 0, 6);
    // Further timer steps must not revive the walk. The closed window has also switched the
    // sequential mode off, unlike a plain stop, which leaves it on.
    for (int i = 0; i < 3; ++i)
        finishThenSequence();
    EXPECT_EQ(lib.played(), QStringList({p[0], p[1]}));
    EXPECT_FALSE(seq.sequentialOn());
}

TEST_F(SequencerTest, AManualWalkHasNoEndTime)
{
    const QStringList p = fillMusicList({track("a.mp3", 3), track("b.mp3", 3)});
    seq.musicList().selectedIndex = 0;
    seq.N44Click();
    // A start by hand replaces the end time with the last second of the day. A track ending in
    // exactly that second is still followed, whereas the end second of a scheduled window is
    // already outside it.
    EXPECT_EQ(engine.listEndTime(), "23:59:59");
    setTime(23, 59, 59);
    finishThenSequence();
    // The date has to move as well, since this is the first second of the next day. The two-entry
    // list wraps here, so a.mp3 plays again.
    clock.set(QDateTime(QDate(2026, 1, 6), QTime(0, 0, 0))); // and past midnight too
    finishThenSequence();
    EXPECT_EQ(lib.played(), QStringList({p[0], p[1], p[0]}));
}

TEST_F(SequencerTest, RandomModeAlsoStopsAfterListEndTime)
{
    fillMusicList({track("a.mp3", 3), track("b.mp3", 3)});
    seq.N45Click();
    // Set after the click, because N45Click itself puts the end time back to 23:59:59.
    engine.setListEndTime("08:00:00");
    setTime(8, 0, 1);
    finishThenSequence();
    EXPECT_EQ(lib.played().size(), 1);
}

TEST_F(SequencerTest, MissingFileIsSkippedOnePerSecond)
{
    const QString missing = dir.filePath("gone.mp3");
    const QStringList p = fillMusicList({track("a.mp3", 3), missing, track("c.mp3", 3)});
    lib.addFile(missing, 3); // decodable if it were there: only its absence matters
    seq.musicList().selectedIndex = 0;
    seq.N44Click();

    finish(); // the end is followed at once: the missing file is passed over
    // PlayIndex moves onto the missing entry although nothing was opened. The next step therefore
    // goes on to entry 2 instead of trying entry 1 again.
    EXPECT_EQ(seq.playIndex(), 1);
    EXPECT_EQ(lib.played(), QStringList({p[0]}));
    seq.Timer2Timer(); // one second later, the bar still at its end
    EXPECT_EQ(seq.playIndex(), 2);
    EXPECT_EQ(lib.played(), QStringList({p[0], p[2]}));
    EXPECT_EQ(seq.musicList().selectedIndex, 2);
}

TEST_F(SequencerTest, UndecodableFileHaltsTheSequence)
{
    // The file exists on disk, so the check for a missing file passes and the failure comes from
    // the library.
    const QString broken = touch("broken.mp3");
    lib.addUndecodable(broken);
    const QStringList p = fillMusicList({track("a.mp3", 3), broken, track("c.mp3", 3)});
    seq.musicList().selectedIndex = 0;
    seq.N44Click();

    finishThenSequence();
    EXPECT_EQ(status.panel(3), "不能播放:" + broken);
    // Unlike a missing file, a failed open leaves the bar at 0 rather than at its end. The
    // sequencer waits for an end that does not come, so PlayIndex stays on the broken entry and
    // c.mp3 is not reached.
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_EQ(engine.progress().position(), 0);
    EXPECT_EQ(lib.played(), QStringList({p[0]}));
    EXPECT_EQ(seq.playIndex(), 1);
}

TEST_F(SequencerTest, NextPathIsBuiltFromTheDirectoryAsItIsNow)
{
    const QStringList p = fillDirectory(seq.timedList(), "t", {"a.mp3", "b.mp3", "c.mp3"});
    seq.N56Click();
    // While a.mp3 plays, b.mp3 is renamed to z.mp3: the list becomes a, c, z.
    const QString renamed = dir.filePath("t/z.mp3");
    ASSERT_TRUE(QFile::rename(p[1], renamed));
    // The library has to know the new path too, or z.mp3 would count as undecodable and halt the
    // walk.
    lib.addFile(renamed, 3);
    // The step goes from index 0 to index 1 of the list as it now stands, which is c.mp3. The next
    // one reaches index 2, z.mp3. Paths remembered from the start would have led to the vanished
    // b.mp3.
    finishThenSequence();
    finishThenSequence();
    EXPECT_EQ(lib.played(), QStringList({p[0], p[2], renamed}));
}

TEST_F(SequencerTest, StopLeavesTheModeSoOnlyATrackStoppedAtItsEndIsFollowed)
{
    const QStringList p = fillMusicList({track("a.mp3", 3), track("b.mp3", 3), track("c.mp3", 3)});
    seq.musicList().selectedIndex = 0;
    seq.N44Click();
    // One second into a 3 s track puts the bar clear of its end before the stop.
    tick();
    engine.mp3_stopClick();
    EXPECT_TRUE(seq.sequentialOn());
    for (int i = 0; i < 3; ++i)
        seq.Timer2Timer(); // the bar stands still mid-track: the sequencer waits
    EXPECT_EQ(lib.played(), QStringList({p[0]}));

    // Second half: b.mp3 reaches its end before the stop, and c.mp3 follows exactly once over the
    // finish, the stop and the extra timer step.
    seq.musicList().selectedIndex = 1;
    seq.N44Click();
    finish();
    engine.mp3_stopClick();
    seq.Timer2Timer();
    EXPECT_EQ(lib.played(), QStringList({p[0], p[1], p[2]}));
}

TEST_F(SequencerTest, RandomStartOverTwoEntriesIsAlwaysTheFirst)
{
    const QStringList p = fillMusicList({track("a.mp3", 3), track("b.mp3", 3)});
    // The start draws below the last index, and with two entries that leaves only 0. Real random
    // draws are used here, so many rounds are needed to show that entry 1 does not turn up.
    for (int i = 0; i < 50; ++i) {
        seq.N45Click();
        ASSERT_EQ(seq.musicList().selectedIndex, 0);
        ASSERT_EQ(lib.played().last(), p[0]);
    }
    // The sequencer's own draws then cover both entries.
    QSet<int> picked;
    // With even, independent draws, fifty rounds would miss one of the two entries about once in
    // 2^49 runs, so a chance failure can be ruled out.
    for (int i = 0; i < 50; ++i) {
        finishThenSequence();
        picked.insert(seq.playIndex());
    }
    EXPECT_EQ(picked, QSet<int>({0, 1}));
}

TEST_F(SequencerTest, RandomStartDropsOneDrawThenPicksBelowTheLast)
{
    QList<int> asked;
    // Records the bound of each draw and returns the highest value allowed, which makes both the
    // number of draws and their limits visible.
    seq.setRandomSource([&asked](int n) {
        asked << n;
        return n - 1;
    });
    const QStringList p = fillDirectory(seq.timedList(), "t", {"a.mp3", "b.mp3", "c.mp3", "d.mp3"});
    // Index 3 differs from the entry the start will pick, so a start that wrote PlayIndex would
    // show.
    seq.setSource(seq.playSource(), 3);
    seq.N57Click();
    // Four entries: the first draw asks for 4, and its result 3 is dropped. The second asks for 3
    // and gives 2, so c.mp3 plays.
    EXPECT_EQ(asked, QList<int>({4, 3}));
    EXPECT_EQ(lib.played(), QStringList({p[2]}));
    EXPECT_EQ(seq.timedList().selectedIndex, 2);
    EXPECT_EQ(seq.playIndex(), 3); // the random start leaves PlayIndex alone

    // The sequencer's step draws over all entries and moves PlayIndex.
    asked.clear();
    // Here a single draw over all four entries gives 3, so the last entry, which a random start
    // cannot pick, is within reach of a step.
    finishThenSequence();
    EXPECT_EQ(asked, QList<int>({4}));
    EXPECT_EQ(seq.playIndex(), 3);
    EXPECT_EQ(lib.played().last(), p[3]);
}

TEST_F(SequencerTest, RandomStartOverOneEntryIsThatEntry)
{
    const QStringList p = fillMusicList({track("only.mp3", 3)});
    // With one entry there is nothing below the last. Were this source asked for a draw below 0 it
    // would return -1, so the start has to settle on entry 0 regardless.
    seq.setRandomSource([](int n) { return n - 1; });
    seq.N45Click();
    EXPECT_EQ(lib.played(), QStringList({p[0]}));
}

TEST_F(SequencerTest, PreviousStaysAtZeroAndNextWraps)
{
    struct Case {
        const char *name;
        void (Sequencer::*handler)();
        int source;
        int from;
        int to;
    };
    // Previous goes from 2 to 1 but stays at 0, while next goes from 2 back to 0. An index of 7,
    // left over from a longer list, also leads to entry 0 instead of reading past the end.
    const QList<Case> cases = {
        {"MenuItem3 from 2", &Sequencer::MenuItem3Click, 2, 2, 1},
        {"MenuItem3 from 0", &Sequencer::MenuItem3Click, 2, 0, 0},
        {"MenuItem4 from 0", &Sequencer::MenuItem4Click, 2, 0, 1},
        {"MenuItem4 from last", &Sequencer::MenuItem4Click, 2, 2, 0},
        {"MenuItem4 from beyond", &Sequencer::MenuItem4Click, 2, 7, 0},
        {"N58 from 1", &Sequencer::N58Click, 3, 1, 0},
        {"N58 from 0", &Sequencer::N58Click, 3, 0, 0},
        {"N59 from 1", &Sequencer::N59Click, 3, 1, 2},
        {"N59 from last", &Sequencer::N59Click, 3, 2, 0},
    };
    const QStringList def = fillDirectory(seq.defaultList(), "d", {"a.mp3", "b.mp3", "c.mp3"});
    const QStringList timed = fillDirectory(seq.timedList(), "t", {"x.mp3", "y.mp3", "z.mp3"});
    for (const Case &c : cases) {
        // Source 0 and random mode are both wrong for these handlers, so each one must set its own
        // source and switch to sequential.
        seq.setSource(0, c.from);
        seq.setModes(false, true);
        // A marker text: stepping must leave the mode shown in the panel as it was.
        status.setPanel(1, "kept");
        // The cases share one library, so the log is emptied for played() to hold just this case's
        // file.
        lib.clearLog();
        (seq.*c.handler)();
        EXPECT_EQ(seq.playIndex(), c.to) << c.name;
        EXPECT_EQ(seq.playSource(), c.source) << c.name;
        EXPECT_TRUE(seq.sequentialOn() && !seq.randomOn()) << c.name;
        const DirectoryList &list = c.source == 2 ? seq.defaultList() : seq.timedList();
        EXPECT_EQ(list.selectedIndex, c.to) << c.name;
        EXPECT_EQ(lib.played(), QStringList({(c.source == 2 ? def : timed)[c.to]})) << c.name;
        EXPECT_EQ(status.panel(1), "kept") << c.name;
        EXPECT_TRUE(engine.manualPlayOn()) << c.name;
    }
}

// Every start handler with the first entry selected; random draws are scripted to pick the
// highest allowed index, so that a random start shows as entry 1 of three.
TEST_F(SequencerTest, StartHandlersSetModeSourceAndPanel)
{
    struct Case {
        const char *name;
        void (Sequencer::*handler)();
        int listSource; // the list the handler plays from
        int playSource; // PlaySource afterwards (-1: unchanged)
        bool sequential;
        bool random;
        QString panel;
        int startIndex;
        bool loop;
    };
    // N42, N43, N1 and N2 play a single file: they clear both modes and leave PlaySource alone.
    // The sequential and random starts set it to their own list.
    const QList<Case> cases = {
        {"N42", &Sequencer::N42Click, 1, -1, false, false, "单曲播放-列表框", 0, false},
        {"N43", &Sequencer::N43Click, 1, -1, false, false, "单曲循环-列表框", 0, true},
        {"N44", &Sequencer::N44Click, 1, 1, true, false, "顺序播放-列表框", 0, false},
        {"N45", &Sequencer::N45Click, 1, 1, false, true, "随机播放-列表框", 1, false},
        {"N1", &Sequencer::N1Click, 2, -1, false, false, "单曲播放-默认目录", 0, false},
        {"N2", &Sequencer::N2Click, 2, -1, false, false, "单曲循环-默认目录", 0, true},
        {"MenuItem1", &Sequencer::MenuItem1Click, 2, 2, true, false, "顺序播放-默认目录", 0, false},
        {"MenuItem2", &Sequencer::MenuItem2Click, 2, 2, false, true, "随机播放-默认目录", 1, false},
        {"N56", &Sequencer::N56Click, 3, 3, true, false, "顺序播放-指定目录", 0, false},
        {"N57", &Sequencer::N57Click, 3, 3, false, true, "随机播放-指定目录", 1, false},
    };
    for (const Case &c : cases) {
        // A new rig for each case keeps the loop flag, buttons and play log of one handler from
        // reaching the next.
        PlayerRig rig;
        Sequencer s(rig.engine, rig.clock, rig.status);
        // With three entries the first draw gives 2 and is dropped. The second asks for 2 and
        // gives 1, the start index in the random rows.
        s.setRandomSource([](int n) { return n - 1; });
        QStringList paths;
        QList<MusicList::Row> rows;
        for (const char *name : {"a.mp3", "b.mp3", "c.mp3"}) {
            paths << rig.track(QString("src/") + name, 60);
            rows.append({name, paths.last(), int(rows.size()) + 1});
        }
        s.musicList().setRows(rows);
        s.defaultList().setDirectory(rig.dir.filePath("src"));
        s.timedList().setDirectory(rig.dir.filePath("src"));
        s.musicList().selectedIndex = 0;
        s.defaultList().selectedIndex = 0;
        s.timedList().selectedIndex = 0;
        // PlayIndex 2 matches none of the expected start indexes, 0 and 1, so a kept index can be
        // told from a written one.
        s.setSource(0, 2);
        // Both flags start out as the opposite of what is expected, so a handler that forgets to
        // set one of them fails.
        s.setModes(!c.sequential, !c.random);
        rig.engine.setListEndTime("08:30:00");

        (s.*c.handler)();

        EXPECT_EQ(s.playSource(), c.playSource < 0 ? 0 : c.playSource) << c.name;
        EXPECT_EQ(s.sequentialOn(), c.sequential) << c.name;
        EXPECT_EQ(s.randomOn(), c.random) << c.name;
        EXPECT_EQ(rig.status.panel(1), c.panel) << c.name;
        EXPECT_EQ(rig.lib.played(), QStringList({paths[c.startIndex]})) << c.name;
        EXPECT_EQ(rig.engine.loopSingleOn(), c.loop) << c.name;
        if (c.loop) {
            EXPECT_EQ(rig.engine.loopFilePath(), paths[c.startIndex]) << c.name;
        }
        EXPECT_EQ(rig.engine.listEndTime(), "23:59:59") << c.name;
        EXPECT_TRUE(rig.engine.manualPlayOn()) << c.name;
        EXPECT_EQ(rig.engine.buttons(), (PlayerButtons{false, true, true})) << c.name;
        // Random starts leave PlayIndex; music-list single play and loop leave it too.
        const bool keepsIndex = c.random || (c.listSource == 1 && !c.sequential);
        // For example N42 leaves the 2 set above, while N1, the same single play from the default
        // directory, writes 0.
        EXPECT_EQ(s.playIndex(), keepsIndex ? 2 : c.startIndex) << c.name;
    }
}

TEST_F(SequencerTest, EveryHandlerDoesNothingOnAnEmptyList)
{
    for (auto handler :
         {&Sequencer::N42Click, &Sequencer::N43Click, &Sequencer::N44Click, &Sequencer::N45Click,
          &Sequencer::N1Click, &Sequencer::N2Click, &Sequencer::MenuItem1Click,
          &Sequencer::MenuItem2Click, &Sequencer::MenuItem3Click, &Sequencer::MenuItem4Click,
          &Sequencer::N56Click, &Sequencer::N57Click, &Sequencer::N58Click, &Sequencer::N59Click}) {
        // Even a loop file at hand is not played.
        engine.setLoop(engine.loopSingleOn(), track("last.mp3", 3), engine.loopEndTime());
        (seq.*handler)();
    }
    // Checks the whole library log and not only the plays, so no other recorded call may have been
    // made either.
    EXPECT_TRUE(lib.log().isEmpty()) << lib.log().join('\n').toStdString();
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(seq.playSource(), 0);
    EXPECT_FALSE(engine.manualPlayOn());
    EXPECT_EQ(status.panel(1), "");
}

// While an emergency holds the player, no list command opens a file; the status line says why,
// and the commands work again once the hold ends.
TEST_F(SequencerTest, EveryHandlerIsHeldWhileThePlayerIsHandsOff)
{
    fillMusicList({track("a.mp3", 3), track("b.mp3", 3)});
    fillDirectory(seq.defaultList(), "d", {"a.mp3", "b.mp3"});
    fillDirectory(seq.timedList(), "t", {"a.mp3", "b.mp3"});
    seq.musicList().selectedIndex = 0;
    // The text given here is what each refused command writes to panel 3. An empty text ends the
    // hold.
    engine.setHandsOff(QStringLiteral("held"));
    for (auto handler :
         {&Sequencer::N42Click, &Sequencer::N43Click, &Sequencer::N44Click, &Sequencer::N45Click,
          &Sequencer::N1Click, &Sequencer::N2Click, &Sequencer::MenuItem1Click,
          &Sequencer::MenuItem2Click, &Sequencer::MenuItem3Click, &Sequencer::MenuItem4Click,
          &Sequencer::N56Click, &Sequencer::N57Click, &Sequencer::N58Click, &Sequencer::N59Click}) {
        // Cleared each time, so the message found afterwards was written by this handler and not
        // by the one before.
        status.setPanel(3, QString());
        (seq.*handler)();
        EXPECT_EQ(status.panel(3), QStringLiteral("held"));
    }
    EXPECT_TRUE(lib.played().isEmpty()) << lib.played().join('\n').toStdString();
    EXPECT_FALSE(engine.manualPlayOn());

    engine.setHandsOff(QString());
    seq.N42Click();
    EXPECT_EQ(lib.played().size(), 1);
}

TEST_F(SequencerTest, SequentialFromTheMusicListWithoutSelectionStartsAtPlayIndex)
{
    const QStringList p = fillMusicList({track("a.mp3", 3), track("b.mp3", 3), track("c.mp3", 3)});
    // Nothing is selected in the music list, so the start falls back on PlayIndex, entry 2, and
    // then selects that entry.
    seq.setSource(seq.playSource(), 2);
    seq.N44Click();
    EXPECT_EQ(lib.played(), QStringList({p[2]}));
    EXPECT_EQ(seq.musicList().selectedIndex, 2);
}

TEST_F(SequencerTest, CheckedHandlersWarnAboutAMissingFileAndChangeNothing)
{
    const QString gone = dir.filePath("d/gone.mp3");
    track("d/here.mp3", 3);
    // The library could play the path, so the warning can only come from the check that the file
    // exists.
    lib.addFile(gone, 3);
    fillMusicList({gone});
    seq.musicList().selectedIndex = 0;
    // The directory list still names the file that has since been deleted.
    const QString deleted = touch("d/deleted.mp3");
    lib.addFile(deleted, 3);
    // The list must be read before the file is removed; otherwise deleted.mp3 would not be in it.
    seq.defaultList().setDirectory(dir.filePath("d"));
    ASSERT_TRUE(QFile::remove(deleted));
    seq.defaultList().selectedIndex = 0; // deleted.mp3 sorts first

    struct Case {
        const char *name;
        void (Sequencer::*handler)();
        QString path;
    };
    for (const Case &c : QList<Case>{{"N42", &Sequencer::N42Click, gone},
                                     {"N43", &Sequencer::N43Click, gone},
                                     {"N2", &Sequencer::N2Click, deleted}}) {
        dialogs.clear();
        status.setPanel(1, "kept");
        // Index 5 and sequential mode are values a successful start of these handlers would not
        // leave, so any change made before the check shows up.
        seq.setSource(seq.playSource(), 5);
        seq.setModes(true, false);
        (seq.*c.handler)();
        // Must stop the test on failure, because the next lines read the first dialog.
        ASSERT_EQ(dialogs.shown().size(), 1) << c.name;
        EXPECT_EQ(dialogs.shown()[0].kind, "warning") << c.name;
        EXPECT_EQ(dialogs.shown()[0].text, c.path + " 文件不存在!") << c.name;
        EXPECT_EQ(status.panel(1), "kept") << c.name;
        EXPECT_EQ(seq.playIndex(), 5) << c.name;
        EXPECT_TRUE(seq.sequentialOn()) << c.name;
        EXPECT_FALSE(engine.manualPlayOn()) << c.name;
        EXPECT_TRUE(engine.loopFilePath().isEmpty()) << c.name;
    }
    EXPECT_TRUE(lib.played().isEmpty());
}

TEST_F(SequencerTest, LoopWithoutSelectionReplaysTheLastLoopFile)
{
    const QStringList p = fillMusicList({track("a.mp3", 3), track("b.mp3", 3)});
    seq.musicList().selectedIndex = 1;
    seq.N43Click();
    // Without a selection N43Click turns to the loop file the engine remembers, here b.mp3 from
    // the first click.
    seq.musicList().selectedIndex = -1;
    engine.mp3_stopClick();
    seq.N43Click();
    EXPECT_EQ(lib.played(), QStringList({p[1], p[1]}));
    EXPECT_TRUE(engine.loopSingleOn());

    // The loop file is gone by now: a warning and nothing else.
    engine.mp3_stopClick();
    ASSERT_TRUE(QFile::remove(p[1]));
    seq.N43Click();
    EXPECT_EQ(dialogs.texts(), QStringList({p[1] + " 文件不存在!"}));
    // Still the two plays from before: the vanished file was not opened.
    EXPECT_EQ(lib.played().size(), 2);
}

TEST_F(SequencerTest, StartDirectoriesOnlyWhenTheyExist)
{
    track("music/a.mp3", 3);
    track("default/b.wav", 3);
    // The first directory fills the timed list and the second the default list. The second also
    // becomes the play directory.
    seq.loadStartDirectories(dir.filePath("music"), dir.filePath("default"));
    EXPECT_EQ(seq.timedList().names(), QStringList({"a.mp3"}));
    EXPECT_EQ(seq.timedList().hint, "当前目录" + dir.filePath("music"));
    EXPECT_EQ(seq.defaultList().names(), QStringList({"b.wav"}));
    EXPECT_EQ(seq.defaultList().hint, "默认目录" + dir.filePath("default"));
    EXPECT_EQ(seq.playDirectory(), dir.filePath("default"));

    Sequencer other(engine, clock, status);
    // Neither path is a usable directory: one does not exist and the other is a file. Both lists
    // stay empty, and their hints keep only the fixed prefix.
    other.loadStartDirectories(dir.filePath("deleted"), dir.filePath("music/a.mp3"));
    EXPECT_EQ(other.timedList().hint, "当前目录");
    EXPECT_EQ(other.defaultList().hint, "默认目录");
    EXPECT_EQ(other.timedList().count(), 0);
    EXPECT_EQ(other.playDirectory(), "");
}

// The source and the modes are told once per real change, from the sequencer alone; a walk
// that steps within the same source tells only the index.
TEST_F(SequencerTest, SourceAndModeSignalsFireOncePerRealChange)
{
    struct Case {
        const char *name;
        std::function<void(Sequencer &)> act;
        QList<QList<int>> sources; // (source, index) per sourceChanged
        QList<QList<bool>> modes;  // (sequential, random) per modesChanged
    };
    // A new sequencer has source 0, index 0 and both modes off, so setting those same values must
    // stay silent. A change of the index alone still fires sourceChanged, as (0, 4) shows. In the
    // last case the start tells (2, 1) and the next step (2, 2), but the modes are told once
    // because sequential is already on.
    const QList<Case> cases = {
        {"same source", [](Sequencer &s) { s.setSource(0, 0); }, {}, {}},
        {"same modes", [](Sequencer &s) { s.setModes(false, false); }, {}, {}},
        {"source", [](Sequencer &s) { s.setSource(2, 0); }, {{2, 0}}, {}},
        {"index", [](Sequencer &s) { s.setSource(0, 4); }, {{0, 4}}, {}},
        {"modes", [](Sequencer &s) { s.setModes(false, true); }, {}, {{false, true}}},
        {"modes twice",
         [](Sequencer &s) {
             s.setModes(true, false);
             s.setModes(true, false);
         },
         {},
         {{true, false}}},
        {"sequential start then next",
         [](Sequencer &s) {
             s.MenuItem1Click();
             s.MenuItem4Click();
         },
         {{2, 1}, {2, 2}},
         {{true, false}}},
    };
    for (const Case &c : cases) {
        PlayerRig rig;
        Sequencer s{rig.engine, rig.clock, rig.status};
        for (const QString &name : QStringList{"a.mp3", "b.mp3", "c.mp3"})
            rig.track("d/" + name, 3);
        s.defaultList().setDirectory(rig.dir.filePath("d"));
        s.defaultList().selectedIndex = 1;
        // The spies are attached after the list is set up, so they count only the signals caused
        // by the action.
        QSignalSpy sources(&s, &Sequencer::sourceChanged);
        QSignalSpy modes(&s, &Sequencer::modesChanged);
        c.act(s);
        // The recorded arguments are variants. Turning them into plain ints and bools lets each
        // whole sequence be compared at once, so a surplus, missing or misordered signal fails.
        QList<QList<int>> gotSources;
        for (const QList<QVariant> &args : sources)
            gotSources.append({args.at(0).toInt(), args.at(1).toInt()});
        QList<QList<bool>> gotModes;
        for (const QList<QVariant> &args : modes)
            gotModes.append({args.at(0).toBool(), args.at(1).toBool()});
        EXPECT_EQ(gotSources, c.sources) << c.name;
        EXPECT_EQ(gotModes, c.modes) << c.name;
    }
}

} // namespace
