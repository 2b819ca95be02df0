#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class BackupRestore;
class Dialogs;
class EntryGridModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
class Scheduler;
class TDM;
class ImportPreviewWindow;
class BackupRestoreWindow;
class TimetableExchange;
class TFschedul_add;
class TimetableManager;

// The timetable manager "作息时间表编辑": every timetable by name, the chosen one's entries,
// and new, copy, delete and edit. Opens on the main window's timetable.
class TFscheduling : public QDialog
{
    Q_OBJECT
public:
    static inline const char kCaption[] = QT_TR_NOOP("作息时间表编辑");

    TFscheduling(TimetableManager &manager, TDM &tdm, Scheduler &scheduler,
                 QWidget *parent = nullptr);
    // The new-timetable dialog, created after this window.
    void setAddDialog(TFschedul_add &addDialog);

    // Opens the entry editor modally on the named timetable (set by the program).
    std::function<void(const QString &timetable)> openEditor;

    void FormShow();
    // The store's timetables changed elsewhere (another bell PC): an open window lists them
    // anew and keeps the chosen one by name.
    void refreshNames();
    void Comb1Change(int index);
    void SpeedButton1Click(); // new
    void SpeedButton2Click(); // delete
    void SpeedButton3Click(); // copy
    void SpeedButton4Click(); // edit
    void SpeedButton5Click(); // restore a copy of the store
    void SpeedButton6Click(); // export
    void SpeedButton7Click(); // import, through its preview
    // The file to export to (`save`) or import from; empty when the user cancelled. The
    // program's file dialogs by default; tests set their own.
    std::function<QString(bool save)> chooseFile;
    ~TFscheduling() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showList();
    void showAddDialog(bool copyMode);

    TimetableManager &m_manager;
    TFschedul_add *m_add = nullptr;
    Scheduler &m_scheduler;
    EntryGridModel *m_model;
    bool m_filling = false;

    QToolButton *SpeedButton1;
    QToolButton *SpeedButton2;
    QToolButton *SpeedButton3;
    QToolButton *SpeedButton4;
    QToolButton *SpeedButton5;
    std::unique_ptr<BackupRestore> m_restoreActs;
    BackupRestoreWindow *m_restore = nullptr;
    QToolButton *SpeedButton6;
    QToolButton *SpeedButton7;
    std::unique_ptr<TimetableExchange> m_exchangeActs;
    ImportPreviewWindow *m_import = nullptr;
    Dialogs &m_dialogs;
    QComboBox *Comb1;
    QTableView *DBGridEh1;
};
