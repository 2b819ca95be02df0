/*
 * Bends a waveform into a ring: Draw copies the block, turns the level at each step into a
 * distance from (X, Y), draws the points into the back buffer in the chosen mode, and then copies
 * that buffer to the target.
 */
#include "audio/tcirclescope.h"

#include <cmath>
#include <cstring>

TCircleScope::TCircleScope(int width, int height) : m_buffer(visualiser::makeBuffer(width, height))
{
}

QRect TCircleScope::Draw(QPaintDevice *target, const int16_t *wave, int X, int Y)
{
    std::memcpy(m_data, wave, sizeof m_data);
    {
        visualiser::FramePen pen(m_buffer);
        if (ClearBack)
            pen.clear(BackColor);
        pen.setColor(PenColor);
        auto radius = [this](int k) {
            // Levels run from about -0.5 to 0.5, so a Scale and BaseRadius of 30 give radii from
            // 15 to 44.
            return int(visualiser::level(m_data, k) * Scale) + BaseRadius;
        };
        const int r0 = radius(0);
        pen.moveTo(X, Y + r0);
        for (int i = 1; i <= 254; ++i) {
            const double angle = i / 256.0 * 6.28;
            const int r = radius(i * SampleStep);
            const int px = X + int(std::sin(angle) * r);
            const int py = Y + int(std::cos(angle) * r);
            switch (DrawMode) {
            case visualiser::Line:
                pen.lineTo(px, py);
                break;
            case visualiser::Solid:
                pen.moveTo(X, Y);
                pen.lineTo(px, py);
                break;
            default:
                pen.setPixel(px, py, PenColor);
                break;
            }
        }
        // In pixel mode the pen has not moved since moveTo, so this sets just the first point.
        pen.lineTo(X, Y + r0); // closes the figure
    }
    return visualiser::copyToTarget(m_buffer, target);
}
