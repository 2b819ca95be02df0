// The unplayable-file check over 1,000 small MP3 files with the real audio library (SDL's
// dummy driver), in its window, while a 100 ms timer on the UI thread stands for the
// scheduler tick. Prints the files checked per second (median of five checks) and the largest
// gap between two ticks during the checks; goal: <= 150 ms. Test audio is made with sox and lame in
// a temporary directory; the window is drawn offscreen.
#include "audio/sdlaudiolibrary.h"
#include "gui/audio/tfcheckunplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

constexpr int kFiles = 1000;

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const QString wav = dir.filePath("tone.wav"), mp3 = dir.filePath("tone.mp3");
    if (!run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "3", "sine", "440",
                     "vol", "0.5"}) ||
        !run("lame", {"--quiet", "-b", "128", wav, mp3})) {
        std::fprintf(stderr, "filecheck: sox or lame failed\n");
        return 1;
    }
    const QString music = dir.filePath("music");
    QDir().mkpath(music);
    for (int i = 0; i < kFiles; ++i)
        QFile::copy(mp3, QStringLiteral("%1/%2.mp3").arg(music).arg(i, 4, 10, QLatin1Char('0')));

    SdlAudioLibrary audio;
    audio.Init();
    TFcheckunplay window(audio);
    window.chooseDirectory = [&](QWidget *, const QString &) { return music; };
    window.show();
    window.findChild<QPushButton *>("Button8")->click();

    QElapsedTimer sinceTick;
    qint64 largestGap = 0;
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (window.isChecking())
            largestGap = std::max(largestGap, sinceTick.elapsed());
        sinceTick.restart();
    });
    tick.start();
    sinceTick.start();

    // Five checks of the directory, one after the other: the median rate, the largest gap.
    constexpr int kRounds = 5;
    std::vector<double> rates;
    QElapsedTimer elapsed;
    const auto startRound = [&] {
        sinceTick.restart();
        elapsed.start();
        window.findChild<QPushButton *>("Button9")->click();
    };
    QTimer::singleShot(150, startRound);
    QTimer done;
    done.setInterval(5);
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (!elapsed.isValid() || window.isChecking())
            return;
        rates.push_back(kFiles / (double(elapsed.nsecsElapsed()) / 1e9));
        // A tick that was due while the check ended counts too.
        largestGap = std::max(largestGap, sinceTick.elapsed());
        elapsed.invalidate();
        if (int(rates.size()) == kRounds)
            app.quit();
        else
            QTimer::singleShot(150, startRound);
    });
    done.start();
    app.exec();
    std::sort(rates.begin(), rates.end());
    const QString label = window.findChild<QLabel *>("Label1")->text();
    std::printf("filecheck files per second: %.0f files/s\n", rates.at(rates.size() / 2));
    std::printf("filecheck largest tick gap: %lld ms (goal <= 150)\n",
                static_cast<long long>(largestGap));
    std::fprintf(stderr, "filecheck: %d rounds of %d files; last result: %s\n", kRounds, kFiles,
                 qPrintable(label));
    audio.Free();
    return 0;
}
