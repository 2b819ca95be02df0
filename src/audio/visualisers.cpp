/*
 * Picks one of three visualisers and feeds it. render() asks the library whether the stream plays,
 * fetches the data the shown shape needs, and has that shape draw it. The pen colour and drawing
 * mode are set on all three together, because penColor() and drawMode() read the circle's alone. A
 * shape that is not shown gets no data, so the spectrum's bars resume from their old heights.
 */
#include "audio/visualisers.h"

Visualisers::Visualisers(int width, int height, quint32 panelColour)
    : m_circle(width, height), m_oscilloscope(width, height), m_spectrum(width, height)
{
    m_circle.BackColor = m_oscilloscope.BackColor = m_spectrum.BackColor = kBackColor;
    setPenColor(panelColour);
    m_spectrum.PeakColor = kPeakColor;
    m_circle.BaseRadius = 30;
    m_spectrum.BarWidth = 5;
    m_spectrum.ShowPeaks = true;
    setDrawMode(visualiser::Solid);
}

void Visualisers::setShape(int shape)
{
    if (shape >= Circle && shape <= Spectrum)
        m_shape = shape;
}

void Visualisers::setDrawMode(int mode)
{
    if (mode < visualiser::Line || mode > visualiser::Pixel)
        return;
    m_circle.DrawMode = m_oscilloscope.DrawMode = m_spectrum.DrawMode = mode;
}

void Visualisers::setPenColor(quint32 bgr)
{
    m_circle.PenColor = m_oscilloscope.PenColor = m_spectrum.PenColor = bgr;
}

bool Visualisers::render(AudioLibrary &library, StreamHandle stream, QPaintDevice *target,
                         QRect *changed)
{
    QRect drawn;
    if (library.ChannelIsActive(stream) != 1)
        return false; // paused, stopped, ended or none: the last frame stays
    if (m_shape == Spectrum) {
        float fft[visualiser::kFftBins];
        if (!library.ChannelGetFftData(stream, fft))
            return false;
        // The bars start at column 2 and their baseline is row height - 2.
        drawn = m_spectrum.Draw(target, fft, 2, -2);
    } else {
        int16_t wave[visualiser::kWaveSamples];
        if (!library.ChannelGetSampleData(stream, wave))
            return false;
        drawn = m_shape == Circle ? m_circle.Draw(target, wave, 50, 50)
                                  : m_oscilloscope.Draw(target, wave, 0, 50);
    }
    // Reached only after a draw; the early returns leave `changed` as the caller set it.
    if (changed)
        *changed = drawn;
    return true;
}
