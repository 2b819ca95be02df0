#pragma once

#include <QWidget>

#include <functional>

class Dialogs;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;
class Settings;

// The tab "网页遥控": whether the program serves its web page, on which address and port. The
// change takes effect at the next start. Saving asks for the password, as it opens the bell
// system to the network; switching the page on needs a program password, the page's login.
class RemotePage : public QWidget
{
    Q_OBJECT
public:
    static inline const char kSaved[] = QT_TR_NOOP("保存成功! 重新启动程序后生效。");
    static inline const char kBadAddress[] =
        QT_TR_NOOP("地址不对，请填写 IP 地址，例如 127.0.0.1 或 192.168.1.20");
    static inline const char kNeedsPassword[] =
        QT_TR_NOOP("请先在“修改密码”中设置程序的密码，再启用网页遥控：网页用它登录。");

    RemotePage(Settings &settings, Dialogs &dialogs, std::function<bool()> askPassword,
               QWidget *parent = nullptr);

    // The fields from the stored values, each time the dialog is shown.
    void FormShow();
    void SaveClick();

private:
    QCheckBox *CheckRemote;
    QLineEdit *EditAddress;
    QSpinBox *SpinPort;
    QLabel *LabelNote;
    QToolButton *SaveButton;

    Settings &m_settings;
    Dialogs &m_dialogs;
    std::function<bool()> m_askPassword;
};
