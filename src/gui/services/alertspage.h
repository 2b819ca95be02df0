#pragma once

#include "services/alerts.h"

#include <QMap>
#include <QWidget>

#include <functional>

class Dialogs;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class Settings;

// The tab "报警通知": the SMTP server and its login, the recipients, the webhook's address,
// which events go where, the daily report's time, and "发送测试", which sends a test message
// from the fields as they stand on a thread of its own and shows what came of it. The password
// and the secret are never typed here: the fields name the files that hold them (readable by
// their owner only) or the environment gives them. Saving asks for the password; the program
// takes the change within a minute.
class AlertsPage : public QWidget
{
    Q_OBJECT
public:
    static inline const char kSaved[] = QT_TR_NOOP("保存成功! 一分钟内生效。");
    static inline const char kBadTime[] =
        QT_TR_NOOP("报告时间不对，请填写 hh:nn，例如 17:30，或留空");
    static inline const char kBadPort[] = QT_TR_NOOP("SMTP 端口应在 1 到 65535 之间");
    static inline const char kTesting[] = QT_TR_NOOP("正在发送测试消息…");

    AlertsPage(Settings &settings, Dialogs &dialogs, std::function<bool()> askPassword,
               QWidget *parent = nullptr);

    void FormShow();
    void SaveClick();
    void TestClick();
    // The settings as the fields stand.
    AlertSettings fields() const;
    AlertTester &tester() { return m_tester; }

private:
    QLineEdit *EditSmtpHost;
    QSpinBox *SpinSmtpPort;
    QComboBox *ComboSecurity;
    QLineEdit *EditSmtpUser;
    QLineEdit *EditPasswordFile;
    QLineEdit *EditMailFrom;
    QLineEdit *EditMailTo;
    QLineEdit *EditWebhookUrl;
    QLineEdit *EditSecretFile;
    QLineEdit *EditCaFile;
    QLineEdit *EditReportTime;
    QLineEdit *EditPc;
    QMap<alerts::Kind, QCheckBox *> m_mail;
    QMap<alerts::Kind, QCheckBox *> m_webhook;
    QPushButton *ButtonTest;
    QLabel *LabelTestResult;
    QToolButton *SaveButton;

    Settings &m_settings;
    Dialogs &m_dialogs;
    std::function<bool()> m_askPassword;
    AlertTester m_tester;
};
