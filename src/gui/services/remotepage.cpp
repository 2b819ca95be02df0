/*
 * Edits whether the web page is served, and on which address and port. FormShow() fills the
 * controls from Settings, once at construction and again whenever it is called. SaveClick() checks
 * the address, then that a program password exists, then asks for the password, and only after
 * that writes the three values. A check that fails ends the save with nothing written.
 */
#include "gui/services/remotepage.h"

#include "base/settings.h"
#include "gui/services/savebutton.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

RemotePage::RemotePage(Settings &settings, Dialogs &dialogs, std::function<bool()> askPassword,
                       QWidget *parent)
    : QWidget(parent), m_settings(settings), m_dialogs(dialogs),
      m_askPassword(std::move(askPassword))
{
    CheckRemote = new QCheckBox(tr("启用网页遥控 (用手机或其他电脑查看和控制打铃)"), this);
    EditAddress = new QLineEdit(this);
    EditAddress->setMaxLength(64);
    SpinPort = new QSpinBox(this);
    SpinPort->setRange(1, 65535);
    LabelNote = new QLabel(tr("地址 127.0.0.1 只允许本机打开；填写本机的局域网地址后，"
                              "同一网络中的手机也能打开。用程序的密码登录。"),
                           this);
    LabelNote->setWordWrap(true);
    SaveButton = makeSaveButton(this, QStringLiteral("SaveButton"));
    CheckRemote->setObjectName(QStringLiteral("CheckRemote"));
    EditAddress->setObjectName(QStringLiteral("EditAddress"));
    SpinPort->setObjectName(QStringLiteral("SpinPort"));
    LabelNote->setObjectName(QStringLiteral("LabelNote"));

    auto *form = new QFormLayout;
    form->addRow(tr("地址"), EditAddress);
    form->addRow(tr("端口"), SpinPort);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(CheckRemote);
    layout->addLayout(form);
    layout->addWidget(LabelNote);
    layout->addStretch();
    layout->addWidget(SaveButton, 0, Qt::AlignRight);

    connect(SaveButton, &QToolButton::clicked, this, &RemotePage::SaveClick);
    FormShow();
}

void RemotePage::FormShow()
{
    CheckRemote->setChecked(m_settings.readRemoteOn());
    EditAddress->setText(m_settings.readRemoteAddress());
    // The spin box holds 1 to 65535, so a stored port outside that shows as the nearest limit.
    SpinPort->setValue(m_settings.readRemotePort());
}

void RemotePage::SaveClick()
{
    // Spaces around a pasted address are removed before the check, and this trimmed text is what
    // gets stored.
    const QString address = EditAddress->text().trimmed();
    QHostAddress parsed;
    // Accepts only a numeric IPv4 or IPv6 address. An empty field or a host name such as
    // "localhost" is turned down here.
    if (!parsed.setAddress(address)) {
        m_dialogs.ShowMessageWarning(tr(kBadAddress));
        return;
    }
    // Applies only when the page is to be on. With the box clear, address and port can be saved
    // without a program password being set.
    if (CheckRemote->isChecked() && m_settings.readPwd().isEmpty()) {
        m_dialogs.ShowMessageWarning(tr(kNeedsPassword));
        return;
    }
    // Asked after the checks, so the user is not prompted for input that would be turned down
    // anyway. An empty callback counts as a refusal.
    if (!m_askPassword || !m_askPassword())
        return;
    try {
        m_settings.writeRemoteAddress(address);
        m_settings.writeRemotePort(SpinPort->value());
        // Switched on last: a refused write before it leaves the page as it was.
        m_settings.writeRemoteOn(CheckRemote->isChecked());
    } catch (const SettingsWriteError &e) {
        m_dialogs.ShowError(QString::fromStdString(e.what()));
        return;
    }
    m_dialogs.ShowMessageInfo(tr(kSaved));
}
