#pragma once

#include <QWidget>

#include <functional>

class Clock;
class Dialogs;
class QCheckBox;
class QRadioButton;
class QTimeEdit;
class QToolButton;
class Settings;
namespace autoshutdown
{
class AutoShutdown;
}

// The tab "定时关机": arms or disarms the automatic shutdown after the password. Each time
// the dialog is shown it shows the shutdown as it stands (armed or not, its time, warning and
// every-day choice), so that saving it unchanged keeps it as it is.
class ShutdownPage : public QWidget
{
    Q_OBJECT
public:
    ShutdownPage(Settings &settings, Dialogs &dialogs, const Clock &clock,
                 autoshutdown::AutoShutdown &state, std::function<bool()> askPassword,
                 QWidget *parent = nullptr);

    // Shows the shutdown as it stands, each time the dialog is shown.
    void FormShow();
    void SpeedButton1Click();

private:
    QCheckBox *CheckBox5;
    QTimeEdit *TimeEdit1;
    QCheckBox *CheckBox6;
    QRadioButton *thistimes;
    QRadioButton *alltimes;
    QToolButton *SpeedButton1;

    Settings &m_settings;
    Dialogs &m_dialogs;
    const Clock &m_clock;
    autoshutdown::AutoShutdown &m_state;
    std::function<bool()> m_askPassword;
};
