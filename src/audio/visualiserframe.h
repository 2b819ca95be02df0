#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>

class QPaintDevice;

// What the three visualisers share: the data they are handed, the 0x00BBGGRR colour layout
// and a pen that draws as the classic raster calls do (a current position, lines that leave
// out their end point, single pixels). UI thread only.
namespace visualiser
{

constexpr int kWaveSamples = 1024; // 2048 bytes: 512 stereo frames of signed 16-bit samples
constexpr int kWaveFrames = kWaveSamples / 2;
constexpr int kFftBins = 512; // magnitudes of a 1024-point FFT

// Drawing modes of all three shapes.
enum DrawMode { Line = 0, Solid = 1, Pixel = 2 };

// 0x00BBGGRR: red in the lowest byte, blue in the third.
QColor colourFromBgr(quint32 bgr);
quint32 bgrFromColour(const QColor &colour);

// The level of frame k of a wave block: (left + right) / 131070. Frames outside the block
// read as silence.
double level(const int16_t *samples, int k);

// A pen over one frame's back buffer (a 32-bit QImage); everything it draws is clipped to
// the buffer.
class FramePen
{
public:
    explicit FramePen(QImage &buffer);
    // Fills the whole buffer with `back` (the frame start when ClearBack is set).
    void clear(quint32 back);
    void setColor(quint32 bgr);
    void moveTo(int x, int y) { m_at = QPoint(x, y); }
    // From the current position to (x, y), leaving out (x, y) itself, as the classic raster
    // call does: a bar from the baseline is exactly as many pixels high as its value. A line
    // to the current position draws that one point, so that a silent trace still shows. The
    // end becomes the current position.
    void lineTo(int x, int y);
    void setPixel(int x, int y, quint32 bgr);
    // Fills the rectangle with the pen's colour, right and bottom edges excluded.
    void fillRect(int left, int top, int right, int bottom);

private:
    void plot(int x, int y, QRgb rgb)
    {
        if (x >= 0 && y >= 0 && x < m_width && y < m_height)
            m_bits[qsizetype(y) * m_stride + x] = rgb;
    }

    QRgb *m_bits;
    qsizetype m_stride; // in pixels
    int m_width;
    int m_height;
    QPoint m_at;
    QRgb m_rgb = 0xff000000;
};

// Copies the whole back buffer to `target` at (0, 0); a null target is left out. Returns the
// part of `target` whose pixels changed: on an image like the buffer only the rows that differ
// are copied and the rectangle bounds the pixels that differ (empty when the frame is the one
// already there); on any other device the whole buffer.
QRect copyToTarget(const QImage &buffer, QPaintDevice *target);

// A back buffer of the paint box's size.
QImage makeBuffer(int width, int height);

} // namespace visualiser
