#pragma once

#include "audio/audiolibrary.h"
#include "audio/tcirclescope.h"
#include "audio/tocilloscope.h"
#include "audio/tspectrum.h"

class QPaintDevice;
class QRect;

// The three visualisers of the main window's paint box, set up as the window shows them, and
// the choice among them. Created only when the audio engine started. UI thread only.
class Visualisers
{
public:
    enum Shape { Circle = 0, Wave = 1, Spectrum = 2 };
    static constexpr quint32 kBackColor = 0x808000; // teal
    static constexpr quint32 kPeakColor = 0x00FFFF; // yellow

    // Bitmaps of `width` x `height`, the pen in `panelColour` (0x00BBGGRR), solid drawing,
    // the spectrum shown.
    Visualisers(int width, int height, quint32 panelColour);

    int VisualiserShape() const { return m_shape; }
    void setShape(int shape); // 0 circle, 1 wave, 2 spectrum; others are ignored
    int drawMode() const { return m_circle.DrawMode; }
    void setDrawMode(int mode); // of all three; 0 line, 1 solid, 2 pixel; others are ignored
    quint32 penColor() const { return m_circle.PenColor; }
    void setPenColor(quint32 bgr); // of all three

    // One render tick: when `stream` plays, fetches its wave or FFT data and draws the shown
    // shape onto `target`; true then, with the part of `target` that changed in `changed`
    // (empty when the frame is the one already shown). Otherwise draws nothing and `target`
    // keeps its frame.
    bool render(AudioLibrary &library, StreamHandle stream, QPaintDevice *target,
                QRect *changed = nullptr);

    TCircleScope &circle() { return m_circle; }
    TOcilloScope &oscilloscope() { return m_oscilloscope; }
    TSpectrum &spectrum() { return m_spectrum; }

private:
    TCircleScope m_circle;
    TOcilloScope m_oscilloscope;
    TSpectrum m_spectrum;
    int m_shape = Spectrum;
};
