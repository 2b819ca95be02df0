// The built program over a real timetable, with its sound captured by SDL's disk driver: a
// bell must ring in its window and only there, and a text entry must be heard.
#include "base/settings.h"
#include "speech/espeakspeechvoice.h"
#include "store/tdm.h"
#include "testing/fakedialogs.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kBlock = kRate / 10; // loudness is judged per 100 ms

EntryRecord entry(const QString &name, const QString &start, const QString &end,
                  const QString &path, int weekday, const QString &weather)
{
    EntryRecord e;
    e.name = name;
    e.playtime = start;
    e.endtime = end;
    e.filepath = path;
    e.weekdays[weekday] = true;
    e.playmodel = QStringLiteral("单曲播放");
    e.scheduling = QStringLiteral("作息时间");
    e.weather = weather;
    return e;
}

// Peak level of each 100 ms block of the capture (S16LE, stereo, 44100 Hz).
std::vector<int> blockPeaks(const QByteArray &raw)
{
    const auto *s = reinterpret_cast<const int16_t *>(raw.constData());
    const qsizetype frames = raw.size() / (2 * kChannels);
    std::vector<int> peaks;
    for (qsizetype b = 0; b + kBlock <= frames; b += kBlock) {
        int peak = 0;
        for (qsizetype i = b * kChannels; i < (b + kBlock) * kChannels; ++i)
            peak = std::max(peak, std::abs(int(s[i])));
        peaks.push_back(peak);
    }
    return peaks;
}

TEST(EndToEnd, TheBellRingsInItsWindowAndNowhereElseAndATextIsRead)
{
    QTemporaryDir dir;
    const QString data = dir.path() + "/data";
    const QString runtime = dir.path() + "/run";
    QDir().mkpath(data);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString tone = dir.path() + "/tone.wav";
    ASSERT_TRUE(testsupport::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth",
                                         "10", "sine", "440", "vol", "0.5"}));

    {
        // 2026-01-05 is a Monday (weekday 0); the program starts sunny.
        TDM tdm(data);
        ASSERT_TRUE(tdm.DataModuleCreate()) << tdm.lastError().toStdString();
        tdm.addTimetable(QStringLiteral("作息时间"));
        tdm.getgriddata(QStringLiteral("作息时间"));
        EntryRecord bell = entry("上课", "08:00:03", "08:00:06", tone, 0, "全天侯");
        EntryRecord rainy = entry("雨天", "08:00:08", "08:00:10", tone, 0, "仅雨天");
        EntryRecord tuesday = entry("周二", "08:00:12", "08:00:14", tone, 1, "全天侯");
        EntryRecord text = entry("通知", "08:00:15", "08:00:20",
                                 QStringLiteral("文件") + dir.path() + "/通知.txt", 0, "全天侯");
        ASSERT_TRUE(tdm.appendEntry(bell));
        ASSERT_TRUE(tdm.appendEntry(rainy));
        ASSERT_TRUE(tdm.appendEntry(tuesday));
        ASSERT_TRUE(tdm.appendEntry(text));
    }

    ASSERT_TRUE(
        testsupport::writeFile(dir.path() + "/通知.txt", QStringLiteral("同学们好。").toUtf8()));
    const QString voice = EspeakSpeechVoice(nullptr).descriptionOf(QStringLiteral("sit/cmn"));
    ASSERT_FALSE(voice.isEmpty()) << "espeak-ng has no Mandarin voice";
    Settings(data).writeSpeaker(voice);

    const QString capture = dir.path() + "/out.raw";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("TOLVANE_PLATFORM", "fake");
    env.insert("TOLVANE_DIALOGS", "log");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "disk");
    env.insert("SDL_DISKAUDIOFILE", capture);
    p.setProcessEnvironment(env);
    p.start(TOLVANE_BINARY, {"--data-dir", data, "--clock", "2026-01-05 08:00:00"});
    ASSERT_TRUE(p.waitForStarted(10000));

    // Run until every window has passed: 21 s of program time.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 21500 && p.state() == QProcess::Running)
        QThread::msleep(100);
    ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    EXPECT_TRUE(testsupport::readFile(data + "/dialogs.log").isEmpty())
        << testsupport::readFile(data + "/dialogs.log").toStdString();

    const std::vector<int> peaks = blockPeaks(testsupport::readFile(capture));
    // The capture starts when the output opens, a little after the clock; it must reach past
    // the last window.
    ASSERT_GE(peaks.size(), 200u);
    const int loud = 8000; // the tone peaks near 16000
    const int quiet = 50;
    int first = -1;
    int last = -1;
    const int speechFrom = 150; // 08:00:15: the bell's part of the capture ends before it
    for (int i = 0; i < speechFrom; ++i)
        if (peaks[i] > loud) {
            if (first < 0)
                first = i;
            last = i;
        }
    ASSERT_GE(first, 0) << "no sound at all";
    // The window opens once "08:00:03" is passed, that is at 08:00:04.
    EXPECT_GE(first, 30);
    EXPECT_LE(first, 46);
    // It sounds until the end time 08:00:06: about two seconds.
    EXPECT_NEAR(last - first, 20, 4);
    for (int i = first + 2; i < last - 1; ++i)
        EXPECT_GT(peaks[i], loud) << "gap in the bell at block " << i;
    // Silent before, and after: neither the rainy-day entry nor Tuesday's sounds.
    for (int i = 0; i < first - 1; ++i)
        EXPECT_LT(peaks[i], quiet) << "sound before the bell at block " << i;
    for (int i = last + 3; i < speechFrom; ++i)
        EXPECT_LT(peaks[i], quiet) << "sound after the bell at block " << i;
    // The text entry's window opens at 08:00:16; its sentence is heard from then on.
    int spoken = -1;
    for (int i = speechFrom; i < int(peaks.size()); ++i)
        if (peaks[i] > 1000) {
            spoken = i;
            break;
        }
    ASSERT_GE(spoken, 0) << "the text entry was not heard";
    EXPECT_GE(spoken, 155);
    EXPECT_LE(spoken, 176);
}

} // namespace
