/*
 * Shows what a chosen file would bring in before anything is imported. preview() parses the file
 * into m_parsed and sets the controls from it; Btn_importClick() passes that same result on, so
 * preview() must come first. A successful import closes the window and then runs onImported, while
 * a failed one leaves it open with its contents.
 */
#include "gui/editing/importpreviewwindow.h"

#include "editing/timetableexchange.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

ImportPreviewWindow::ImportPreviewWindow(TimetableExchange &acts, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_acts(acts)
{
    setObjectName(QStringLiteral("ImportPreviewWindow"));
    setWindowTitle(tr(kCaption));
    resize(720, 420);
    auto *layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    layout->addWidget(Label1);
    StringGrid1 = new QTableWidget(0, 2, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setHorizontalHeaderLabels({tr("行"), tr("不能导入的原因")});
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(StringGrid1, 1);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(tr("导入为新名称 (可不填):"), this));
    Edit_name = new QLineEdit(this);
    Edit_name->setObjectName(QStringLiteral("Edit_name"));
    bar->addWidget(Edit_name, 1);
    Btn_import = new QPushButton(tr("导入"), this);
    Btn_import->setObjectName(QStringLiteral("Btn_import"));
    Btn_cancel = new QPushButton(tr("取消"), this);
    Btn_cancel->setObjectName(QStringLiteral("Btn_cancel"));
    bar->addWidget(Btn_import);
    bar->addWidget(Btn_cancel);
    layout->addLayout(bar);
    connect(Btn_import, &QPushButton::clicked, this, &ImportPreviewWindow::Btn_importClick);
    connect(Btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ImportPreviewWindow::preview(const QString &path)
{
    m_parsed = m_acts.preview(path);
    Label1->setText(TimetableExchange::summary(m_parsed));
    // The window is reused, so the refusals of the file shown before are dropped first.
    StringGrid1->setRowCount(0);
    for (const Exchange::Refusal &r : m_parsed.refused) {
        const int row = StringGrid1->rowCount();
        StringGrid1->insertRow(row);
        StringGrid1->setItem(row, 0, new QTableWidgetItem(QString::number(r.row)));
        StringGrid1->setItem(row, 1, new QTableWidgetItem(r.reason));
    }
    Edit_name->clear();
    // One name can serve only one timetable, so a file with two or more keeps the field disabled.
    // It was emptied above so that no name typed for an earlier file is passed along.
    Edit_name->setEnabled(m_parsed.ok() && m_parsed.timetables.size() == 1);
    // A single refusal blocks the whole file: 40 good rows and one refused row still leave the
    // button disabled.
    Btn_import->setEnabled(m_parsed.ok() && m_parsed.refused.isEmpty() &&
                           !m_parsed.timetables.isEmpty());
}

void ImportPreviewWindow::Btn_importClick()
{
    // This method is public and can be called without the button, so the button's conditions are
    // checked again.
    if (!Btn_import->isEnabled())
        return;
    if (m_acts.import(m_parsed, Edit_name->text())) {
        accept();
        if (onImported)
            onImported();
    }
}
