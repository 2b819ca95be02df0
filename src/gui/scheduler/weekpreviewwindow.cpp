/*
 * Shows the coming days as a picture and a tree, and exports them to PDF. Each showing calls
 * refresh, which loads m_days; the picture, the tree and the export all draw from that list, so an
 * export holds the days as last refreshed. Entry rows in the tree carry their file path as user
 * data on column 0, while day and problem rows carry none, and the audition uses this to tell what
 * it can play.
 */
#include "gui/scheduler/weekpreviewwindow.h"

#include "base/textrules.h"
#include "calendar/calendaredit.h"
#include "calendar/dayrun.h"
#include "gui/scheduler/timelinepicture.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "scheduler/scheduler.h"
#include "store/tdm.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace
{
// The window opens 980 wide, which leaves 40 pixels around the picture for the layout's margins.
constexpr int kPictureWidth = 940;

// Builds the one-line summary of a day that heads it in both the tree and the PDF. A no-broadcast
// day skips the timetable, make-up, rotation, term and count parts, but its note and problem count
// are still added.
QString dayLine(const preview::Day &d)
{
    QString line = d.run.date.toString(QStringLiteral("yyyy-MM-dd ")) +
                   calendar::weekdayName(d.run.date.dayOfWeek()) +
                   QCoreApplication::translate("WeekPreviewWindow", "：");
    if (d.run.noBroadcast) {
        line += QCoreApplication::translate("WeekPreviewWindow", "不播音，全天不打铃");
    } else {
        line += QCoreApplication::translate("WeekPreviewWindow", "按“%1”打铃").arg(d.run.timetable);
        if (d.run.makeupDay)
            line += QCoreApplication::translate("WeekPreviewWindow", "，调休按%1上课")
                        .arg(calendar::weekdayName(d.run.weekday));
        if (d.run.specialDay)
            line += QCoreApplication::translate("WeekPreviewWindow", "（特殊作息日）");
        // Week 0 is a real rotation week; only a negative number means that none applies.
        if (d.run.rotationWeek >= 0)
            line += QCoreApplication::translate("WeekPreviewWindow", "，%1 周")
                        .arg(calendar::weekLetter(d.run.rotationWeek));
        if (!d.run.term.isEmpty())
            line +=
                QCoreApplication::translate("WeekPreviewWindow", "，作息期“%1”").arg(d.run.term);
        line += QCoreApplication::translate("WeekPreviewWindow", "，%1 项").arg(d.blocks.size());
        if (d.shifted)
            line += QCoreApplication::translate("WeekPreviewWindow", "（今天临时变更了时间）");
    }
    if (!d.run.note.isEmpty())
        line += QCoreApplication::translate("WeekPreviewWindow", "（%1）").arg(d.run.note);
    if (d.problemCount())
        line +=
            QCoreApplication::translate("WeekPreviewWindow", "  ⚠ %1 个问题").arg(d.problemCount());
    return line;
}
} // namespace

WeekPreviewWindow::WeekPreviewWindow(TDM &tdm, Scheduler &scheduler, const Clock &clock,
                                     Dialogs &dialogs, QWidget *parent)
    : QDialog(parent), m_tdm(tdm), m_scheduler(scheduler), m_clock(clock), m_dialogs(dialogs)
{
    setWindowTitle(tr(kCaption));
    resize(980, 720);
    Picture = new QLabel(this);
    Legend = new QLabel(this);
    Legend->setTextFormat(Qt::RichText);
    QStringList parts;
    // The swatches take their colours from timeline::colourOf, as the blocks do, so the legend
    // follows a change of colour there.
    for (preview::Kind k : {preview::Kind::Bell, preview::Kind::Music, preview::Kind::Reading,
                            preview::Kind::Station})
        parts << QStringLiteral("<span style='background:%1'>&nbsp;&nbsp;&nbsp;&nbsp;</span> %2")
                     .arg(timeline::colourOf(k).name(), preview::kindName(k));
    parts << tr("<span style='border:2px solid red; color:red'>红框 = 有问题</span>");
    parts << tr("<span style='background:%1'>&nbsp;不播音&nbsp;</span>")
                 .arg(timeline::kNoBroadcastShade.name());
    Legend->setText(parts.join(QStringLiteral("&nbsp;&nbsp;&nbsp;")));
    DayTree = new QTreeWidget(this);
    DayTree->setColumnCount(4);
    DayTree->setHeaderLabels({tr("日期 / 时间"), tr("类型"), tr("主题"), tr("内容")});
    ExportButton = new QPushButton(tr("导出 PDF（张贴用）"), this);
    CloseButton = new QPushButton(tr("关闭"), this);
    AuditionButton = new QPushButton(tr("试听选中的一项"), this);
    AuditionButton->setEnabled(false);
    auto *all = new QVBoxLayout(this);
    all->addWidget(Picture);
    all->addWidget(Legend);
    all->addWidget(DayTree, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(AuditionButton);
    buttons->addWidget(ExportButton);
    buttons->addStretch(1);
    buttons->addWidget(CloseButton);
    all->addLayout(buttons);
    Picture->setObjectName(QStringLiteral("Picture"));
    Legend->setObjectName(QStringLiteral("Legend"));
    DayTree->setObjectName(QStringLiteral("DayTree"));
    ExportButton->setObjectName(QStringLiteral("ExportButton"));
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    AuditionButton->setObjectName(QStringLiteral("AuditionButton"));
    connect(AuditionButton, &QPushButton::clicked, this, &WeekPreviewWindow::AuditionButtonClick);
    // The current item can be null, for example after the tree is cleared, so it is tested before
    // its data is read.
    connect(DayTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        AuditionButton->setEnabled(item && !item->data(0, Qt::UserRole).isNull());
    });
    // AuditionButtonClick works on the current item, which the double-click has already selected;
    // the test here keeps day and problem rows silent.
    connect(DayTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (item && !item->data(0, Qt::UserRole).isNull())
            AuditionButtonClick();
    });
    connect(ExportButton, &QPushButton::clicked, this, &WeekPreviewWindow::ExportButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

void WeekPreviewWindow::showEvent(QShowEvent *event)
{
    // The days are loaded before the base class handles the event, so the window has its content
    // when it appears.
    refresh();
    QDialog::showEvent(event);
}

// Reloads m_days, then rebuilds the picture and the tree from it. If loading throws, the error is
// shown and the list emptied, and the rebuilding still runs, so no stale days stay on view.
void WeekPreviewWindow::refresh()
{
    try {
        const bool sunny = m_scheduler.modes().sunnyMode();
        m_days = preview::week(m_tdm.Conn1(), m_clock.now().date(), kDays,
                               trimBlanksAndControls(m_scheduler.activeTimetableName()), sunny);
        // Today as the day plan holds it, a temporary shift included.
        const calendar::DayRun &today = m_scheduler.calendarDay();
        // The plan's times replace the stored ones only if the scheduler's day has the same date
        // and timetable as the first previewed day. Otherwise, for example when the two disagree
        // on the date around midnight, they would describe a different day.
        if (!m_days.isEmpty() && today.date == m_days.first().run.date &&
            today.timetable == m_days.first().run.timetable) {
            preview::PlanTimes times;
            const DayPlan &plan = m_scheduler.dayPlan();
            // Plan rows count from 1, so the loop includes entryCount itself. The entry id is the
            // key by which withPlanTimes can match the times to the blocks.
            for (int r = 1; r <= plan.entryCount(); ++r)
                times.insert(plan.cell(r, DayPlan::Id).toInt(),
                             {plan.cell(r, DayPlan::Start), plan.cell(r, DayPlan::End)});
            m_days.first() = preview::withPlanTimes(m_days.first(), times, sunny);
        }
    } catch (const std::exception &e) {
        m_dialogs.ShowError(QString::fromUtf8(e.what()));
        m_days.clear();
    }
    Picture->setPixmap(
        QPixmap::fromImage(timeline::draw(m_days, timeline::layoutFor(m_days, kPictureWidth))));
    DayTree->clear();
    for (const preview::Day &d : m_days) {
        auto *top = new QTreeWidgetItem(DayTree, {dayLine(d)});
        // Spanning needs the item to be in a tree already, which the constructor's parent argument
        // has seen to.
        top->setFirstColumnSpanned(true);
        if (d.problemCount())
            top->setForeground(0, QColor(200, 0, 0));
        for (const QString &p : d.problems) {
            auto *item = new QTreeWidgetItem(top, {QStringLiteral("⚠ ") + p});
            item->setFirstColumnSpanned(true);
            item->setForeground(0, QColor(200, 0, 0));
        }
        for (const preview::Block &b : d.blocks) {
            auto *item = new QTreeWidgetItem(
                top, {b.entry.playtime + QStringLiteral(" – ") + b.entry.endtime,
                      preview::kindName(b.kind), b.entry.name, b.entry.filepath});
            item->setForeground(1, timeline::colourOf(b.kind));
            item->setData(0, Qt::UserRole, b.entry.filepath); // what the audition plays
            for (const QString &p : b.problems) {
                auto *problem = new QTreeWidgetItem(item, {QStringLiteral("⚠ ") + p});
                problem->setFirstColumnSpanned(true);
                problem->setForeground(0, QColor(200, 0, 0));
            }
            item->setExpanded(true);
        }
        top->setExpanded(true);
    }
    // This comes last because the width is measured from the rows just added.
    DayTree->resizeColumnToContents(0);
}

// Writes a heading, the picture and the text list in that order. y is the next free pixel row on
// the current page and moves down with each part.
void WeekPreviewWindow::ExportButtonClick()
{
    // An unset callback and an empty answer both count as a cancel and end without a message.
    const QString path = choosePdfFile ? choosePdfFile() : QString();
    if (path.isEmpty())
        return;
    QPdfWriter pdf(path);
    pdf.setPageOrientation(QPageLayout::Landscape);
    pdf.setTitle(tr("打铃预览"));
    // The resolution has to be set before the page size is worked out below, since that size is in
    // pixels at this resolution.
    pdf.setResolution(120);
    QPainter p;
    if (!p.begin(&pdf)) {
        m_dialogs.ShowMessageWarning(tr("无法写入文件：%1").arg(path));
        return;
    }
    // The painter's origin already lies inside the page margins, so only the size of the paintable
    // area is taken and its offset is dropped.
    const QRect page(QPoint(0, 0), pdf.pageLayout().paintRectPixels(pdf.resolution()).size());
    QFont f = p.font();
    f.setPixelSize(18);
    p.setFont(f);
    int y = 0;
    p.drawText(QRect(0, y, page.width(), 30), Qt::AlignLeft | Qt::AlignVCenter,
               tr("打铃预览 %1 起 %2 天")
                   .arg(m_clock.now().date().toString(QStringLiteral("yyyy-MM-dd")))
                   .arg(kDays));
    y += 36;
    // The layout is made anew for the page width, so the picture is drawn at full size instead of
    // being scaled up from the window's. For 8 days it is 24 + 8 * 34 + 1 = 297 pixels high, and
    // the list then starts at y = 36 + 297 + 12 = 345.
    const QImage picture = timeline::draw(m_days, timeline::layoutFor(m_days, page.width()));
    p.drawImage(QPoint(0, y), picture);
    y += picture.height() + 12;
    f.setPixelSize(13);
    p.setFont(f);
    for (const preview::Day &d : m_days) {
        // The lines of one day are gathered first, in the tree's order but without the file paths,
        // so that one loop below handles the page breaks for all of them.
        QStringList lines = {dayLine(d)};
        for (const QString &problem : d.problems)
            lines << QStringLiteral("    ⚠ ") + problem;
        for (const preview::Block &b : d.blocks) {
            lines << QStringLiteral("    %1 – %2  %3  %4")
                         .arg(b.entry.playtime, b.entry.endtime, preview::kindName(b.kind),
                              b.entry.name);
            for (const QString &problem : b.problems)
                lines << QStringLiteral("        ⚠ ") + problem;
        }
        for (const QString &line : lines) {
            // A line needs its full 20 pixels. On a page 900 high, the line at 865 ends at 885 and
            // fits, while the next at 885 would end at 905 and starts a new page at 0.
            if (y + 20 > page.height()) {
                pdf.newPage();
                y = 0;
            }
            p.drawText(QRect(0, y, page.width(), 20), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += 20;
        }
    }
    // Ending the painter finishes the document, so success is reported only after it.
    if (!p.end()) {
        m_dialogs.ShowMessageWarning(tr("无法写入文件：%1").arg(path));
        return;
    }
    m_dialogs.ShowMessageInfo(tr("已导出：%1").arg(path));
}

void WeekPreviewWindow::AuditionButtonClick()
{
    // This is a public slot and can be called without the button, so it repeats the check that the
    // current row is an entry.
    QTreeWidgetItem *item = DayTree->currentItem();
    if (!item || item->data(0, Qt::UserRole).isNull())
        return;
    m_scheduler.audition(item->data(0, Qt::UserRole).toString());
}
