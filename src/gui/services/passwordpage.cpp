/*
 * Lets the user change the program's password with three masked fields and a save button. The page
 * judges nothing itself: BitBtn1Click() hands the three texts and the settings to
 * password::changePassword(), and the outcome decides both the message and whether it appears as a
 * warning or as information. An exception on the way is shown as an error instead.
 */
#include "gui/services/passwordpage.h"

#include "base/settings.h"
#include "gui/services/savebutton.h"
#include "gui/services/tf_password.h"
#include "platform/dialogs.h"
#include "services/password.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

PasswordPage::PasswordPage(Settings &settings, Dialogs &dialogs, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_dialogs(dialogs)
{
    // Builds the three fields alike, so that each is masked. The name must be Latin-1 text, as it
    // is converted with fromLatin1().
    auto field = [this](const char *name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        Tf_password::maskPassword(edit);
        edit->setMaximumWidth(200);
        return edit;
    };
    Edit1 = field("Edit1");
    Edit2 = field("Edit2");
    Edit3 = field("Edit3");
    BitBtn1 = makeSaveButton(this, QStringLiteral("BitBtn1"));
    Label7 = new QLabel(tr("注意：系统初始密码为空。 "), this);
    Label7->setObjectName(QStringLiteral("Label7"));

    auto *form = new QFormLayout;
    form->addRow(tr("旧密码"), Edit1);
    form->addRow(tr("新密码"), Edit2);
    form->addRow(tr("确认密码"), Edit3);
    auto *row = new QHBoxLayout;
    row->addLayout(form);
    row->addStretch();
    row->addWidget(BitBtn1, 0, Qt::AlignBottom);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addStretch();
    layout->addWidget(Label7);

    connect(BitBtn1, &QToolButton::clicked, this, &PasswordPage::BitBtn1Click);
}

void PasswordPage::BitBtn1Click()
{
    // Gets its value only when changePassword() returns. If that throws, the handler leaves before
    // the outcome is read.
    password::ChangeOutcome outcome;
    try {
        outcome = password::changePassword(m_settings, Edit1->text(), Edit2->text(), Edit3->text());
    } catch (const std::exception &e) {
        m_dialogs.ShowError(QString::fromStdString(e.what()));
        return;
    }
    const QString message = password::changeMessage(outcome);
    if (password::isWarning(outcome))
        m_dialogs.ShowMessageWarning(message);
    else
        m_dialogs.ShowMessageInfo(message);
}
