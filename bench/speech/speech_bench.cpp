// Measures the speech path against its goal: from readtext of a file holding one short
// Mandarin sentence to the first spoken sample that reaches the device (SDL's disk driver,
// whose output file is watched as it grows); goal: median <= 300 ms. espeak-ng is started
// by listing the voices first, as the setup window does; the first reading, which also loads
// the voice, is reported on its own.
#include "../common/capturewatch.h"
#include "audio/playerengine.h"
#include "audio/sdlaudiolibrary.h"
#include "base/playbackflags.h"
#include "base/statusbarmodel.h"
#include "platform/clock.h"
#include "speech/espeakspeechvoice.h"
#include "speech/textreader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{

using Steady = std::chrono::steady_clock;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString capturePath = dir.filePath("capture.raw");
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", capturePath.toUtf8());

    SdlAudioLibrary library;
    if (!library.Init()) {
        std::printf("speech latency: the disk driver did not open\n");
        return 2;
    }
    SystemClock clock;
    StatusBarModel status;
    PlaybackFlags flags;
    PlayerEngine engine(library, clock, status, flags);
    EspeakSpeechVoice voice(library.speechFeed());
    TextReader reader(engine, voice, status, flags);
    int cmn = -1;
    {
        // Listing the voices is part of the setup window's work, done before any reading.
        EspeakSpeechVoice lister(nullptr);
        const auto voices = lister.GetVoices();
        for (int i = 0; i < voices.size(); ++i)
            if (voices[i].id == "sit/cmn")
                cmn = i;
    }
    if (cmn < 0) {
        std::printf("speech latency: espeak-ng has no Mandarin voice\n");
        return 2;
    }
    reader.setSpeechReady(true);
    reader.setSpeechSettings(cmn, 0, 100);

    const QString path = dir.filePath("sentence.txt");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(QStringLiteral("上课了。").toUtf8()) < 0)
            return 2;
    }
    QFile capture(capturePath);
    if (!capture.open(QIODevice::ReadOnly)) {
        std::printf("speech latency: no capture file\n");
        return 2;
    }

    double cold = -1;
    std::vector<double> latencies;
    for (int trial = 0; trial < 31; ++trial) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + 7 * (trial % 5)));
        const qint64 offset = QFileInfo(capture).size() & ~qint64(3);
        const auto start = Steady::now();
        reader.readtext(path, true);
        const double ms =
            capturewatch::waitForSound(capture, offset, start, std::chrono::seconds(3));
        // Stop as the player's stop button and a purge do, then let the reading end.
        engine.mp3_stopClick();
        voice.Purge();
        if (!reader.waitUntilIdle(std::chrono::seconds(10)) || ms < 0) {
            std::printf("speech latency: trial %d produced no sound\n", trial);
            return 1;
        }
        if (trial == 0)
            cold = ms;
        else
            latencies.push_back(ms);
    }
    library.Free();
    const double median = capturewatch::percentile(latencies, 0.5);
    std::printf("readtext to first spoken sample at the device, \"上课了。\" with voice cmn, over "
                "%zu readings: median %.1f ms, p90 %.1f ms, max %.1f ms; first reading (loads the "
                "voice) %.1f ms (goal: median <= 300 ms) %s\n",
                latencies.size(), median, capturewatch::percentile(latencies, 0.9),
                *std::max_element(latencies.begin(), latencies.end()), cold,
                median <= 300.0 ? "met" : "MISSED");
    return median <= 300.0 ? 0 : 1;
}
