/*
 * Shows the play log for a range of dates, with filters for outcome and timetable, and exports the
 * filtered rows as CSV. Each change of a date or filter runs refresh(), which reads the range into
 * m_rows, rebuilds the timetable choices from it and fills the table with what shown() lets
 * through. exportCsv() uses shown() as well, so table and export follow the same filters. The
 * summary line is separate and covers today, whatever range is chosen.
 */
#include "gui/services/playlogwindow.h"

#include "platform/clock.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

namespace
{
// The order here is the order in the outcome filter. An outcome left out of this list could not be
// picked by itself, though its rows would still appear under "全部结果".
const playlog::Outcome kOutcomes[] = {
    playlog::Outcome::Sounded,    playlog::Outcome::Silent,       playlog::Outcome::FileMissing,
    playlog::Outcome::CannotPlay, playlog::Outcome::NoDevice,     playlog::Outcome::SpeechNotSetUp,
    playlog::Outcome::Station,    playlog::Outcome::StoppedEarly, playlog::Outcome::Missed,
};
} // namespace

PlayLogWindow::PlayLogWindow(PlayLog &log, const Clock &clock, QWidget *parent)
    : QDialog(parent), m_log(log), m_clock(clock)
{
    setObjectName(QStringLiteral("PlayLogWindow"));
    setWindowTitle(tr("播放记录"));
    resize(900, 480);
    // Both ends of the range start at today, taken from the clock passed in, so the window opens
    // on the current day's rows.
    const QDate today = m_clock.now().date();

    DateFrom = new QDateEdit(today, this);
    DateFrom->setObjectName(QStringLiteral("DateFrom"));
    DateTo = new QDateEdit(today, this);
    DateTo->setObjectName(QStringLiteral("DateTo"));
    for (QDateEdit *edit : {DateFrom, DateTo}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    OutcomeFilter = new QComboBox(this);
    OutcomeFilter->setObjectName(QStringLiteral("OutcomeFilter"));
    // The item data, not the text, carries the choice: -1 stands for all, and shown() takes any
    // negative number that way. An outcome's own number must therefore not be negative.
    OutcomeFilter->addItem(tr("全部结果"), -1);
    for (playlog::Outcome o : kOutcomes)
        OutcomeFilter->addItem(playlog::outcomeShown(o), int(o));
    TimetableFilter = new QComboBox(this);
    TimetableFilter->setObjectName(QStringLiteral("TimetableFilter"));
    ExportButton = new QPushButton(tr("导出CSV"), this);
    ExportButton->setObjectName(QStringLiteral("ExportButton"));
    ChangeRecordButton = new QPushButton(tr("操作记录"), this);
    ChangeRecordButton->setObjectName(QStringLiteral("ChangeRecordButton"));
    ChangeRecordButton->setToolTip(tr("谁在何时从哪里改了什么"));
    connect(ChangeRecordButton, &QPushButton::clicked, this, [this] {
        if (onChangeRecord)
            onChangeRecord();
    });
    Summary = new QLabel(this);
    Summary->setObjectName(QStringLiteral("Summary"));

    LogTable = new QTableWidget(this);
    LogTable->setObjectName(QStringLiteral("LogTable"));
    LogTable->setColumnCount(playlog::shownHeadings().size());
    LogTable->setHorizontalHeaderLabels(playlog::shownHeadings());
    LogTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LogTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    LogTable->verticalHeader()->hide();
    LogTable->horizontalHeader()->setStretchLastSection(true);

    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(tr("从"), this));
    filters->addWidget(DateFrom);
    filters->addWidget(new QLabel(tr("到"), this));
    filters->addWidget(DateTo);
    filters->addWidget(OutcomeFilter);
    filters->addWidget(TimetableFilter);
    filters->addStretch(1);
    filters->addWidget(ExportButton);
    filters->addWidget(ChangeRecordButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(Summary);
    layout->addWidget(LogTable, 1);

    askSavePath = [this] {
        return QFileDialog::getSaveFileName(this, tr("导出播放记录"), tr("播放记录.csv"),
                                            QStringLiteral("CSV (*.csv)"));
    };
    connect(DateFrom, &QDateEdit::dateChanged, this, &PlayLogWindow::refresh);
    connect(DateTo, &QDateEdit::dateChanged, this, &PlayLogWindow::refresh);
    connect(OutcomeFilter, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PlayLogWindow::refresh);
    // activated is sent only for a choice made by the user, unlike currentIndexChanged, so
    // rebuilding this list inside refresh() does not start another refresh.
    connect(TimetableFilter, qOverload<int>(&QComboBox::activated), this, &PlayLogWindow::refresh);
    connect(ExportButton, &QPushButton::clicked, this, [this] {
        const QString path = askSavePath ? askSavePath() : QString();
        if (path.isEmpty())
            return;
        QString error;
        if (!exportCsv(path, &error))
            QMessageBox::warning(this, tr("导出播放记录"), error);
    });
    // Comes last because refresh() reads the dates and both filters and writes to the summary and
    // the table, so all of them must exist by now.
    refresh();
}

// Rebuilds the timetable choices from the rows just loaded and keeps the user's choice if it still
// occurs. It uses m_rows and not shown(), so picking one timetable does not remove the others from
// the list.
void PlayLogWindow::fillFilters()
{
    // Index 0 is the entry for all timetables, and an empty box, as on the first call, has index
    // -1. Both count as no choice.
    const QString chosen =
        TimetableFilter->currentIndex() > 0 ? TimetableFilter->currentText() : QString();
    QStringList names;
    for (const playlog::Record &r : m_rows)
        if (!r.timetable.isEmpty() && !names.contains(r.timetable))
            names << r.timetable;
    names.sort();
    // Clearing and refilling moves the current index several times. The blocker keeps the box
    // silent until this method returns.
    const QSignalBlocker block(TimetableFilter);
    TimetableFilter->clear();
    TimetableFilter->addItem(tr("全部时间表"));
    TimetableFilter->addItems(names);
    // findText() gives -1 when the chosen timetable has no row in the new range. The filter then
    // falls back to index 0, all timetables.
    const int at = TimetableFilter->findText(chosen);
    TimetableFilter->setCurrentIndex(chosen.isEmpty() || at < 0 ? 0 : at);
}

// Applies both filters to the rows in memory, without reading the log. A row must pass both, and a
// filter set to all lets every row through.
QList<playlog::Record> PlayLogWindow::shown() const
{
    const int outcome = OutcomeFilter->currentData().toInt();
    const QString timetable =
        TimetableFilter->currentIndex() > 0 ? TimetableFilter->currentText() : QString();
    QList<playlog::Record> out;
    for (const playlog::Record &r : m_rows)
        if ((outcome < 0 || int(r.outcome) == outcome) &&
            (timetable.isEmpty() || r.timetable == timetable))
            out << r;
    return out;
}

void PlayLogWindow::refresh()
{
    const QDate today = m_clock.now().date();
    Summary->setText(playlog::daySummary(m_log.rows(today, today)));
    // The order matters: fillFilters() needs the new rows, and shown() needs the filter that
    // fillFilters() leaves. If the chosen timetable does not occur in the new range, the filter is
    // already back at all when shown() runs, so the table is not left empty by a choice that is
    // gone.
    m_rows = m_log.rows(DateFrom->date(), DateTo->date());
    fillFilters();
    const QList<playlog::Record> rows = shown();
    LogTable->setRowCount(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList fields = playlog::shownFields(rows[i]);
        for (int c = 0; c < fields.size(); ++c) {
            auto *item = new QTableWidgetItem(fields[c]);
            // Tested for each cell, so the whole row of a failed entry turns red.
            if (playlog::isFailure(rows[i].outcome))
                item->setForeground(QColor(0xc0, 0, 0));
            // The table takes ownership of the item and deletes the one it replaces.
            LogTable->setItem(i, c, item);
        }
    }
    LogTable->resizeColumnsToContents();
}

bool PlayLogWindow::exportCsv(const QString &path, QString *error)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place of the target only in commit(), so
    // a failed open or write leaves an existing file at the path as it was. The tests run in this
    // order and stop at the first failure, whose text errorString() then gives.
    if (!file.open(QIODevice::WriteOnly) || file.write(playlog::toCsv(shown())) < 0 ||
        !file.commit()) {
        if (error)
            *error = tr("不能写入 %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
