#include "base/writeleftovers.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace
{
int removeMatching(const QDir &dir, const QStringList &patterns)
{
    int removed = 0;
    for (const QString &name : dir.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System)) {
        if (QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}
} // namespace

int removeWriteLeftovers(const QString &dataDirectory)
{
    const QDir dir(dataDirectory);
    const int inData = removeMatching(
        dir, {QStringLiteral("setinfo.ini.*.tmp"), QStringLiteral("广播地址.txt.*.tmp"),
              QStringLiteral("draft.dat.*.new"), QStringLiteral("draft.dat.*.new-journal"),
              QStringLiteral("store-copy.*.new"), QStringLiteral("store-copy.*.new-journal")});
    // The store's copies ("backups", the store's backup directory): a daily, before-import,
    // before-restore or before-upgrade copy cut off while it was written.
    const int inBackups = removeMatching(
        QDir(dir.filePath(QStringLiteral("backups"))),
        {QStringLiteral("draft-*.dat.*.new"), QStringLiteral("draft-*.dat.*.new-journal")});
    return inData + inBackups;
}
