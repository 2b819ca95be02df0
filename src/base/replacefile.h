#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at `path` by `bytes` so that a reader sees either the old file or the new
// one, never a part: a temporary file "<path>.<random>.tmp" in the same directory is written,
// flushed to disk and renamed over the old one, which keeps its permissions; a symbolic link
// stays a link and the file it points to is replaced. False, with the old file as it was,
// when the file is read-only or any step fails (a full disk, a refused directory).
bool replaceFile(const QString &path, const QByteArray &bytes);
