/*
 * Offers a small window that shifts today's bell times or brings the stored ones back, leaving the
 * work to TimetableShift. Each showing runs from showEvent into FormShow, which prepares the shift
 * and resets the window before the user acts. Picking an action only enables or greys out the
 * other inputs. The button reads all three inputs, calls apply once, and shows the message the
 * outcome carries; the window stays open afterwards.
 */
#include "gui/scheduler/tfchangtime.h"

#include "platform/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

Tfchangtime::Tfchangtime(Scheduler &scheduler, const Clock &clock, Dialogs &dialogs,
                         QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      m_shift(scheduler, clock), m_dialogs(dialogs)
{
    setWindowTitle(tr("作息时间表临时变更"));
    setModal(false);

    Label1 = new QLabel(tr("动作"), this);
    Comb1 = new QComboBox(this);
    // The index of the picked item is cast straight to TimetableShift::Action, so the order here
    // must follow that enum, from Advance to Restore.
    Comb1->addItems({tr("整体临时提前"), tr("整体临时推迟"), tr("作息表还原")});
    Comb1->setCurrentIndex(TimetableShift::Advance);
    Label2 = new QLabel(tr("时间"), this);
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setRange(0, 60);
    SpinEdit1->setValue(5);
    Label3 = new QLabel(tr("分钟"), this);
    CheckBox1 = new QCheckBox(tr("仅调整此后的铃声"), this);
    CheckBox1->setChecked(false);
    CheckBox1->setToolTip(tr("勾选后只移动开始时间还没有到的铃声，已开始或已过去的不动"));
    Button1 = new QPushButton(tr("确定"), this);
    Button1->setDefault(true);

    Label1->setObjectName(QStringLiteral("Label1"));
    Comb1->setObjectName(QStringLiteral("Comb1"));
    Label2->setObjectName(QStringLiteral("Label2"));
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    Label3->setObjectName(QStringLiteral("Label3"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Label1->setBuddy(Comb1);
    Label2->setBuddy(SpinEdit1);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Comb1, 0, 1, 1, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(SpinEdit1, 1, 1);
    grid->addWidget(Label3, 1, 2);
    grid->addWidget(CheckBox1, 2, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->addLayout(grid);
    layout->addSpacing(4);
    layout->addLayout(buttons);

    connect(Comb1, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &Tfchangtime::Comb1Change);
    connect(Button1, &QPushButton::clicked, this, &Tfchangtime::Button1Click);

    // The index was set before the signal was connected, so the enabled states are brought in line
    // by hand once.
    Comb1Change();
    layout->setSizeConstraint(QLayout::SetFixedSize); // a single border: no resizing
}

void Tfchangtime::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void Tfchangtime::FormShow()
{
    m_shift.FormShow();
    // Each showing starts by moving every bell: a tick left from an earlier day is easily
    // missed.
    CheckBox1->setChecked(false);
    // The window's own middle is taken off the screen's: a 300 by 150 window on a free area of
    // 1920 by 1040 at the origin goes to (959 - 149, 519 - 74) = (810, 445).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void Tfchangtime::Comb1Change()
{
    // The minutes, and which bells they move, mean nothing to a restore.
    const bool shifting = Comb1->currentIndex() != TimetableShift::Restore;
    SpinEdit1->setEnabled(shifting);
    CheckBox1->setEnabled(shifting);
}

void Tfchangtime::Button1Click()
{
    SpinEdit1->interpretText(); // a value typed and not yet confirmed counts
    const int index = Comb1->currentIndex();
    // A combo box with nothing selected gives -1, which is no Action and must not reach the cast.
    if (index < TimetableShift::Advance || index > TimetableShift::Restore)
        return;
    // Greyed-out controls keep their values, so a restore passes the minutes and the tick along
    // too.
    const TimetableShift::Outcome outcome = m_shift.apply(
        static_cast<TimetableShift::Action>(index), SpinEdit1->value(), CheckBox1->isChecked());
    switch (outcome.kind) {
    case TimetableShift::Outcome::Info:
        m_dialogs.ShowMessageInfo(outcome.message);
        break;
    case TimetableShift::Outcome::Warning:
        m_dialogs.ShowMessageWarning(outcome.message);
        break;
    case TimetableShift::Outcome::None:
        break;
    }
}
