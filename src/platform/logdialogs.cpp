/*
 * Writes each message box to the log as kind, caption and text, separated by tabs. The box methods
 * all go through append(), and both questions then return false whether or not the line could be
 * written.
 */
#include "platform/logdialogs.h"

#include <QDir>
#include <QFile>

bool LogDialogs::requested()
{
    return qgetenv(kVariable) == "log";
}

LogDialogs::LogDialogs(const QString &dataDir) : m_path(QDir(dataDir).filePath(kFileName)) {}

void LogDialogs::append(const QString &kind, const QString &text, const QString &caption)
{
    QFile f(m_path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QString line = kind + QLatin1Char('\t') + caption + QLatin1Char('\t') + text;
    // Line feeds in a text become spaces, so that a box stays one line for a reader that splits
    // the file on them.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    f.write(line.toUtf8() + '\n');
}

void LogDialogs::ShowMessageWarning(const QString &text)
{
    append(QStringLiteral("warning"), text, QString());
}

bool LogDialogs::AskYesNo(const QString &text)
{
    append(QStringLiteral("question"), text, QString());
    return false;
}

bool LogDialogs::AskYesNoToDelete(const QString &text)
{
    append(QStringLiteral("question"), text, QString());
    return false;
}

void LogDialogs::ShowMessageInfo(const QString &text)
{
    append(QStringLiteral("info"), text, QString());
}

void LogDialogs::ShowError(const QString &text, const QString &caption)
{
    append(QStringLiteral("error"), text, caption);
}
