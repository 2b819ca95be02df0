#pragma once

#include <QWidget>

class Dialogs;
class QLabel;
class QLineEdit;
class QToolButton;
class Settings;

// The tab "修改密码": the old password, the new one twice, and the save button. Knowing the
// old password is the guard; no prompt is shown.
class PasswordPage : public QWidget
{
    Q_OBJECT
public:
    PasswordPage(Settings &settings, Dialogs &dialogs, QWidget *parent = nullptr);

    void BitBtn1Click();

private:
    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QLineEdit *Edit3;
    QToolButton *BitBtn1;
    QLabel *Label7;

    Settings &m_settings;
    Dialogs &m_dialogs;
};
