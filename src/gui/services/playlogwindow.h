#pragma once

#include "services/playlog.h"

#include <QDialog>
#include <QList>

class Clock;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;

// The play log window "播放记录": the rows of a date range, filtered by outcome and timetable,
// the summary of today, and the export to CSV.
class PlayLogWindow : public QDialog
{
    Q_OBJECT
public:
    PlayLogWindow(PlayLog &log, const Clock &clock, QWidget *parent = nullptr);

    // Reads the log again for the chosen range and filters.
    void refresh();
    // Writes what the table shows to `path`; false (and `error` set) when it cannot.
    bool exportCsv(const QString &path, QString *error);

    std::function<QString()> askSavePath; // the file dialog; tests put their own in
    std::function<void()> onChangeRecord; // ChangeRecordButton: the window 操作记录

private:
    void fillFilters();
    QList<playlog::Record> shown() const;

    PlayLog &m_log;
    const Clock &m_clock;
    QList<playlog::Record> m_rows;
    QDateEdit *DateFrom;
    QDateEdit *DateTo;
    QComboBox *OutcomeFilter;
    QComboBox *TimetableFilter;
    QLabel *Summary;
    QTableWidget *LogTable;
    QPushButton *ExportButton;
    QPushButton *ChangeRecordButton;
};
