/*
 * Builds the form for terms and rotations and carries its edits to the calendar tables. refresh()
 * reads both tables into m_terms and m_rotations and fills the lists in the same order, so a row
 * number in a list is also the index of its record. Picking a row copies that record into the form
 * below the list. The save and delete slots take the form and the selected row, let calendar's
 * functions decide, and show the refusal text or the exception. Only when that went through do
 * they write a change note, call refresh() and emit changed().
 */
#include "gui/scheduler/schoolyearpanel.h"

#include "editing/changenotes.h"

#include "calendar/dayrun.h"
#include "calendar/schoolyear.h"
#include "platform/dialogs.h"
#include "store/tdm.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>

namespace ct = calendartables;

namespace
{
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
// Only marked for translation here; fill() translates it when a box is filled, with the same
// "SchoolYearPanel" context. The two must stay equal or the lookup finds nothing.
const char kAsTheTerm[] = QT_TRANSLATE_NOOP("SchoolYearPanel", "（按作息期）");
const char kAnyTerm[] = QT_TRANSLATE_NOOP("SchoolYearPanel", "（不限作息期）");
// The first item that stands for "none chosen" carries this as its data.
constexpr int kPlaceholderRole = Qt::UserRole + 1;

// A read-only table in which a click selects one whole row. replacing() leans on this: it looks at
// the cell in column 0 alone to learn whether the row is selected.
QTableWidget *list(QWidget *parent, const QStringList &headers)
{
    auto *t = new QTableWidget(0, int(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    t->setMinimumHeight(90);
    return t;
}

QDateEdit *dateEdit(QWidget *parent, const QString &name)
{
    auto *d = new QDateEdit(QDate::currentDate(), parent);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(kDateFormat);
    return d;
}

// Refills a box and keeps the user's choice by its text, since the indexes may shift when names
// are added or removed. If the old text is gone, the box stays on its first item. A null `first`
// means the box has no "none chosen" item.
void fill(QComboBox *box, const char *first, const QStringList &items)
{
    // Must be read before clear(), which empties the current text too.
    const QString kept = box->currentText();
    box->clear();
    if (first != nullptr) {
        box->addItem(QCoreApplication::translate("SchoolYearPanel", first));
        // choice() recognises the item by this mark and not by its text, so the wording and its
        // translation can change freely.
        box->setItemData(0, true, kPlaceholderRole);
    }
    box->addItems(items);
    const int at = box->findText(kept);
    if (at >= 0)
        box->setCurrentIndex(at);
}

// The box's choice, with the placeholder first item as empty text.
QString choice(const QComboBox *box)
{
    // The test is <= 0 because index -1, left by a findText() that found nothing, also counts as
    // "none chosen" in a box with the placeholder. A box without the placeholder gives its current
    // text even at index 0.
    return box->currentIndex() <= 0 && box->count() > 0 &&
                   box->itemData(0, kPlaceholderRole).toBool()
               ? QString()
               : box->currentText();
}
} // namespace

SchoolYearPanel::SchoolYearPanel(TDM &tdm, Dialogs &dialogs, QWidget *parent)
    : QGroupBox(tr("作息期与轮换周"), parent), m_tdm(tdm), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("SchoolYearPanel"));
    TermList = list(this, {tr("作息期"), tr("开始"), tr("结束"), tr("作息时间表")});
    TermList->setObjectName(QStringLiteral("TermList"));
    TermName = new QLineEdit(this);
    TermName->setObjectName(QStringLiteral("TermName"));
    TermName->setPlaceholderText(tr("如：夏季作息期"));
    TermFirst = dateEdit(this, QStringLiteral("TermFirst"));
    TermLast = dateEdit(this, QStringLiteral("TermLast"));
    TermTimetable = new QComboBox(this);
    TermTimetable->setObjectName(QStringLiteral("TermTimetable"));
    SaveTermButton = new QPushButton(tr("保存作息期"), this);
    SaveTermButton->setObjectName(QStringLiteral("SaveTermButton"));
    DeleteTermButton = new QPushButton(tr("删除作息期"), this);
    DeleteTermButton->setObjectName(QStringLiteral("DeleteTermButton"));

    RotationList = list(this, {tr("轮换周"), tr("A 周的星期一"), tr("作息期"), tr("各周")});
    RotationList->setObjectName(QStringLiteral("RotationList"));
    RotationName = new QLineEdit(this);
    RotationName->setObjectName(QStringLiteral("RotationName"));
    RotationName->setPlaceholderText(tr("如：单双周"));
    // dateEdit() starts on today. dayOfWeek() runs from 1 for Monday to 7 for Sunday, so the shift
    // below takes a Wednesday back 1 - 3 = -2 days and leaves a Monday where it is.
    RotationAnchor = dateEdit(this, QStringLiteral("RotationAnchor"));
    // An anchor is a Monday: a new rotation starts from this week's.
    RotationAnchor->setDate(RotationAnchor->date().addDays(1 - RotationAnchor->date().dayOfWeek()));
    RotationTerm = new QComboBox(this);
    RotationTerm->setObjectName(QStringLiteral("RotationTerm"));
    RotationWeeks = new QSpinBox(this);
    RotationWeeks->setObjectName(QStringLiteral("RotationWeeks"));
    RotationWeeks->setRange(calendar::kMinRotationWeeks, calendar::kMaxRotationWeeks);
    RotationWeeks->setSuffix(tr(" 周"));
    auto *weekGrid = new QHBoxLayout;
    // All boxes the spin box's range can ask for are made once, so an index below
    // RotationWeeks->value() is valid in WeekBoxes. weeksChanged() then only shows or hides them.
    for (int i = 0; i < calendar::kMaxRotationWeeks; ++i) {
        auto *box = new QComboBox(this);
        box->setObjectName(QStringLiteral("Week") + calendar::weekLetter(i));
        box->setToolTip(tr("%1 周的作息时间表").arg(calendar::weekLetter(i)));
        WeekBoxes << box;
        weekGrid->addWidget(box);
    }
    SaveRotationButton = new QPushButton(tr("保存轮换周"), this);
    SaveRotationButton->setObjectName(QStringLiteral("SaveRotationButton"));
    DeleteRotationButton = new QPushButton(tr("删除轮换周"), this);
    DeleteRotationButton->setObjectName(QStringLiteral("DeleteRotationButton"));

    auto *termForm = new QFormLayout;
    termForm->addRow(tr("名称"), TermName);
    auto *termDates = new QHBoxLayout;
    termDates->addWidget(TermFirst);
    termDates->addWidget(TermLast);
    termForm->addRow(tr("开始 / 结束"), termDates);
    termForm->addRow(tr("作息时间表"), TermTimetable);
    auto *termButtons = new QHBoxLayout;
    termButtons->addWidget(SaveTermButton);
    termButtons->addWidget(DeleteTermButton);
    termForm->addRow(termButtons);
    auto *rotationForm = new QFormLayout;
    rotationForm->addRow(tr("名称"), RotationName);
    rotationForm->addRow(tr("A 周的星期一"), RotationAnchor);
    rotationForm->addRow(tr("只在作息期"), RotationTerm);
    rotationForm->addRow(tr("周数"), RotationWeeks);
    rotationForm->addRow(tr("各周作息"), weekGrid);
    auto *rotationButtons = new QHBoxLayout;
    rotationButtons->addWidget(SaveRotationButton);
    rotationButtons->addWidget(DeleteRotationButton);
    rotationForm->addRow(rotationButtons);

    auto *all = new QVBoxLayout(this);
    all->addWidget(TermList, 1);
    all->addLayout(termForm);
    all->addWidget(RotationList, 1);
    all->addLayout(rotationForm);

    connect(TermList, &QTableWidget::itemSelectionChanged, this, &SchoolYearPanel::termPicked);
    connect(RotationList, &QTableWidget::itemSelectionChanged, this,
            &SchoolYearPanel::rotationPicked);
    // setRange() has already run by now, so its effect on the value did not reach the slot; the
    // direct call at the end of the constructor sets the first visibility of the week boxes.
    connect(RotationWeeks, qOverload<int>(&QSpinBox::valueChanged), this,
            &SchoolYearPanel::weeksChanged);
    connect(SaveTermButton, &QPushButton::clicked, this, &SchoolYearPanel::SaveTermButtonClick);
    connect(DeleteTermButton, &QPushButton::clicked, this, &SchoolYearPanel::DeleteTermButtonClick);
    connect(SaveRotationButton, &QPushButton::clicked, this,
            &SchoolYearPanel::SaveRotationButtonClick);
    connect(DeleteRotationButton, &QPushButton::clicked, this,
            &SchoolYearPanel::DeleteRotationButtonClick);
    // The lists are read by refresh(), when the calendar window is shown.
    weeksChanged();
}

// Asked anew on each call, so a save is checked against the names as they are at that moment and
// not as the boxes were last filled.
QStringList SchoolYearPanel::timetables() const
{
    return m_tdm.timetableNames();
}

void SchoolYearPanel::refresh()
{
    // If either read fails, both lists are emptied, so the tables never show rows that have no
    // record behind them.
    try {
        m_terms = ct::terms(m_tdm.Conn1());
        m_rotations = ct::rotations(m_tdm.Conn1());
    } catch (const std::exception &e) {
        m_terms.clear();
        m_rotations.clear();
        m_dialogs.ShowError(QString::fromUtf8(e.what()));
    }
    // Changing the rows can change the selection. Without the blockers termPicked() and
    // rotationPicked() would run in the middle of the refill and overwrite what the user has typed
    // in the form.
    const QSignalBlocker termsQuiet(TermList);
    const QSignalBlocker rotationsQuiet(RotationList);
    TermList->setRowCount(int(m_terms.size()));
    for (int r = 0; r < m_terms.size(); ++r) {
        const ct::Term &t = m_terms.at(r);
        const QStringList cells{t.name, t.first.toString(kDateFormat), t.last.toString(kDateFormat),
                                t.timetable};
        for (int c = 0; c < cells.size(); ++c)
            TermList->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    RotationList->setRowCount(int(m_rotations.size()));
    for (int r = 0; r < m_rotations.size(); ++r) {
        const ct::Rotation &x = m_rotations.at(r);
        QStringList weeks;
        // An empty entry means the week follows the term's timetable and is shown with that
        // wording. The two-argument arg() replaces both places in one pass, so a "%1" inside a
        // timetable name stays as it is.
        for (int i = 0; i < x.weeks.size(); ++i)
            weeks << tr("%1：%2").arg(calendar::weekLetter(i),
                                      x.weeks.at(i).isEmpty() ? tr("按作息期") : x.weeks.at(i));
        const QStringList cells{x.name, x.anchor.toString(kDateFormat), x.term,
                                weeks.join(tr("，"))};
        for (int c = 0; c < cells.size(); ++c)
            RotationList->setItem(r, c, new QTableWidgetItem(cells.at(c)));
    }
    const QStringList names = timetables();
    // No placeholder here: the term form hands the box's text to saveTerm() as it stands.
    fill(TermTimetable, {}, names);
    for (QComboBox *box : WeekBoxes)
        fill(box, kAsTheTerm, names);
    QStringList terms;
    for (const ct::Term &t : m_terms)
        terms << t.name;
    // Filled from the terms just read, so a new or renamed term can be chosen for a rotation at
    // once.
    fill(RotationTerm, kAnyTerm, terms);
}

// Runs on any selection change. The range check covers a list with no current row, where
// currentRow() is -1.
void SchoolYearPanel::termPicked()
{
    const int r = TermList->currentRow();
    if (r < 0 || r >= m_terms.size())
        return;
    const ct::Term &t = m_terms.at(r);
    TermName->setText(t.name);
    TermFirst->setDate(t.first);
    TermLast->setDate(t.last);
    // A timetable that is no longer in the box gives -1, which leaves the box with nothing chosen
    // and its text empty.
    TermTimetable->setCurrentIndex(TermTimetable->findText(t.timetable));
}

void SchoolYearPanel::rotationPicked()
{
    const int r = RotationList->currentRow();
    if (r < 0 || r >= m_rotations.size())
        return;
    const ct::Rotation &x = m_rotations.at(r);
    RotationName->setText(x.name);
    RotationAnchor->setDate(x.anchor);
    // Index 0 is the placeholder put there by fill(), the form's way to show an empty term; the
    // week boxes below work the same way.
    RotationTerm->setCurrentIndex(x.term.isEmpty() ? 0 : RotationTerm->findText(x.term));
    // A changed value runs weeksChanged() at once, so the right boxes are visible before they are
    // set. Boxes past x.weeks.size() keep their old choice, which does no harm as they are hidden
    // and a save does not read them.
    RotationWeeks->setValue(int(x.weeks.size()));
    for (int i = 0; i < x.weeks.size() && i < WeekBoxes.size(); ++i)
        WeekBoxes.at(i)->setCurrentIndex(
            x.weeks.at(i).isEmpty() ? 0 : WeekBoxes.at(i)->findText(x.weeks.at(i)));
}

// With a value of 3, boxes 0, 1 and 2 are shown. Hidden boxes keep their choice, so lowering the
// count and raising it again brings it back.
void SchoolYearPanel::weeksChanged()
{
    for (int i = 0; i < WeekBoxes.size(); ++i)
        WeekBoxes.at(i)->setVisible(i < RotationWeeks->value());
}

namespace
{
// The name of the row picked in `list`: the save replaces that one (a changed name renames it);
// with none picked the form is a new one.
QString replacing(const QTableWidget *list)
{
    const int r = list->currentRow();
    const QTableWidgetItem *item = r >= 0 ? list->item(r, 0) : nullptr;
    // The current row can outlive its selection, for instance after a Ctrl+click that deselects
    // it. Without isSelected() a save meant as a new entry would replace that row's.
    return item && item->isSelected() ? item->text() : QString();
}
} // namespace

void SchoolYearPanel::SaveTermButtonClick()
{
    const ct::Term term{TermName->text().trimmed(), TermFirst->date(), TermLast->date(),
                        TermTimetable->currentText()};
    try {
        // An empty text means the term was saved; otherwise it is the reason for the refusal, and
        // the form stays as typed for the user to correct.
        const QString refused =
            calendar::saveTerm(m_tdm.Conn1(), term, replacing(TermList), timetables());
        if (!refused.isEmpty()) {
            m_dialogs.ShowMessageWarning(refused);
            return;
        }
        // The picked name is read before refresh() rewrites the rows, so the note holds the old
        // name beside the new description.
        changenotes::note(m_tdm, QStringLiteral("保存作息期"), replacing(TermList),
                          calendar::describeTerm(term));
    } catch (const std::exception &e) {
        m_dialogs.ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // Refreshed before the signal, so whoever handles changed() finds the panel already up to
    // date.
    refresh();
    emit changed();
}

void SchoolYearPanel::DeleteTermButtonClick()
{
    // Taken from the list and not from TermName, which the user may have edited since picking the
    // row.
    const QString name = replacing(TermList);
    if (name.isEmpty()) {
        m_dialogs.ShowMessageWarning(tr("请先在列表中选中要删除的作息期"));
        return;
    }
    if (!m_dialogs.AskYesNo(tr("确定删除作息期“%1”？这些日期将按主窗口选定的作息打铃。").arg(name)))
        return;
    try {
        const QString refused = calendar::deleteTerm(m_tdm.Conn1(), name);
        if (!refused.isEmpty()) {
            m_dialogs.ShowMessageWarning(refused);
            return;
        }
        changenotes::note(m_tdm, QStringLiteral("删除作息期"), name, {});
    } catch (const std::exception &e) {
        m_dialogs.ShowError(QString::fromUtf8(e.what()));
        return;
    }
    refresh();
    emit changed();
}

void SchoolYearPanel::SaveRotationButtonClick()
{
    ct::Rotation rotation{
        RotationName->text().trimmed(), RotationAnchor->date(), choice(RotationTerm), {}};
    // Reads just the visible boxes: with 2 weeks set, rotation.weeks gets two entries whatever the
    // hidden boxes hold. An entry left on the placeholder is stored as empty text.
    for (int i = 0; i < RotationWeeks->value(); ++i)
        rotation.weeks << choice(WeekBoxes.at(i));
    try {
        const QString refused =
            calendar::saveRotation(m_tdm.Conn1(), rotation, replacing(RotationList), timetables());
        if (!refused.isEmpty()) {
            m_dialogs.ShowMessageWarning(refused);
            return;
        }
        changenotes::note(m_tdm, QStringLiteral("保存轮换"), replacing(RotationList),
                          calendar::describeRotation(rotation));
    } catch (const std::exception &e) {
        m_dialogs.ShowError(QString::fromUtf8(e.what()));
        return;
    }
    refresh();
    emit changed();
}

void SchoolYearPanel::DeleteRotationButtonClick()
{
    const QString name = replacing(RotationList);
    if (name.isEmpty()) {
        m_dialogs.ShowMessageWarning(tr("请先在列表中选中要删除的轮换周"));
        return;
    }
    if (!m_dialogs.AskYesNo(tr("确定删除轮换周“%1”？").arg(name)))
        return;
    try {
        // Only an exception stops this deletion; unlike for a term, no refusal text is looked at.
        calendar::deleteRotation(m_tdm.Conn1(), name);
        changenotes::note(m_tdm, QStringLiteral("删除轮换"), name, {});
    } catch (const std::exception &e) {
        m_dialogs.ShowError(QString::fromUtf8(e.what()));
        return;
    }
    refresh();
    emit changed();
}
