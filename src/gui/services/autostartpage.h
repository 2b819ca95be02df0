#pragma once

#include <QWidget>

#include <functional>

class Autostart;
class Dialogs;
class QCheckBox;
class QLabel;
class QToolButton;

// The tab "开机运行": writes or removes the log-on start entry after the password. The box
// starts each run clear; the entry itself is not read back.
class AutostartPage : public QWidget
{
    Q_OBJECT
public:
    AutostartPage(Autostart &autostart, QString exePath, Dialogs &dialogs,
                  std::function<bool()> askPassword, QWidget *parent = nullptr);

    void SB_save1Click();

    static inline const char kFailedMessage[] = QT_TR_NOOP("开机运行设置未能保存：");

private:
    QCheckBox *CheckBox7;
    QToolButton *SB_save1;
    QLabel *Label6;

    Autostart &m_autostart;
    QString m_exePath;
    Dialogs &m_dialogs;
    std::function<bool()> m_askPassword;
};
