// The real message boxes, driven offscreen: their type, icon, caption and buttons, and how
// AskYesNo answers for every way the box can be left.
#include "gui/main/qtdialogs.h"
#include "gui/main/qttranslations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <functional>
#include <gtest/gtest.h>

namespace
{

// Holds copies of what a box showed, because the box is gone by the time the dialog call returns
// and the test compares. The defaults differ from what the tests expect, so a box that was not
// looked at fails the checks.
struct Seen {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString text;
    QStringList buttons;
    QString defaultButton;
    Qt::TextFormat format = Qt::AutoText;
};

// Runs `act` on the message box once it is up, after noting what it shows.
void whenBoxShows(Seen &seen, std::function<void(QMessageBox &)> act)
{
    // The dialog call blocks in its own event loop, and this timer fires inside that loop. So
    // whenBoxShows has to be called before the dialog is opened, and `seen` must outlive the
    // dialog call, since it is held by reference while `act` is copied.
    QTimer::singleShot(0, [&seen, act] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.icon = box->icon();
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.format = box->textFormat();
        for (QAbstractButton *b : box->buttons())
            seen.buttons << b->text();
        // A box may have no default button; defaultButton then stays empty.
        if (box->defaultButton())
            seen.defaultButton = box->defaultButton()->text();
        // Comes last because acting usually closes the box, and its contents must have been noted
        // by then.
        act(*box);
    });
}

// Compares the whole caption including the mnemonic mark, so "&Yes" is found and "Yes" is not. The
// callers click the result directly, so they must ask for a caption the box has.
QAbstractButton *button(QMessageBox &box, const QString &text)
{
    for (QAbstractButton *b : box.buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}

void pressKey(QMessageBox &box, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // Enter goes to the button with the focus, as it would from the keyboard.
    QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : &box;
    // Escape goes to the box itself, whichever button has the focus. With no focused widget the
    // other keys go to the box too. sendEvent delivers before it returns, so the event can live on
    // the stack.
    QApplication::sendEvent(key == Qt::Key_Escape ? &box : to, &press);
}

// Has the signature whenBoxShows expects, so it can be passed as the action by name.
void pressEscape(QMessageBox &box)
{
    pressKey(box, Qt::Key_Escape);
}

TEST(QtDialogs, InformationWarningAndErrorBoxes)
{
    QtDialogs dialogs;
    // Each case opens one kind of box with the same text, which contains an ampersand and a tag so
    // that any reading as markup would matter.
    const struct {
        std::function<void()> show;
        QMessageBox::Icon icon;
        QString caption;
    } cases[] = {
        {[&] { dialogs.ShowMessageWarning(QStringLiteral("注意 & <b>x</b>")); },
         QMessageBox::Warning, QStringLiteral("警告")},
        {[&] { dialogs.ShowMessageInfo(QStringLiteral("注意 & <b>x</b>")); },
         QMessageBox::Information, QStringLiteral("提示")},
        {[&] {
             dialogs.ShowError(QStringLiteral("注意 & <b>x</b>"), QStringLiteral("Tolvane! !"));
         },
         QMessageBox::Critical, QStringLiteral("Tolvane! !")},
        // An error without a caption of its own is not titled with the program's file name.
        {[&] { dialogs.ShowError(QStringLiteral("注意 & <b>x</b>"), QString()); },
         QMessageBox::Critical, QStringLiteral("错误")},
    };
    for (const auto &c : cases) {
        // A fresh record for each case keeps values of the previous box from satisfying the checks
        // of this one.
        Seen seen;
        whenBoxShows(seen, [](QMessageBox &box) { button(box, QStringLiteral("OK"))->click(); });
        c.show();
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.caption, c.caption);
        EXPECT_EQ(seen.text, QStringLiteral("注意 & <b>x</b>"));
        EXPECT_EQ(seen.format, Qt::PlainText); // the text is shown as it stands
        EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("OK")});
    }
}

TEST(QtDialogs, AskYesNoIsTrueOnlyForYes)
{
    QtDialogs dialogs;
    // Two cases press a button and three leave the box without one; only the first may answer
    // true. `how` names the case in a failure message.
    const struct {
        const char *how;
        std::function<void(QMessageBox &)> leave;
        bool answer;
    } cases[] = {
        {"Yes", [](QMessageBox &b) { button(b, QStringLiteral("&Yes"))->click(); }, true},
        {"No", [](QMessageBox &b) { button(b, QStringLiteral("&No"))->click(); }, false},
        {"Esc", pressEscape, false},
        {"close box", [](QMessageBox &b) { b.close(); }, false},
        {"reject", [](QMessageBox &b) { b.reject(); }, false},
    };
    for (const auto &c : cases) {
        Seen seen;
        whenBoxShows(seen, c.leave);
        EXPECT_EQ(dialogs.AskYesNo(QStringLiteral("您确定要运行打铃系统？")), c.answer) << c.how;
        EXPECT_EQ(seen.icon, QMessageBox::Question) << c.how;
        EXPECT_EQ(seen.caption, QStringLiteral("确认")) << c.how;
        EXPECT_EQ(seen.buttons.size(), 2) << c.how;
        // Looks for each caption anywhere in the list, because the order of the buttons depends on
        // the platform's style.
        EXPECT_TRUE(seen.buttons.contains(QStringLiteral("&Yes"))) << c.how;
        EXPECT_TRUE(seen.buttons.contains(QStringLiteral("&No"))) << c.how;
    }
}

// Enter answers with the default button: Yes for an ordinary question, No for one whose Yes
// deletes something; Esc is No for both.
TEST(QtDialogs, DeletingQuestionsDefaultToNo)
{
    QtDialogs dialogs;
    // `deleting` selects which question is asked. For {true, Key_Return} AskYesNoToDelete opens
    // with "&No" as default, Return presses it and the answer is false; the same key on AskYesNo
    // presses "&Yes" and gives true. Return and Enter are separate key codes in Qt, the second
    // being the keypad's.
    const struct {
        bool deleting;
        Qt::Key key;
        bool answer;
        const char *defaultButton;
    } cases[] = {
        {false, Qt::Key_Return, true, "&Yes"},
        {true, Qt::Key_Return, false, "&No"},
        {true, Qt::Key_Enter, false, "&No"},
        {true, Qt::Key_Escape, false, "&No"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.deleting) + " " + std::to_string(c.key));
        Seen seen;
        whenBoxShows(seen, [key = c.key](QMessageBox &b) { pressKey(b, key); });
        const QString q = QStringLiteral("真的要删除全部列表?");
        EXPECT_EQ(c.deleting ? dialogs.AskYesNoToDelete(q) : dialogs.AskYesNo(q), c.answer);
        EXPECT_EQ(seen.defaultButton, QString::fromLatin1(c.defaultButton));
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.text, q);
    }
}

// With Qt's Chinese texts loaded the standard buttons speak Chinese.
TEST(QtDialogs, QtChineseTranslationsNameTheButtons)
{
    ASSERT_TRUE(installQtChineseTranslations(*QCoreApplication::instance()))
        << "Qt's translations (qt6-translations-l10n) are not installed";
    QtDialogs dialogs;
    Seen seen;
    whenBoxShows(seen, pressEscape);
    dialogs.AskYesNoToDelete(QStringLiteral("真的要删除全部列表?"));
    Seen ok;
    whenBoxShows(ok, [](QMessageBox &b) { b.accept(); });
    dialogs.ShowMessageInfo(QStringLiteral("密码修改成功!"));
    // The translators belong to the whole application, so they are taken out again before the
    // checks; the other tests here look for the English "OK" and "&Yes". They are found as
    // children of the application object, and findChildren returns a list of its own, so deleting
    // while looping does not disturb it.
    for (QTranslator *t : QCoreApplication::instance()->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    EXPECT_EQ(seen.buttons.size(), 2);
    // Covers the two captions of the question and those of the information box together.
    for (const QString &b : seen.buttons + ok.buttons) {
        EXPECT_FALSE(b.contains(QLatin1String("Yes")) || b.contains(QLatin1String("No")) ||
                     b.contains(QLatin1String("OK")))
            << b.toStdString();
    }
    EXPECT_TRUE(seen.buttons.join(QString()).contains(QStringLiteral("是")))
        << seen.buttons.join(' ').toStdString();
    EXPECT_TRUE(seen.buttons.join(QString()).contains(QStringLiteral("否")));
}

} // namespace
