#pragma once

#include <QFileInfo>
#include <QString>

// True when `path` names an existing file (a directory does not count), the test the player
// and the sequencer make before and after opening a file.
inline bool fileExists(const QString &path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.exists() && !info.isDir();
}
