/*
 * Checks a seven-segment number display from the inside out: the polygon corners computed for one
 * cell, the setters that take, round or ignore a value, the size the widget gives itself and the
 * pixels of its picture. The expected sizes and pixel positions rest on a default cell of 17 x 29
 * with thickness 3, a margin of 4 pixels and gaps of 4 between cells. Rendering is judged by
 * sampling one probe point per segment, which turns a digit into a string of ones and zeros.
 */
#include "gui/main/ledfontnum.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

// One corner to check: the cell's position, size and thickness, the polygon to pick, the corner's
// index in it and where it must lie. Positions are absolute, so with x = 10 a corner two pixels
// into the cell is expected at 12.
struct PointCase {
    const char *what;
    int x, y, w, h, t;
    int polygon; // 0..6 segments, 7 the decimal point
    int index;
    QPoint expected;
};

QPoint pointOf(const PointCase &c)
{
    const ledfont::CellPolygons cell = ledfont::cellPolygons(c.x, c.y, c.w, c.h, c.t);
    // The decimal point is held apart from the seven segments, so 7 must never index the segments
    // themselves.
    const QPolygon &poly = c.polygon == 7 ? cell.dot : cell.segments[c.polygon];
    return poly.at(c.index);
}

TEST(LedGeometry, CornersOfTheSegments)
{
    // With y = 20 and height 29 the middle row ma is 20 + 28 / 2 = 34, so the upper right segment
    // ends at 33 and the lower right one begins at 35.
    const PointCase cases[] = {
        // Default cell (17 x 29, thickness 3): the top runs from x+2 to x+10 on its outer edge.
        {"top outer left", 10, 20, 17, 29, 3, 0, 0, {12, 20}},
        {"top outer right", 10, 20, 17, 29, 3, 0, 3, {20, 20}},
        {"top inner left", 10, 20, 17, 29, 3, 0, 1, {14, 22}},
        // The right segments are three pixels wide, from x+10 to x+12.
        {"upper right outer", 10, 20, 17, 29, 3, 1, 0, {22, 21}},
        {"upper right inner", 10, 20, 17, 29, 3, 1, 1, {20, 23}},
        {"upper right at ma-1", 10, 20, 17, 29, 3, 1, 3, {22, 33}},
        {"lower right at ma+1", 10, 20, 17, 29, 3, 2, 0, {22, 35}},
        {"lower right bottom", 10, 20, 17, 29, 3, 2, 3, {22, 47}},
        {"bottom outer", 10, 20, 17, 29, 3, 3, 0, {20, 48}},
        {"lower left", 10, 20, 17, 29, 3, 4, 0, {10, 47}},
        {"upper left", 10, 20, 17, 29, 3, 5, 0, {10, 33}},
        {"middle first", 10, 20, 17, 29, 3, 6, 0, {13, 33}},
        {"middle fourth", 10, 20, 17, 29, 3, 6, 3, {19, 35}},
        // The decimal point is the 3 x 3 square from (x+14, y+26) to (x+17, y+29).
        {"dot top left", 10, 20, 17, 29, 3, 7, 0, {24, 46}},
        {"dot bottom right", 10, 20, 17, 29, 3, 7, 2, {27, 49}},
        // An even height: ma = y + 13 and mb = y + 14.
        {"even height ma", 0, 0, 17, 28, 3, 1, 3, {12, 12}},
        {"even height mb", 0, 0, 17, 28, 3, 6, 1, {2, 13}},
        // Division toward zero: with height 0, (0 - 1) div 2 is 0, not -1.
        {"height 0 ma", 0, 0, 17, 0, 3, 1, 3, {12, -1}},
        // Thickness 1 flattens the middle segment into a one-pixel bar.
        {"thick 1 first", 0, 0, 17, 29, 1, 6, 0, {2, 14}},
        {"thick 1 second", 0, 0, 17, 29, 1, 6, 1, {2, 14}},
        {"thick 1 third", 0, 0, 17, 29, 1, 6, 2, {2, 14}},
        {"thick 1 fourth", 0, 0, 17, 29, 1, 6, 3, {12, 14}},
        {"thick 1 sixth", 0, 0, 17, 29, 1, 6, 5, {12, 14}},
    };
    for (const PointCase &c : cases)
        EXPECT_EQ(pointOf(c), c.expected) << c.what;
}

// Segments 0 to 5 have four corners but are stored as six points, like the middle one, by
// repeating corner 3 as points 4 and 5. The size is asserted first because reading those two needs
// six points.
TEST(LedGeometry, QuadrilateralsRepeatTheirLastCorner)
{
    const ledfont::CellPolygons cell = ledfont::cellPolygons(0, 0, 17, 29, 3);
    for (int s = 0; s < 6; ++s) {
        ASSERT_EQ(cell.segments[s].size(), 6) << s;
        EXPECT_EQ(cell.segments[s].at(4), cell.segments[s].at(3)) << s;
        EXPECT_EQ(cell.segments[s].at(5), cell.segments[s].at(3)) << s;
    }
    EXPECT_EQ(cell.segments[6].size(), 6);
    EXPECT_EQ(cell.dot.size(), 4);
}

TEST(LedProperties, SetterConstraints)
{
    struct Case {
        const char *what;
        std::function<void(TLEDFontNum &)> set;
        std::function<int(const TLEDFontNum &)> get;
        int expected;
    };
    // A refused value leaves the property as it was, so those cases expect the defaults 3, 29 and
    // 17. An even height goes up to the next odd one, 12 to 13, while 11 is too small and changes
    // nothing.
    const Case cases[] = {
        {"thick 5 fits the default cell", [](TLEDFontNum &l) { l.setThick(5); },
         [](const TLEDFontNum &l) { return l.Thick(); }, 5},
        {"thick 9 too wide", [](TLEDFontNum &l) { l.setThick(9); },
         [](const TLEDFontNum &l) { return l.Thick(); }, 3},
        {"thick 8 too tall", [](TLEDFontNum &l) { l.setThick(8); },
         [](const TLEDFontNum &l) { return l.Thick(); }, 3},
        {"thick 1 fits", [](TLEDFontNum &l) { l.setThick(1); },
         [](const TLEDFontNum &l) { return l.Thick(); }, 1},
        {"thick 7 fits a wider, taller cell",
         [](TLEDFontNum &l) {
             // The cell is enlarged first because a thickness is checked against the cell as it
             // stands at that moment.
             l.setWordWidth(20);
             l.setWordHeight(33);
             l.setThick(7);
         },
         [](const TLEDFontNum &l) { return l.Thick(); }, 7},
        {"height 30 rounded to 31", [](TLEDFontNum &l) { l.setWordHeight(30); },
         [](const TLEDFontNum &l) { return l.WordHeight(); }, 31},
        {"height 33 taken", [](TLEDFontNum &l) { l.setWordHeight(33); },
         [](const TLEDFontNum &l) { return l.WordHeight(); }, 33},
        {"height 12 rounded to 13", [](TLEDFontNum &l) { l.setWordHeight(12); },
         [](const TLEDFontNum &l) { return l.WordHeight(); }, 13},
        {"height 11 ignored", [](TLEDFontNum &l) { l.setWordHeight(11); },
         [](const TLEDFontNum &l) { return l.WordHeight(); }, 29},
        {"width 6 ignored", [](TLEDFontNum &l) { l.setWordWidth(6); },
         [](const TLEDFontNum &l) { return l.WordWidth(); }, 17},
        {"width 7 taken", [](TLEDFontNum &l) { l.setWordWidth(7); },
         [](const TLEDFontNum &l) { return l.WordWidth(); }, 7},
    };
    for (const Case &c : cases) {
        // A new display for each case keeps the defaults that the refused values are compared
        // with.
        TLEDFontNum led;
        c.set(led);
        EXPECT_EQ(c.get(led), c.expected) << c.what;
    }
}

// The size follows the text once the display is shown: two digits need 2 * 17 + 4 + 8 = 46 pixels
// across and 29 + 8 = 37 down. With automatic sizing off, five digits leave the width at the 67
// that "12.5" needed.
TEST(LedProperties, AutoSizeFitsTheText)
{
    TLEDFontNum led;
    EXPECT_EQ(led.size(), QSize(47, 38)); // before any automatic sizing
    led.show();
    EXPECT_EQ(led.size(), QSize(46, 37)); // two digits with the clock's settings
    led.setText(QStringLiteral("12.5"));  // the point takes no cell
    EXPECT_EQ(led.size(), QSize(3 * 17 + 2 * 4 + 8, 37));
    led.setAutoSize(false);
    led.setText(QStringLiteral("12345"));
    EXPECT_EQ(led.size(), QSize(67, 37));
    // Switching it on again resizes at once, without a new text: 85 + 16 + 8 = 109 pixels.
    led.setAutoSize(true);
    EXPECT_EQ(led.size(), QSize(5 * 17 + 4 * 4 + 8, 37));
}

// Points well inside each segment of a default cell whose corner is (x, y), and inside its
// decimal point.
const QPoint kProbe[8] = {{6, 1}, {11, 7}, {11, 21}, {6, 27}, {1, 21}, {1, 7}, {7, 14}, {15, 27}};

// Reads one cell of the picture as eight characters, segments 0 to 6 and then the point, with 1
// where the probe has exactly the light colour. Cells count places, not characters: in "12.5" the
// 5 is cell 2, whose corner is at x = 4 + 2 * 21 = 46. Dark and background colours both read as 0,
// so telling them apart takes a separate pixel check.
QString litPattern(const QImage &img, int cell, const QColor &light)
{
    const int x = 4 + cell * (17 + 4);
    const int y = 4;
    QString pattern;
    for (const QPoint &p : kProbe)
        pattern +=
            img.pixelColor(x + p.x(), y + p.y()) == light ? QLatin1Char('1') : QLatin1Char('0');
    return pattern;
}

TEST(LedRendering, TwelvePointFive)
{
    TLEDFontNum led;
    led.setText(QStringLiteral("12.5"));
    led.show();
    const QImage img = led.picture();
    ASSERT_EQ(img.size(), QSize(67, 37));
    //                          segments 0123456, point
    EXPECT_EQ(litPattern(img, 0, led.LightColor()), QStringLiteral("01100000"));
    EXPECT_EQ(litPattern(img, 1, led.LightColor()), QStringLiteral("11011011"));
    EXPECT_EQ(litPattern(img, 2, led.LightColor()), QStringLiteral("10110110"));
    // Unlit segments show in DarkColor, the gaps in BGColor.
    EXPECT_EQ(img.pixelColor(4 + 1, 4 + 7), led.DarkColor());
    EXPECT_EQ(img.pixelColor(0, 0), led.BGColor());
    EXPECT_EQ(img.pixelColor(4 + 6, 4 + 7), led.BGColor()); // inside the upper loop of a cell
    // What the widget paints is that picture.
    EXPECT_EQ(led.grab().toImage().convertToFormat(QImage::Format_RGB32), img);
}

TEST(LedRendering, MinusEightWithDarkEqualToBackground)
{
    TLEDFontNum led;
    led.setBGColor(QColor(0, 128, 0));
    // Set after the background, since it copies the background colour in force at this point.
    led.setDarkColor(led.BGColor());
    led.setText(QStringLiteral("-8"));
    led.show();
    const QImage img = led.picture();
    EXPECT_EQ(litPattern(img, 0, led.LightColor()), QStringLiteral("00000010"));
    EXPECT_EQ(litPattern(img, 1, led.LightColor()), QStringLiteral("11111110"));
    // Unlit segments are not drawn at all: only the two colours appear.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            ASSERT_TRUE(c == led.BGColor() || c == led.LightColor()) << x << "," << y;
        }
    EXPECT_EQ(img.pixelColor(4 + 1, 4 + 7), led.BGColor());
}

TEST(LedRendering, BlanksAndUnknownCharactersTakeACell)
{
    TLEDFontNum led;
    // The 7 is found in cell 2 only if the blank and the unknown character before it each kept
    // their place.
    led.setText(QStringLiteral(" x7"));
    led.show();
    EXPECT_EQ(led.width(), 3 * 17 + 2 * 4 + 8);
    const QImage img = led.picture();
    EXPECT_EQ(litPattern(img, 0, led.LightColor()), QStringLiteral("00000000"));
    EXPECT_EQ(litPattern(img, 1, led.LightColor()), QStringLiteral("00000000"));
    EXPECT_EQ(litPattern(img, 2, led.LightColor()), QStringLiteral("11100000"));
}

} // namespace
