#pragma once

#include "audio/visualiserframe.h"

#include <QImage>

#include <cstdint>

class QPaintDevice;

// An oscilloscope trace: 257 points from X to the right, each the level of its frame above
// or below the baseline Y. UI thread only.
class TOcilloScope
{
public:
    TOcilloScope(int width, int height);

    // Draws one frame of `wave` (visualiser::kWaveSamples interleaved stereo samples) from
    // the left edge X on the baseline Y and copies the buffer to `target` at (0, 0); returns the
    // part of `target` that changed (visualiser::copyToTarget).
    QRect Draw(QPaintDevice *target, const int16_t *wave, int X, int Y);
    const QImage &buffer() const { return m_buffer; }

    quint32 BackColor = 0;
    int Scale = 50;
    quint32 PenColor = 0xFFFFFF;
    int DrawMode = visualiser::Line;
    int SampleStep = 1;
    bool ClearBack = true;

private:
    QImage m_buffer;
    int16_t m_data[visualiser::kWaveSamples] = {};
};
