#pragma once

#include "calendar/weekpreview.h"

#include <QDialog>
#include <functional>

class Clock;
class Dialogs;
class QLabel;
class QPushButton;
class QTreeWidget;
class Scheduler;
class TDM;

// "预览": today and the next 7 days as they will run, a timeline picture and a list of every
// day's entries with their problems; the week can be saved as a PDF for the notice board.
class WeekPreviewWindow : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kDays = 8; // today and the next 7
    static inline const char kCaption[] = QT_TR_NOOP("预览");

    WeekPreviewWindow(TDM &tdm, Scheduler &scheduler, const Clock &clock, Dialogs &dialogs,
                      QWidget *parent = nullptr);

    // Asks where to save the PDF; empty text when the user gave no file.
    std::function<QString()> choosePdfFile;

    const QList<preview::Day> &days() const { return m_days; }

public slots:
    void refresh();
    void ExportButtonClick();
    // "试听": the selected entry, played or read by hand at once.
    void AuditionButtonClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *Picture = nullptr;
    QLabel *Legend = nullptr;
    QTreeWidget *DayTree = nullptr;
    QPushButton *ExportButton = nullptr;
    QPushButton *AuditionButton = nullptr;
    QPushButton *CloseButton = nullptr;

    TDM &m_tdm;
    Scheduler &m_scheduler;
    const Clock &m_clock;
    Dialogs &m_dialogs;
    QList<preview::Day> m_days;
};
