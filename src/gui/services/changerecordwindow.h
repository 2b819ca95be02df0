#pragma once

#include "store/changerecord.h"

#include <QDialog>
#include <QList>

#include <functional>

class QPushButton;
class QTableWidget;
class TDM;

// The window "操作记录": the newest changes from the window, the web page, the command line and
// the other PCs of a shared store, with who made them, from where, and the value before and
// after; exported as CSV.
class ChangeRecordWindow : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kRows = 1000;

    ChangeRecordWindow(TDM &tdm, QWidget *parent = nullptr);

    // Reads the record again; false (the table emptied) when the store refuses.
    bool refresh();
    // Writes the rows shown to `path` whole or not at all; false with `error` when it cannot.
    bool exportCsv(const QString &path, QString *error) const;

    std::function<QString()> askSavePath; // the file dialog; tests put their own in

private:
    TDM &m_tdm;
    QList<ChangeRecord::Row> m_rows;
    QTableWidget *RecordTable;
    QPushButton *RefreshButton;
    QPushButton *ExportButton;
};
