/*
 * Launches plan rows directly through playmp3file2() and checks what each kind of source and play
 * mode leaves behind in the player, the sequencer, the status line and the entryLaunched event.
 * The table-driven test first puts the player and sequencer into a state that no successful music
 * launch produces, so an unchanged value shows that the launch did not touch it. Its cases include
 * missing files, empty directories and an unknown mode, where the earlier music goes on. The
 * remaining tests cover the change from one launched row to the next and a station started by
 * hand.
 */
#include "schedulerrig.h"

#include <QSignalSpy>

namespace
{

// One launched row per case. Before it, music started by hand plays ("prev.mp3"), and the
// sequencer holds another source's state, so each case shows what the launch replaced.
struct LaunchCase {
    const char *name;
    QString source; // "%D" stands for the test's directory
    QString mode;
    bool loop;
    int listSize;    // music list items
    QString playing; // what plays afterwards, relative to %D; "" for silence
    QString panel3;
    bool reading, radio;
    int playSource;
    bool sequential, random;
    // Empty means that the timed list and the play directory are not checked for this case.
    QString timedHint;
    int randomAsked;  // n passed to the random source, -1 when none was drawn
    const char *kind; // of the entryLaunched event
    QString target;   // of the entryLaunched event, "%D" as in source
};

void PrintTo(const LaunchCase &c, std::ostream *os)
{
    *os << c.name;
}

// A case that expects this file afterwards is one where the launch started nothing in its place.
const QString kPrev = QStringLiteral("prev.mp3");

class Launch : public SchedulerRig, public ::testing::WithParamInterface<LaunchCase>
{
protected:
    QString expand(const QString &text) const
    {
        // QString::replace() changes the string it is called on, hence the copy.
        QString out = text;
        return out.replace(QStringLiteral("%D"), dir.path());
    }
};

TEST_P(Launch, DispatchesOnSourceAndMode)
{
    const LaunchCase &c = GetParam();
    track(kPrev);
    track("music/b.mp3");
    track("music/a.MP3");
    track("music/c.wav");
    touch("music/readme.txt");
    // Exists but holds nothing, unlike "gone" in the table, which is never created.
    QDir().mkpath(dir.filePath("empty"));
    track("single.mp3");
    touch("notice.txt", "上课了。");
    QList<MusicList::Row> items;
    for (int i = 0; i < c.listSize; ++i)
        items << MusicList::Row{QStringLiteral("song%1").arg(i),
                                track(QStringLiteral("list/%1.mp3").arg(i)), i + 1};
    sequencer.musicList().setRows(items);
    // Stays -1 when the launch draws no number, as with a list of one song or an empty one.
    int asked = -1;
    sequencer.setRandomSource([&](int n) {
        asked = n;
        // The highest number allowed. For randomDirectory n is 2, so 1 is drawn and, counted from
        // 0, b.mp3 plays; for the list of three n is also 2 and list/1.mp3 plays.
        return n - 1;
    });

    at(7, 50, 0);
    playByHand(dir.filePath(kPrev));
    sequencer.setSource(2, 7);
    // Sequential and random both on, together with source 2 above, is the sign of an untouched
    // sequencer. A single file clears both modes but leaves the source at 2; a list or directory
    // that starts sets the source to 1 or 3 and one of the modes.
    sequencer.setModes(true, true);
    // Long enough for the text to be still in progress when the reading flag is checked.
    voice.setSpeakDuration(std::chrono::seconds(30));

    plan({{"08:00:00", "08:30:00", expand(c.source), c.mode, "1234567", "全天侯", c.loop}});
    at(8, 0, 1);
    // A spy records from its construction on, so it has to come before the launch.
    QSignalSpy launched(&scheduler, &Scheduler::entryLaunched);
    scheduler.playmp3file2(QStringLiteral("1"), 1);
    ASSERT_EQ(launched.size(), 1);
    // Directory launches report the path without its two-character prefix. singleGivenADirectory
    // keeps it, because in single mode the whole source is taken as a file path.
    EXPECT_EQ(launched[0], QVariantList({1, QString::fromUtf8(c.kind), expand(c.target)}));

    // What every launch does first.
    EXPECT_EQ(mark(1), DayPlan::kDone);
    // These hold even where nothing new starts: with a missing file or an unknown mode the earlier
    // music plays on, yet the row is marked done and manual play is off.
    EXPECT_FALSE(engine.manualPlayOn());
    EXPECT_EQ(status.panel(1), "自动播放");
    EXPECT_TRUE(engine.buttons().stop);
    EXPECT_FALSE(engine.buttons().play);

    // Silence needs its own branch, as filePath() of an empty name would give the directory and
    // not an empty text.
    EXPECT_EQ(playingPath(), c.playing.isEmpty() ? QString() : dir.filePath(c.playing));
    EXPECT_EQ(status.panel(3), expand(c.panel3));
    EXPECT_EQ(bool(flags.ReadingAloud), c.reading);
    EXPECT_EQ(flags.RadioPlaying, c.radio);
    EXPECT_EQ(sequencer.playSource(), c.playSource);
    EXPECT_EQ(sequencer.sequentialOn(), c.sequential);
    EXPECT_EQ(sequencer.randomOn(), c.random);
    if (!c.timedHint.isEmpty()) {
        EXPECT_EQ(sequencer.timedList().hint, expand(c.timedHint));
        // mid(2) drops the prefix "目录" and leaves the path. Both directories are set even when the
        // directory is empty or missing.
        EXPECT_EQ(sequencer.playDirectory(), expand(c.source).mid(2));
        EXPECT_EQ(sequencer.timedList().directory(), expand(c.source).mid(2));
    }
    EXPECT_EQ(asked, c.randomAsked);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, Launch, ::testing::Values(
    LaunchCase{"textFile", "文件%D/notice.txt", "单曲播放", true, 0, "", "", true, false, 2, true, true, "", -1, "text", "%D/notice.txt"},
    LaunchCase{"textFileMissing", "文件%D/gone.txt", "顺序播放", false, 0, kPrev, "文件：%D/gone.txt 不存在", false, false, 2, true, true, "", -1, "text", "%D/gone.txt"},
    LaunchCase{"station", "电台 http://example.invalid/fm ", "单曲播放", false, 0, "", "", false, true, 2, true, true, "", -1, "station", "http://example.invalid/fm"},
    LaunchCase{"single", "%D/single.mp3", "单曲播放", false, 0, "single.mp3", "", false, false, 2, false, false, "", -1, "file", "%D/single.mp3"},
    LaunchCase{"singleLoop", "%D/single.mp3", "单曲播放", true, 0, "single.mp3", "", false, false, 2, false, false, "", -1, "loop", "%D/single.mp3"},
    LaunchCase{"singleMissing", "%D/gone.mp3", "单曲播放", false, 0, kPrev, "文件：%D/gone.mp3 不存在", false, false, 2, true, true, "", -1, "file", "%D/gone.mp3"},
    LaunchCase{"singleGivenADirectory", "目录%D/music", "单曲播放", false, 0, kPrev, "文件：目录%D/music 不存在", false, false, 2, true, true, "", -1, "file", "目录%D/music"},
    LaunchCase{"sequentialDirectory", "目录%D/music", "顺序播放", false, 0, "music/a.MP3", "", false, false, 3, true, false, "播放目录%D/music", -1, "directory", "%D/music"},
    LaunchCase{"sequentialEmptyDirectory", "目录%D/empty", "顺序播放", false, 0, kPrev, "", false, false, 2, true, true, "播放目录%D/empty", -1, "directory", "%D/empty"},
    LaunchCase{"sequentialMissingDirectory", "目录%D/gone", "顺序播放", false, 0, kPrev, "", false, false, 2, true, true, "播放目录%D/gone", -1, "directory", "%D/gone"},
    LaunchCase{"sequentialMusicList", "播放列表框音乐", "顺序播放", false, 3, "list/0.mp3", "", false, false, 1, true, false, "", -1, "musiclist", ""},
    LaunchCase{"sequentialEmptyMusicList", "播放列表框音乐", "顺序播放", false, 0, kPrev, "", false, false, 2, true, true, "", -1, "musiclist", ""},
    LaunchCase{"randomMusicList", "播放列表框音乐", "随机播放", false, 3, "list/1.mp3", "", false, false, 1, false, true, "", 2, "randommusiclist", ""},
    LaunchCase{"randomMusicListOfOne", "播放列表框音乐", "随机播放", false, 1, "list/0.mp3", "", false, false, 1, false, true, "", -1, "randommusiclist", ""},
    LaunchCase{"randomEmptyMusicList", "播放列表框音乐", "随机播放", false, 0, kPrev, "", false, false, 2, true, true, "", -1, "randommusiclist", ""},
    LaunchCase{"randomDirectory", "目录%D/music", "随机播放", false, 0, "music/b.mp3", "", false, false, 3, false, true, "当前目录%D/music", 2, "randomdirectory", "%D/music"},
    LaunchCase{"randomEmptyDirectory", "目录%D/empty", "随机播放", false, 0, kPrev, "", false, false, 2, true, true, "当前目录%D/empty", -1, "randomdirectory", "%D/empty"},
    LaunchCase{"unknownMode", "%D/single.mp3", "单曲循环", false, 0, kPrev, "", false, false, 2, true, true, "", -1, "none", ""}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

class LaunchDetails : public SchedulerRig
{
};

TEST_F(LaunchDetails, LoopAndListStateForTheSequencerAndTimer5)
{
    const QString file = track("loop.mp3");
    // The rows differ in their end times, so the end time found in the engine tells which row it
    // came from.
    plan({{"08:00:00", "08:30:00", file, "单曲播放", "1234567", "全天侯", true},
          {"08:00:00", "08:40:00", "目录" + dir.path(), "顺序播放"},
          {"08:00:00", "08:50:00", file, "单曲播放"}});
    at(8, 0, 1);
    scheduler.playmp3file2("1", 1);
    EXPECT_TRUE(engine.Timer5.isActive());
    EXPECT_TRUE(engine.loopSingleOn());
    EXPECT_EQ(engine.loopEndTime(), "08:30:00");
    EXPECT_EQ(engine.loopFilePath(), file);
    EXPECT_TRUE(engine.label31Shown());

    scheduler.playmp3file2("2", 2);
    // Launching a directory must end the single-file loop of row 1, or both would go on choosing
    // what plays.
    EXPECT_FALSE(engine.Timer5.isActive());
    EXPECT_FALSE(engine.loopSingleOn());
    EXPECT_TRUE(engine.Cycle_timer.isActive());
    EXPECT_EQ(sequencer.playIndex(), 0);
    EXPECT_EQ(engine.listEndTime(), "08:40:00");
    EXPECT_EQ(playingPath(), dir.filePath("loop.mp3"));

    // Row 2 has already cleared the loop, so it is set up again by hand; otherwise row 3 would
    // have nothing to clear. Row 3 plays the very file that was looping, but without the loop.
    engine.Timer5.start();
    engine.setLoop(true, engine.loopFilePath(), engine.loopEndTime());
    scheduler.playmp3file2("3", 3);
    EXPECT_FALSE(engine.Timer5.isActive());
    EXPECT_FALSE(engine.loopSingleOn());
}

TEST_F(LaunchDetails, RandomListOfTwoAlwaysStartsWithTheFirst)
{
    const QString first = track("one.mp3");
    sequencer.musicList().setRows({{"one", first, 1}, {"two", track("two.mp3"), 2}});
    plan({{"08:00:00", "08:30:00", "播放列表框音乐", "随机播放"}});
    // No random source is set here. If the two songs were really drawn with equal chance, 20
    // launches in a row would start with the first about once in a million runs.
    for (int i = 0; i < 20; ++i) {
        scheduler.playmp3file2("1", 1);
        ASSERT_EQ(playingPath(), first);
        EXPECT_EQ(sequencer.musicList().selectedIndex, 0);
    }
}

TEST_F(LaunchDetails, StationByHandKeepsManualPlay)
{
    playByHand(track("music.mp3"));
    // The second argument marks a start by hand: the music stops for the station, but manual play
    // stays on, whereas the station launched from a row in the table turns it off.
    scheduler.playradio(QStringLiteral("http://example.invalid"), true);
    EXPECT_TRUE(engine.manualPlayOn());
    EXPECT_TRUE(flags.RadioPlaying);
    EXPECT_FALSE(playing());
    EXPECT_FALSE(engine.buttons().play);
    EXPECT_TRUE(engine.buttons().stop);
}

} // namespace
