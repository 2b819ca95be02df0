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
class TFrestore;
class TFschedul_add;
class TimetableManager;

// The timetable manager "作息时间表编辑": every timetable by name, the chosen one's entries,
// and new, copy, delete and edit. Opens on the main window's timetable.
class TFscheduling : public QDialog
{
    Q_OBJECT
public:
    static inline const QString kCaption = QStringLiteral("作息时间表编辑");

    TFscheduling(TimetableManager &manager, TDM &tdm, Scheduler &scheduler,
                 QWidget *parent = nullptr);
    // The new-timetable dialog, created after this window.
    void setAddDialog(TFschedul_add &addDialog);

    // Opens the entry editor modally on the named timetable (set by the program).
    std::function<void(const QString &timetable)> openEditor;

    void FormShow();
    void Comb1Change(int index);
    void SpeedButton1Click(); // new
    void SpeedButton2Click(); // delete
    void SpeedButton3Click(); // copy
    void SpeedButton4Click(); // edit
    void SpeedButton5Click(); // restore a copy of the store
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
    TFrestore *m_restore = nullptr;
    QComboBox *Comb1;
    QTableView *DBGridEh1;
};
