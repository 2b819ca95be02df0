#include "base/textencoding.h"
#include "planrows.h"
#include "scheduler/launchdispatch.h"

#include <gtest/gtest.h>

namespace
{

using launch::Kind;

TEST(LaunchDispatch, SourceAndModeTable)
{
    struct Case {
        QString source, mode, loop;
        Kind kind;
        QString target;
        bool loopOn;
    } cases[] = {
        // The prefix is tested before the mode.
        {"文件/srv/notice.txt", "单曲播放", "√", Kind::ReadText, "/srv/notice.txt", false},
        {"文件 /srv/notice.txt ", "随机播放", "", Kind::ReadText, "/srv/notice.txt", false},
        {"电台http://radio/1", "顺序播放", "", Kind::Radio, "http://radio/1", false},
        {"电台", "不存在的方式", "", Kind::Radio, "", false},
        {"/srv/a.mp3", "单曲播放", "", Kind::SingleFile, "/srv/a.mp3", false},
        {"/srv/a.mp3", "单曲播放", "√", Kind::SingleFile, "/srv/a.mp3", true},
        // A directory with the single mode is taken as a file path, whole.
        {"目录/srv/music", "单曲播放", "", Kind::SingleFile, "目录/srv/music", false},
        {"目录/srv/music", "顺序播放", "√", Kind::SequentialDirectory, "/srv/music", false},
        {"播放列表框音乐", "顺序播放", "", Kind::SequentialMusicList, "", false},
        {"/srv/a.mp3", "顺序播放", "", Kind::SequentialMusicList, "", false},
        {"播放列表框音乐", "随机播放", "", Kind::RandomMusicList, "", false},
        {"目录/srv/music", "随机播放", "", Kind::RandomDirectory, "/srv/music", false},
        {"/srv/a.mp3", "", "", Kind::Nothing, "", false},
        {"/srv/a.mp3", "单曲循环", "√", Kind::Nothing, "", false},
        {"", "单曲播放", "", Kind::SingleFile, "", false},
        {"", "顺序播放", "", Kind::SequentialMusicList, "", false},
    };
    for (const Case &c : cases) {
        const launch::Action a = launch::decide(c.source, c.mode, c.loop);
        EXPECT_EQ(a.kind, c.kind) << c.source.toStdString() << " " << c.mode.toStdString();
        EXPECT_EQ(a.target, c.target) << c.source.toStdString();
        EXPECT_EQ(a.loop, c.loopOn) << c.source.toStdString();
    }
}

TEST(LaunchDispatch, RemainderIsCutByGbkBytesThenTrimmed)
{
    const QString ascii200 = QString(200, QChar(u'a'));
    EXPECT_EQ(launch::remainder("文件" + ascii200, 150), QString(150, QChar(u'a')));
    EXPECT_EQ(launch::remainder("目录" + ascii200, 145), QString(145, QChar(u'a')));

    // Chinese characters count two bytes and are never split: 150 bytes hold 75 of them,
    // 145 bytes hold 72.
    const QString chinese = QString(100, QChar(u'音'));
    EXPECT_EQ(launch::remainder("文件" + chinese, 150), QString(75, QChar(u'音')));
    EXPECT_EQ(launch::remainder("目录" + chinese, 145), QString(72, QChar(u'音')));
    EXPECT_EQ(textencoding::gbkByteLength(launch::remainder("目录" + chinese, 145)), 144);

    // Blanks and control characters go at both ends, after the cut; inner ones stay, and so
    // does an ideographic blank.
    EXPECT_EQ(launch::remainder("文件\t /srv/a b.txt\r\n", 150), "/srv/a b.txt");
    EXPECT_EQ(launch::remainder(QStringLiteral("文件/srv/a.txt\u3000"), 150),
              QStringLiteral("/srv/a.txt\u3000"));
    // A blank that the cut brings to the end is trimmed too.
    EXPECT_EQ(launch::remainder("文件" + QString(149, QChar(u'a')) + " tail", 150),
              QString(149, QChar(u'a')));
    EXPECT_EQ(launch::remainder("文件", 150), "");
}

} // namespace
