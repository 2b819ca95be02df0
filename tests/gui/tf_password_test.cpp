/*
 * Drives the password prompt through its own widgets, found by object name, and checks the
 * verdict, the message and the reset. A password is stored with Settings::writePwd, an entry is
 * typed, and the outcome is read from prompt() or from PasswordAccepted. Tests that need just the
 * verdict run the modal prompt through promptWith; those that look at the dialog between tries use
 * show(), which does not block.
 */
#include "gui/services/tf_password.h"
#include "namedchild.h"

#include "base/settings.h"
#include "services/password.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{

using testsupport::child;

class TfPasswordTest : public ::testing::Test
{
protected:
    // Declaration order matters: settings is built from the path of dir and dialog from settings.
    // Destruction runs the other way, so the directory goes last.
    QTemporaryDir dir;
    Settings settings{dir.path()};
    Tf_password dialog{settings};

    // Runs the modal prompt while `typed` is entered and Enter pressed; gives the result.
    bool promptWith(const QString &typed)
    {
        QLineEdit *field = child<QLineEdit>(&dialog, "Edit1");
        QPushButton *leave = child<QPushButton>(&dialog, "Button2");
        // Queued before prompt() blocks: the zero-delay shot fires once the prompt's own event
        // loop runs. The captured locals stay alive because this function is still inside prompt()
        // then.
        QTimer::singleShot(0, &dialog, [&] {
            QTest::keyClicks(field, typed);
            QTest::keyClick(field, Qt::Key_Return);
            // A refused entry leaves the dialog open, so without this click prompt() would not
            // return and the test would hang.
            if (dialog.isVisible()) // wrong: leave through "退出"
                leave->click();
        });
        return dialog.prompt();
    }
};

TEST_F(TfPasswordTest, LooksAsSpecified)
{
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("请输入密码"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(child<QLabel>(&dialog, "Label1")->text(), QStringLiteral("初始密码为空"));
    EXPECT_EQ(child<QLineEdit>(&dialog, "Edit1")->echoMode(), QLineEdit::Password);
    // Each typed character shows as "*", whatever the style's own mask is.
    child<QLineEdit>(&dialog, "Edit1")->setText(QStringLiteral("ab 密"));
    // Two letters, a blank and one Chinese character make four stars, so the blank is masked too.
    EXPECT_EQ(child<QLineEdit>(&dialog, "Edit1")->displayText(), QStringLiteral("****"));
    child<QLineEdit>(&dialog, "Edit1")->clear();
    EXPECT_EQ(child<QLineEdit>(&dialog, "Edit1")->toolTip(), QStringLiteral("输完密码后按Enter"));
    EXPECT_EQ(child<QPushButton>(&dialog, "Button1")->text(), QStringLiteral("确认"));
    EXPECT_EQ(child<QPushButton>(&dialog, "Button2")->text(), QStringLiteral("退出"));
}

TEST_F(TfPasswordTest, EmptyPasswordAcceptsAnEmptyEntry)
{
    // Nothing has been stored in the new directory, so the password is still the empty one.
    EXPECT_TRUE(promptWith(QString()));
    EXPECT_FALSE(promptWith(QStringLiteral("x")));
}

TEST_F(TfPasswordTest, StoredPasswordsComparedExactly)
{
    struct Case {
        const char *what;
        QString stored;
        QString typed;
        bool accepted;
    };
    // Both stored forms must work: the output of password::protect and plain text. The entry is
    // compared as typed, so "abc " is refused for its blank and "ABC" for its case.
    const Case cases[] = {
        {"hashed, exact", password::protect("abc"), "abc", true},
        {"hashed, trailing blank", password::protect("abc"), "abc ", false},
        {"hashed, letter case", password::protect("abc"), "ABC", false},
        {"hashed, empty entry", password::protect("abc"), "", false},
        {"clear text of an earlier file", "secret", "secret", true},
        {"clear text, wrong", "secret", "secre", false},
    };
    for (const Case &c : cases) {
        // The same dialog serves every case; the new password counts because it is read when an
        // entry is checked.
        settings.writePwd(c.stored);
        EXPECT_EQ(promptWith(c.typed), c.accepted) << c.what;
    }
}

TEST_F(TfPasswordTest, WrongEntryKeepsTheDialogOpenUntilShownAgain)
{
    settings.writePwd(password::protect("abc"));
    dialog.show();
    QTest::keyClicks(child<QLineEdit>(&dialog, "Edit1"), "nope");
    child<QPushButton>(&dialog, "Button1")->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.PasswordAccepted);
    EXPECT_EQ(child<QLabel>(&dialog, "Label1")->text(), QStringLiteral("密码错误 !!!"));
    EXPECT_TRUE(child<QLineEdit>(&dialog, "Edit1")->text().isEmpty());
    // Asks the dialog which child would get the keys, which does not depend on the window being
    // active on the desktop.
    EXPECT_EQ(dialog.focusWidget(), child<QLineEdit>(&dialog, "Edit1"));

    // A second wrong try keeps the message; the right one closes.
    QTest::keyClicks(child<QLineEdit>(&dialog, "Edit1"), "abd");
    QTest::keyClick(child<QLineEdit>(&dialog, "Edit1"), Qt::Key_Return);
    EXPECT_EQ(child<QLabel>(&dialog, "Label1")->text(), QStringLiteral("密码错误 !!!"));
    // Typed without clearing the field first: had "abd" been left there, the entry would now be
    // "abdabc" and be refused.
    QTest::keyClicks(child<QLineEdit>(&dialog, "Edit1"), "abc");
    QTest::keyClick(child<QLineEdit>(&dialog, "Edit1"), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.PasswordAccepted);

    // Shown again: the hint line, the flag and the field start afresh.
    child<QLineEdit>(&dialog, "Edit1")->setText("left over");
    dialog.show();
    EXPECT_EQ(child<QLabel>(&dialog, "Label1")->text(), QStringLiteral("初始密码为空"));
    EXPECT_FALSE(dialog.PasswordAccepted);
    EXPECT_TRUE(child<QLineEdit>(&dialog, "Edit1")->text().isEmpty());
    // Leaving through Button2 closes the window just as a right entry does, so a caller has to
    // look at the flag to tell the two apart.
    child<QPushButton>(&dialog, "Button2")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.PasswordAccepted);
}

TEST_F(TfPasswordTest, ThePasswordIsReadAtEveryCheck)
{
    settings.writePwd(password::protect("one"));
    dialog.show();
    // A dialog that remembered the password from show() would compare "two" with "one" and refuse
    // it.
    settings.writePwd(password::protect("two")); // changed while the prompt is open
    QTest::keyClicks(child<QLineEdit>(&dialog, "Edit1"), "two");
    child<QPushButton>(&dialog, "Button1")->click();
    EXPECT_TRUE(dialog.PasswordAccepted);
}

} // namespace
