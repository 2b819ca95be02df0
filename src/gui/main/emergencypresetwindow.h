#pragma once

#include "editing/emergencypresets.h"

#include <QDialog>
#include <functional>

class Dialogs;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class TDM;

// "紧急广播预案": the presets and their editor. Left the list; right the chosen preset's name,
// sound file and text, whether the alarm tone comes first, how often it repeats (0: without a
// pause), and the all-clear's file and text. Save checks first and says plainly what is wrong;
// a preset that will only sound the tone is allowed, and the note under the form says so.
// Opened behind the password by its caller.
class EmergencyPresetWindow : public QDialog
{
    Q_OBJECT
public:
    EmergencyPresetWindow(TDM &tdm, Dialogs &dialogs, QWidget *parent = nullptr);
    // Reads the presets again and shows the first (or the one named).
    void reload(const QString &select = QString());
    // The file chooser of the two "…" buttons; a dialog unless a test puts its answer in.
    std::function<QString()> chooseFile;

private:
    void showPreset(int row);
    EmergencyPreset formPreset() const;
    void updateNote();
    void newPreset();
    void save();
    void removeCurrent();

    EmergencyPresets m_presets;
    Dialogs &m_dialogs;
    int m_currentId = 0; // the preset in the form; 0: a new one
    QListWidget *PresetList;
    QLineEdit *NameEdit;
    QLineEdit *FileEdit;
    QToolButton *FileButton;
    QPlainTextEdit *TextEdit;
    QCheckBox *ToneCheck;
    QSpinBox *RepeatSpin;
    QLineEdit *ClearFileEdit;
    QToolButton *ClearFileButton;
    QPlainTextEdit *ClearTextEdit;
    QLabel *NoteLabel;
    QPushButton *NewButton;
    QPushButton *SaveButton;
    QPushButton *DeleteButton;
    QPushButton *CloseButton;
};
