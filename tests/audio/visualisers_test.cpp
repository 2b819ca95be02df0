// The three visualisers drawn from fixed data, checked pixel by pixel in their back buffers:
// the circle's radius follows the level, the trace its samples, the bars their magnitudes,
// and the bars and peaks sink at their own pace when the sound goes.
#include "audio/spectrum.h"
#include "audio/tcirclescope.h"
#include "audio/tocilloscope.h"
#include "audio/tspectrum.h"
#include "audio/visualisers.h"
#include "testing/fakeaudiolibrary.h"

#include <QImage>
#include <QRect>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{

constexpr int kWidth = 193; // the paint box at the window's design size
constexpr int kHeight = 101;
const QColor kWhite(255, 255, 255); // the classes' own pen
const QColor kBlack(0, 0, 0);       // and background
const QColor kYellow(255, 255, 0);  // the spectrum's peaks

// Both channels of every frame at `value`.
std::vector<int16_t> constantWave(int16_t value)
{
    return std::vector<int16_t>(visualiser::kWaveSamples, value);
}

// A sine of `amplitude` with a period of `period` frames, the same on both channels.
std::vector<int16_t> sineWave(double amplitude, int period)
{
    std::vector<int16_t> wave(visualiser::kWaveSamples);
    for (int k = 0; k < visualiser::kWaveFrames; ++k)
        wave[2 * k] = wave[2 * k + 1] =
            int16_t(std::lround(amplitude * std::sin(2 * M_PI * k / period)));
    return wave;
}

// The smallest rectangle holding every pixel of `colour`; null when there is none.
QRect boundsOf(const QImage &img, const QColor &colour)
{
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == colour)
                r |= QRect(x, y, 1, 1);
    return r;
}

int countOf(const QImage &img, const QColor &colour)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixelColor(x, y) == colour;
    return n;
}

// The rows of column x in `colour`, top to bottom.
std::vector<int> rowsOf(const QImage &img, int x, const QColor &colour)
{
    std::vector<int> rows;
    for (int y = 0; y < img.height(); ++y)
        if (img.pixelColor(x, y) == colour)
            rows.push_back(y);
    return rows;
}

std::vector<int> range(int first, int last)
{
    std::vector<int> out;
    for (int i = first; i <= last; ++i)
        out.push_back(i);
    return out;
}

TEST(TCircleScope, TheRadiusFollowsTheLevel)
{
    // Radius = trunc(level x 30) + 30, with level = (left + right) / 131070; the figure's
    // extreme points fall at i = 64, 128, 192 where sin and cos come just short of 1, and at
    // its first point (X, Y + r(0)).
    struct Case {
        const char *what;
        int16_t value;
        QRect bounds;
    } cases[] = {
        {"silence: radius 30", 0, QRect(QPoint(21, 21), QPoint(79, 80))},
        {"full scale up: radius 44", 32767, QRect(QPoint(7, 7), QPoint(93, 94))},
        {"full scale down: radius 15", -32768, QRect(QPoint(36, 36), QPoint(64, 65))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TCircleScope circle(kWidth, kHeight);
        const std::vector<int16_t> wave = constantWave(c.value);
        circle.Draw(nullptr, wave.data(), 50, 50);
        EXPECT_EQ(boundsOf(circle.buffer(), kWhite), c.bounds);
        EXPECT_EQ(circle.buffer().pixelColor(50, 50), kBlack); // a ring in line mode
    }
}

TEST(TCircleScope, SolidModeIsADiscOfSpokesAndPixelModeARingOfPoints)
{
    const std::vector<int16_t> silence = constantWave(0);
    TCircleScope circle(kWidth, kHeight);
    circle.DrawMode = visualiser::Solid;
    circle.Draw(nullptr, silence.data(), 50, 50);
    // One-pixel spokes leave a few pin holes towards the rim, none near the centre.
    int coreMissing = 0;
    int inside = 0;
    int insideMissing = 0;
    int outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double d = std::hypot(x - 50, y - 50);
            const bool pen = circle.buffer().pixelColor(x, y) == kWhite;
            coreMissing += d <= 12 && !pen;
            inside += d <= 25;
            insideMissing += d <= 25 && !pen;
            outside += d > 31 && pen;
        }
    EXPECT_EQ(coreMissing, 0);
    EXPECT_LT(insideMissing, inside / 20);
    EXPECT_EQ(outside, 0);

    circle.DrawMode = visualiser::Pixel;
    circle.Draw(nullptr, silence.data(), 50, 50);
    const int points = countOf(circle.buffer(), kWhite);
    EXPECT_GT(points, 100);
    EXPECT_LE(points, 254);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (circle.buffer().pixelColor(x, y) == kWhite) {
                const double d = std::hypot(x - 50, y - 50);
                EXPECT_TRUE(d >= 28 && d <= 31) << x << "," << y;
            }
}

TEST(TOcilloScope, SilenceIsAFlatLineAndAFullScaleSineReachesItsRows)
{
    // Level x 50 below the baseline 50: a full-scale sample (level just under 0.5) lands 24
    // rows from it. A line leaves out its end point, so the solid mode's strokes from the
    // baseline stop one row short of the trace.
    struct Case {
        const char *what;
        std::vector<int16_t> wave;
        int mode;
        QRect bounds;
    } cases[] = {
        {"silence, line", constantWave(0), visualiser::Line, QRect(QPoint(0, 50), QPoint(192, 50))},
        {"silence, solid", constantWave(0), visualiser::Solid,
         QRect(QPoint(1, 50), QPoint(192, 50))},
        {"sine, line", sineWave(32767, 64), visualiser::Line,
         QRect(QPoint(0, 26), QPoint(192, 74))},
        {"sine, solid", sineWave(32767, 64), visualiser::Solid,
         QRect(QPoint(1, 27), QPoint(192, 73))},
        {"sine, pixel", sineWave(32767, 64), visualiser::Pixel,
         QRect(QPoint(1, 26), QPoint(192, 74))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TOcilloScope scope(kWidth, kHeight);
        scope.DrawMode = c.mode;
        scope.Draw(nullptr, c.wave.data(), 0, 50);
        EXPECT_EQ(boundsOf(scope.buffer(), kWhite), c.bounds);
    }
    // The line trace is unbroken: every column holds a point of it.
    TOcilloScope scope(kWidth, kHeight);
    const std::vector<int16_t> sine = sineWave(32767, 64);
    scope.Draw(nullptr, sine.data(), 0, 50);
    for (int x = 0; x < kWidth; ++x)
        EXPECT_FALSE(rowsOf(scope.buffer(), x, kWhite).empty()) << "column " << x;
}

std::vector<float> bass(float magnitude)
{
    std::vector<float> fft(visualiser::kFftBins, 0.0f);
    for (int i = 0; i < 4; ++i)
        fft[i] = magnitude;
    return fft;
}

TEST(TSpectrum, ALoudBassReachesAtMost100PixelsAndSinksBy3WithItsPeakBy1)
{
    // Line mode: band i is column 2 + i, a bar from row 99 up, its peak a point above it.
    TSpectrum spectrum(kWidth, kHeight);
    const std::vector<float> loud = bass(1.0f); // 500 pixels' worth, capped at 100
    const std::vector<float> silence(visualiser::kFftBins, 0.0f);
    spectrum.Draw(nullptr, loud.data(), 2, -2);
    EXPECT_EQ(rowsOf(spectrum.buffer(), 2, kWhite), range(0, 99));
    EXPECT_EQ(rowsOf(spectrum.buffer(), 12, kWhite), std::vector<int>{99}); // a silent band
    for (int frame = 1; frame <= 40; ++frame) {
        SCOPED_TRACE(frame);
        spectrum.Draw(nullptr, silence.data(), 2, -2);
        const int bar = std::max(0, 100 - 3 * frame);
        const int peak = 100 - frame;
        std::vector<int> expected = {99 - peak};
        const std::vector<int> barRows = range(bar > 0 ? 100 - bar : 99, 99);
        expected.insert(expected.end(), barRows.begin(), barRows.end());
        EXPECT_EQ(rowsOf(spectrum.buffer(), 2, kWhite), expected);
    }
    // Down to 0 and no further.
    for (int frame = 41; frame <= 120; ++frame)
        spectrum.Draw(nullptr, silence.data(), 2, -2);
    EXPECT_EQ(spectrum.Bars[0], 0);
    EXPECT_EQ(spectrum.Peaks[0], 0);
    EXPECT_EQ(rowsOf(spectrum.buffer(), 2, kWhite), std::vector<int>{99});

    // A softer band takes its height at once when it rises again.
    const std::vector<float> soft = bass(0.1f); // 50 pixels
    spectrum.Draw(nullptr, soft.data(), 2, -2);
    EXPECT_EQ(rowsOf(spectrum.buffer(), 2, kWhite), range(49, 99));
}

TEST(TSpectrum, SolidBarsAre5PixelsWideWithYellowPeaksAndPixelModeIsBlank)
{
    TSpectrum spectrum(kWidth, kHeight);
    spectrum.DrawMode = visualiser::Solid;
    const std::vector<float> loud = bass(1.0f);
    const std::vector<float> silence(visualiser::kFftBins, 0.0f);
    spectrum.Draw(nullptr, loud.data(), 2, -2);
    spectrum.Draw(nullptr, silence.data(), 2, -2); // bar 97, peak 99
    const QImage &img = spectrum.buffer();
    for (int x = 2; x <= 6; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(img.pixelColor(x, 0), kYellow); // the peak line
        EXPECT_EQ(img.pixelColor(x, 1), kBlack);
        EXPECT_EQ(rowsOf(img, x, kWhite), range(2, 98));
    }
    EXPECT_EQ(countOf(img.copy(7, 0, 1, kHeight), kBlack), kHeight); // the gap to band 1
    EXPECT_EQ(rowsOf(img, 8, kWhite), range(2, 98));                 // band 1 at 8..12
    // Band 4 on is silent: only its peak line on row 99.
    EXPECT_EQ(img.pixelColor(26, 99), kYellow);
    EXPECT_EQ(rowsOf(img, 26, kWhite), std::vector<int>{});

    // Every band loud: the first 32 fit the paint box, the last of them at 188..192; the
    // rest are clipped.
    const std::vector<float> allLoud(visualiser::kFftBins, 1.0f);
    spectrum.Draw(nullptr, allLoud.data(), 2, -2);
    EXPECT_EQ(rowsOf(img, 188, kWhite), range(0, 98));
    EXPECT_EQ(rowsOf(img, 192, kWhite), range(0, 98));
    EXPECT_EQ(rowsOf(img, 187, kWhite), std::vector<int>{});

    spectrum.DrawMode = visualiser::Pixel;
    spectrum.Draw(nullptr, loud.data(), 2, -2);
    EXPECT_EQ(countOf(spectrum.buffer(), kBlack), kWidth * kHeight);
}

TEST(TSpectrum, A440HertzToneRaisesTheBarOfItsBin)
{
    // 440 Hz is bin 10.2 of a 1024-point FFT at 44100 Hz: band 10, at column 12 in line mode
    // and columns 62..66 in solid mode.
    float samples[Spectrum::kPoints];
    for (size_t i = 0; i < Spectrum::kPoints; ++i)
        samples[i] = 0.05f * float(std::sin(2 * M_PI * 440.0 * double(i) / 44100.0));
    float fft[Spectrum::kBins];
    Spectrum fftw;
    fftw.magnitudes(samples, fft);

    struct Case {
        int mode;
        int firstColumn;
        int lastColumn;
    } cases[] = {{visualiser::Line, 12, 12}, {visualiser::Solid, 62, 66}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        TSpectrum spectrum(kWidth, kHeight);
        spectrum.DrawMode = c.mode;
        spectrum.Draw(nullptr, fft, 2, -2);
        const QImage &img = spectrum.buffer();
        int top = kHeight;
        std::vector<int> tallest;
        for (int x = 0; x < kWidth; ++x) {
            const std::vector<int> rows = rowsOf(img, x, kWhite);
            if (rows.empty())
                continue;
            if (rows.front() < top) {
                top = rows.front();
                tallest.clear();
            }
            if (rows.front() == top)
                tallest.push_back(x);
        }
        EXPECT_EQ(tallest, range(c.firstColumn, c.lastColumn));
        EXPECT_LT(top, 99 - 10); // a clear bar, not leakage
    }
}

TEST(Visualisers, ShowTheChosenShapeInThePanelColoursWhileTheStreamPlays)
{
    FakeAudioLibrary audio;
    audio.addFile("/music/tone.wav", 60);
    const StreamHandle stream = audio.StreamCreateFile("/music/tone.wav");
    audio.setSampleData(constantWave(0));
    audio.setFftData(bass(1.0f));

    Visualisers v(kWidth, kHeight, 0x0080FF); // orange, the default Panelcolor
    const QColor orange(255, 128, 0);
    const QColor teal(0, 128, 128);
    EXPECT_EQ(v.VisualiserShape(), Visualisers::Spectrum);
    EXPECT_EQ(v.drawMode(), visualiser::Solid);
    EXPECT_EQ(v.spectrum().DrawMode, visualiser::Solid);

    QImage target(kWidth, kHeight, QImage::Format_RGB32);
    target.fill(Qt::magenta);
    EXPECT_FALSE(v.render(audio, stream, &target)); // not playing yet: nothing drawn
    EXPECT_EQ(countOf(target, QColor(Qt::magenta)), kWidth * kHeight);

    ASSERT_TRUE(audio.ChannelPlay(stream));
    struct Case {
        int shape;
        QPoint pen;
        QPoint back;
    } cases[] = {
        {Visualisers::Spectrum, {3, 50}, {150, 50}}, // the loud bass bars
        {Visualisers::Circle, {50, 50}, {150, 50}},  // a disc at (50, 50)
        {Visualisers::Wave, {150, 50}, {50, 30}},    // the flat trace
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shape);
        v.setShape(c.shape);
        ASSERT_TRUE(v.render(audio, stream, &target));
        EXPECT_EQ(target.pixelColor(c.pen), orange);
        EXPECT_EQ(target.pixelColor(c.back), teal);
    }
    // The peaks in yellow once they stand above their bars.
    audio.setFftData(std::vector<float>(visualiser::kFftBins, 0.0f));
    v.setShape(Visualisers::Spectrum);
    ASSERT_TRUE(v.render(audio, stream, &target));
    EXPECT_EQ(target.pixelColor(3, 0), kYellow);

    // Paused: the last frame stays as it was.
    ASSERT_TRUE(audio.ChannelStop(stream));
    const QImage frozen = target.copy();
    EXPECT_FALSE(v.render(audio, stream, &target));
    EXPECT_EQ(target, frozen);
}

} // namespace

namespace
{

// The smallest rectangle holding every pixel in which `a` and `b` differ; null when none.
QRect differing(const QImage &a, const QImage &b)
{
    QRect r;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                r |= QRect(x, y, 1, 1);
    return r;
}

} // namespace

TEST(Visualisers, ReportWhichPartOfTheTargetAFrameChanged)
{
    FakeAudioLibrary audio;
    audio.addFile("/music/tone.wav", 60);
    const StreamHandle stream = audio.StreamCreateFile("/music/tone.wav");
    ASSERT_TRUE(audio.ChannelPlay(stream));
    Visualisers v(kWidth, kHeight, 0x0080FF);
    QImage target(kWidth, kHeight, QImage::Format_RGB32);
    target.fill(Qt::magenta);

    const std::vector<float> silence(visualiser::kFftBins, 0.0f);
    struct Step {
        const char *what;
        int shape;
        std::vector<float> fft;
        std::vector<int16_t> wave;
        bool changes;
    } steps[] = {
        {"first frame over a blank target", Visualisers::Spectrum, bass(1.0f), {}, true},
        {"the same loud bass again", Visualisers::Spectrum, bass(1.0f), {}, false},
        {"silence: the bars start to sink", Visualisers::Spectrum, silence, {}, true},
        {"the circle on the same target", Visualisers::Circle, {}, constantWave(0), true},
        {"the same silent circle", Visualisers::Circle, {}, constantWave(0), false},
        {"a louder circle", Visualisers::Circle, {}, constantWave(16000), true},
        {"the flat trace", Visualisers::Wave, {}, constantWave(0), true},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        v.setShape(s.shape);
        if (!s.fft.empty())
            audio.setFftData(s.fft);
        if (!s.wave.empty())
            audio.setSampleData(s.wave);
        const QImage before = target.copy();
        QRect changed(0, 0, 1, 1);
        ASSERT_TRUE(v.render(audio, stream, &target, &changed));
        const QImage &drawn = s.shape == Visualisers::Spectrum ? v.spectrum().buffer()
                              : s.shape == Visualisers::Circle ? v.circle().buffer()
                                                               : v.oscilloscope().buffer();
        EXPECT_EQ(target, drawn); // the whole frame is on the target
        EXPECT_EQ(changed, differing(before, target));
        EXPECT_EQ(changed.isEmpty(), !s.changes);
    }

    // A target of another size is painted whole, and reported so.
    QImage larger(kWidth + 10, kHeight, QImage::Format_RGB32);
    larger.fill(Qt::magenta);
    QRect changed;
    ASSERT_TRUE(v.render(audio, stream, &larger, &changed));
    EXPECT_EQ(changed, QRect(0, 0, kWidth, kHeight));
    EXPECT_EQ(larger.copy(changed), v.oscilloscope().buffer());
}
