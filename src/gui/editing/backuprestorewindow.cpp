/*
 * Shows the store's backup copies and restores the chosen one through BackupRestore. Each row
 * carries its file path and a damaged mark as item data, which decide whether the restore button
 * is enabled and what is restored. The list is read again on every show and after every attempt,
 * and `onRestored` is called last, on success alone.
 */
#include "gui/editing/backuprestorewindow.h"

#include "editing/backuprestore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
// Roles from Qt::UserRole upwards are left free by Qt, so these do not disturb the text or look of
// a row.
constexpr int kPathRole = Qt::UserRole;
constexpr int kDamagedRole = Qt::UserRole + 1;
} // namespace

BackupRestoreWindow::BackupRestoreWindow(BackupRestore &acts, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_acts(acts)
{
    setObjectName(QStringLiteral("BackupRestoreWindow"));
    setWindowTitle(tr(kCaption));
    resize(640, 360);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("选择一个备份 (每天自动备份一次):"), this));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    layout->addWidget(ListBox1, 1);
    auto *bar = new QHBoxLayout;
    bar->addStretch();
    Btn_restore = new QPushButton(tr("恢复"), this);
    Btn_restore->setObjectName(QStringLiteral("Btn_restore"));
    Btn_close = new QPushButton(tr("关闭"), this);
    Btn_close->setObjectName(QStringLiteral("Btn_close"));
    bar->addWidget(Btn_restore);
    bar->addWidget(Btn_close);
    layout->addLayout(bar);
    connect(Btn_restore, &QPushButton::clicked, this, &BackupRestoreWindow::Btn_restoreClick);
    connect(Btn_close, &QPushButton::clicked, this, &QDialog::reject);
    // Clearing the list reports row -1, for which item() returns null, and the button goes off.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        const QListWidgetItem *item = ListBox1->item(row);
        Btn_restore->setEnabled(item && !item->data(kDamagedRole).toBool());
    });
}

void BackupRestoreWindow::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void BackupRestoreWindow::FormShow()
{
    ListBox1->clear();
    const QList<StoreBackup::CopyInfo> copies = m_acts.copies();
    for (const StoreBackup::CopyInfo &copy : copies) {
        // The list owns its items, and the clear above deletes them on the next refill.
        auto *item = new QListWidgetItem(BackupRestore::describe(copy), ListBox1);
        item->setData(kPathRole, copy.path);
        item->setData(kDamagedRole, !copy.error.isEmpty());
    }
    if (copies.isEmpty())
        ListBox1->addItem(BackupRestore::kNoCopies);
    ListBox1->setCurrentRow(copies.isEmpty() ? -1 : 0);
    // Set directly as well, because currentRowChanged is not sent when the row stays the same.
    // With a damaged copy in front, row 0 is selected but the button stays off.
    Btn_restore->setEnabled(!copies.isEmpty() && copies.first().error.isEmpty());
}

void BackupRestoreWindow::Btn_restoreClick()
{
    const QListWidgetItem *item = ListBox1->currentItem();
    // The row saying there are no copies has no path stored, so it is turned away here.
    if (!item || item->data(kPathRole).toString().isEmpty())
        return;
    StoreBackup::CopyInfo chosen;
    // The path is copied out because FormShow below deletes `item`; it must not be used after
    // that.
    chosen.path = item->data(kPathRole).toString();
    const bool restored = m_acts.restore(chosen);
    FormShow();
    if (restored && onRestored)
        onRestored();
}
