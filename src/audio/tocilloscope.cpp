/*
 * Plots a waveform as a trace from left to right: Draw copies the block, turns levels into rows
 * around Y, draws them in the chosen mode, and copies the back buffer to the target.
 */
#include "audio/tocilloscope.h"

#include <cstring>

TOcilloScope::TOcilloScope(int width, int height) : m_buffer(visualiser::makeBuffer(width, height))
{
}

QRect TOcilloScope::Draw(QPaintDevice *target, const int16_t *wave, int X, int Y)
{
    std::memcpy(m_data, wave, sizeof m_data);
    {
        visualiser::FramePen pen(m_buffer);
        if (ClearBack)
            pen.clear(BackColor);
        pen.setColor(PenColor);
        // Rows count downwards, so a positive level lies below Y: with a Scale of 50 the trace
        // spans Y - 25 to Y + 24.
        auto y = [this, Y](int k) { return Y + int(visualiser::level(m_data, k) * Scale); };
        pen.moveTo(X, y(0));
        // Points beyond the buffer's width are clipped by the pen.
        for (int i = 1; i <= 256; ++i) {
            const int px = X + i;
            const int py = y(i * SampleStep);
            switch (DrawMode) {
            case visualiser::Line:
                pen.lineTo(px, py);
                break;
            case visualiser::Solid:
                pen.moveTo(px, Y);
                pen.lineTo(px, py);
                break;
            default:
                pen.setPixel(px, py, PenColor);
                break;
            }
        }
    }
    return visualiser::copyToTarget(m_buffer, target);
}
