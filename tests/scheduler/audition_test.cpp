#include "scheduler/audition.h"
#include "schedulerrig.h"

#include <QSignalSpy>

namespace
{

using audition::Kind;

TEST(AuditionDispatch, SourceTable)
{
    const QString longDir = QString(200, QChar(u'd'));
    struct Case {
        QString source;
        Kind kind;
        QString target;
    } cases[] = {
        {"文件 /srv/notice.txt ", Kind::ReadText, "/srv/notice.txt"},
        {"电台http://radio/1", Kind::Radio, "http://radio/1"},
        {"播放列表框音乐", Kind::MusicList, ""},
        // Only the exact text is the music list; anything else is a file path.
        {"播放列表框音乐 ", Kind::File, "播放列表框音乐 "},
        {"目录/srv/music", Kind::Directory, "/srv/music"},
        {"目录" + longDir, Kind::Directory, QString(145, QChar(u'd'))},
        {"文件" + longDir, Kind::ReadText, QString(150, QChar(u'd'))},
        {"/srv/a.mp3", Kind::File, "/srv/a.mp3"},
        {"", Kind::File, ""},
    };
    for (const Case &c : cases) {
        const audition::Action a = audition::decide(c.source);
        EXPECT_EQ(a.kind, c.kind) << c.source.toStdString();
        EXPECT_EQ(a.target, c.target) << c.source.toStdString();
    }
}

// What an audition of each kind of entry leaves, and that it outlives the idle ticks.
struct AuditionCase {
    const char *name;
    QString source; // %D: the rig's directory
    QString mode;
    QString playing; // file heard afterwards, relative to %D; empty: none
    bool reading;    // a reading is on
    bool radio;      // a station is on
    bool sequential; // SequentialOn afterwards
    QString warning; // the box shown, if any
};

class Audition : public SchedulerRig, public ::testing::WithParamInterface<AuditionCase>
{
protected:
    QString expand(QString s) const { return s.replace(QStringLiteral("%D"), dir.path()); }
};

const QString kPrev = QStringLiteral("prev.mp3");

TEST_P(Audition, PlaysByHandLeavesTheMarkAndOutlivesIdleTicks)
{
    const AuditionCase &c = GetParam();
    track(kPrev);
    track("music/a.mp3");
    track("music/b.mp3");
    track("single.mp3");
    touch("notice.txt", "同学们好。");
    sequencer.musicList().setRows(
        {{"one", track("list/1.mp3"), 1}, {"two", track("list/2.mp3"), 2}});
    voice.setSpeakDuration(std::chrono::seconds(30));

    // Something started by the schedule is playing; the row's window is still to come.
    plan({{"08:00:00", "08:30:00", expand(c.source), c.mode}});
    at(7, 0, 0);
    engine.bassplay(dir.filePath(kPrev));
    sequencer.setModes(false, true);

    scheduler.N21Click(1);

    EXPECT_EQ(mark(1), "") << "an audition does not mark the row";
    EXPECT_EQ(playingPath(), c.playing.isEmpty() ? QString() : dir.filePath(c.playing));
    EXPECT_EQ(bool(flags.ReadingAloud), c.reading);
    EXPECT_EQ(flags.RadioPlaying, c.radio);
    if (c.warning.isEmpty()) {
        EXPECT_TRUE(dialogs.shown().isEmpty());
        EXPECT_TRUE(engine.manualPlayOn());
        EXPECT_TRUE(engine.buttons().stop);
        if (!c.playing.isEmpty()) {
            EXPECT_EQ(sequencer.sequentialOn(), c.sequential);
            EXPECT_FALSE(sequencer.randomOn()) << "an audition never plays at random";
        }
    } else {
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.shown()[0].kind, "warning");
        EXPECT_EQ(dialogs.shown()[0].text, expand(c.warning));
        EXPECT_FALSE(engine.manualPlayOn()) << "nothing else changes";
    }

    // Idle ticks outside every window: they stop automatic playback, never an audition.
    for (int s = 1; s <= 30; ++s) {
        at(7, 0, s);
        const bool stopped = tick();
        EXPECT_EQ(stopped, !c.warning.isEmpty()) << "tick at second " << s;
    }
    if (c.warning.isEmpty()) {
        EXPECT_EQ(playingPath(), c.playing.isEmpty() ? QString() : dir.filePath(c.playing));
        EXPECT_EQ(bool(flags.ReadingAloud), c.reading);
        EXPECT_EQ(flags.RadioPlaying, c.radio);
    }

    // At its time the entry is launched as usual and the scheduler takes over again.
    at(8, 0, 1);
    tick();
    EXPECT_EQ(mark(1), DayPlan::kDone);
    EXPECT_FALSE(engine.manualPlayOn());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, Audition, ::testing::Values(
    AuditionCase{"singleFile", "%D/single.mp3", "单曲播放", "single.mp3", false, false, false, ""},
    // The play mode and the loop mark do not count: a random directory plays in sequence.
    AuditionCase{"randomDirectory", "目录%D/music", "随机播放", "music/a.mp3", false, false, true, ""},
    AuditionCase{"musicList", "播放列表框音乐", "随机播放", "list/1.mp3", false, false, true, ""},
    AuditionCase{"textFile", "文件%D/notice.txt", "单曲播放", "", true, false, false, ""},
    // A station makes no sound and ends the music that was playing.
    AuditionCase{"station", "电台http://example.invalid/fm", "单曲播放", "", false, true, false, ""},
    AuditionCase{"missingFile", "%D/gone.mp3", "单曲播放", kPrev, false, false, false, "%D/gone.mp3 文件不存在!"}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

class AuditionDetails : public SchedulerRig
{
};

TEST_F(AuditionDetails, NoRowToAuditionDoesNothing)
{
    const QString bell = track("ring.mp3");
    plan({{"08:00:00", "08:30:00", bell}});
    for (int row : {0, 2, -1})
        scheduler.N21Click(row);
    EXPECT_FALSE(playing());
    EXPECT_FALSE(engine.manualPlayOn());
    EXPECT_TRUE(dialogs.shown().isEmpty());
    plan({});
    scheduler.N21Click(1);
    EXPECT_FALSE(playing());
}

TEST_F(AuditionDetails, DirectoryListShowsTheDirectoryEvenWhenEmpty)
{
    QDir().mkpath(dir.filePath("empty"));
    track("music/a.mp3");
    sequencer.timedList().setDirectory(dir.filePath("music"));
    plan({{"08:00:00", "08:30:00", "目录" + dir.filePath("empty"), "顺序播放"}});
    QSignalSpy changed(&sequencer, &Sequencer::changed);
    scheduler.N21Click(1);
    EXPECT_EQ(sequencer.timedList().directory(), dir.filePath("empty"));
    EXPECT_EQ(sequencer.timedList().count(), 0);
    EXPECT_FALSE(playing());
    EXPECT_FALSE(changed.isEmpty()) << "the list widget is told";

    // An entry that names no directory plays nothing, not the directory the list shows.
    sequencer.timedList().setDirectory(dir.filePath("music"));
    plan({{"08:00:00", "08:30:00", "目录  ", "顺序播放"}});
    scheduler.N21Click(1);
    EXPECT_FALSE(playing());
    EXPECT_FALSE(engine.manualPlayOn());
}

} // namespace
