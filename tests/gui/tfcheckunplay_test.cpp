/*
 * Clicks through the window that looks for unplayable audio files in a directory, using a fake
 * audio library and real files in a temporary directory. The fixture's helpers make playable and
 * unplayable files, choose the directory and start the check. The check runs beside the event
 * loop, so tests pump events until isChecking turns false and only then read the label, the memo
 * and the progress bar. One test holds the check inside the library to stop it at a known file.
 */
#include "gui/audio/tfcheckunplay.h"
#include "namedchild.h"

#include "common/testsupport.h"
#include "testing/fakeaudiolibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace
{

using testsupport::child;

// The length is given because the literal contains zero bytes, at the first of which a plain C
// string would end: three letters and seven bytes make 10.
const QByteArray kMp3Head("ID3\x03\x00\x00\x00\x00\x00\x10", 10);

// Keeps the event loop turning while it waits, so results that reach the window as events can
// arrive. A condition that already holds returns true without handling any event; after 60 seconds
// it gives up with false.
bool waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class TfcheckunplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stands in for the directory dialog. `chosen` is read at each click, so a test sets it
        // just before clicking, and an empty string plays a cancelled dialog.
        window.chooseDirectory = [this](QWidget *, const QString &) { return chosen; };
    }
    void good(const QString &name)
    {
        // Playable takes both steps: a file on disk for the window to list, and its registration
        // with the fake library under the same path. text() does only the first.
        const QString path = dir.filePath(name);
        ASSERT_TRUE(testsupport::writeFile(path, kMp3Head + QByteArray(100, 'x')));
        audio.addFile(path, 2.0);
    }
    void text(const QString &name)
    {
        ASSERT_TRUE(testsupport::writeFile(dir.filePath(name), "just some words"));
    }
    // Chooses the test directory and runs the check to its end.
    void chooseAndCheck()
    {
        // The choice must be in place before Button8 is clicked, and the directory chosen before
        // Button9 starts the check.
        chosen = dir.path();
        child<QPushButton>(&window, "Button8")->click();
        child<QPushButton>(&window, "Button9")->click();
        ASSERT_TRUE(waitFor([&] { return !window.isChecking(); }));
    }
    QString label() const { return child<QLabel>(&window, "Label1")->text(); }
    QString memo() const { return child<QPlainTextEdit>(&window, "Memo1")->toPlainText(); }

    QTemporaryDir dir;
    QString chosen;
    FakeAudioLibrary audio;
    // Declared after `audio` because it is built on it; members are destroyed in reverse order, so
    // the window goes before the library it uses.
    TFcheckunplay window{audio};
};

TEST_F(TfcheckunplayTest, LooksAsSpecified)
{
    EXPECT_EQ(window.windowTitle(), "检查不能播放的音乐文件，以免播放时出错");
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_EQ(child<QLabel>(&window, "Banner")->text(),
              "如果发现目录里有不能播放的文件请删除，以免播放时出错");
    EXPECT_TRUE(child<QLabel>(&window, "Banner")->font().bold());
    EXPECT_EQ(child<QPushButton>(&window, "Button8")->text(), "选择音乐目录     ");
    EXPECT_EQ(child<QPushButton>(&window, "Button9")->text(), "开始检查(*.WAV;*.MP3)   ");
    EXPECT_TRUE(child<QLineEdit>(&window, "Edit1")->isReadOnly());
    EXPECT_TRUE(child<QPlainTextEdit>(&window, "Memo1")->isReadOnly());
    EXPECT_FALSE(child<QPushButton>(&window, "Button10")->isEnabled());
    EXPECT_EQ(child<QProgressBar>(&window, "ProgressBar1")->format(), "已检查 %v / %m");
    EXPECT_FALSE(child<QProgressBar>(&window, "ProgressBar1")->isTextVisible());
    // Until a directory is chosen: the working directory.
    EXPECT_EQ(window.directory(), QDir::currentPath());
}

TEST_F(TfcheckunplayTest, ChoosingShowsTheDirectoryAndItsAudioFiles)
{
    good("b.mp3");
    good("a.WAV");
    text("readme.txt");
    chosen = dir.path();
    child<QPushButton>(&window, "Button8")->click();
    EXPECT_EQ(child<QLineEdit>(&window, "Edit1")->text(), dir.path());
    QListWidget *list = child<QListWidget>(&window, "DefaultListBox1");
    EXPECT_EQ(list->toolTip(), "默认目录" + dir.path());
    ASSERT_EQ(list->count(), 2);
    // The files were made in the order b, a, so this shows that the list is sorted; readme.txt is
    // left out, and the capital extension counts as audio.
    EXPECT_EQ(list->item(0)->text(), "a.WAV");
    EXPECT_EQ(list->item(1)->text(), "b.mp3");

    chosen.clear(); // cancelled: nothing changes
    child<QPushButton>(&window, "Button8")->click();
    EXPECT_EQ(window.directory(), dir.path());
}

TEST_F(TfcheckunplayTest, ListsTheFileThatCannotBePlayedAndAsksForItsDeletion)
{
    good("good.mp3");
    text("text.mp3");
    chooseAndCheck();
    EXPECT_EQ(memo(), dir.filePath("text.mp3") + "  （不是音频文件）");
    EXPECT_EQ(label(), TFcheckunplay::kFoundText);
    EXPECT_EQ(child<QLineEdit>(&window, "Edit1")->text(), dir.path());
    // Progress counts every file checked, the good one as well as the bad one.
    EXPECT_EQ(child<QProgressBar>(&window, "ProgressBar1")->value(), 2);
    EXPECT_EQ(child<QProgressBar>(&window, "ProgressBar1")->text(), "已检查 2 / 2");
    EXPECT_TRUE(child<QPushButton>(&window, "Button9")->isEnabled());
}

TEST_F(TfcheckunplayTest, OnlyPlayableFilesGiveNothingFound)
{
    good("one.mp3");
    good("two.wav");
    chooseAndCheck();
    EXPECT_EQ(memo(), "");
    EXPECT_EQ(label(), TFcheckunplay::kNothingFoundText);

    // Showing the window again blanks the label; the results stay.
    text("three.mp3");
    chooseAndCheck();
    window.show();
    EXPECT_EQ(label(), "");
    EXPECT_FALSE(memo().isEmpty());
    window.hide();
}

TEST_F(TfcheckunplayTest, AnEmptyListDoesNothing)
{
    good("x.mp3");
    chooseAndCheck();
    ASSERT_EQ(label(), TFcheckunplay::kNothingFoundText);
    // The directory is not chosen again after the file is gone, so the check itself has to find
    // that nothing is left to do.
    ASSERT_TRUE(QFile::remove(dir.filePath("x.mp3")));
    child<QPushButton>(&window, "Button9")->click();
    // Asked straight after the click with no events handled between, so a check that had started
    // would still show here.
    EXPECT_FALSE(window.isChecking());
    EXPECT_EQ(label(), TFcheckunplay::kNothingFoundText); // untouched
}

TEST_F(TfcheckunplayTest, StoppingMidwayReportsHowFarItGot)
{
    for (int i = 0; i < 6; ++i)
        text(QStringLiteral("%1.mp3").arg(i));
    // Holds the check at the third file until the test lets go. The hook blocks while the test
    // goes on pumping events, so it runs on another thread, and `held` is atomic because both
    // sides use it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held{false};
    audio.setTestHook([&](const QString &path) {
        if (path.endsWith("/2.mp3")) {
            held = true;
            released.wait();
        }
    });
    chosen = dir.path();
    child<QPushButton>(&window, "Button8")->click();
    child<QPushButton>(&window, "Button9")->click();
    ASSERT_TRUE(waitFor([&] { return held.load(); }));
    // While the check runs the window answers: it can be stopped, not started again.
    EXPECT_FALSE(child<QPushButton>(&window, "Button9")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(&window, "Button8")->isEnabled());
    ASSERT_TRUE(child<QPushButton>(&window, "Button10")->isEnabled());
    EXPECT_TRUE(
        waitFor([&] { return child<QLineEdit>(&window, "Edit1")->text().endsWith("/2.mp3"); }));
    // Stop is clicked while the check is still held; released first, it could run on into further
    // files. File 2 is still finished, so 0, 1 and 2 give three memo lines and "3 / 6".
    child<QPushButton>(&window, "Button10")->click();
    release.set_value();
    ASSERT_TRUE(waitFor([&] { return !window.isChecking(); }));
    EXPECT_EQ(memo().split('\n').size(), 3);
    EXPECT_EQ(label(), QString("检查已停止，已检查 3 / 6。") + TFcheckunplay::kFoundText);
    EXPECT_TRUE(child<QPushButton>(&window, "Button9")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(&window, "Button10")->isEnabled());
}

TEST_F(TfcheckunplayTest, TheCheckLeavesThePlayersStreamPlaying)
{
    const QString music = dir.filePath("playing.mp3");
    good("playing.mp3");
    text("bad.mp3");
    // Opened and playing before the check begins, so the check has a stream of the player's to
    // disturb, on a file it also examines.
    const StreamHandle h = audio.StreamCreateFile(music);
    ASSERT_TRUE(audio.ChannelPlay(h));
    chooseAndCheck();
    EXPECT_TRUE(audio.isPlaying(h));
    // One open stream remains, the player's, so the check has closed whatever it opened itself.
    EXPECT_EQ(audio.openStreams(), 1);
    EXPECT_EQ(label(), TFcheckunplay::kFoundText);
}

} // namespace
