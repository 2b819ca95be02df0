/*
 * Works out where the program's files live and creates the data directory when it is missing.
 * Gathering is kept apart from choosing: currentDataDirectoryInputs reads the process and its
 * environment, and chooseDataDirectory decides from those values. prepareDataDirectory chains the
 * two and hands the result to ensureDirectory.
 */
#include "base/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString IncludeTrailingSeparator(const QString &path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

// "/opt/app/run" gives "/opt/app/". Without a slash lastIndexOf returns -1, so left(0) yields an
// empty text, which stays empty.
QString ExeDirectoryOf(const QString &executablePath)
{
    return IncludeTrailingSeparator(
        executablePath.left(executablePath.lastIndexOf(QLatin1Char('/')) + 1));
}

QString ExeDirectory()
{
    // /proc/self/exe names the binary even before a QCoreApplication exists.
    const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!target.isEmpty())
        return ExeDirectoryOf(target);
    return IncludeTrailingSeparator(QCoreApplication::applicationDirPath());
}

QString chooseDataDirectory(const DataDirectoryInputs &inputs)
{
    if (!inputs.dataDirOption.isEmpty())
        return IncludeTrailingSeparator(
            QDir::cleanPath(QDir().absoluteFilePath(inputs.dataDirOption)));
    if (!inputs.exeDirectory.isEmpty() &&
        QFileInfo(IncludeTrailingSeparator(inputs.exeDirectory) + QStringLiteral("draft.dat"))
            .isFile())
        return IncludeTrailingSeparator(inputs.exeDirectory);
    const QString base =
        QDir::isAbsolutePath(inputs.xdgDataHome)
            ? inputs.xdgDataHome
            : IncludeTrailingSeparator(inputs.home) + QStringLiteral(".local/share");
    // cleanPath removes a trailing slash, so the separator has to be added after it.
    return IncludeTrailingSeparator(QDir::cleanPath(base + QStringLiteral("/tolvane")));
}

DataDirectoryInputs currentDataDirectoryInputs(const QString &dataDirOption)
{
    DataDirectoryInputs inputs;
    inputs.dataDirOption = dataDirOption;
    inputs.exeDirectory = ExeDirectory();
    inputs.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    inputs.home = qEnvironmentVariable("HOME", QDir::homePath());
    return inputs;
}

bool ensureDirectory(const QString &directory, QString *error)
{
    const QFileInfo info(directory);
    if (info.isDir())
        return true;
    // Something that exists at this point is not a directory, so mkpath is not even tried.
    if (info.exists() || !QDir().mkpath(directory)) {
        if (error)
            *error = QStringLiteral("无法建立数据目录 %1").arg(directory);
        return false;
    }
    return true;
}

QString prepareDataDirectory(const QString &dataDirOption, QString *error)
{
    const QString directory = chooseDataDirectory(currentDataDirectoryInputs(dataDirOption));
    return ensureDirectory(directory, error) ? directory : QString();
}
