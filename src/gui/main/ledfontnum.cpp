/*
 * Draws text as seven-segment digits on a widget that can size itself to the text. cellPolygons()
 * gives the shapes of one cell and litSegments() the ones a character lights; picture() puts them
 * together in an image that paintEvent() copies to the screen. The setters store a value and pass
 * through changed(), which fits the size before asking for a repaint, since picture() draws at the
 * current size. Cell width, height and thickness limit one another, so the order in which they are
 * set matters.
 */
#include "gui/main/ledfontnum.h"

#include <QMouseEvent>
#include <QPainter>

namespace ledfont
{

namespace
{

// The last corner is repeated to make six points; the extra edges have no length and do not alter
// the shape.
QPolygon quad(QPoint a, QPoint b, QPoint c, QPoint d)
{
    return QPolygon(QVector<QPoint>{a, b, c, d, d, d});
}

} // namespace

// Segments are numbered clockwise from the top: 0 top, 1 upper right, 2 lower right, 3 bottom, 4
// lower left, 5 upper left, 6 middle. The right-hand segments stop short of the cell's edge to
// leave room for the dot: with x = 0, w = 20 and t = 2 they end at column 16 and the dot begins at
// 18.
CellPolygons cellPolygons(int x, int y, int w, int h, int t)
{
    // C++ integer division truncates toward zero, as the geometry requires.
    const int ma = y + (h - 1) / 2;
    // With y = 0 and h = 31, ma is 15 and mb is 16: the upper side segments end at row 14 and the
    // lower ones begin at row 16.
    const int mb = y + (h + 1) / 2;
    CellPolygons p;
    p.segments[0] = quad({x + 2, y}, {x + t + 1, y + t - 1}, {x + w - 2 * t - 3, y + t - 1},
                         {x + w - t - 4, y});
    p.segments[1] = quad({x + w - t - 2, y + 1}, {x + w - 2 * t - 1, y + t},
                         {x + w - 2 * t - 1, ma - t}, {x + w - t - 2, ma - 1});
    p.segments[2] = quad({x + w - t - 2, ma + 1}, {x + w - 2 * t - 1, ma + t},
                         {x + w - 2 * t - 1, y + h - t - 1}, {x + w - t - 2, y + h - 2});
    p.segments[3] = quad({x + w - t - 4, y + h - 1}, {x + w - 2 * t - 3, y + h - t},
                         {x + t + 1, y + h - t}, {x + 2, y + h - 1});
    p.segments[4] =
        quad({x, y + h - 2}, {x + t - 1, y + h - t - 1}, {x + t - 1, ma + t}, {x, ma + 1});
    p.segments[5] = quad({x, ma - 1}, {x + t - 1, ma - t}, {x + t - 1, y + t}, {x, y + 1});

    QVector<QPoint> middle{{x + t, mb - t + 1},     {x + 2, mb - 1},
                           {x + t, mb + t - 3},     {x + w - 2 * t - 2, mb + t - 3},
                           {x + w - t - 4, mb - 1}, {x + w - 2 * t - 2, mb - t + 1}};
    if (t == 1) {
        // With one-pixel segments the general hexagon turns inside out; these moves flatten it
        // to a straight one-pixel bar.
        middle[0] += QPoint(1, -1);
        middle[2] += QPoint(1, 1);
        middle[3] += QPoint(-1, 1);
        middle[5] += QPoint(-1, -1);
    }
    // For x = 0, w = 20, t = 1 and mb = 16 the moved corners all lie on row 15, between columns 2
    // and 15.
    p.segments[6] = QPolygon(middle);
    p.dot = QPolygon(QVector<QPoint>{
        {x + w - t, y + h - t}, {x + w - t, y + h}, {x + w, y + h}, {x + w, y + h - t}});
    return p;
}

// Returns indexes into CellPolygons::segments. A character without a shape, such as a letter,
// gives an empty list and so a cell with nothing lit.
QVector<int> litSegments(QChar c)
{
    switch (c.unicode()) {
    case '0':
        return {0, 1, 2, 3, 4, 5};
    case '1':
        return {1, 2};
    case '2':
        return {0, 1, 6, 4, 3};
    case '3':
        return {0, 1, 6, 2, 3};
    case '4':
        return {5, 6, 1, 2};
    case '5':
        return {0, 5, 6, 2, 3};
    case '6':
        return {0, 5, 4, 3, 2, 6};
    case '7':
        return {0, 1, 2};
    case '8':
        return {0, 1, 2, 3, 4, 5, 6};
    case '9':
        return {6, 5, 0, 1, 2, 3};
    case '-':
        return {6};
    default:
        return {};
    }
}

} // namespace ledfont

namespace
{

// The text without its first ".", and the 1-based position that "." had (0 when none).
QString splitDot(const QString &text, int *dot)
{
    // "12.30" gives the digits "1230" and the position 3. A second "." would stay in the text and
    // take up a cell.
    const int i = text.indexOf(QLatin1Char('.'));
    *dot = i + 1;
    QString digits = text;
    if (i >= 0)
        digits.remove(i, 1);
    return digits;
}

// The outline matters as well as the filling: at thickness 1 the segments shrink to lines without
// area, and the pen, one pixel wide at width 0, is what makes them visible.
void fill(QPainter &p, const QPolygon &polygon, const QColor &colour)
{
    p.setPen(QPen(colour, 0));
    p.setBrush(colour);
    p.drawPolygon(polygon);
}

} // namespace

TLEDFontNum::TLEDFontNum(QWidget *parent) : QWidget(parent)
{
    resize(47, 38);
    // The picture covers every pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TLEDFontNum::setOffSetX(int v)
{
    if (v != m_offSetX) {
        m_offSetX = v;
        changed();
    }
}

void TLEDFontNum::setOffSetY(int v)
{
    if (v != m_offSetY) {
        m_offSetY = v;
        changed();
    }
}

// A width not above twice the thickness is ignored. For thicker digits in larger cells, enlarge
// the cell first: at width 20 a thickness of 10 is refused.
void TLEDFontNum::setWordWidth(int v)
{
    if (v != m_wordWidth && v > 2 * m_thick) {
        m_wordWidth = v;
        changed();
    }
}

void TLEDFontNum::setWordHeight(int v)
{
    if (v == m_wordHeight || v < 4 * m_thick)
        return;
    // Makes an even height odd, so that the halves above and below the middle are equal: with
    // thickness 2, a height of 20 gives 13 here and becomes 21.
    if ((v - 4 * m_thick + 1) % 2 != 0)
        ++v;
    m_wordHeight = v;
    changed();
}

// Applies the same limits from the other side and ignores a value that does not fit. At height 21
// a thickness of 5 passes, as 19 < 21, but 6 does not, as 23 is too much.
void TLEDFontNum::setThick(int v)
{
    if (v == m_thick)
        return;
    if (2 * v < m_wordWidth && 4 * v - 1 < m_wordHeight && (m_wordHeight - 4 * v + 1) % 2 == 0) {
        m_thick = v;
        changed();
    }
}

void TLEDFontNum::setSpace(int v)
{
    if (v != m_space) {
        m_space = v;
        changed();
    }
}

void TLEDFontNum::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    applyAutoSize();
    // The clock sets the text five times a second; draw now rather than at the next idle.
    if (isVisible())
        repaint();
}

void TLEDFontNum::setBGColor(const QColor &c)
{
    if (c != m_bgColor) {
        m_bgColor = c;
        changed();
    }
}

void TLEDFontNum::setLightColor(const QColor &c)
{
    if (c != m_lightColor) {
        m_lightColor = c;
        changed();
    }
}

void TLEDFontNum::setDarkColor(const QColor &c)
{
    if (c != m_darkColor) {
        m_darkColor = c;
        changed();
    }
}

void TLEDFontNum::setAutoSize(bool on)
{
    if (on == m_autoSize)
        return;
    m_autoSize = on;
    if (on && width() != fittedSize().width())
        applyAutoSize();
}

// Counts cells without the first ".", which shares the cell of the digit before it: "12.30" at
// width 20 and space 5 needs 4 * 20 + 3 * 5 = 95 pixels plus both side offsets.
QSize TLEDFontNum::fittedSize() const
{
    int dot = 0;
    const int n = splitDot(m_text, &dot).size();
    return QSize(n * m_wordWidth + (n - 1) * m_space + 2 * m_offSetX, 2 * m_offSetY + m_wordHeight);
}

QImage TLEDFontNum::picture() const
{
    QImage image(size(), QImage::Format_RGB32);
    image.fill(m_bgColor);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);

    int dot = 0;
    const QString digits = splitDot(m_text, &dot);
    int x = m_offSetX;
    const int y = m_offSetY;
    // The step to the next cell stands in the loop header, so the `continue` below still advances
    // x.
    for (int pos = 1; pos <= digits.size(); ++pos, x += m_wordWidth + m_space) {
        const QChar c = digits.at(pos - 1);
        const ledfont::CellPolygons cell =
            ledfont::cellPolygons(x, y, m_wordWidth, m_wordHeight, m_thick);
        // Unlit segments go first, so the lit ones are painted over them. A dark colour equal to
        // the background means that unlit segments are not shown.
        if (m_darkColor != m_bgColor) {
            for (const QPolygon &segment : cell.segments)
                fill(p, segment, m_darkColor);
            fill(p, cell.dot, m_darkColor);
        }
        if (c == QLatin1Char(' ') || m_lightColor == m_bgColor)
            continue;
        for (int s : ledfont::litSegments(c))
            fill(p, cell.segments[s], m_lightColor);
        // The dot belongs to the digit before it: in "12.30" dot is 3, so it lights in cell 2. A
        // leading "." or one after "-" lights nothing.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && dot == pos + 1)
            fill(p, cell.dot, m_lightColor);
    }
    return image;
}

void TLEDFontNum::paintEvent(QPaintEvent *)
{
    QPainter(this).drawImage(0, 0, picture());
}

// Fits the size before the first painting, so that a text set earlier is not drawn into a size
// that does not suit it.
void TLEDFontNum::showEvent(QShowEvent *event)
{
    applyAutoSize();
    QWidget::showEvent(event);
}

// A click counts when the left button is released inside the widget; dragging out before letting
// go cancels it.
void TLEDFontNum::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void TLEDFontNum::mouseDoubleClickEvent(QMouseEvent *event)
{
    emit doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

void TLEDFontNum::changed()
{
    applyAutoSize();
    update();
}

// Fixing the size keeps a layout from stretching the widget away from its text. Without auto size,
// the size is left to the owner and the picture is cut off or padded with background.
void TLEDFontNum::applyAutoSize()
{
    if (!m_autoSize)
        return;
    const QSize s = fittedSize();
    if (s != size())
        setFixedSize(s);
}
