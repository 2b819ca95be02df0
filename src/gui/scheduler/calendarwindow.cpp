/*
 * Lets the user set dates that depart from the weekly timetable, by hand or from an ICS file, and
 * shows their effect on a month page, in a line about the selected day and in a list of the year.
 * An edit goes from the form to the calendar functions on the TDM's connection, is noted as a
 * change, reloads the scheduler if today lies within it, and then has all views read again by
 * refresh. An import does the same in steps driven by the job's signals: read, planRead with the
 * user's consent, apply, importApplied. In between, the three editing buttons are disabled and
 * m_importing holds the agreed plan.
 */
#include "gui/scheduler/calendarwindow.h"

#include "editing/changenotes.h"

#include "gui/scheduler/schoolyearpanel.h"
#include "gui/scheduler/weekpreviewwindow.h"

#include "base/textrules.h"
#include "calendar/dayrun.h"
#include "calendar/icsimport.h"
#include "calendar/icsimportjob.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "scheduler/scheduler.h"
#include "store/calendartables.h"
#include "store/tdm.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include <exception>

namespace
{
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
const QColor kNoBroadcastColour(255, 190, 190); // light red: nothing sounds
const QColor kSpecialColour(190, 215, 255);     // light blue: another timetable
const QColor kMakeupColour(200, 240, 190);      // light green: runs as another weekday

QColor colourOf(calendar::Kind kind)
{
    switch (kind) {
    case calendar::Kind::NoBroadcast:
        return kNoBroadcastColour;
    case calendar::Kind::Special:
        return kSpecialColour;
    case calendar::Kind::Makeup:
        return kMakeupColour;
    }
    // An invalid colour for a value outside the enum.
    return QColor();
}

QLabel *legend(QWidget *parent, const QColor &colour, const QString &text)
{
    auto *label = new QLabel(QStringLiteral("  %1  ").arg(text), parent);
    // A label does not paint its own background by default; without this the palette colour below
    // would not show.
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, colour);
    label->setPalette(p);
    return label;
}
} // namespace

CalendarWindow::CalendarWindow(TDM &tdm, Scheduler &scheduler, const Clock &clock, Dialogs &dialogs,
                               QWidget *parent)
    : QDialog(parent), m_tdm(tdm), m_scheduler(scheduler), m_clock(clock), m_dialogs(dialogs)
{
    setWindowTitle(tr(kCaption));
    resize(960, 600);

    Calendar1 = new QCalendarWidget(this);
    Calendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    Calendar1->setGridVisible(true);
    Calendar1->setFirstDayOfWeek(Qt::Monday); // after the locale, which sets its own
    // Weekends in plain text: red is the colour of the no-broadcast dates here.
    for (Qt::DayOfWeek d : {Qt::Saturday, Qt::Sunday})
        Calendar1->setWeekdayTextFormat(d, Calendar1->weekdayTextFormat(Qt::Monday));
    Calendar1->setMinimumSize(420, 300);
    DayInfo = new QLabel(this);
    DayInfo->setWordWrap(true);
    QFont big = DayInfo->font();
    big.setPointSize(big.pointSize() + 2);
    DayInfo->setFont(big);
    DayInfo->setMinimumHeight(48);

    auto *legendRow = new QHBoxLayout;
    legendRow->addWidget(
        legend(this, kNoBroadcastColour, calendar::kindName(calendar::Kind::NoBroadcast)));
    legendRow->addWidget(legend(this, kSpecialColour, calendar::kindName(calendar::Kind::Special)));
    legendRow->addWidget(legend(this, kMakeupColour, calendar::kindName(calendar::Kind::Makeup)));
    legendRow->addStretch(1);

    auto *left = new QVBoxLayout;
    left->addWidget(Calendar1, 1);
    left->addLayout(legendRow);
    left->addWidget(DayInfo);

    auto *form = new QGroupBox(tr("设置日期"), this);
    StartDate = new QDateEdit(form);
    EndDate = new QDateEdit(form);
    for (QDateEdit *e : {StartDate, EndDate}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(kDateFormat);
    }
    KindBox = new QComboBox(form);
    // Each item carries its Kind as data, and kindChanged and AddButtonClick read that back, so
    // captions and order can change freely.
    KindBox->addItem(calendar::kindName(calendar::Kind::NoBroadcast) + tr("（不打铃、不放音乐）"),
                     int(calendar::Kind::NoBroadcast));
    KindBox->addItem(calendar::kindName(calendar::Kind::Special) + tr("（改用另一张作息时间表）"),
                     int(calendar::Kind::Special));
    KindBox->addItem(calendar::kindName(calendar::Kind::Makeup) + tr("（按另一天的星期上课）"),
                     int(calendar::Kind::Makeup));
    TimetableBox = new QComboBox(form);
    WeekdayBox = new QComboBox(form);
    // The data is the weekday as Qt counts it, 1 for Monday to 7 for Sunday, the numbering
    // QDate::dayOfWeek gives to weekdayName elsewhere here.
    for (int d = 1; d <= 7; ++d)
        WeekdayBox->addItem(calendar::weekdayName(d), d);
    NoteEdit = new QLineEdit(form);
    NoteEdit->setPlaceholderText(tr("例如：国庆节"));
    AddButton = new QPushButton(tr("添加"), form);
    DeleteButton = new QPushButton(tr("删除这些日期的设置"), form);
    auto *formLayout = new QFormLayout(form);
    formLayout->addRow(tr("开始日期"), StartDate);
    formLayout->addRow(tr("结束日期"), EndDate);
    formLayout->addRow(tr("类型"), KindBox);
    formLayout->addRow(tr("作息时间表"), TimetableBox);
    formLayout->addRow(tr("按星期几上课"), WeekdayBox);
    formLayout->addRow(tr("备注"), NoteEdit);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(AddButton);
    buttons->addWidget(DeleteButton);
    formLayout->addRow(buttons);
    ImportButton = new QPushButton(tr("从 ICS 文件导入节假日…"), form);
    formLayout->addRow(ImportButton);
    ImportProgress = new QProgressBar(form);
    ImportProgress->setVisible(false);
    formLayout->addRow(ImportProgress);

    auto *yearBox = new QGroupBox(tr("全年列表"), this);
    YearBox = new QSpinBox(yearBox);
    YearBox->setRange(2000, 2100);
    YearBox->setSuffix(tr(" 年"));
    // The five columns match the cells fillYearList builds, in the same order. The first must stay
    // the date, since a click on a row reads it back from there.
    YearList = new QTableWidget(0, 5, yearBox);
    YearList->setHorizontalHeaderLabels(
        {tr("日期"), tr("星期"), tr("类型"), tr("内容"), tr("备注")});
    YearList->verticalHeader()->hide();
    YearList->horizontalHeader()->setStretchLastSection(true);
    YearList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    YearList->setSelectionBehavior(QAbstractItemView::SelectRows);
    YearList->setSelectionMode(QAbstractItemView::SingleSelection);
    auto *yearLayout = new QVBoxLayout(yearBox);
    yearLayout->addWidget(YearBox);
    yearLayout->addWidget(YearList, 1);

    auto *datesPage = new QWidget(this);
    auto *right = new QVBoxLayout(datesPage);
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(form);
    right->addWidget(yearBox, 1);
    SchoolYear = new SchoolYearPanel(m_tdm, m_dialogs, this);
    auto *pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("CalendarPages"));
    pages->addTab(datesPage, tr("日期"));
    pages->addTab(SchoolYear, tr("作息期与轮换周"));
    // A term or a rotation may change what today runs, and the month's marks.
    connect(SchoolYear, &SchoolYearPanel::changed, this, [this] {
        // The scheduler is told whatever the dates of the change, as a term or a rotation can
        // cover today without naming it. The year list holds only single dates' settings and is
        // left as it is.
        m_scheduler.reloadCalendarDay();
        colourMonth();
        showDayInfo(Calendar1->selectedDate());
    });

    CloseButton = new QPushButton(tr("关闭"), this);
    PreviewButton = new QPushButton(tr("预览今天和未来 7 天会怎样打铃"), this);
    auto *top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addWidget(pages, 1);
    auto *all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(PreviewButton);
    bottom->addStretch(1);
    bottom->addWidget(CloseButton);
    all->addLayout(bottom);

    const std::initializer_list<std::pair<QObject *, const char *>> names = {
        {Calendar1, "Calendar1"},
        {DayInfo, "DayInfo"},
        {StartDate, "StartDate"},
        {EndDate, "EndDate"},
        {KindBox, "KindBox"},
        {TimetableBox, "TimetableBox"},
        {WeekdayBox, "WeekdayBox"},
        {NoteEdit, "NoteEdit"},
        {AddButton, "AddButton"},
        {DeleteButton, "DeleteButton"},
        {ImportButton, "ImportButton"},
        {ImportProgress, "ImportProgress"},
        {PreviewButton, "PreviewButton"},
        {YearBox, "YearBox"},
        {YearList, "YearList"},
        {CloseButton, "CloseButton"}};
    for (const auto &n : names)
        n.first->setObjectName(QString::fromLatin1(n.second));

    // The start values, before the connections: the store is read when the window is shown.
    const QDate today = m_clock.now().date();
    Calendar1->setSelectedDate(today);
    StartDate->setDate(today);
    EndDate->setDate(today);
    YearBox->setValue(today.year());

    connect(KindBox, &QComboBox::currentIndexChanged, this, [this] { kindChanged(); });
    // A click also moves the form's dates, while a mere change of selection, by the keyboard for
    // instance, only renews the day's line and leaves a range being entered alone.
    connect(Calendar1, &QCalendarWidget::clicked, this, &CalendarWindow::dateSelected);
    connect(Calendar1, &QCalendarWidget::selectionChanged, this,
            [this] { showDayInfo(Calendar1->selectedDate()); });
    connect(Calendar1, &QCalendarWidget::currentPageChanged, this, [this] { colourMonth(); });
    // Pulls the end along when the start passes it: with an end of 2024-10-01, a start of
    // 2024-10-05 makes the end 2024-10-05 too. A later end stays, so a range can be moved at its
    // beginning without losing its end.
    connect(StartDate, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (EndDate->date() < d)
            EndDate->setDate(d);
    });
    connect(YearBox, &QSpinBox::valueChanged, this, [this] { fillYearList(); });
    connect(YearList, &QTableWidget::cellClicked, this, [this](int row, int) {
        // Parsed with the format fillYearList wrote it in; the two must stay the same.
        const QDate d = QDate::fromString(YearList->item(row, 0)->text(), kDateFormat);
        // Selecting a date by code does not emit clicked, so the form is filled by the explicit
        // call that follows.
        Calendar1->setSelectedDate(d);
        dateSelected(d);
    });
    connect(AddButton, &QPushButton::clicked, this, &CalendarWindow::AddButtonClick);
    connect(DeleteButton, &QPushButton::clicked, this, &CalendarWindow::DeleteButtonClick);
    connect(ImportButton, &QPushButton::clicked, this, &CalendarWindow::ImportButtonClick);
    connect(PreviewButton, &QPushButton::clicked, this, &CalendarWindow::PreviewButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);

    m_import = std::make_unique<calendar::IcsImportJob>();
    connect(m_import.get(), &calendar::IcsImportJob::planRead, this, &CalendarWindow::planRead);
    // The first count replaces the busy range of 0 to 0 with a real one, and the bar turns from
    // moving to and fro to showing a share.
    connect(m_import.get(), &calendar::IcsImportJob::progress, this, [this](int done, int total) {
        ImportProgress->setRange(0, total);
        ImportProgress->setValue(done);
    });
    connect(m_import.get(), &calendar::IcsImportJob::applied, this, &CalendarWindow::importApplied);
    connect(m_import.get(), &calendar::IcsImportJob::failed, this, [this](const QString &why) {
        // The form is released before the dialog opens, and importFinished comes after both. The
        // other ways an import can end keep this order.
        endImport();
        m_dialogs.ShowError(tr("校历没有导入，什么也没有写入：") + why);
        emit importFinished();
    });

    // The items were added before the connection existed, so the first kind, no broadcast, gets
    // its state by hand: both the timetable and the weekday box disabled.
    kindChanged();
}

// Defined here, where the import job and the preview window are complete types, which deleting
// them through a smart pointer needs.
CalendarWindow::~CalendarWindow() = default;

void CalendarWindow::showEvent(QShowEvent *event)
{
    // Read anew at each showing, so changes made elsewhere while the window was closed are picked
    // up.
    refresh();
    QDialog::showEvent(event);
}

QStringList CalendarWindow::timetables() const
{
    try {
        return m_tdm.timetableNames();
    } catch (const std::exception &) {
        // With a store that cannot be read the timetable box merely stays empty; the views that
        // read the store themselves report the error.
        return {};
    }
}

void CalendarWindow::refresh()
{
    // Clearing the box loses its selection, so the timetable is found again by name. If it is
    // gone, the box stays on the first of the new list.
    const QString kept = TimetableBox->currentText();
    TimetableBox->clear();
    TimetableBox->addItems(timetables());
    const int at = TimetableBox->findText(kept);
    if (at >= 0)
        TimetableBox->setCurrentIndex(at);
    SchoolYear->refresh();
    colourMonth();
    fillYearList();
    showDayInfo(Calendar1->selectedDate());
}

void CalendarWindow::kindChanged()
{
    // Enables only the box the chosen kind needs: the timetable for a special day, the weekday for
    // a makeup day, neither for a day without broadcast.
    const auto kind = calendar::Kind(KindBox->currentData().toInt());
    TimetableBox->setEnabled(kind == calendar::Kind::Special);
    WeekdayBox->setEnabled(kind == calendar::Kind::Makeup);
}

void CalendarWindow::dateSelected(const QDate &date)
{
    // The start goes first, as it may push the end along; setting the end afterwards makes the
    // range this one day whichever way the date moved.
    StartDate->setDate(date);
    EndDate->setDate(date);
    showDayInfo(date);
}

void CalendarWindow::showDayInfo(const QDate &date)
{
    try {
        // Asks for the decision with the scheduler's active timetable as the usual one, its name
        // trimmed of blanks and control characters. The answer already accounts for the date's
        // settings, so the text below only words it.
        const calendar::DayRun day = calendar::decide(
            m_tdm.Conn1(), date, trimBlanksAndControls(m_scheduler.activeTimetableName()),
            m_tdm.timetableNames());
        QString text =
            tr("%1 %2：").arg(date.toString(kDateFormat), calendar::weekdayName(date.dayOfWeek()));
        if (day.noBroadcast) {
            text += tr("不播音，全天不打铃");
        } else {
            // The timetable named here is the one that rings. A makeup weekday is added to it, and
            // so is a chosen timetable that no longer exists, so the user sees why another one is
            // used.
            text += tr("按“%1”打铃").arg(day.timetable);
            if (day.makeupDay)
                text += tr("，按%1上课").arg(calendar::weekdayName(day.weekday));
            if (!day.missingTimetable.isEmpty())
                text += tr("（指定的“%1”已不存在）").arg(day.missingTimetable);
        }
        if (!day.note.isEmpty())
            text += tr("（%1）").arg(day.note);
        const QString year = calendar::schoolYearCaption(day);
        if (!year.isEmpty())
            text += tr("　") + year;
        DayInfo->setText(text);
    } catch (const std::exception &e) {
        // A failed read is shown in the line itself, without a dialog, as this runs at each move
        // of the selection.
        DayInfo->setText(QString::fromUtf8(e.what()));
    }
}

void CalendarWindow::colourMonth()
{
    Calendar1->setDateTextFormat(QDate(), QTextCharFormat()); // clears every date's format
    const QDate first(Calendar1->yearShown(), Calendar1->monthShown(), 1);
    // The page shows a few days of the months around it too.
    const QDate from = first.addDays(-7);
    // Spans more than the six weeks a page can show. For May 2024 it runs from 24 April to 15
    // June, the first of June plus 14 days.
    const QDate to = first.addMonths(1).addDays(14);
    try {
        // The days of a term are underlined, a rotation's weeks named in the tip.
        calendar::DateExceptions rules;
        // Terms and rotations are read once for the whole page and passed to decide for each day.
        // The date settings in `rules` stay empty; they are painted from the year lists further
        // down.
        rules.terms = calendartables::terms(m_tdm.Conn1());
        rules.rotations = calendartables::rotations(m_tdm.Conn1());
        const QStringList names = timetables();
        for (QDate d = from; d <= to; d = d.addDays(1)) {
            // No active timetable is given, since only the term and the rotation week are taken
            // from the result.
            const calendar::DayRun run = calendar::decide(d, QString(), names, rules);
            const QString caption = calendar::schoolYearCaption(run);
            if (caption.isEmpty())
                continue;
            QTextCharFormat f;
            f.setFontUnderline(!run.term.isEmpty());
            f.setToolTip(caption);
            Calendar1->setDateTextFormat(d, f);
        }
        // The span can touch two years. For January 2025 it begins on 2024-12-25 and ends on
        // 2025-02-15, so the lists of both 2024 and 2025 are needed.
        QList<calendar::YearEntry> entries = calendar::yearList(m_tdm.Conn1(), from.year());
        if (to.year() != from.year())
            entries += calendar::yearList(m_tdm.Conn1(), to.year());
        // No-broadcast is painted last: it is what the day does.
        for (calendar::Kind kind :
             {calendar::Kind::Makeup, calendar::Kind::Special, calendar::Kind::NoBroadcast}) {
            // One pass over the entries for each kind, so that on a date with several settings the
            // later kind's colour replaces the earlier one.
            for (const calendar::YearEntry &e : entries) {
                if (e.kind != kind || e.date < from || e.date > to)
                    continue;
                // Starts from the format the date already has; a fresh one would drop the term's
                // underline.
                QTextCharFormat f = Calendar1->dateTextFormat(e.date);
                f.setBackground(colourOf(kind));
                f.setFontWeight(QFont::Bold);
                // The tip so far, the school year's caption or that of a kind painted before,
                // moves to the lines below the new one. On a date with two settings both can be
                // read, the last painted on top.
                const QString year = f.toolTip();
                f.setToolTip(calendar::kindName(kind) + tr("：") + e.what +
                             (e.note.isEmpty() ? QString() : tr("（%1）").arg(e.note)) +
                             (year.isEmpty() ? QString() : QLatin1Char('\n') + year));
                Calendar1->setDateTextFormat(e.date, f);
            }
        }
    } catch (const std::exception &e) {
        m_dialogs.ShowError(QString::fromUtf8(e.what()));
    }
}

void CalendarWindow::fillYearList()
{
    // Emptied before the read, so a failure leaves no rows of another year under the number in
    // YearBox.
    YearList->setRowCount(0);
    QList<calendar::YearEntry> entries;
    try {
        entries = calendar::yearList(m_tdm.Conn1(), YearBox->value());
    } catch (const std::exception &e) {
        m_dialogs.ShowError(QString::fromUtf8(e.what()));
        return;
    }
    YearList->setRowCount(entries.size());
    for (int r = 0; r < entries.size(); ++r) {
        const calendar::YearEntry &e = entries.at(r);
        const QStringList cells = {e.date.toString(kDateFormat),
                                   calendar::weekdayName(e.date.dayOfWeek()),
                                   calendar::kindName(e.kind), e.what, e.note};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            item->setBackground(colourOf(e.kind));
            YearList->setItem(r, c, item);
        }
    }
    YearList->resizeColumnsToContents();
}

void CalendarWindow::AddButtonClick()
{
    calendar::Edit edit;
    // The fields are copied whatever the kind, those of disabled boxes included. The change note
    // below names the timetable or the weekday only for the kind that uses it.
    edit.kind = calendar::Kind(KindBox->currentData().toInt());
    edit.from = StartDate->date();
    edit.to = EndDate->date();
    edit.timetable = TimetableBox->currentText();
    edit.weekday = WeekdayBox->currentData().toInt();
    edit.note = NoteEdit->text();
    try {
        // Two ways to fail: a refusal comes back as text for the user, a fault of the store as an
        // exception. Either returns before the note and leaves the form as filled in, so that it
        // can be corrected.
        const QString refused = calendar::apply(m_tdm.Conn1(), edit, m_tdm.timetableNames());
        if (!refused.isEmpty()) {
            m_dialogs.ShowMessageWarning(refused);
            return;
        }
    } catch (const std::exception &e) {
        m_dialogs.ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // A range of special days reads "2024-10-01 至 2024-10-07" followed by a blank and the
    // timetable's name; a single day leaves out the second date, and a day without broadcast adds
    // nothing. The text goes last here, while a deletion passes its own in the place before and
    // leaves the last one empty.
    changenotes::note(m_tdm, QStringLiteral("校历：") + calendar::kindName(edit.kind), {},
                      edit.from.toString(kDateFormat) +
                          (edit.to != edit.from
                               ? QStringLiteral(" 至 ") + edit.to.toString(kDateFormat)
                               : QString()) +
                          (edit.kind == calendar::Kind::Special ? QLatin1Char(' ') + edit.timetable
                           : edit.kind == calendar::Kind::Makeup
                               ? QLatin1Char(' ') + calendar::weekdayName(edit.weekday)
                               : QString()));
    NoteEdit->clear();
    touchToday(edit.from, edit.to);
    refresh();
}

void CalendarWindow::DeleteButtonClick()
{
    const QDate from = StartDate->date();
    const QDate to = EndDate->date();
    const QString range =
        from == to ? from.toString(kDateFormat)
                   : tr("%1 至 %2").arg(from.toString(kDateFormat), to.toString(kDateFormat));
    if (!m_dialogs.AskYesNo(
            tr("确定删除 %1 的全部校历设置？这些日期将按平常的作息打铃。").arg(range)))
        return;
    QString refused;
    int removed = 0;
    try {
        // Below 0 the removal was refused and `refused` says why, 0 means the dates had no
        // settings, and above 0 it is the number removed. Only the last is written to the change
        // notes.
        removed = calendar::remove(m_tdm.Conn1(), from, to, &refused);
    } catch (const std::exception &e) {
        m_dialogs.ShowError(QString::fromUtf8(e.what()));
        return;
    }
    if (removed < 0) {
        m_dialogs.ShowMessageWarning(refused);
        return;
    }
    if (removed > 0)
        changenotes::note(m_tdm, QStringLiteral("校历：清除"),
                          QStringLiteral("%1（%2 项）").arg(range).arg(removed), {});
    if (removed == 0)
        m_dialogs.ShowMessageInfo(tr("%1 没有校历设置").arg(range));
    touchToday(from, to);
    refresh();
}

void CalendarWindow::touchToday(const QDate &from, const QDate &to)
{
    // Both ends count. A change that leaves today out does not disturb the running day, as the
    // scheduler needs only today's decision from here.
    const QDate today = m_clock.now().date();
    if (today >= from && today <= to)
        m_scheduler.reloadCalendarDay();
}

void CalendarWindow::setImporting(bool on)
{
    ImportProgress->setVisible(on);
    // Set on switching off too, so the next import does not begin with the last one's count.
    ImportProgress->setRange(0, 0); // busy until the first step is counted
    ImportProgress->setFormat(tr("正在导入… %p%"));
    // Keeps the user from changing settings by hand, or starting a second import, while one is
    // under way.
    for (QPushButton *b : {AddButton, DeleteButton, ImportButton})
        b->setEnabled(!on);
}

void CalendarWindow::endImport()
{
    setImporting(false);
    // Dropped with the end of the import; whoever still needs the plan must copy it first.
    m_importing = {};
}

void CalendarWindow::ImportButtonClick()
{
    if (m_import->busy())
        return;
    // Without a chooser, or with the choice cancelled, nothing has begun: the form stays enabled
    // and importFinished is not emitted.
    const QString path = chooseIcsFile ? chooseIcsFile() : QString();
    if (path.isEmpty())
        return;
    // Before the read, so that endImport finds the state it has to undo however soon the answer
    // comes.
    setImporting(true);
    m_import->read(path);
}

void CalendarWindow::planRead(const calendar::IcsPlan &plan)
{
    // Three ways end here with nothing written: the file gave an error, it holds nothing that can
    // be imported, or the user declines. Each releases the form and emits importFinished; only a
    // yes goes on to the apply.
    if (!plan.error.isEmpty()) {
        endImport();
        m_dialogs.ShowMessageWarning(plan.error);
        emit importFinished();
        return;
    }
    if (plan.empty()) {
        endImport();
        m_dialogs.ShowMessageInfo(tr("文件中没有可导入的全天事件，未导入。\n") +
                                  calendar::describe(plan));
        emit importFinished();
        return;
    }
    if (!m_dialogs.AskYesNo(calendar::describe(plan) + tr("\n\n确定导入？"))) {
        endImport();
        emit importFinished();
        return;
    }
    // Kept because the result handed to importApplied is used only for its description; the dates
    // come from this copy.
    m_importing = plan;
    // The job is given the connection's specification, not the Conn1 this window reads through.
    m_import->apply(m_tdm.connectionSpec(), plan);
}

void CalendarWindow::importApplied(const calendar::IcsResult &result)
{
    // Copied before endImport, which empties m_importing.
    const calendar::IcsPlan plan = m_importing;
    endImport();
    const QDate today = m_clock.now().date();
    // Goes by the dates in the plan, without-broadcast and makeup days alike. One hit is enough,
    // and touchToday is then given today as a range of a single day.
    bool touchesToday = false;
    for (const calendartables::NoBroadcastDay &d : plan.noBroadcast)
        touchesToday = touchesToday || d.date == today;
    for (const calendartables::MakeupDay &d : plan.makeup)
        touchesToday = touchesToday || d.date == today;
    if (touchesToday)
        touchToday(today, today);
    // Renewed before the message opens, so the imported dates are already in view behind it.
    refresh();
    m_dialogs.ShowMessageInfo(calendar::describe(result));
    emit importFinished();
}

void CalendarWindow::PreviewButtonClick()
{
    // Made on the first click and used again afterwards, so there is one preview at most for this
    // window.
    if (!m_preview)
        m_preview =
            std::make_unique<WeekPreviewWindow>(m_tdm, m_scheduler, m_clock, m_dialogs, this);
    // Copied at each click, so a chooser set after the preview was made still reaches it.
    m_preview->choosePdfFile = choosePdfFile;
    // Calling show on a window already visible causes no new show event, so an open preview is
    // renewed here and then brought to the front.
    if (m_preview->isVisible())
        m_preview->refresh();
    m_preview->show();
    m_preview->raise();
}
