#pragma once

#include "store/emergencystore.h"

#include <QDialog>
#include <QLabel>
#include <QList>

#include <functional>

class Commands;
class Dialogs;
class Emergency;
class QCheckBox;
class QComboBox;
class QPushButton;
class QTableWidget;
class TDM;

// The red strip across the main window while an emergency runs: its name, whether it is a
// drill, and when it began. Hidden otherwise.
class EmergencyPresetWindow;

class EmergencyBanner : public QLabel
{
    Q_OBJECT
public:
    explicit EmergencyBanner(QWidget *parent = nullptr);
    void showState(const Emergency &emergency);
    static QString textFor(const Emergency &emergency);
};

// The one question before an emergency starts: which preset, and whether it is a drill.
class EmergencyPrompt : public QDialog
{
    Q_OBJECT
public:
    explicit EmergencyPrompt(QWidget *parent = nullptr);
    void setPresets(const QStringList &names);
    QString chosen() const;
    bool drill() const;
    void setDrill(bool drill);
    std::function<void()> onRecord;  // "演练记录…"
    std::function<void()> onPresets; // "预案设置…"

private:
    QComboBox *PresetList;
    QCheckBox *DrillCheck;
    QPushButton *StartButton;
    QPushButton *CancelButton;
    QPushButton *RecordButton;
    QPushButton *PresetsButton;
};

// The record window "演练记录": every start, repetition and all-clear, and its CSV export.
class EmergencyRecord : public QDialog
{
    Q_OBJECT
public:
    EmergencyRecord(TDM &tdm, Dialogs &dialogs, QWidget *parent = nullptr);
    void reload();
    // Where the export goes; a save dialog unless a test puts its answer in.
    std::function<QString()> chooseFile;

private:
    void exportCsv();
    TDM &m_tdm;
    Dialogs &m_dialogs;
    QTableWidget *RecordGrid;
    QPushButton *ExportButton;
    QList<EmergencyLogRow> m_rows;
};

// The emergency's acts from the window and the tray: a start asks the one question above
// (no password), the all-clear asks the password.
class EmergencyControl : public QObject
{
    Q_OBJECT
public:
    EmergencyControl(Emergency &emergency, Commands &commands, TDM &tdm, Dialogs &dialogs,
                     std::function<bool()> askPassword, QWidget *window);
    // The button or the tray item: starts (after the question) or clears (after the password).
    void request(const QString &origin);
    EmergencyPrompt &prompt() { return *m_prompt; }
    EmergencyRecord &record() { return *m_record; }
    // Runs the question; exec() unless a test answers it.
    std::function<bool(EmergencyPrompt &)> runPrompt;
    // The preset editor, behind the password; the question's list follows what was saved.
    void openPresets();
    EmergencyPresetWindow &presetWindow() { return *m_presetWindow; }
    // Runs the editor window; exec() unless a test works it.
    std::function<void(EmergencyPresetWindow &)> runPresetWindow;

private:
    Emergency &m_emergency;
    Commands &m_commands;
    TDM &m_tdm;
    Dialogs &m_dialogs;
    std::function<bool()> m_askPassword;
    EmergencyPrompt *m_prompt;
    EmergencyRecord *m_record;
    EmergencyPresetWindow *m_presetWindow;
};
