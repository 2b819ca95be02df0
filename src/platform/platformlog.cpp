/*
 * Appends lines to platform.log through a file object that lives for one call, which closes it
 * again on return.
 */
#include "platform/platformlog.h"

#include <QDir>
#include <QFile>
#include <QtDebug>

PlatformLog::PlatformLog(const QString &dataDir)
    : m_path(QDir(dataDir).filePath(QStringLiteral("platform.log")))
{
}

void PlatformLog::append(const QString &line) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        // The line is lost, but the caller goes on as usual.
        qWarning("Cannot write %s: %s", qPrintable(m_path), qPrintable(file.errorString()));
        return;
    }
    file.write(line.toUtf8() + '\n');
}
