#pragma once

#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <vector>

class AudioLibrary;

// Audio files made at test time with sox and lame, and helpers for tests of the real library.
namespace audiofixtures
{

// A sine tone as WAV (16-bit) or MP3 (through lame); empty string when sox or lame failed.
QString makeTone(const QTemporaryDir &dir, const QString &name, int rate, int channels,
                 double seconds, double frequency, double amplitude = 0.5);

// A 44100 Hz stereo 16-bit WAV of nothing but zero samples; empty string when sox failed.
QString makeSilence(const QTemporaryDir &dir, const QString &name, double seconds);

// Polls `condition` every few milliseconds; true once it holds, false after `timeoutMs`.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs);

double positionSeconds(AudioLibrary &library, uint32_t handle);

// The first sound `source` made since the library's events were last read, as its steady clock
// placed it; -1 when none came within `timeoutMs`. Runs the event loop meanwhile.
int64_t firstSoundNs(AudioLibrary &library, uint32_t source, int timeoutMs);

// Sets an environment variable for the life of the object, restoring the old value after.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value);
    ~ScopedEnv();

private:
    const char *m_name;
    QByteArray m_old;
    bool m_hadOld;
};

} // namespace audiofixtures
