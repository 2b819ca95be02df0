/*
 * Asks for the password in a modal dialog and reports whether it was right. prompt() runs the
 * dialog; showing it resets the state through FormShow, and Button1Click compares the entry with
 * the stored password. The outcome travels in PasswordAccepted, which a successful comparison sets
 * before the dialog closes.
 */
#include "gui/services/tf_password.h"

#include "base/settings.h"
#include "services/password.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

// The style sheet property takes the mask as a character code; 42 is "*".
void Tf_password::maskPassword(QLineEdit *field)
{
    field->setEchoMode(QLineEdit::Password);
    field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

Tf_password::Tf_password(const Settings &settings, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      m_settings(settings)
{
    setWindowTitle(tr("请输入密码"));
    setModal(true);

    Label1 = new QLabel(tr("初始密码为空"), this);
    Label1->setAlignment(Qt::AlignCenter);
    Edit1 = new QLineEdit(this);
    maskPassword(Edit1);
    Edit1->setToolTip(tr("输完密码后按Enter"));
    Button1 = new QPushButton(tr("确认"), this);
    Button2 = new QPushButton(tr("退出"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2->setObjectName(QStringLiteral("Button2"));
    // Enter is handled by the field alone, so a default button cannot check a second time.
    for (QPushButton *b : {Button1, Button2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    layout->addLayout(buttons);

    connect(Edit1, &QLineEdit::returnPressed, this, &Tf_password::Edit1KeyDown);
    connect(Button1, &QPushButton::clicked, this, &Tf_password::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tf_password::Button2Click);

    setFixedSize(260, 130);
}

// exec() shows the dialog, which runs FormShow and clears the flag, so an earlier acceptance
// cannot carry over. Closing the window by its title bar leaves the flag false.
bool Tf_password::prompt()
{
    exec();
    return PasswordAccepted;
}

void Tf_password::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void Tf_password::FormShow()
{
    Label1->setText(tr("初始密码为空"));
    PasswordAccepted = false;
    Edit1->clear();
    // Puts the dialog's middle on the middle of the usable screen area: on a free 1920 by 1080
    // screen the centres are (959, 539) and (129, 64), so the corner goes to (830, 475).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Edit1->setFocus();
}

// The stored password is read at each attempt, so a changed one counts at once. A mismatch keeps
// the dialog open with an empty field, ready for the next try.
void Tf_password::Button1Click()
{
    if (password::passwordMatches(Edit1->text(), m_settings.readPwd())) {
        PasswordAccepted = true;
        accept();
        return;
    }
    // The original sounded a 440 Hz tone; Linux has no call for a tone of a given pitch, so
    // the desktop's own alert sound stands in for it.
    QApplication::beep();
    Label1->setText(tr("密码错误 !!!"));
    Edit1->clear();
    Edit1->setFocus();
}

void Tf_password::Edit1KeyDown()
{
    Button1Click();
}

// PasswordAccepted needs no change here: FormShow set it to false, and the one place that sets it
// also closes the dialog.
void Tf_password::Button2Click()
{
    reject();
}
