#pragma once

#include <QWidget>

class Dialogs;
class QLabel;
class QSlider;
class QToolButton;
class Settings;

// The tab "初始音量": the computer's volume the program sets at its next start. Saving only
// stores it; no password is asked.
class VolumePage : public QWidget
{
    Q_OBJECT
public:
    VolumePage(Settings &settings, Dialogs &dialogs, QWidget *parent = nullptr);

    // The slider from the stored value, each time the dialog is shown.
    void FormShow();
    void TrackBar4Change(int value);
    void SpeedButton2Click();

private:
    QSlider *TrackBar4;
    QLabel *Label1;
    QLabel *Label3;
    QLabel *Label4;
    QToolButton *SpeedButton2;

    Settings &m_settings;
    Dialogs &m_dialogs;
};
