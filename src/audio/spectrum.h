#pragma once

#include <cstddef>

// Magnitudes of a Hann-windowed 1024-point FFT, scaled so that a full-scale sine wave on a bin
// gives about 1.0 in that bin. Holds its FFTW plan, made on the first use: a program that never
// shows a spectrum never loads FFTW's planner into memory. Use it on one thread.
class Spectrum
{
public:
    static constexpr size_t kPoints = 1024;
    static constexpr size_t kBins = kPoints / 2;

    Spectrum();
    ~Spectrum();
    Spectrum(const Spectrum &) = delete;
    Spectrum &operator=(const Spectrum &) = delete;

    // `samples`: kPoints mono samples in -1..1; `out`: kBins magnitudes (bin k = k x 44100/1024 Hz
    // at the output rate).
    void magnitudes(const float *samples, float *out);

private:
    void plan();

    float *m_in = nullptr;
    void *m_out = nullptr;
    void *m_plan = nullptr;
    float m_window[kPoints];
    float m_scale = 1.0f;
};
