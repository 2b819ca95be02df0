#pragma once

#include "scheduler/timetableshift.h"

#include <QDialog>

class Clock;
class Dialogs;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class Scheduler;

// "作息时间表临时变更": moves today's day plan earlier or later by some minutes, or brings
// the stored times back. A small stay-on-top window, not modal: the bells keep ringing while
// it is open. Created at its first use and kept; closing it only hides it. What a click does
// is TimetableShift's; this window shows its controls and the message each apply ends with.
class Tfchangtime : public QDialog
{
    Q_OBJECT
public:
    Tfchangtime(Scheduler &scheduler, const Clock &clock, Dialogs &dialogs,
                QWidget *parent = nullptr);

    const TimetableShift &shift() const { return m_shift; }

public slots:
    void Comb1Change();  // the action picked
    void Button1Click(); // "确定"

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();

    // The controls, found from outside by their member names as object names.
    QLabel *Label1 = nullptr; // "动作"
    QComboBox *Comb1 = nullptr;
    QLabel *Label2 = nullptr; // "时间"
    QSpinBox *SpinEdit1 = nullptr;
    QLabel *Label3 = nullptr;       // "分钟"
    QCheckBox *CheckBox1 = nullptr; // only the bells still to come
    QPushButton *Button1 = nullptr;

    TimetableShift m_shift;
    Dialogs &m_dialogs;
};
