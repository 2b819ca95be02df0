#pragma once

#include "calendar/weekpreview.h"

#include <QColor>
#include <QImage>
#include <QRect>

// The days ahead drawn as one picture: a row per day, the hours across, each entry a block
// from its start to its end coloured by its kind, a block with a problem framed in red, a
// no-broadcast day shaded. Plain painting on an image, for the window and the PDF alike.
namespace timeline
{
constexpr int kLabelWidth = 150;
constexpr int kHeaderHeight = 24;
constexpr int kRowHeight = 34;

QColor colourOf(preview::Kind kind);
inline const QColor kNoBroadcastShade(255, 200, 200);
inline const QColor kProblemFrame(220, 0, 0);

struct Layout {
    int width = 900;
    int firstHour = 6; // the hours shown: firstHour .. lastHour
    int lastHour = 22;
    // Where a time of day ("hh:nn:ss") of day row `row` lies.
    int x(const QString &time) const;
    QRect rowRect(int row) const;
};

// The hours widen to show every block of the days.
Layout layoutFor(const QList<preview::Day> &days, int width);
QImage draw(const QList<preview::Day> &days, const Layout &layout);
} // namespace timeline
