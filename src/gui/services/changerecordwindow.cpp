/*
 * Shows the change record in a read-only table and writes it out as CSV. refresh() loads the
 * newest rows from the store into m_rows and draws the table from them. exportCsv() works from
 * m_rows alone, so it writes what the last refresh read and does not ask the store again. The
 * constructor loads nothing: the table stays empty until refresh() is called, by the owner or by
 * the button.
 */
#include "gui/services/changerecordwindow.h"

#include "base/replacefile.h"
#include "store/tdm.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

ChangeRecordWindow::ChangeRecordWindow(TDM &tdm, QWidget *parent) : QDialog(parent), m_tdm(tdm)
{
    setObjectName(QStringLiteral("ChangeRecordWindow"));
    setWindowTitle(tr("操作记录"));
    resize(960, 480);
    RecordTable = new QTableWidget(this);
    RecordTable->setObjectName(QStringLiteral("RecordTable"));
    RecordTable->setColumnCount(6);
    RecordTable->setHorizontalHeaderLabels(
        {tr("时间"), tr("操作者"), tr("来源"), tr("内容"), tr("修改前"), tr("修改后")});
    RecordTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RecordTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    RecordTable->verticalHeader()->hide();
    RecordTable->horizontalHeader()->setStretchLastSection(true);
    RefreshButton = new QPushButton(tr("刷新"), this);
    RefreshButton->setObjectName(QStringLiteral("RefreshButton"));
    ExportButton = new QPushButton(tr("导出CSV"), this);
    ExportButton->setObjectName(QStringLiteral("ExportButton"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(RefreshButton);
    buttons->addWidget(ExportButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(RecordTable, 1);

    askSavePath = [this] {
        return QFileDialog::getSaveFileName(this, tr("导出操作记录"), tr("操作记录.csv"),
                                            QStringLiteral("CSV (*.csv)"));
    };
    connect(RefreshButton, &QPushButton::clicked, this, [this] { refresh(); });
    connect(ExportButton, &QPushButton::clicked, this, [this] {
        // An empty path, from a cancelled dialog or an unset askSavePath, ends the export without
        // a message.
        const QString path = askSavePath ? askSavePath() : QString();
        if (path.isEmpty())
            return;
        QString error;
        if (!exportCsv(path, &error))
            QMessageBox::warning(this, tr("导出操作记录"), error);
    });
}

bool ChangeRecordWindow::refresh()
{
    bool ok = true;
    try {
        QSqlDatabase db = m_tdm.Conn1();
        // Must come before the read, and shares its try block, so a failure in either step ends in
        // the catch below.
        ChangeRecord::ensureTable(db);
        m_rows = ChangeRecord::latest(db, kRows);
    } catch (const std::exception &) {
        // Rows of an earlier read are dropped too, so neither the table nor a later export can
        // pass them off as current.
        m_rows.clear();
        ok = false;
    }
    // Also cuts off what a longer earlier result left behind: 40 rows after 100 removes the last
    // 60.
    RecordTable->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const ChangeRecord::Row &row = m_rows.at(r);
        // The order must match the six headings set in the constructor.
        const QStringList cells{row.happened, row.who, row.origin, row.what, row.before, row.after};
        for (int c = 0; c < cells.size(); ++c)
            RecordTable->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    return ok;
}

bool ChangeRecordWindow::exportCsv(const QString &path, QString *error) const
{
    if (replaceFile(path, ChangeRecord::toCsv(m_rows)))
        return true;
    if (error)
        *error = tr("文件不能写入: ") + path;
    return false;
}
