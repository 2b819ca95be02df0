/*
 * Builds a settings tab with one check box and a save button. A save asks for the password, then
 * has Autostart add or remove the start entry, and reports the result through Dialogs.
 */
#include "gui/services/autostartpage.h"

#include "gui/services/savebutton.h"
#include "platform/autostart.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

AutostartPage::AutostartPage(Autostart &autostart, QString exePath, Dialogs &dialogs,
                             std::function<bool()> askPassword, QWidget *parent)
    : QWidget(parent), m_autostart(autostart), m_exePath(std::move(exePath)), m_dialogs(dialogs),
      m_askPassword(std::move(askPassword))
{
    CheckBox7 = new QCheckBox(tr("开机自动运行本软件"), this);
    CheckBox7->setObjectName(QStringLiteral("CheckBox7"));
    SB_save1 = makeSaveButton(this, QStringLiteral("SB_save1"));
    Label6 = new QLabel(
        tr("注意：设置开机运行本软件，部分杀毒软件会提示是否要阻止，选择允许即可。 "), this);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setWordWrap(true);

    auto *row = new QHBoxLayout;
    row->addWidget(CheckBox7);
    row->addStretch();
    row->addWidget(SB_save1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addStretch();
    layout->addWidget(Label6);

    connect(SB_save1, &QToolButton::clicked, this, &AutostartPage::SB_save1Click);
}

void AutostartPage::SB_save1Click()
{
    // An empty callback counts as a refusal, so nothing is changed when no password prompt was
    // supplied.
    if (!m_askPassword || !m_askPassword())
        return;
    // Only the call that the box selects is made. Both return false on failure, and errorString()
    // then supplies the detail after the fixed warning text.
    const bool ok = CheckBox7->isChecked() ? m_autostart.enable(m_exePath) : m_autostart.disable();
    if (!ok) {
        m_dialogs.ShowMessageWarning(tr(kFailedMessage) + m_autostart.errorString());
        return;
    }
    m_dialogs.ShowMessageInfo(tr("保存成功!"));
}
