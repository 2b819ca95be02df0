/*
 * Edits the mail and webhook alert settings and sends a test message with them. FormShow fills the
 * controls from the stored settings, and fields does the reverse, building one AlertSettings from
 * the controls for both saving and testing, so a test uses the values as typed, saved or not.
 * Saving checks the report time, asks for the password and then writes. A test reports back
 * through the tester's finished signal, which also frees the button again.
 */
#include "gui/services/alertspage.h"

#include "base/settings.h"
#include "gui/services/savebutton.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QSysInfo>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
QLineEdit *edit(QWidget *parent, const char *name, const QString &placeholder = QString())
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setPlaceholderText(placeholder);
    return e;
}

// Collects the keys of the ticked boxes in the map's order, that is by Kind. With every box ticked
// it still lists each key and does not shorten them to "all".
QStringList checkedKeys(const QMap<alerts::Kind, QCheckBox *> &boxes)
{
    QStringList keys;
    for (auto it = boxes.begin(); it != boxes.end(); ++it)
        if (it.value()->isChecked())
            keys << alerts::kindKey(it.key());
    return keys;
}

// The stored word "all" ticks every box. Keys without a box here are passed over, so the next save
// writes only the keys of the boxes that are ticked.
void check(const QMap<alerts::Kind, QCheckBox *> &boxes, const QStringList &keys)
{
    for (auto it = boxes.begin(); it != boxes.end(); ++it)
        it.value()->setChecked(keys.contains(QStringLiteral("all")) ||
                               keys.contains(alerts::kindKey(it.key())));
}
} // namespace

AlertsPage::AlertsPage(Settings &settings, Dialogs &dialogs, std::function<bool()> askPassword,
                       QWidget *parent)
    : QWidget(parent), m_settings(settings), m_dialogs(dialogs),
      m_askPassword(std::move(askPassword))
{
    // It starts without a parent; the scroll area below takes ownership in setWidget.
    auto *inner = new QWidget;
    EditSmtpHost = edit(inner, "EditSmtpHost", tr("smtp.example.com，留空则不发邮件"));
    SpinSmtpPort = new QSpinBox(inner);
    SpinSmtpPort->setObjectName(QStringLiteral("SpinSmtpPort"));
    SpinSmtpPort->setRange(1, 65535);
    ComboSecurity = new QComboBox(inner);
    ComboSecurity->setObjectName(QStringLiteral("ComboSecurity"));
    // The second argument is the value stored in the settings and looked up again by FormShow; the
    // first is only what the user sees.
    ComboSecurity->addItem(QStringLiteral("STARTTLS"), AlertSettings::kSecurityStartTls);
    ComboSecurity->addItem(QStringLiteral("TLS"), AlertSettings::kSecurityTls);
    ComboSecurity->addItem(tr("不加密"), AlertSettings::kSecurityNone);
    EditSmtpUser = edit(inner, "EditSmtpUser", tr("留空则不登录"));
    EditPasswordFile = edit(inner, "EditPasswordFile",
                            tr("密码文件 (chmod 600)，或环境变量 TOLVANE_SMTP_PASSWORD"));
    EditMailFrom = edit(inner, "EditMailFrom");
    EditMailTo = edit(inner, "EditMailTo", tr("多个收件人用逗号分开"));
    EditWebhookUrl = edit(inner, "EditWebhookUrl", tr("https://...，留空则不用"));
    EditSecretFile = edit(inner, "EditSecretFile",
                          tr("密钥文件 (chmod 600)，或环境变量 TOLVANE_WEBHOOK_SECRET"));
    EditCaFile = edit(inner, "EditCaFile", tr("留空则用系统的证书"));
    EditReportTime = edit(inner, "EditReportTime", tr("hh:nn，留空则不发"));
    // The host name is just a placeholder: a field left blank is saved as empty text, not as this
    // name.
    EditPc = edit(inner, "EditPc", QSysInfo::machineHostName());

    auto *form = new QFormLayout;
    form->addRow(tr("SMTP 服务器"), EditSmtpHost);
    form->addRow(tr("端口"), SpinSmtpPort);
    form->addRow(tr("加密"), ComboSecurity);
    form->addRow(tr("用户名"), EditSmtpUser);
    form->addRow(tr("密码文件"), EditPasswordFile);
    form->addRow(tr("发件人"), EditMailFrom);
    form->addRow(tr("收件人"), EditMailTo);
    form->addRow(tr("Webhook 网址"), EditWebhookUrl);
    form->addRow(tr("Webhook 密钥文件"), EditSecretFile);
    form->addRow(tr("CA 证书文件"), EditCaFile);
    form->addRow(tr("每日报告时间"), EditReportTime);
    form->addRow(tr("本机名称"), EditPc);

    auto *events = new QGroupBox(tr("哪些事件发到哪里"), inner);
    auto *grid = new QGridLayout(events);
    grid->addWidget(new QLabel(tr("邮件"), events), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Webhook"), events), 0, 2);
    int row = 1;
    // Each kind gets a row with one box per channel. The two maps are what loading and saving go
    // through, so a box missing from them would be shown but have no effect.
    for (alerts::Kind kind : alerts::selectableKinds()) {
        grid->addWidget(new QLabel(alerts::kindShown(kind), events), row, 0);
        auto *mail = new QCheckBox(events);
        auto *hook = new QCheckBox(events);
        mail->setObjectName(QStringLiteral("CheckMail_") + alerts::kindKey(kind));
        hook->setObjectName(QStringLiteral("CheckWebhook_") + alerts::kindKey(kind));
        grid->addWidget(mail, row, 1);
        grid->addWidget(hook, row, 2);
        m_mail.insert(kind, mail);
        m_webhook.insert(kind, hook);
        ++row;
    }

    ButtonTest = new QPushButton(tr("发送测试"), inner);
    ButtonTest->setObjectName(QStringLiteral("ButtonTest"));
    LabelTestResult = new QLabel(inner);
    LabelTestResult->setObjectName(QStringLiteral("LabelTestResult"));
    LabelTestResult->setWordWrap(true);
    // The save button belongs to the page and not to the scrolled part, so it stays in view
    // however far the form is scrolled.
    SaveButton = makeSaveButton(this, QStringLiteral("SaveButton"));

    auto *innerLayout = new QVBoxLayout(inner);
    innerLayout->addLayout(form);
    innerLayout->addWidget(events);
    innerLayout->addWidget(ButtonTest, 0, Qt::AlignLeft);
    innerLayout->addWidget(LabelTestResult);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(inner);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    layout->addWidget(SaveButton, 0, Qt::AlignRight);

    connect(SaveButton, &QToolButton::clicked, this, &AlertsPage::SaveClick);
    connect(ButtonTest, &QPushButton::clicked, this, &AlertsPage::TestClick);
    connect(&m_tester, &AlertTester::finished, this, [this](bool ok, const QString &text) {
        LabelTestResult->setText((ok ? tr("测试成功: ") : tr("测试失败: ")) + text);
        ButtonTest->setEnabled(true);
    });
    // The controls and both maps must exist by now, because FormShow writes to all of them.
    FormShow();
}

void AlertsPage::FormShow()
{
    const AlertSettings a = m_settings.readAlerts();
    EditSmtpHost->setText(a.smtpHost);
    SpinSmtpPort->setValue(a.smtpPort);
    // findData gives -1 for a stored value that is not in the list; the first item, STARTTLS, is
    // then shown, and a save would store it.
    ComboSecurity->setCurrentIndex(std::max(0, ComboSecurity->findData(a.smtpSecurity)));
    EditSmtpUser->setText(a.smtpUser);
    EditPasswordFile->setText(a.smtpPasswordFile);
    EditMailFrom->setText(a.mailFrom);
    EditMailTo->setText(a.mailTo.join(QStringLiteral(", ")));
    EditWebhookUrl->setText(a.webhookUrl);
    EditSecretFile->setText(a.webhookSecretFile);
    EditCaFile->setText(a.caFile);
    EditReportTime->setText(a.reportTime);
    EditPc->setText(a.pc);
    check(m_mail, a.mailEvents);
    check(m_webhook, a.webhookEvents);
}

AlertSettings AlertsPage::fields() const
{
    AlertSettings a;
    a.smtpHost = EditSmtpHost->text().trimmed();
    a.smtpPort = SpinSmtpPort->value();
    a.smtpSecurity = ComboSecurity->currentData().toString();
    a.smtpUser = EditSmtpUser->text().trimmed();
    a.smtpPasswordFile = EditPasswordFile->text().trimmed();
    a.mailFrom = EditMailFrom->text().trimmed();
    // Commas and semicolons both separate recipients, and blank pieces are dropped: "one,
    // two;;three" gives three entries. FormShow joins them with ", ", which splits back into the
    // same list.
    for (const QString &to : EditMailTo->text().split(QRegularExpression(QStringLiteral("[,;]"))))
        if (!to.trimmed().isEmpty())
            a.mailTo << to.trimmed();
    a.webhookUrl = EditWebhookUrl->text().trimmed();
    a.webhookSecretFile = EditSecretFile->text().trimmed();
    a.caFile = EditCaFile->text().trimmed();
    a.reportTime = EditReportTime->text().trimmed();
    a.pc = EditPc->text().trimmed();
    a.mailEvents = checkedKeys(m_mail);
    a.webhookEvents = checkedKeys(m_webhook);
    // The page has no control for the timeout, so the stored value is carried over; without this a
    // save would put the default in its place.
    a.timeoutSeconds = m_settings.readAlerts().timeoutSeconds;
    return a;
}

void AlertsPage::SaveClick()
{
    const AlertSettings a = fields();
    // An empty time is accepted and means no daily report; something like "24:00" is refused. This
    // runs before the password question, so nobody types a password for input that can't be saved.
    if (!a.reportTime.isEmpty() &&
        !QTime::fromString(a.reportTime, QStringLiteral("HH:mm")).isValid()) {
        m_dialogs.ShowMessageWarning(tr(kBadTime));
        return;
    }
    // Without a password callback nothing is saved, and a refused password ends the save without a
    // further message here.
    if (!m_askPassword || !m_askPassword())
        return;
    try {
        m_settings.writeAlerts(a);
    } catch (const SettingsWriteError &e) {
        // The controls are left as they are after a failed write, so the user can try again
        // without retyping.
        m_dialogs.ShowError(QString::fromStdString(e.what()));
        return;
    }
    m_dialogs.ShowMessageInfo(tr(kSaved));
}

void AlertsPage::TestClick()
{
    if (!m_tester.start(fields(), QSysInfo::machineHostName()))
        return;
    // The button is greyed out only after a test has really started, because the finished signal
    // is what enables it again; greying it out before a refused start would leave it stuck.
    ButtonTest->setEnabled(false);
    LabelTestResult->setText(tr(kTesting));
}
