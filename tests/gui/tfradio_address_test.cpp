/*
 * Drives the radio address window over a GBK file in a temporary directory, with scripted dialogs
 * answering its questions. SetUp() writes the same two lines for each test and then builds the
 * window, so the tests compare three states: the text in the editor, the bytes on disk and the
 * address handed back at the close. Typing enables the save button, and from then on either the
 * button or a confirmed close writes the file. A scripted answer has to be queued before the close
 * that asks for it.
 */
#include "gui/editing/tfradio_address.h"
#include "namedchild.h"

#include "base/textencoding.h"
#include "editing/radioaddressfile.h"
#include "testing/fakedialogs.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace
{

using testsupport::child;

class TfradioAddressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the first line holds a name and an address; the second is a bare name, so both
        // outcomes of picking a line can be tested.
        const QByteArray gbk = textencoding::encodeGbk(
            QStringLiteral("中国之声  mms://live.example/cnr\r\n经济之声\r\n"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(gbk);
        f.close();
        window = std::make_unique<TFradio_address>(file, dialogs);
    }

    QByteArray onDisk() const
    {
        // A file that cannot be opened reads as empty, so a comparison with expected bytes fails
        // instead of stopping the test.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QPlainTextEdit *memo() const { return child<QPlainTextEdit>(window.get(), "Memo1"); }
    QPushButton *save() const { return child<QPushButton>(window.get(), "btn_save"); }
    QString panel0() const
    {
        return child<QStatusBar>(window.get(), "StatusBar1")
            ->findChildren<QLabel *>()
            .first()
            ->text();
    }
    void caretToLine(int line)
    {
        QTextCursor c(memo()->document()->findBlockByNumber(line));
        memo()->setTextCursor(c);
    }
    // Opens the editor as the entry editor does and closes it through the close box.
    QString chooseAtLine(int line)
    {
        // The zero timer is queued before chooseStation() blocks and fires from the event loop
        // running inside it. Moving the caret and closing after the call instead would never be
        // reached.
        QTimer::singleShot(0, window.get(), [this, line] {
            caretToLine(line);
            window->close();
        });
        return window->chooseStation();
    }

    // The order matters: path needs dir, file needs path, and the window is built on file and
    // dialogs. Destruction runs backwards, so the window goes first.
    QTemporaryDir dir;
    QString path = dir.filePath(RadioAddressFile::kFileName);
    RadioAddressFile file{path};
    FakeDialogs dialogs;
    std::unique_ptr<TFradio_address> window;
};

TEST_F(TfradioAddressTest, LooksAsSpecified)
{
    EXPECT_EQ(window->windowTitle(), "网络广播地址编辑");
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    // The hint sends nobody to the audition, which is disabled here, and names the save.
    const QString hint = child<QLabel>(window.get(), "Label1")->text();
    EXPECT_FALSE(child<QAction>(window.get(), "N1")->isEnabled());
    EXPECT_FALSE(hint.contains(QStringLiteral("点右键试听"))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("保存"))) << hint.toStdString();
    EXPECT_EQ(save()->text(), "&S.保存");
    EXPECT_EQ(save()->toolTip(), "保存当前文件");
    EXPECT_EQ(memo()->toolTip(), "光标放到那一行即选中那一条，点右键操作");
    EXPECT_EQ(memo()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(child<QAction>(window.get(), "N1")->text(), "试听");
    EXPECT_EQ(child<QAction>(window.get(), "N2")->text(), "停止");
}

TEST_F(TfradioAddressTest, LoadsTheFileAndSavesOnlyAfterAChange)
{
    EXPECT_EQ(window->lines(), QStringList({QStringLiteral("中国之声  mms://live.example/cnr"),
                                            QStringLiteral("经济之声")}));
    window->show();
    EXPECT_FALSE(save()->isEnabled());
    caretToLine(1);
    EXPECT_EQ(panel0(), "经济之声");

    // The caret goes to the end first, so that the x lands after the last name and not in front of
    // the first.
    memo()->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo(), "x");
    EXPECT_TRUE(save()->isEnabled());
    save()->click();
    EXPECT_FALSE(save()->isEnabled());
    EXPECT_TRUE(dialogs.shown().isEmpty());
    // Still GBK, every line kept.
    EXPECT_EQ(onDisk(), textencoding::encodeGbk(
                            QStringLiteral("中国之声  mms://live.example/cnr\r\n经济之声x\r\n")));
    window->hide();
}

TEST_F(TfradioAddressTest, ClosingTakesTheAddressOnTheCaretsLine)
{
    EXPECT_EQ(chooseAtLine(0), "mms://live.example/cnr");
    EXPECT_EQ(window->selectedStationAddress(), "mms://live.example/cnr");
    // A line without an address comes back whole.
    EXPECT_EQ(chooseAtLine(1), "经济之声");
    memo()->clear();
    EXPECT_EQ(chooseAtLine(0), "");
}

TEST_F(TfradioAddressTest, UnsavedChangesAreOfferedForSavingAtTheClose)
{
    window->show();
    memo()->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo(), "mms://new");
    dialogs.answer(true);
    window->close();
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown().first().text, TFradio_address::kUnsavedQuestion);
    EXPECT_TRUE(onDisk().endsWith("mms://new\r\n"));

    // Declined: the file stays, the text stays in the editor for the run.
    window->show();
    QTest::keyClicks(memo(), "2");
    dialogs.answer(false);
    window->close();
    EXPECT_TRUE(onDisk().endsWith("mms://new\r\n"));
    EXPECT_TRUE(window->lines().last().endsWith("mms://new2"));
}

TEST_F(TfradioAddressTest, ARefusedSaveIsShownAndSavingStaysPossible)
{
    window->show();
    QTest::keyClicks(memo(), "y");
    ASSERT_TRUE(QFile::remove(path));
    // A directory under the file's name blocks the write even for a user whom file permissions
    // would not stop.
    ASSERT_TRUE(QDir(dir.path()).mkdir(RadioAddressFile::kFileName)); // no file can go there
    save()->click();
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown().first().kind, "error");
    EXPECT_EQ(dialogs.shown().first().text, "无法写入 " + path);
    EXPECT_TRUE(save()->isEnabled());
    // The edit is still unsaved; hide() sends no close event and so raises no question.
    window->hide();
}

} // namespace
