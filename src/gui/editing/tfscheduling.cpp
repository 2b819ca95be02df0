/*
 * Shows the timetable names with the entries of the chosen one, and leads to creating, copying,
 * editing, deleting, restoring, exporting and importing. The names and the choice live in
 * m_manager.list: showList() copies them into Comb1, and Comb1Change() reports the user's choice
 * back. Acts therefore change the manager first and call showList() afterwards. The add dialog and
 * openEditor are supplied from outside, and the buttons that need them do nothing until they are
 * set.
 */
#include "gui/editing/tfscheduling.h"

#include "gui/editing/backuprestorewindow.h"
#include "gui/editing/importpreviewwindow.h"
#include "gui/editing/tfschedul_add.h"

#include "editing/backuprestore.h"
#include "editing/entrygridmodel.h"
#include "editing/timetableexchange.h"
#include "editing/timetablemanager.h"
#include "platform/dialogs.h"
#include "scheduler/scheduler.h"
#include "store/tdm.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}
} // namespace

TFscheduling::TFscheduling(TimetableManager &manager, TDM &tdm, Scheduler &scheduler,
                           QWidget *parent)
    // Modal, it stays above the main window; it is not made a stay-on-top window, which would
    // cover the entry editor and the speech setup opened from it.
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_manager(manager), m_scheduler(scheduler), m_dialogs(manager.dialogs())
{
    setObjectName(QStringLiteral("TFscheduling"));
    setWindowTitle(tr(kCaption));
    resize(960, 520);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    SpeedButton1 = named(new QToolButton(this), "SpeedButton1");
    SpeedButton1->setText(tr("新建时间表"));
    SpeedButton2 = named(new QToolButton(this), "SpeedButton2");
    SpeedButton2->setText(tr("删除当前时间表"));
    SpeedButton3 = named(new QToolButton(this), "SpeedButton3");
    SpeedButton3->setText(tr("复制为新时间表"));
    SpeedButton4 = named(new QToolButton(this), "SpeedButton4");
    SpeedButton4->setText(tr("编辑时间表"));
    SpeedButton5 = named(new QToolButton(this), "SpeedButton5");
    SpeedButton5->setText(tr("恢复备份"));
    SpeedButton6 = named(new QToolButton(this), "SpeedButton6");
    SpeedButton6->setText(tr("导出"));
    SpeedButton7 = named(new QToolButton(this), "SpeedButton7");
    SpeedButton7->setText(tr("导入"));
    // This list gives the order on the bar, which differs from the button numbers: editing comes
    // before deleting.
    for (QToolButton *b : {SpeedButton1, SpeedButton3, SpeedButton4, SpeedButton2, SpeedButton6,
                           SpeedButton7, SpeedButton5}) {
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumHeight(30);
        bar->addWidget(b);
    }
    bar->addSpacing(16);
    bar->addWidget(new QLabel(tr("作息时间表："), this));
    Comb1 = named(new QComboBox(this), "Comb1");
    Comb1->setToolTip(tr("点此选择列表"));
    Comb1->setMinimumWidth(220);
    Comb1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Comb1->setMinimumContentsLength(24);
    bar->addWidget(Comb1);
    bar->addStretch();
    layout->addLayout(bar);

    m_model = new EntryGridModel(tdm, true, this);
    DBGridEh1 = named(new QTableView(this), "DBGridEh1");
    DBGridEh1->setToolTip(tr("此表格不能修改"));
    DBGridEh1->setModel(m_model);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->verticalHeader()->hide();
    DBGridEh1->horizontalHeader()->setStretchLastSection(true);
    DBGridEh1->verticalHeader()->setDefaultSectionSize(22);
    DBGridEh1->setWordWrap(false);
    DBGridEh1->setTextElideMode(Qt::ElideNone);
    for (int c = 0; c < EntryGridModel::ColumnCount; ++c)
        DBGridEh1->setColumnWidth(c, EntryGridModel::kWidths[c] + 8);
    layout->addWidget(DBGridEh1, 1);

    connect(SpeedButton1, &QToolButton::clicked, this, &TFscheduling::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TFscheduling::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TFscheduling::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TFscheduling::SpeedButton4Click);
    // QComboBox emits activated for a choice by the user, not for setCurrentIndex() in showList().
    connect(Comb1, &QComboBox::activated, this, &TFscheduling::Comb1Change);

    // The acts are created before the window, which keeps a reference to them.
    m_restoreActs = std::make_unique<BackupRestore>(tdm, manager.dialogs(), scheduler);
    m_restore = new BackupRestoreWindow(*m_restoreActs, this);
    // The window is opened with show(), which returns at once; window modality is what blocks this
    // one meanwhile.
    m_restore->setWindowModality(Qt::WindowModal);
    m_restore->onRestored = [this] { FormShow(); };
    connect(SpeedButton5, &QToolButton::clicked, this, &TFscheduling::SpeedButton5Click);

    m_exchangeActs = std::make_unique<TimetableExchange>(tdm, m_dialogs);
    m_import = new ImportPreviewWindow(*m_exchangeActs, this);
    m_import->setWindowModality(Qt::WindowModal);
    m_import->onImported = [this] {
        // The scheduler reloads first, because FormShow() asks it for the active index.
        m_scheduler.getschlist();
        FormShow();
    };
    // The chooser is a replaceable member: true asks for a file to write, false for one to read.
    // An empty path means the user cancelled.
    chooseFile = [this](bool save) {
        const QString filter = tr("作息时间表 (*.csv *.json)");
        return save ? QFileDialog::getSaveFileName(this, tr("导出作息时间表"), QString(), filter)
                    : QFileDialog::getOpenFileName(this, tr("导入作息时间表"), QString(), filter);
    };
    connect(SpeedButton6, &QToolButton::clicked, this, &TFscheduling::SpeedButton6Click);
    connect(SpeedButton7, &QToolButton::clicked, this, &TFscheduling::SpeedButton7Click);
}

void TFscheduling::SpeedButton6Click()
{
    const QString chosen = m_manager.trimmedText();
    // An empty name stands for all timetables. With one chosen, Yes empties the name and No keeps
    // it; with none chosen the question is skipped and the name is empty already.
    QString only = chosen;
    if (!chosen.isEmpty() &&
        m_dialogs.AskYesNo(tr("导出全部作息时间表吗？选“否”只导出 ＂%1＂。").arg(chosen)))
        only.clear();
    const QString path = chooseFile ? chooseFile(true) : QString();
    if (!path.isEmpty())
        m_exchangeActs->exportTo(path, only);
}

void TFscheduling::SpeedButton7Click()
{
    const QString path = chooseFile ? chooseFile(false) : QString();
    if (path.isEmpty())
        return;
    // The preview is filled before the window appears, so the contents of an earlier file don't
    // show.
    m_import->preview(path);
    m_import->show();
    m_import->raise();
}

TFscheduling::~TFscheduling()
{
    // The restore window goes before the acts it calls.
    delete m_restore;
    // This window refers to m_exchangeActs in the same way. Left to Qt, child windows would be
    // deleted by the base class destructor, after the members of this class are gone.
    delete m_import;
}

void TFscheduling::SpeedButton5Click()
{
    m_restore->show();
    m_restore->raise();
}

void TFscheduling::setAddDialog(TFschedul_add &addDialog)
{
    // Only a pointer is kept, so the dialog must outlive its use here. It stays open after a
    // success, and the callback brings the list up to date behind it.
    m_add = &addDialog;
    m_add->onCreated = [this] { showList(); };
}

void TFscheduling::showEvent(QShowEvent *event)
{
    // Centred on the desktop.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
    QDialog::showEvent(event);
}

void TFscheduling::showList()
{
    // While this is set, Comb1Change() ignores calls, so refilling the box can't be taken for a
    // new choice.
    m_filling = true;
    Comb1->clear();
    Comb1->addItems(m_manager.list.items);
    // An index of -1 leaves the box with nothing chosen.
    Comb1->setCurrentIndex(m_manager.list.selectedIndex);
    m_filling = false;
    // Deleting, copying and editing need an existing timetable; creating one stays possible with
    // an empty list.
    const bool any = !m_manager.list.items.isEmpty();
    SpeedButton2->setEnabled(any);
    SpeedButton3->setEnabled(any);
    SpeedButton4->setEnabled(any);
}

void TFscheduling::FormShow()
{
    m_manager.FormShow(m_scheduler.activeTimetableIndex());
    showList();
}

void TFscheduling::refreshNames()
{
    // A hidden window needs no refresh, as FormShow() reads the list again at the next showing.
    if (!isVisible())
        return;
    // The choice is kept by name because positions shift: with A, B, C and B chosen, removing A
    // moves B from 1 to 0. Comb1 still holds the old names until showList() runs. A renamed
    // timetable isn't found and counts as gone.
    const QString chosen = Comb1->currentText();
    m_manager.getlist(m_scheduler.activeTimetableIndex());
    const int at = m_manager.list.items.indexOf(chosen);
    if (at >= 0)
        m_manager.list.select(at);
    showList();
    // The chosen one went away: its entries give way to the one now chosen, unless an entry
    // editor above this window holds them.
    if (at < 0 && QApplication::activeModalWidget() == this)
        m_manager.bindChosen();
}

void TFscheduling::Comb1Change(int index)
{
    if (m_filling)
        return;
    // The box is filled from the manager's list in the same order, so its index is valid there
    // unchanged.
    m_manager.Comb1Change(index);
}

void TFscheduling::showAddDialog(bool copyMode)
{
    if (!m_add)
        return;
    // This has to be set before exec(), since the dialog reads it when it is shown.
    m_add->CopyMode = copyMode;
    m_add->exec();
    // exec() returns once the dialog closes, possibly after several creations. Until then
    // onCreated refreshed only the names; the entries are bound to the final choice here.
    m_manager.bindChosen();
    showList();
}

void TFscheduling::SpeedButton1Click()
{
    showAddDialog(false);
}

void TFscheduling::SpeedButton3Click()
{
    showAddDialog(true);
}

void TFscheduling::SpeedButton2Click()
{
    if (m_manager.list.selectedIndex < 0)
        return;
    m_manager.SpeedButton2Click();
    // The list is shown again from the manager's state, whether or not the deletion went through.
    showList();
}

void TFscheduling::SpeedButton4Click()
{
    if (m_manager.list.selectedIndex < 0 || !openEditor)
        return;
    // The name is copied before the editor opens, because refreshNames() may change the list and
    // the choice meanwhile; afterEdit() must get the timetable that was opened. It runs as soon as
    // openEditor returns, so openEditor has to block until the editing is over.
    const QString edited = m_manager.list.text();
    openEditor(edited);
    m_manager.afterEdit(edited, m_scheduler);
}
