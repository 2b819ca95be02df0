/*
 * Turns FFT magnitudes into bars that jump up and sink slowly. For each band Draw scales and caps
 * one bin, lets follow() update the stored peak and bar, and paints them into the back buffer,
 * which is copied to the target at the end. Since Peaks and Bars carry over, the picture depends
 * on how often Draw is called.
 */
#include "audio/tspectrum.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// The height follows a louder band at once and otherwise sinks by `fall`, down to 0.
void follow(int &value, int h, int fall)
{
    // With a fall of 3, a bar at 40 goes to 37 when h is 10, and one at 2 goes to 0 when h is 0.
    value = h >= value ? h : std::max(0, value - fall);
}

} // namespace

TSpectrum::TSpectrum(int width, int height) : m_buffer(visualiser::makeBuffer(width, height)) {}

QRect TSpectrum::Draw(QPaintDevice *target, const float *fft, int X, int Y)
{
    std::memcpy(m_data, fft, sizeof m_data);
    {
        visualiser::FramePen pen(m_buffer);
        if (ClearBack)
            pen.clear(BackColor);
        pen.setColor(PenColor);
        const int H = m_buffer.height();
        const int base = Y + H;
        for (int i = 0; i < kBands; ++i) {
            const int bin = i * SampleStep;
            const float v = bin >= 0 && bin < visualiser::kFftBins ? std::fabs(m_data[bin]) : 0.0f;
            // Capped before the conversion to int, which a huge magnitude would overflow.
            const float scaled = v * 500.0f;
            // NaN is tested first: it fails the >= comparison and would reach the int conversion.
            const int h = std::isnan(scaled)              ? 0
                          : scaled >= float(MaxBarHeight) ? MaxBarHeight
                                                          : int(scaled);
            follow(Peaks[i], h, PeakFall);
            follow(Bars[i], h, BarFall);

            if (DrawMode == visualiser::Line) {
                pen.moveTo(X + i, base);
                pen.lineTo(X + i, base - Bars[i]);
                if (ShowPeaks)
                    pen.setPixel(X + i, base - Peaks[i], PenColor);
            } else if (DrawMode == visualiser::Solid) {
                const int left = X + i * (BarWidth + 1);
                const int right = left + BarWidth;
                // Drawn before the bar, so that a bar as high as its peak covers the mark.
                if (ShowPeaks) {
                    pen.setColor(PeakColor);
                    pen.moveTo(left, base - Peaks[i]);
                    pen.lineTo(right, base - Peaks[i]);
                    pen.setColor(PenColor);
                }
                pen.fillRect(left, base - Bars[i], right, base);
            }
            // Pixel mode draws no bands: only the cleared background shows.
        }
    }
    return visualiser::copyToTarget(m_buffer, target);
}
