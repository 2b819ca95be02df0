#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace testsupport
{
// Writes `bytes` to `path`, creating parent directories; false on failure.
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
// Writes a 16-bit stereo PCM WAV of `frames` frames at `rate`, each frame's two samples given
// by `sample(frame)`; false on failure.
bool writeStereoWav(const QString &path, int frames, int16_t (*sample)(int frame),
                    int rate = 44100);
// Runs a program (sox, lame ...) and returns true when it exited with 0.
bool run(const QString &program, const QStringList &arguments, int timeoutMs = 60000);
} // namespace testsupport
