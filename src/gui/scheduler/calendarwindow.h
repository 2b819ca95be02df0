#pragma once

#include "calendar/calendaredit.h"
#include "calendar/icsimport.h"

#include <QDialog>
#include <functional>
#include <memory>

class Clock;
class Dialogs;
class QCalendarWidget;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class Scheduler;
class SchoolYearPanel;
namespace calendar
{
class IcsImportJob;
}
class TDM;
class WeekPreviewWindow;

// "校历": the operator's calendar. A month view with the no-broadcast dates, special days
// and make-up workdays coloured and the days of a term underlined (the term and the rotation
// week in the tip), a page for the terms and rotations (SchoolYearPanel), a form that sets a date
// or a range of dates to one of them with a note or clears it, and the list of a year's exceptions.
// What is written and what is refused is calendar::apply's; this window shows the controls and the
// messages. A change that touches today is applied to today's day plan at once. An ICS file is read
// and written by a worker, with a progress bar meanwhile; the window stays usable, its changes of
// dates held back until the import has ended.
class CalendarWindow : public QDialog
{
    Q_OBJECT
public:
    CalendarWindow(TDM &tdm, Scheduler &scheduler, const Clock &clock, Dialogs &dialogs,
                   QWidget *parent = nullptr);
    ~CalendarWindow() override;

    static inline const char kCaption[] = QT_TR_NOOP("校历");

    // Asks for the ICS file to import; empty text when the user gave none.
    std::function<QString()> chooseIcsFile;
    // Asks where to save the preview's PDF; handed to the preview window.
    std::function<QString()> choosePdfFile;

    // The preview window, made at the first "预览"; null before.
    WeekPreviewWindow *previewWindow() { return m_preview.get(); }

public slots:
    void AddButtonClick();
    void DeleteButtonClick();
    // "从 ICS 文件导入": the worker reads the file, the window shows what it would write, and
    // on Yes the worker writes it; the outcome is shown when it is done (importFinished).
    void ImportButtonClick();
    // "预览": today and the next 7 days.
    void PreviewButtonClick();
    // Reads the calendar again: the colours, the year list and the selected date's line.
    void refresh();

signals:
    // An import started from this window has ended: written, refused or given up.
    void importFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void kindChanged();
    void dateSelected(const QDate &date);
    void showDayInfo(const QDate &date);
    void colourMonth();
    void fillYearList();
    // Applies the change to today's plan when today lies in from..to.
    void touchToday(const QDate &from, const QDate &to);
    QStringList timetables() const;
    void planRead(const calendar::IcsPlan &plan);
    void importApplied(const calendar::IcsResult &result);
    // Shows the progress bar and holds the date changes back while an import runs.
    void setImporting(bool on);
    // Hides it again and forgets the plan.
    void endImport();

    QCalendarWidget *Calendar1 = nullptr;
    QLabel *DayInfo = nullptr;
    QDateEdit *StartDate = nullptr;
    QDateEdit *EndDate = nullptr;
    QComboBox *KindBox = nullptr;
    QComboBox *TimetableBox = nullptr;
    QComboBox *WeekdayBox = nullptr;
    QLineEdit *NoteEdit = nullptr;
    QPushButton *AddButton = nullptr;
    QPushButton *DeleteButton = nullptr;
    QPushButton *ImportButton = nullptr;
    QProgressBar *ImportProgress = nullptr;
    QPushButton *PreviewButton = nullptr;
    QSpinBox *YearBox = nullptr;
    QTableWidget *YearList = nullptr;
    QPushButton *CloseButton = nullptr;
    SchoolYearPanel *SchoolYear = nullptr;

    TDM &m_tdm;
    Scheduler &m_scheduler;
    const Clock &m_clock;
    Dialogs &m_dialogs;
    std::unique_ptr<WeekPreviewWindow> m_preview;
    std::unique_ptr<calendar::IcsImportJob> m_import;
    calendar::IcsPlan m_importing; // the plan being written
};
