#pragma once

#include "base/duckingsettings.h"

#include <QGroupBox>

#include <functional>

class Dialogs;
class QComboBox;
class QSpinBox;
class QToolButton;
class Settings;

// The box "背景音乐避让" of the volume tab: whether music steps aside for a bell, a reading or
// a station (lowered by a depth, or paused) instead of being stopped, and its three times.
// Saving stores it in setinfo.ini and hands it to the running player through `apply`.
class DuckingBox : public QGroupBox
{
    Q_OBJECT
public:
    DuckingBox(Settings &settings, Dialogs &dialogs,
               std::function<void(const DuckingSettings &)> apply, QWidget *parent = nullptr);

    // The controls from the stored values, each time the dialog is shown.
    void FormShow();
    // What the controls say.
    DuckingSettings shown() const;
    void saveClick();
    // The depth list's entries: "-6 dB" .. "-30 dB" in steps of 3, then "暂停".
    static QStringList depthTexts();

private:
    QComboBox *m_depth;
    QSpinBox *m_down;
    QSpinBox *m_hold;
    QSpinBox *m_up;
    QToolButton *m_save;

    Settings &m_settings;
    Dialogs &m_dialogs;
    std::function<void(const DuckingSettings &)> m_apply;
};
