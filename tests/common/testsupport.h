#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport
{
// Writes `bytes` to `path`, creating parent directories; false on failure.
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
// Runs a program (sox, lame ...) and returns true when it exited with 0.
bool run(const QString &program, const QStringList &arguments, int timeoutMs = 60000);
} // namespace testsupport
