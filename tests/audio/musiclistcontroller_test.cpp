/*
 * Tests the music list's commands against a real store in a temporary directory, with dialogs
 * answered by the test. A command can change three things: the stored rows, the view held by the
 * sequencer and the saved settings. The tests read the store and the view separately, and
 * sometimes store a row behind the view's back, which shows whether a command read the store
 * again. Answers to a question are set before the command that asks it.
 */
#include "audio/musiclistcontroller.h"
#include "audio/sequencer.h"
#include "base/settings.h"
#include "playerrig.h"
#include "store/tdm.h"

namespace
{

class MusicListControllerTest : public ::testing::Test, public PlayerRig
{
protected:
    QTemporaryDir data;
    // The order of the members matters: the store and the settings take the directory's path, and
    // the controller refers to the store, the sequencer and the settings, so it comes last.
    TDM tdm{data.path()};
    Settings settings{data.path()};
    Sequencer seq{engine, clock, status};
    MusicListController songs{tdm, seq, settings, dialogs};

    void SetUp() override { ASSERT_TRUE(tdm.DataModuleCreate()) << qPrintable(tdm.lastError()); }

    QStringList viewNames() const
    {
        QStringList names;
        for (int i = 0; i < const_cast<Sequencer &>(seq).musicList().count(); ++i)
            names << const_cast<Sequencer &>(seq).musicList().row(i).filename;
        return names;
    }
    // Reads the store directly, so a view that has gone out of step with it shows up as a
    // difference from viewNames().
    QStringList storedNames() const
    {
        QStringList names;
        for (const MusicRow &r : tdm.musicRows())
            names << r.filename;
        return names;
    }
};

TEST_F(MusicListControllerTest, AddSongsStoresEachNamedFileAndReloadsInNameOrder)
{
    // Four paths go in and three are stored: "/music/" has no file name. The same name in two
    // directories makes two songs, not a duplicate.
    const int added =
        songs.N38Click({"/music/b 歌.mp3", "/music/a.WAV", "/music/", "/other/b 歌.mp3"});
    EXPECT_EQ(added, 3);
    EXPECT_EQ(viewNames(), QStringList({"a.WAV", "b 歌.mp3", "b 歌.mp3"}));
    const MusicList &list = seq.musicList();
    EXPECT_EQ(list.path(0), "/music/a.WAV");
    // Rows of equal name may come in either order, so their paths are compared as a set.
    QSet<QString> dupPaths{list.path(1), list.path(2)};
    EXPECT_EQ(dupPaths, QSet<QString>({"/music/b 歌.mp3", "/other/b 歌.mp3"}));
    // Each row carries the id of its record.
    QSet<int> ids;
    for (const MusicRow &r : tdm.musicRows())
        ids.insert(r.id);
    EXPECT_EQ(ids, QSet<int>({list.row(0).id, list.row(1).id, list.row(2).id}));
}

TEST_F(MusicListControllerTest, AddingNothingLeavesTheViewUnread)
{
    songs.N38Click({"/music/a.mp3"});
    tdm.addMusicRow("z.mp3", "/music/z.mp3"); // stored behind the view's back
    EXPECT_EQ(songs.N38Click({"/music/", ""}), 0);
    EXPECT_EQ(viewNames(), QStringList({"a.mp3"}));
    songs.getsonglist();
    EXPECT_EQ(viewNames(), QStringList({"a.mp3", "z.mp3"}));
}

TEST_F(MusicListControllerTest, DeleteSongRemovesTheSelectedRowOnly)
{
    songs.N38Click({"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"});
    songs.N40Click(); // nothing selected: nothing happens
    EXPECT_EQ(storedNames().size(), 3);

    // A marker in the store: if the deletion read the view again, d.mp3 would appear in it.
    tdm.addMusicRow("d.mp3", "/m/d.mp3");
    seq.musicList().selectedIndex = 1;
    songs.N40Click();
    EXPECT_EQ(storedNames(), QStringList({"a.mp3", "c.mp3", "d.mp3"}));
    // The view loses the row and is not read again, so d.mp3 is not in it yet.
    EXPECT_EQ(viewNames(), QStringList({"a.mp3", "c.mp3"}));
    // With the selection cleared, another click does nothing, as the first click above shows.
    EXPECT_EQ(seq.musicList().selectedIndex, -1);
}

TEST_F(MusicListControllerTest, DeleteAllAsksFirstAndOnlyWhenThereIsSomething)
{
    // The list is still empty, so no question may be asked.
    songs.N50Click();
    EXPECT_TRUE(dialogs.shown().isEmpty());

    songs.N38Click({"/m/a.mp3", "/m/b.mp3"});
    dialogs.answer(false);
    songs.N50Click();
    EXPECT_EQ(dialogs.texts(), QStringList({"真的要删除全部列表?"}));
    EXPECT_TRUE(dialogs.shown().first().defaultNo); // Enter must not empty the list
    EXPECT_EQ(storedNames().size(), 2);
    EXPECT_EQ(viewNames().size(), 2);

    dialogs.answer(true);
    songs.N50Click();
    EXPECT_EQ(tdm.musicCount(), 0);
    EXPECT_EQ(seq.musicList().count(), 0);
}

TEST_F(MusicListControllerTest, ChosenDefaultDirectoryIsShownAndSaved)
{
    track("new default/a.mp3", 3);
    track("new default/b.wav", 3);
    const QString chosen = dir.filePath("new default");
    songs.MenuItem5Click(chosen);
    EXPECT_EQ(seq.defaultList().names(), QStringList({"a.mp3", "b.wav"}));
    EXPECT_EQ(seq.defaultList().hint, "默认目录" + chosen);
    EXPECT_EQ(settings.readDefaultMusicPath(), chosen);

    // The second command for choosing a directory has the same effect, and its songs replace the
    // earlier ones instead of joining them.
    track("other/c.mp3", 3);
    songs.N55Click(dir.filePath("other"));
    EXPECT_EQ(settings.readDefaultMusicPath(), dir.filePath("other"));
    EXPECT_EQ(seq.defaultList().names(), QStringList({"c.mp3"}));

    songs.MenuItem5Click(QString()); // a cancelled chooser
    EXPECT_EQ(settings.readDefaultMusicPath(), dir.filePath("other"));
}

TEST_F(MusicListControllerTest, RefusedSettingsWriteIsShownInTheErrorBox)
{
    // A settings "directory" that is a plain file cannot take setinfo.ini.
    const QString blocker = touch("not-a-directory");
    Settings blocked(blocker);
    MusicListController controller(tdm, seq, blocked, dialogs);
    track("d/a.mp3", 3);
    controller.MenuItem5Click(dir.filePath("d"));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].kind, "error");
    EXPECT_TRUE(dialogs.shown()[0].text.startsWith(SettingsWriteError::messageFor(QString())))
        << qPrintable(dialogs.shown()[0].text);
    // The refused write does not undo the choice: the directory's one song is in the list although
    // the path was not saved.
    EXPECT_EQ(seq.defaultList().count(), 1);
}

} // namespace
