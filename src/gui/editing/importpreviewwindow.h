#pragma once

#include "store/exchange.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TimetableExchange;

// The import preview: what a file holds, the rows that would be refused and why, and a new
// name for a file's only timetable. "导入" is offered only for a file without refusals.
class ImportPreviewWindow : public QDialog
{
    Q_OBJECT
public:
    static inline const char kCaption[] = QT_TR_NOOP("导入作息时间表");

    ImportPreviewWindow(TimetableExchange &acts, QWidget *parent = nullptr);
    // Runs after an import that went through.
    std::function<void()> onImported;

    // Reads `path` and shows what it holds.
    void preview(const QString &path);
    void Btn_importClick();

private:
    TimetableExchange &m_acts;
    Exchange::Parsed m_parsed;
    QLabel *Label1;
    QTableWidget *StringGrid1;
    QLineEdit *Edit_name;
    QPushButton *Btn_import;
    QPushButton *Btn_cancel;
};
