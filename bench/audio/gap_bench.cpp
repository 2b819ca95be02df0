// The silence between one track's end and the next one's first sound, and between the repeats
// of a single-file loop, as SDL's disk driver captures them: the real library, player engine
// and sequencer, walking a directory of two tones and looping one.
//
// Usage: gap_bench WORKDIR [TRANSITIONS]
// Prints "gap_ms_list_max", "gap_ms_list_median", "gap_ms_loop_max" and "gap_ms_loop_median".
#include "audio/playerengine.h"
#include "audio/sdlaudiolibrary.h"
#include "audio/sequencer.h"
#include "base/playbackflags.h"
#include "base/statusbarmodel.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

constexpr int kRate = 44100;

bool tone(const QString &path, int rate, int channels, double seconds, int frequency)
{
    return QProcess::execute("sox",
                             {"-n", "-r", QString::number(rate), "-c", QString::number(channels),
                              "-b", "16", path, "synth", QString::number(seconds), "sine",
                              QString::number(frequency), "vol", "0.5"}) == 0;
}

// Every run of silence longer than a millisecond between the first and the last sound of the
// capture, in ms (a tone's own zero crossings are a sample or two).
std::vector<double> gaps(const QString &capture)
{
    QFile f(capture);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray raw = f.readAll();
    const auto *s = reinterpret_cast<const int16_t *>(raw.constData());
    const qsizetype frames = raw.size() / 4;
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < frames; ++i)
        if (std::abs(int(s[2 * i])) > 64) {
            if (first < 0)
                first = i;
            last = i;
        }
    std::vector<double> out;
    int run = 0;
    for (qsizetype i = first; first >= 0 && i <= last; ++i) {
        if (std::abs(int(s[2 * i])) > 64) {
            if (run > kRate / 1000)
                out.push_back(1000.0 * run / kRate);
            run = 0;
        } else {
            ++run;
        }
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gap_bench WORKDIR [TRANSITIONS]\n");
        return 2;
    }
    const QString work = QString::fromLocal8Bit(argv[1]);
    const int transitions = argc > 2 ? std::atoi(argv[2]) : 10;
    const QString dir = work + "/list";
    QDir().mkpath(dir);
    if (!tone(dir + "/a.wav", 44100, 2, 1.3, 440) || !tone(dir + "/b.wav", 48000, 1, 1.3, 660))
        return 1;
    const QString capture = work + "/gap.raw";
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", capture.toLocal8Bit());

    bool ok = true;
    for (const bool loop : {false, true}) {
        QFile::remove(capture);
        {
            SdlAudioLibrary lib;
            if (!lib.Init())
                return 1;
            ManualClock clock;
            StatusBarModel status;
            PlaybackFlags flags;
            PlayerEngine engine(lib, clock, status, flags);
            Sequencer sequencer(engine, clock, status);
            sequencer.startTimer();
            int starts = 0;
            QObject::connect(&engine, &PlayerEngine::streamStarted, [&] { ++starts; });
            if (loop) {
                engine.startManualLoop(dir + "/a.wav");
            } else {
                sequencer.defaultList().setDirectory(dir);
                sequencer.MenuItem1Click();
            }
            QElapsedTimer t;
            t.start();
            while (starts <= transitions && t.elapsed() < 120000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            engine.mp3_stopClick();
            if (starts <= transitions) {
                std::fprintf(stderr, "gap_bench: only %d starts within two minutes\n", starts);
                ok = false;
            }
        }
        std::vector<double> g = gaps(capture);
        const char *name = loop ? "loop" : "list";
        const size_t silences = g.size();
        if (int(g.size()) < transitions) {
            // A transition without any silence between the sounds counts as 0 ms.
            g.resize(size_t(transitions), 0.0);
        }
        std::sort(g.begin(), g.end());
        std::fprintf(stderr, "gap_bench: %s: %zu silences of 1 ms or more over %d transitions\n",
                     name, silences, transitions);
        std::printf("gap_ms_%s_max: %.1f ms\n", name, g.empty() ? -1.0 : g.back());
        std::printf("gap_ms_%s_median: %.1f ms\n", name, g.empty() ? -1.0 : g[g.size() / 2]);
        ok = ok && !g.empty();
    }
    return ok ? 0 : 1;
}
