/*
 * Deletes the files directly inside one directory whose names fit the temporary-file patterns; the
 * required suffixes keep the finished files from matching.
 */
#include "base/writeleftovers.h"

#include <QDir>
#include <QFile>
#include <QStringList>

int removeWriteLeftovers(const QString &dataDirectory)
{
    const QDir dir(dataDirectory);
    const QStringList patterns = {
        QStringLiteral("setinfo.ini.*.tmp"), QStringLiteral("广播地址.txt.*.tmp"),
        QStringLiteral("draft.dat.*.new"), QStringLiteral("draft.dat.*.new-journal")};
    int removed = 0;
    for (const QString &name : dir.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System)) {
        // A file that cannot be removed is passed over and not counted.
        if (QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}
