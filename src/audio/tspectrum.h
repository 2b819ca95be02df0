#pragma once

#include "audio/visualiserframe.h"

#include <QImage>

// A spectrum of 129 bars with falling peaks, from the magnitudes of a 1024-point FFT. The
// bars and peaks keep their heights from frame to frame and sink when the sound gets softer.
// UI thread only.
class TSpectrum
{
public:
    static constexpr int kBands = 129;

    TSpectrum(int width, int height);

    // Draws one frame of `fft` (visualiser::kFftBins magnitudes) with the left edge X and the
    // vertical offset Y and copies the buffer to `target` at (0, 0); returns the part of
    // `target` that changed (visualiser::copyToTarget).
    QRect Draw(QPaintDevice *target, const float *fft, int X, int Y);
    const QImage &buffer() const { return m_buffer; }

    quint32 BackColor = 0;
    int MaxBarHeight = 100;
    quint32 PenColor = 0xFFFFFF;
    quint32 PeakColor = 0x00FFFF;
    int DrawMode = visualiser::Line;
    int SampleStep = 1;
    bool ClearBack = true;
    int PeakFall = 1;
    int BarFall = 3;
    int BarWidth = 5;
    bool ShowPeaks = true;
    int Peaks[kBands] = {};
    int Bars[kBands] = {};

private:
    QImage m_buffer;
    float m_data[visualiser::kFftBins] = {};
};
