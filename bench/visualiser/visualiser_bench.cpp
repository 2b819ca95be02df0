// One frame of each visualiser: the drawing into the back buffer and the copy onto the paint
// box's surface, as a render tick does it (the data fetch from the audio library aside).
// Goal: at most 0.5 ms a frame. The data is music-like: a chord with noise for the wave, and
// its FFT for the spectrum, so that lines, spokes and bars have their usual lengths.
#include "audio/spectrum.h"
#include "audio/visualisers.h"

#include <QImage>
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>

namespace
{

struct Data {
    std::vector<int16_t> wave = std::vector<int16_t>(visualiser::kWaveSamples);
    std::vector<float> fft = std::vector<float>(visualiser::kFftBins);

    explicit Data(double gain)
    {
        std::mt19937 random(15);
        std::uniform_real_distribution<double> noise(-0.05, 0.05);
        std::vector<float> mono(Spectrum::kPoints);
        for (size_t i = 0; i < Spectrum::kPoints; ++i) {
            const double t = double(i) / 44100.0;
            const double v = gain * 0.3 * std::sin(2 * M_PI * 220 * t) +
                             gain * 0.2 * std::sin(2 * M_PI * 330 * t) +
                             gain * 0.1 * std::sin(2 * M_PI * 1320 * t) + noise(random);
            mono[i] = float(v);
            if (i < size_t(visualiser::kWaveFrames))
                wave[2 * i] = wave[2 * i + 1] = int16_t(v * 32767);
        }
        Spectrum s;
        s.magnitudes(mono.data(), fft.data());
    }
};

// Two blocks, the second softer, taken in turn: every frame differs from the one before, as
// while music plays, so that the copy onto the surface has rows to copy.
const Data &data(bool soft)
{
    static const Data loud(1.0);
    static const Data softer(0.6);
    return soft ? softer : loud;
}

void BM_Frame(benchmark::State &state)
{
    const int shape = int(state.range(0));
    const int mode = int(state.range(1));
    Visualisers v(193, 101, 0x0080FF);
    v.setShape(shape);
    v.setDrawMode(mode);
    QImage surface(193, 101, QImage::Format_RGB32);
    bool soft = false;
    for (auto _ : state) {
        const Data &d = data(soft);
        soft = !soft;
        switch (shape) {
        case Visualisers::Circle:
            v.circle().Draw(&surface, d.wave.data(), 50, 50);
            break;
        case Visualisers::Wave:
            v.oscilloscope().Draw(&surface, d.wave.data(), 0, 50);
            break;
        default:
            v.spectrum().Draw(&surface, d.fft.data(), 2, -2);
            break;
        }
        benchmark::DoNotOptimize(surface.constBits());
    }
}

// Shapes 0 circle, 1 wave, 2 spectrum; modes 0 line, 1 solid, 2 pixel.
BENCHMARK(BM_Frame)
    ->ArgNames({"shape", "mode"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
