/*
 * Paints previewed days as rows of coloured blocks on a shared hour scale. layoutFor first picks
 * the hours that hold all readable times, and draw then places both the hour lines and the blocks
 * through Layout::x, which keeps them aligned. The layout should come from the same days that are
 * drawn, because x pushes times outside its hours onto the nearest edge.
 */
#include "gui/scheduler/timelinepicture.h"

#include "calendar/calendaredit.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTime>

namespace
{
// Seconds since midnight, so "08:30:00" gives 30600; text that is no valid time, "24:00:00"
// included, gives -1.
int secondsOf(const QString &time)
{
    const QTime t = QTime::fromString(time, QStringLiteral("hh:mm:ss"));
    return t.isValid() ? t.msecsSinceStartOfDay() / 1000 : -1;
}
} // namespace

QColor timeline::colourOf(preview::Kind kind)
{
    switch (kind) {
    case preview::Kind::Bell:
        return QColor(235, 140, 20);
    case preview::Kind::Music:
        return QColor(50, 110, 220);
    case preview::Kind::Reading:
        return QColor(30, 150, 70);
    case preview::Kind::Station:
        return QColor(140, 140, 140);
    }
    return Qt::black;
}

int timeline::Layout::x(const QString &time) const
{
    // An unreadable time counts as midnight here and so lands on the left edge of the hours.
    const int s = qMax(0, secondsOf(time));
    const int span = (lastHour - firstHour) * 3600;
    const int inside = qBound(0, s - firstHour * 3600, span);
    // With the default 900 width and hours 6 to 22, "14:00:00" is 28800 of 57600 seconds, so x =
    // 150 + 370 = 520. Ten pixels stay free on the right.
    return kLabelWidth + int(qint64(inside) * (width - kLabelWidth - 10) / span);
}

QRect timeline::Layout::rowRect(int row) const
{
    return QRect(0, kHeaderHeight + row * kRowHeight, width, kRowHeight);
}

timeline::Layout timeline::layoutFor(const QList<preview::Day> &days, int width)
{
    Layout l;
    l.width = width;
    for (const preview::Day &d : days) {
        for (const preview::Block &b : d.blocks) {
            const int start = secondsOf(b.entry.playtime);
            const int end = secondsOf(b.entry.endtime);
            if (start >= 0)
                l.firstHour = qMin(l.firstHour, start / 3600);
            // The end rounds up to a full hour, so "22:10:00" widens the scale to 23, while a
            // start rounds down: "05:40:00" gives 5.
            if (end >= 0)
                l.lastHour = qMax(l.lastHour, qMin(24, (end + 3599) / 3600));
        }
    }
    return l;
}

QImage timeline::draw(const QList<preview::Day> &days, const Layout &l)
{
    QImage image(l.width, kHeaderHeight + int(days.size()) * kRowHeight + 1, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont f = p.font();
    f.setPixelSize(13);
    p.setFont(f);
    // The hours.
    for (int h = l.firstHour; h <= l.lastHour; ++h) {
        const int x = l.x(QTime(h % 24, 0).toString(QStringLiteral("hh:mm:ss")));
        // Hour 24 wraps to "00:00:00", which would land on the left edge, so the last second of
        // the day stands in for it.
        const int xx = h == 24 ? l.x(QStringLiteral("23:59:59")) : x;
        p.setPen(QColor(220, 220, 220));
        p.drawLine(xx, kHeaderHeight, xx, image.height());
        p.setPen(Qt::black);
        p.drawText(QRect(xx - 20, 2, 40, kHeaderHeight - 4), Qt::AlignCenter, QString::number(h));
    }
    for (int row = 0; row < days.size(); ++row) {
        const preview::Day &d = days.at(row);
        const QRect r = l.rowRect(row);
        if (d.run.noBroadcast)
            p.fillRect(r.adjusted(kLabelWidth, 1, 0, -1), kNoBroadcastShade);
        p.setPen(QColor(200, 200, 200));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.setPen(d.problemCount() ? kProblemFrame : Qt::black);
        const QString label = d.run.date.toString(QStringLiteral("MM-dd ")) +
                              calendar::weekdayName(d.run.date.dayOfWeek()) +
                              (d.problemCount() ? QStringLiteral(" ⚠") : QString());
        p.drawText(r.adjusted(6, 0, -(l.width - kLabelWidth), 0), Qt::AlignVCenter, label);
        if (d.run.noBroadcast) {
            p.setPen(QColor(160, 0, 0));
            p.drawText(r.adjusted(kLabelWidth + 8, 0, 0, 0), Qt::AlignVCenter,
                       QCoreApplication::translate("TimelinePicture", "不播音"));
            continue;
        }
        for (const preview::Block &b : d.blocks) {
            const int x0 = l.x(b.entry.playtime);
            // Very short entries, and those whose end is unreadable or before the start, still get
            // 4 pixels to be seen.
            const int x1 = qMax(x0 + 4, l.x(b.entry.endtime));
            const QRect block(x0, r.top() + 6, x1 - x0, r.height() - 12);
            p.fillRect(block, colourOf(b.kind));
            if (!b.problems.isEmpty()) {
                p.setPen(QPen(kProblemFrame, 2));
                p.setBrush(Qt::NoBrush);
                p.drawRect(block.adjusted(-2, -3, 2, 3));
            }
        }
    }
    return image;
}
