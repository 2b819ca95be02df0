#pragma once

#include <QColor>
#include <QImage>
#include <QPolygon>
#include <QString>
#include <QVector>
#include <QWidget>

#include <array>

namespace ledfont
{

// The eight polygons of one digit cell: segments 0 top, 1 upper right, 2 lower right,
// 3 bottom, 4 lower left, 5 upper left, 6 middle, then the decimal point.
struct CellPolygons {
    std::array<QPolygon, 7> segments;
    QPolygon dot;
};

// Geometry of the cell whose top-left corner is (x, y), for cell width w, height h and
// segment thickness t. The quadrilaterals repeat their last corner twice, as the original
// drawing code did, so every segment has six points.
CellPolygons cellPolygons(int x, int y, int w, int h, int t);

// Segment numbers lit for a character; empty for a blank and for anything not drawable.
QVector<int> litSegments(QChar c);

} // namespace ledfont

// Seven-segment LED digits with an optional decimal point, painted on an off-screen picture
// and copied onto the widget in one step so the clock never flickers.
class TLEDFontNum : public QWidget
{
    Q_OBJECT
public:
    explicit TLEDFontNum(QWidget *parent = nullptr);

    int OffSetX() const { return m_offSetX; }
    int OffSetY() const { return m_offSetY; }
    int WordWidth() const { return m_wordWidth; }
    int WordHeight() const { return m_wordHeight; }
    int Thick() const { return m_thick; }
    int Space() const { return m_space; }
    QString Text() const { return m_text; }
    QColor BGColor() const { return m_bgColor; }
    QColor LightColor() const { return m_lightColor; }
    QColor DarkColor() const { return m_darkColor; }
    bool AutoSize() const { return m_autoSize; }

    void setOffSetX(int v);
    void setOffSetY(int v);
    // Taken only when greater than 2 x Thick.
    void setWordWidth(int v);
    // Taken only when at least 4 x Thick; rounded up by one so that the two halves of the
    // cell keep the same height (value - 4 x Thick + 1 even).
    void setWordHeight(int v);
    // Taken only when the segments still fit the cell and both halves stay equal.
    void setThick(int v);
    void setSpace(int v);
    void setText(const QString &text);
    void setBGColor(const QColor &c);
    void setLightColor(const QColor &c);
    void setDarkColor(const QColor &c);
    void setAutoSize(bool on);

    // The control's picture at its current size, exactly as it is painted.
    QImage picture() const;
    // The size AutoSize gives for the current text and geometry.
    QSize fittedSize() const;
    QSize sizeHint() const override { return size(); }

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void changed();
    void applyAutoSize();

    int m_offSetX = 4;
    int m_offSetY = 4;
    int m_wordWidth = 17;
    int m_wordHeight = 29;
    int m_thick = 3;
    int m_space = 4;
    QString m_text = QStringLiteral("00");
    QColor m_bgColor{74, 66, 74};
    QColor m_lightColor{247, 255, 0};
    QColor m_darkColor{99, 99, 99};
    bool m_autoSize = true;
};
