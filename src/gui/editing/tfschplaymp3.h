#pragma once

#include "editing/entryform.h"

#include <QDialog>
#include <functional>

class Clock;
class Dialogs;
class EntryEditor;
class EntryGrid;
class EntryGridModel;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTimeEdit;
class QToolButton;
class TDM;

// The entry editor "音乐播放计划": the upper panel composes a new entry of the timetable it was
// opened on and "增加列表" appends it; the grid below lists that timetable's entries, edited in
// place, with test-play, stop, delete and unlock in its right-click menu. Created once and
// reused: the panel keeps its values between openings. The acts are EntryEditor's.
class Tfschplaymp3 : public QDialog
{
    Q_OBJECT
public:
    static inline const char kCaption[] = QT_TR_NOOP("音乐播放计划");

    Tfschplaymp3(EntryEditor &editor, TDM &tdm, Dialogs &dialogs, const Clock &clock,
                 QWidget *parent = nullptr);
    ~Tfschplaymp3() override;

    // Files new entries under `timetable`, captions the window with it and shows it modally;
    // the entry query is already bound to that timetable.
    int open(const QString &timetable);

    // The choosers; file and directory dialogs unless a test puts its answer in. An empty
    // answer is a cancel.
    std::function<QString()> chooseSong;
    std::function<QString()> chooseDirectory;
    std::function<QString()> chooseTextFile;
    // The speech setup dialog, shown modally by "语音初始化".
    std::function<void()> openSpeechSetup;
    // "广播地址…": opens the broadcast address list over this window and returns the address
    // under its caret when it closes.
    std::function<QString(QWidget *over)> chooseStation;
    // The station address last taken from the address list; nothing reads it yet.
    const QString &selectedStationAddress() const { return SelectedStationAddress; }

    // The panel's values as "增加列表" reads them.
    editing::EntryForm form() const;

    void FormShow();
    void Btn_addClick();
    void btn_openClick();
    void RB1Click();
    void RB2Click();
    void RB3MouseUp();
    void RB5MouseUp();
    void N5Click();

    void done(int result) override; // a row still being edited is saved first

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPanel();
    void buildGrid();

    EntryEditor &m_editor;
    TDM &m_tdm;
    Dialogs &m_dialogs;
    const Clock &m_clock;
    EntryGridModel *m_model;

    // The controls, found from outside by their member names as object names.
    QWidget *Panel1;
    QComboBox *edit1;
    QTimeEdit *TimeEdit1;
    QTimeEdit *TimeEdit2;
    QCheckBox *CheckBox[7];
    QRadioButton *RB1;
    QRadioButton *RB2;
    QRadioButton *RB3;
    QRadioButton *RB5;
    QPushButton *btn_open;
    QComboBox *Comb1;
    QCheckBox *chk_dump;
    QComboBox *Comb2;
    QLineEdit *Edit2;
    QPushButton *BitBtn1;
    QPushButton *btn_radio;
    QString SelectedStationAddress;
    QPushButton *Btn_add;
    QPushButton *Btn_close;
    QLabel *Label1;
    QStatusBar *StatusBar1;
    QLabel *statusPanel0;
    QLabel *statusPanel1; // another site's change of this timetable
    EntryGrid *DBGridEh1;
    QMenu *PopupMenu1;
    QAction *N2;
    QAction *N3;
    QAction *N1;
    QAction *N5;
};
