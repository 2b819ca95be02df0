#include "audio/visualiserframe.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace visualiser
{

QColor colourFromBgr(quint32 bgr)
{
    return QColor(int(bgr & 0xffu), int((bgr >> 8) & 0xffu), int((bgr >> 16) & 0xffu));
}

quint32 bgrFromColour(const QColor &colour)
{
    const QColor c = colour.toRgb();
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

double level(const int16_t *samples, int k)
{
    if (k < 0 || k >= kWaveFrames)
        return 0.0;
    return (double(samples[2 * k]) + double(samples[2 * k + 1])) / 131070.0;
}

FramePen::FramePen(QImage &buffer)
    : m_bits(reinterpret_cast<QRgb *>(buffer.bits())), m_stride(buffer.bytesPerLine() / 4),
      m_width(buffer.width()), m_height(buffer.height())
{
}

void FramePen::clear(quint32 back)
{
    if (m_height <= 0 || m_width <= 0)
        return;
    // One row filled, the others copied from it: a copy runs much faster than a fill.
    const QRgb rgb = colourFromBgr(back).rgb();
    std::fill_n(m_bits, m_width, rgb);
    for (int y = 1; y < m_height; ++y)
        std::memcpy(m_bits + qsizetype(y) * m_stride, m_bits, size_t(m_width) * sizeof(QRgb));
}

void FramePen::setColor(quint32 bgr)
{
    m_rgb = colourFromBgr(bgr).rgb();
}

void FramePen::lineTo(int x, int y)
{
    int cx = m_at.x();
    int cy = m_at.y();
    m_at = QPoint(x, y);
    if (cx == x && cy == y) {
        plot(x, y, m_rgb);
        return;
    }
    if (cx == x) {
        // Vertical, as the spectrum's bars: only the part inside the buffer is walked.
        const int step = y > cy ? 1 : -1;
        const int last = y - step;
        const int from = std::clamp(std::min(cy, last), -1, m_height);
        const int to = std::clamp(std::max(cy, last), -1, m_height);
        for (int row = from; row <= to; ++row)
            plot(x, row, m_rgb);
        return;
    }
    // Bresenham from the current position, the end point left out.
    const int dx = std::abs(x - cx), sx = cx < x ? 1 : -1;
    const int dy = -std::abs(y - cy), sy = cy < y ? 1 : -1;
    int err = dx + dy;
    while (cx != x || cy != y) {
        plot(cx, cy, m_rgb);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            cx += sx;
        }
        if (e2 <= dx) {
            err += dx;
            cy += sy;
        }
    }
}

void FramePen::setPixel(int x, int y, quint32 bgr)
{
    plot(x, y, colourFromBgr(bgr).rgb());
}

void FramePen::fillRect(int left, int top, int right, int bottom)
{
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, m_width);
    bottom = std::min(bottom, m_height);
    if (left >= right || top >= bottom)
        return; // nothing of it inside the buffer
    for (int y = top; y < bottom; ++y)
        std::fill(m_bits + qsizetype(y) * m_stride + left, m_bits + qsizetype(y) * m_stride + right,
                  m_rgb);
}

QRect copyToTarget(const QImage &buffer, QPaintDevice *target)
{
    if (!target)
        return QRect();
    // The usual target, an image like the buffer, holds the frame before: only the rows that
    // differ are copied, and the screen needs no more than their changed span redrawn. A
    // painter on it would cost more than the drawing of the frame.
    if (target->devType() == QInternal::Image) {
        auto *image = static_cast<QImage *>(target);
        if (image->format() == buffer.format() && image->size() == buffer.size() &&
            image->depth() == 32) {
            const int width = buffer.width();
            const size_t rowBytes = size_t(width) * 4;
            int left = width, right = -1, top = -1, bottom = -1;
            for (int y = 0; y < buffer.height(); ++y) {
                const auto *from = reinterpret_cast<const quint32 *>(buffer.constScanLine(y));
                const auto *was = reinterpret_cast<const quint32 *>(image->constScanLine(y));
                if (std::memcmp(from, was, rowBytes) == 0)
                    continue;
                int first = 0;
                while (from[first] == was[first])
                    ++first;
                int last = width - 1;
                while (from[last] == was[last])
                    --last;
                left = std::min(left, first);
                right = std::max(right, last);
                if (top < 0)
                    top = y;
                bottom = y;
                std::memcpy(image->scanLine(y), from, rowBytes);
            }
            return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
        }
    }
    QPainter p(target);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, buffer);
    return buffer.rect();
}

QImage makeBuffer(int width, int height)
{
    QImage image(qMax(1, width), qMax(1, height), QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

} // namespace visualiser
