/*
 * Generates sound files with the external sox and lame programs, and gives audio tests ways to
 * wait for, measure and time playback. The generators return the path of the new file inside the
 * caller's temporary directory, or an empty string when a tool fails, so check the result before
 * playing it. The two waits differ: one sleeps on the calling thread, the other keeps the Qt event
 * loop running.
 */
#include "audiofixtures.h"

#include "audio/audiolibrary.h"
#include "common/testsupport.h"

#include <QFileInfo>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace audiofixtures
{

QString makeTone(const QTemporaryDir &dir, const QString &name, int rate, int channels,
                 double seconds, double frequency, double amplitude)
{
    const QString path = dir.filePath(name);
    const bool mp3 = name.endsWith(".mp3");
    // For "a.mp3", sox first writes "a.mp3.wav" and lame encodes that; the intermediate stays in
    // the directory. The suffix test is case-sensitive.
    const QString wav = mp3 ? path + ".wav" : path;
    const QStringList synth = {"-n",
                               "-r",
                               QString::number(rate),
                               "-c",
                               QString::number(channels),
                               "-b",
                               "16",
                               wav,
                               "synth",
                               QString::number(seconds),
                               "sine",
                               QString::number(frequency),
                               "vol",
                               QString::number(amplitude)};
    if (!testsupport::run("sox", synth))
        return {};
    if (mp3 && !testsupport::run("lame", {"--quiet", "-b", "128", wav, path}))
        return {};
    return path;
}

QString makeSilence(const QTemporaryDir &dir, const QString &name, double seconds)
{
    const QString path = dir.filePath(name);
    // -D: no dither, so every sample is exactly zero.
    if (!testsupport::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", "-D", path, "trim",
                                  "0", QString::number(seconds)}))
        return {};
    return path;
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0. No Qt events are processed between polls.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

double positionSeconds(AudioLibrary &library, uint32_t handle)
{
    return library.ChannelBytes2Seconds(handle, library.ChannelGetPosition(handle));
}

ScopedEnv::ScopedEnv(const char *name, const QByteArray &value)
    : m_name(name), m_old(qgetenv(name)), m_hadOld(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    // A variable that was set but empty is restored as empty, not removed.
    if (m_hadOld)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

int64_t firstSoundNs(AudioLibrary &library, uint32_t source, int timeoutMs)
{
    int64_t at = -1;
    (void)QTest::qWaitFor(
        [&] {
            SoundEvent e;
            // Events taken before the match are discarded; `at < 0` is tested first, so later ones
            // stay queued.
            while (at < 0 && library.takeSoundEvent(e))
                if (e.kind == SoundEvent::Kind::FirstSound && e.source == source)
                    at = e.steadyNs;
            return at >= 0;
        },
        timeoutMs);
    // Still -1 if the time ran out.
    return at;
}

} // namespace audiofixtures
