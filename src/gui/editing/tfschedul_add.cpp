/*
 * Takes a name from the user and has the manager create the timetable, passing along the copy flag
 * and the scheduler's active index. CopyMode must be set before the dialog is shown, because
 * FormShow() picks the caption then; each showing starts with an empty name.
 */
#include "gui/editing/tfschedul_add.h"

#include "editing/timetablemanager.h"
#include "scheduler/scheduler.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
// Hands the widget back with its own type, so that creating and naming it fit in one expression.
template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}
} // namespace

TFschedul_add::TFschedul_add(TimetableManager &manager, const Scheduler &scheduler, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_manager(manager), m_scheduler(scheduler)
{
    setObjectName(QStringLiteral("TFschedul_add"));
    setWindowTitle(tr(kNewCaption));
    auto *layout = new QVBoxLayout(this);
    StaticText1 = named(new QLabel(tr("输入新的作息时间名："), this), "StaticText1");
    Edit1 = named(new QLineEdit(this), "Edit1");
    Edit1->setMinimumWidth(260);
    BitBtn1 = named(new QPushButton(tr("确定"), this), "BitBtn1");
    BitBtn1->setDefault(true); // Enter in the name field presses it
    layout->addWidget(StaticText1);
    layout->addWidget(Edit1);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(BitBtn1);
    layout->addLayout(row);
    // The layout holds the dialog at its size hint, so the user can't resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(BitBtn1, &QPushButton::clicked, this, &TFschedul_add::BitBtn1Click);
}

void TFschedul_add::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TFschedul_add::FormShow()
{
    Edit1->clear();
    setWindowTitle(CopyMode ? tr(kCopyCaption) : tr(kNewCaption));
    Edit1->setFocus();
}

void TFschedul_add::BitBtn1Click()
{
    const TimetableManager::AddResult result =
        m_manager.BitBtn1Click(Edit1->text(), CopyMode, m_scheduler.activeTimetableIndex());
    // Results other than Added leave the typed name in place for another try. The callback is
    // tested because calling an empty std::function throws.
    if (result == TimetableManager::AddResult::Added && onCreated)
        onCreated();
}
