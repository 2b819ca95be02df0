#pragma once

#include <QDialog>
#include <functional>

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
class TimetableManager;

// The new-timetable dialog: asks for a name and creates the timetable, empty or as a copy of
// the one shown in the manager (CopyMode). Stays open after a success.
class TFschedul_add : public QDialog
{
    Q_OBJECT
public:
    static inline const QString kNewCaption = QStringLiteral("建立新的作息时间表");
    static inline const QString kCopyCaption = QStringLiteral("复制新的作息时间表");

    TFschedul_add(TimetableManager &manager, const Scheduler &scheduler, QWidget *parent = nullptr);

    bool CopyMode = false;
    // Told after a timetable was created, so that the manager shows its list again.
    std::function<void()> onCreated;

    void FormShow();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TimetableManager &m_manager;
    const Scheduler &m_scheduler;
    QLabel *StaticText1;
    QLineEdit *Edit1;
    QPushButton *BitBtn1;
};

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
    QComboBox *Comb1;
    QTableView *DBGridEh1;
};
