/*
 * Draws the main window's button and tray pictures in code, each on a transparent 32 x 32 square.
 * Every public function hands a drawing routine to drawn(), which runs it at once on an
 * antialiased painter and wraps the result in an icon. Lock, weather and bell-system pictures ask
 * it for an extra faded version for the disabled state. All coordinates are pixels of that square,
 * and later shapes cover earlier ones, so the order of the draw calls matters. The bell shape is
 * shared by the toolbar, window and tray pictures, which differ in colour and in what is laid over
 * it.
 */
#include "gui/main/pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

#include <functional>

namespace pictures
{

namespace
{

constexpr int kSize = 32;

// A picture drawn on a transparent square. `keepColours`: disabled, it keeps its colours,
// only fainter, where Qt would grey it: a locked mode button must still tell running from
// paused and sun from rain. The player's buttons grey as usual, so that a disabled one
// looks disabled.
QIcon drawn(const std::function<void(QPainter &)> &draw, bool keepColours = false)
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    // Painting has to end before the pixmap goes into the icon and is drawn into the faded copy.
    p.end();
    QIcon icon(pixmap);
    if (!keepColours)
        return icon;
    QPixmap faded(kSize, kSize);
    faded.fill(Qt::transparent);
    QPainter f(&faded);
    f.setOpacity(0.6);
    f.drawPixmap(0, 0, pixmap);
    f.end();
    // Given a pixmap for the disabled mode, QIcon shows that one instead of deriving a grey one
    // from the normal picture.
    icon.addPixmap(faded, QIcon::Disabled);
    return icon;
}

void padlock(QPainter &p, bool open)
{
    p.setPen(QPen(QColor(90, 90, 90), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The shackle: an arch whose right leg leaves the body when open.
    QPainterPath shackle;
    const qreal lift = open ? 6 : 0;
    shackle.moveTo(10, 15 - lift);
    // arcTo() first joins the current point to the arc's left end with a straight line, which
    // forms the left leg, then sweeps clockwise over the top. Closed, the path runs from (10, 15)
    // up to (10, 10), over (16, 4) and down to (22, 10).
    shackle.arcTo(QRectF(10, 4 - lift, 12, 12), 180, -180);
    if (!open)
        shackle.lineTo(22, 15);
    p.drawPath(shackle);
    p.setPen(QPen(QColor(120, 80, 0), 1));
    p.setBrush(open ? QColor(60, 170, 60) : QColor(220, 160, 20));
    // The body starts at y 14 and is drawn after the shackle, so it covers the ends of the closed
    // legs at y 15.
    p.drawRoundedRect(QRectF(6, 14, 20, 15), 3, 3);
    p.setBrush(QColor(60, 40, 0));
    p.drawEllipse(QPointF(16, 20), 2, 2);
    p.drawRect(QRectF(15, 21, 2, 5));
}

void sun(QPainter &p)
{
    p.setPen(QPen(QColor(240, 150, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 8; ++i) {
        // The rays stand 45 degrees apart. For i = 0 the ray runs from (26, 16) to (30, 16), which
        // leaves a gap to the disc, whose edge is at x 23.
        const qreal a = i * M_PI / 4;
        p.drawLine(QPointF(16 + 10 * qCos(a), 16 + 10 * qSin(a)),
                   QPointF(16 + 14 * qCos(a), 16 + 14 * qSin(a)));
    }
    p.setPen(QPen(QColor(230, 120, 0), 1));
    p.setBrush(QColor(255, 200, 0));
    p.drawEllipse(QPointF(16, 16), 7, 7);
}

void rainCloud(QPainter &p)
{
    p.setPen(Qt::NoPen);
    // Without outlines the three ellipses and the bar under them merge into one cloud.
    p.setBrush(QColor(110, 120, 140));
    p.drawEllipse(QRectF(4, 8, 12, 10));
    p.drawEllipse(QRectF(10, 3, 14, 14));
    p.drawEllipse(QRectF(18, 8, 11, 10));
    p.drawRoundedRect(QRectF(4, 12, 25, 7), 3, 3);
    p.setPen(QPen(QColor(30, 100, 230), 2, Qt::SolidLine, Qt::RoundCap));
    for (int x : {9, 16, 23})
        p.drawLine(QPointF(x, 22), QPointF(x - 3, 29));
}

void bell(QPainter &p, const QColor &colour)
{
    QPainterPath body;
    body.moveTo(6, 23);
    body.cubicTo(9, 21, 8, 16, 9, 12);
    body.cubicTo(10, 6, 22, 6, 23, 12);
    body.cubicTo(24, 16, 23, 21, 26, 23);
    // Closing the path draws the straight lower rim from (26, 23) back to (6, 23).
    body.closeSubpath();
    p.setPen(QPen(colour.darker(160), 1));
    p.setBrush(colour);
    p.drawPath(body);
    p.drawEllipse(QPointF(16, 26), 3, 2.5);
    p.drawEllipse(QPointF(16, 6), 2, 2);
}

void ringingBell(QPainter &p)
{
    bell(p, QColor(250, 190, 30));
    p.setPen(QPen(QColor(40, 150, 40), 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt measures arc angles in sixteenths of a degree, counter-clockwise from three o'clock. This
    // arc covers 100 to 260 degrees, the left side of its ellipse; the next covers -80 to 80, the
    // right side.
    p.drawArc(QRectF(0, 6, 8, 14), 100 * 16, 160 * 16);
    p.drawArc(QRectF(24, 6, 8, 14), -80 * 16, 160 * 16);
}

void pausedBell(QPainter &p)
{
    bell(p, QColor(170, 170, 170));
    // A red pause badge over the silent bell: unlike the ringing bell even when faded.
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(QColor(210, 20, 20));
    p.drawEllipse(QPointF(22, 21), 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The bars span x 17 to 27 and y 15.5 to 26.5, so the pair is centred on the badge at (22,
    // 21).
    p.drawRect(QRectF(17, 15.5, 3.5, 11));
    p.drawRect(QRectF(23.5, 15.5, 3.5, 11));
}

} // namespace

QIcon lock(int index)
{
    // Any index other than 1 gives the closed padlock.
    const bool open = index == 1;
    return drawn([open](QPainter &p) { padlock(p, open); }, true);
}

QIcon toolbar(int index)
{
    switch (index) {
    case 0:
        return drawn(sun, true);
    case 1:
        return drawn(rainCloud, true);
    case 2:
        return drawn(ringingBell, true);
    case 3:
        return drawn(pausedBell, true);
    default:
        // An index outside 0 to 3 gives a null icon, which leaves the button without a picture.
        return QIcon();
    }
}

QIcon settings()
{
    return drawn([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(80, 90, 110));
        for (int i = 0; i < 8; ++i) {
            // Each tooth must start from the unturned coordinates; without save and restore the
            // shifts and turns would add up from tooth to tooth.
            p.save();
            p.translate(16, 16);
            p.rotate(i * 45);
            p.drawRect(QRectF(-3, -14, 6, 6));
            p.restore();
        }
        // The disc reaches 10 pixels from the centre and the teeth begin at 8, so it hides their
        // inner edges.
        p.drawEllipse(QPointF(16, 16), 10, 10);
        p.setBrush(QColor(230, 230, 230));
        p.drawEllipse(QPointF(16, 16), 4, 4);
    });
}

QIcon timetable()
{
    return drawn([](QPainter &p) {
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 3, 18, 25));
        p.setPen(QPen(QColor(40, 90, 200), 1.5));
        for (int y : {9, 14, 19, 24})
            p.drawLine(QPointF(7, y), QPointF(19, y));
        p.setPen(QPen(QColor(150, 80, 0), 1));
        p.setBrush(QColor(250, 190, 30));
        QPolygonF pencil;
        pencil << QPointF(28, 10) << QPointF(31, 13) << QPointF(18, 27) << QPointF(14, 29)
               << QPointF(15, 24);
        p.drawPolygon(pencil);
    });
}

QIcon calendar()
{
    return drawn([](QPainter &p) {
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3, 5, 26, 24));
        p.setBrush(QColor(210, 40, 40));
        p.drawRect(QRectF(3, 5, 26, 7));
        p.setPen(Qt::NoPen);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col) {
                // The one red day is the third in the second row, at (18, 19.5).
                p.setBrush(row == 1 && col == 2 ? QColor(210, 40, 40) : QColor(120, 120, 120));
                p.drawRect(QRectF(6 + col * 6, 15 + row * 4.5, 4, 3));
            }
        p.setPen(QPen(QColor(60, 60, 60), 2));
        p.drawLine(QPointF(10, 2), QPointF(10, 8));
        p.drawLine(QPointF(22, 2), QPointF(22, 8));
    });
}

QIcon help()
{
    return drawn([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 110, 210));
        p.drawEllipse(QPointF(16, 16), 13, 13);
        QFont f;
        f.setBold(true);
        f.setPixelSize(20);
        p.setFont(f);
        // Text is drawn with the pen, so the NoPen used for the disc must be replaced first.
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, kSize, kSize), Qt::AlignCenter, QStringLiteral("?"));
    });
}

QIcon close()
{
    return drawn([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 40, 40));
        p.drawEllipse(QPointF(16, 16), 13, 13);
        p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 10), QPointF(22, 22));
        p.drawLine(QPointF(22, 10), QPointF(10, 22));
    });
}

QIcon play()
{
    return drawn([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 140, 50));
        p.drawPolygon(QPolygonF() << QPointF(9, 5) << QPointF(27, 16) << QPointF(9, 27));
    });
}

QIcon stop()
{
    return drawn([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(190, 40, 40));
        p.drawRect(QRectF(8, 8, 16, 16));
    });
}

QIcon pause()
{
    return drawn([](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 80, 180));
        p.drawRect(QRectF(8, 7, 6, 18));
        p.drawRect(QRectF(18, 7, 6, 18));
    });
}

QIcon check()
{
    return drawn([](QPainter &p) {
        QFont f;
        f.setPixelSize(20);
        p.setFont(f);
        p.setPen(QColor(60, 60, 60));
        // The text box is smaller than the square, which moves the note up and left and leaves the
        // lower right to the magnifier.
        p.drawText(QRectF(0, 0, 22, 24), Qt::AlignCenter, QStringLiteral("♪"));
        p.setPen(QPen(QColor(40, 80, 180), 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(18, 18), 7, 7);
        p.setPen(QPen(QColor(40, 80, 180), 4, Qt::SolidLine, Qt::RoundCap));
        // At 45 degrees the lens's rim lies about 5 pixels right of and below its centre (18, 18),
        // so the handle starts on the rim at (23, 23).
        p.drawLine(QPointF(23, 23), QPointF(29, 29));
    });
}

QIcon application()
{
    return drawn([](QPainter &p) { bell(p, QColor(250, 190, 30)); });
}

QIcon applicationPaused()
{
    return drawn([](QPainter &p) {
        bell(p, QColor(170, 170, 170));
        // A red badge with white pause bars in the lower right corner.
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(QColor(210, 20, 20));
        // With a radius of 9.5 and a pen one pixel wide the badge ends exactly at the square's
        // edge: 22 + 9.5 + 0.5 = 32.
        p.drawEllipse(QPointF(22, 22), 9.5, 9.5);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(17.5, 17, 3.5, 10));
        p.drawRect(QRectF(23, 17, 3.5, 10));
    });
}

} // namespace pictures
