/*
 * Fills temporary directories with known file names and checks what DirectoryList makes of them,
 * then checks how MusicList keeps its selection while rows go away. The files are created before
 * setDirectory or refresh is called, because the tests expect new files to show up at those calls.
 * In both lists an index out of range gives an empty path, and a selectedIndex of -1 means no row.
 */
#include "audio/directorylist.h"
#include "audio/musiclist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// ASSERT_TRUE returns from this helper alone, so a test whose file could not be made is marked
// failed but still runs on.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
}

TEST(DirectoryListTest, MatchesTheMaskWithoutCaseInAStableOrder)
{
    QTemporaryDir tmp;
    const QString d = tmp.path();
    for (const char *name :
         {"b.MP3", "a.wav", "C.Mp3", "notes.txt", "song.mp3.bak", "mp3", "with blank.mp3",
          "it's \"q\".mp3", "歌曲.WAV", "A.mp3", "x.WaV", "track.mp4", "noext"})
        touch(d + "/" + QString::fromUtf8(name));
    QDir(d).mkdir("folder.mp3"); // a directory is not a file, whatever its name

    DirectoryList list;
    list.setDirectory(d);
    // Order ignores case: "A.mp3" comes before "a.wav" because m sorts before w. The bare name
    // "mp3" has no dot before it and is left out.
    const QStringList expected = {"A.mp3",          "a.wav",          "b.MP3", "C.Mp3",
                                  "it's \"q\".mp3", "with blank.mp3", "x.WaV", "歌曲.WAV"};
    EXPECT_EQ(list.names(), expected);
    EXPECT_EQ(list.count(), expected.size());
    EXPECT_EQ(list.path(4), d + "/it's \"q\".mp3");
    EXPECT_EQ(list.path(7), d + "/歌曲.WAV");
    EXPECT_TRUE(QFile::exists(list.path(5)));
    EXPECT_EQ(list.path(-1), "");
    EXPECT_EQ(list.path(8), "");
    EXPECT_EQ(list.name(8), "");
}

TEST(DirectoryListTest, MissingDirectoryIsEmptyAndEmptyTextKeepsTheList)
{
    QTemporaryDir tmp;
    touch(tmp.path() + "/a.mp3");
    DirectoryList list;
    list.setDirectory(tmp.path());
    list.setDirectory("");
    EXPECT_EQ(list.directory(), tmp.path());
    EXPECT_EQ(list.count(), 1);

    list.setDirectory(tmp.path() + "/missing");
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.path(0), "");
}

TEST(DirectoryListTest, RefreshSeesChangesAndDropsAStaleSelection)
{
    QTemporaryDir tmp;
    touch(tmp.path() + "/a.mp3");
    touch(tmp.path() + "/b.mp3");
    DirectoryList list;
    list.setDirectory(tmp.path());
    list.selectedIndex = 1;
    touch(tmp.path() + "/0.wav");
    list.refresh();
    EXPECT_EQ(list.names(), QStringList({"0.wav", "a.mp3", "b.mp3"}));
    // The index is kept, not the file: row 1 was b.mp3 and is now a.mp3.
    EXPECT_EQ(list.selectedIndex, 1);

    ASSERT_TRUE(QFile::remove(tmp.path() + "/a.mp3"));
    ASSERT_TRUE(QFile::remove(tmp.path() + "/b.mp3"));
    list.refresh();
    EXPECT_EQ(list.selectedIndex, -1);
}

TEST(MusicListTest, SelectionFollowsRemovedRows)
{
    MusicList list;
    list.setRows({{"a.mp3", "/m/a.mp3", 1}, {"b.mp3", "/m/b.mp3", 2}, {"c.mp3", "/m/c.mp3", 3}});
    list.selectedIndex = 2;
    list.removeAt(0);
    // The removed row lay before the selection, so 2 becomes 1 and still means c.mp3.
    EXPECT_EQ(list.selectedIndex, 1);
    EXPECT_EQ(list.path(list.selectedIndex), "/m/c.mp3");
    list.removeAt(1);
    EXPECT_EQ(list.selectedIndex, -1);
    EXPECT_EQ(list.count(), 1);
    list.removeAt(5); // out of range: nothing
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.path(3), "");
}

} // namespace
