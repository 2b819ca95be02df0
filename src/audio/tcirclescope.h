#pragma once

#include "audio/visualiserframe.h"

#include <QImage>

#include <cstdint>

class QPaintDevice;

// A circle whose radius follows the waveform: 254 points around (X, Y), each at the base
// radius plus the level of its frame. UI thread only.
class TCircleScope
{
public:
    TCircleScope(int width, int height);

    // Draws one frame of `wave` (visualiser::kWaveSamples interleaved stereo samples) around
    // (X, Y) into the back buffer and copies the buffer to `target` at (0, 0); returns the part of
    // `target` that changed (visualiser::copyToTarget).
    QRect Draw(QPaintDevice *target, const int16_t *wave, int X, int Y);
    const QImage &buffer() const { return m_buffer; }

    quint32 BackColor = 0;
    int BaseRadius = 30;
    int Scale = 30;
    quint32 PenColor = 0xFFFFFF;
    int DrawMode = visualiser::Line;
    int SampleStep = 2;
    bool ClearBack = true;

private:
    QImage m_buffer;
    int16_t m_data[visualiser::kWaveSamples] = {};
};
