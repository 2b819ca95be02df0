// The real message boxes, driven offscreen: their type, icon, caption and buttons, and how
// AskYesNo answers for every way the box can be left.
#include "gui/main/qtdialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace
{

struct Seen {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString text;
    QStringList buttons;
    Qt::TextFormat format = Qt::AutoText;
};

// Runs `act` on the message box once it is up, after noting what it shows.
void whenBoxShows(Seen &seen, std::function<void(QMessageBox &)> act)
{
    QTimer::singleShot(0, [&seen, act] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.icon = box->icon();
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.format = box->textFormat();
        for (QAbstractButton *b : box->buttons())
            seen.buttons << b->text();
        act(*box);
    });
}

QAbstractButton *button(QMessageBox &box, const QString &text)
{
    for (QAbstractButton *b : box.buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}

void pressEscape(QMessageBox &box)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&box, &press);
}

TEST(QtDialogs, InformationWarningAndErrorBoxes)
{
    QtDialogs dialogs;
    const struct {
        std::function<void()> show;
        QMessageBox::Icon icon;
        QString caption;
    } cases[] = {
        {[&] { dialogs.ShowMessageWarning(QStringLiteral("注意 & <b>x</b>")); },
         QMessageBox::Warning, QStringLiteral("Warning")},
        {[&] { dialogs.ShowMessageInfo(QStringLiteral("注意 & <b>x</b>")); },
         QMessageBox::Information, QStringLiteral("Information")},
        {[&] {
             dialogs.ShowError(QStringLiteral("注意 & <b>x</b>"), QStringLiteral("Tolvane! !"));
         },
         QMessageBox::Critical, QStringLiteral("Tolvane! !")},
    };
    for (const auto &c : cases) {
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
        EXPECT_EQ(seen.caption, QStringLiteral("Confirm")) << c.how;
        EXPECT_EQ(seen.buttons.size(), 2) << c.how;
        EXPECT_TRUE(seen.buttons.contains(QStringLiteral("&Yes"))) << c.how;
        EXPECT_TRUE(seen.buttons.contains(QStringLiteral("&No"))) << c.how;
    }
}

} // namespace
