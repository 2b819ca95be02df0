#include "audio/spectrum.h"

#include <cmath>
#include <fftw3.h>
#include <mutex>

Spectrum::Spectrum()
{
    double sum = 0.0;
    for (size_t i = 0; i < kPoints; ++i) {
        m_window[i] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(kPoints)));
        sum += m_window[i];
    }
    // A sine of amplitude A gives |X| = A x sum(window) / 2 on its bin.
    m_scale = float(2.0 / sum);
}

namespace
{
// FFTW's planner is not thread-safe: spectra on different threads plan and unplan one at a time.
std::mutex planner;
} // namespace

Spectrum::~Spectrum()
{
    if (!m_plan)
        return;
    const std::lock_guard<std::mutex> lock(planner);
    fftwf_destroy_plan(static_cast<fftwf_plan>(m_plan));
    fftwf_free(m_in);
    fftwf_free(m_out);
}

void Spectrum::plan()
{
    const std::lock_guard<std::mutex> lock(planner);
    m_in = fftwf_alloc_real(kPoints);
    auto *out = fftwf_alloc_complex(kPoints / 2 + 1);
    m_out = out;
    // FFTW_ESTIMATE: planning must not run test transforms or take noticeable time.
    m_plan = fftwf_plan_dft_r2c_1d(int(kPoints), m_in, out, FFTW_ESTIMATE);
}

void Spectrum::magnitudes(const float *samples, float *out)
{
    if (!m_plan)
        plan();
    for (size_t i = 0; i < kPoints; ++i)
        m_in[i] = samples[i] * m_window[i];
    fftwf_execute(static_cast<fftwf_plan>(m_plan));
    const auto *bins = static_cast<const fftwf_complex *>(m_out);
    // A bin of a windowed block of samples in -1..1 is far from overflowing its square: the plain
    // root costs a fraction of hypot's careful one, 30 times a second over every bin.
    for (size_t k = 0; k < kBins; ++k)
        out[k] = std::sqrt(bins[k][0] * bins[k][0] + bins[k][1] * bins[k][1]) * m_scale;
}
