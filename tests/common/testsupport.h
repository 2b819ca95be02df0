#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <sys/types.h>

namespace testsupport
{
// Writes `bytes` to `path`, creating parent directories; false on failure.
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
// Writes a 16-bit stereo PCM WAV of `frames` frames at `rate`, each frame's two samples given
// by `sample(frame)`; false on failure.
bool writeStereoWav(const QString &path, int frames, int16_t (*sample)(int frame),
                    int rate = 44100);
// The permission bits (mode & 07777) of the file at `path`; -1 when it cannot be read.
int permissionsOf(const QString &path);
// Sets the process's umask for the life of the object. A test of the modes the program sets
// clears it, so that a mode left to the umask shows.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    mode_t m_old;
};
// Runs a program (sox, lame ...) and returns true when it exited with 0.
bool run(const QString &program, const QStringList &arguments, int timeoutMs = 60000);
// The words of two or more Latin letters left in `text`, a message meant for the user, once
// each of `named` (the paths, names and system reasons it quotes) has been taken out: a
// message of the Chinese interface leaves none.
QStringList englishWords(QString text, const QStringList &named = {});
} // namespace testsupport
