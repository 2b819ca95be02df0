/*
 * Switches the program's start at log-on by writing, finding and removing one desktop entry file.
 * enable makes the directory, builds the text through entryText and execValue and replaces the
 * file as a whole; isEnabled and disable use the same entryPath, so the file is the only state
 * that outlasts the object. The fake keeps its state in memory and logs the calls instead.
 */
#include "platform/autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>

namespace
{
// Entries are found by this name alone: after a rename, isEnabled and disable would no longer see
// a file written under the old one.
const QString entryName = QStringLiteral("Speaker.desktop");
} // namespace

// The directory is settled once here, so a later change of the environment does not move the
// entry.
XdgAutostart::XdgAutostart(const QString &autostartDir)
    : m_dir(autostartDir.isEmpty() ? defaultDirectory() : autostartDir)
{
}

QString XdgAutostart::defaultDirectory()
{
    // The base-directory rules say a relative value is invalid and must be ignored.
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base = !configHome.isEmpty() && QDir::isAbsolutePath(configHome)
                             ? configHome
                             : QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

QString XdgAutostart::entryPath() const
{
    return QDir(m_dir).filePath(entryName);
}

// The passes must run in this order, since the second doubles the backslashes that the first puts
// in. For /opt/a$b the first gives "/opt/a\$b" and the second "/opt/a\\$b". A backslash in the
// path ends up as four, and 100% as 100%%.
QString XdgAutostart::execValue(const QString &exePath)
{
    // Two layers, as the desktop-entry format defines them: the quoting of an argument
    // ("..." with \ before " ` $ \), then the escapes of a string value (\\ \n \t \r).
    // '%' starts a field code, so a literal one is doubled.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : exePath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';

    QString value;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case '\\':
            value += QStringLiteral("\\\\");
            break;
        case '\n':
            value += QStringLiteral("\\n");
            break;
        case '\t':
            value += QStringLiteral("\\t");
            break;
        case '\r':
            value += QStringLiteral("\\r");
            break;
        case '%':
            value += QStringLiteral("%%");
            break;
        default:
            value += c;
        }
    }
    return value;
}

QByteArray XdgAutostart::entryText(const QString &exePath)
{
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Tolvane\n"
                                        "Exec=") +
                         execValue(exePath) + u'\n';
    return text.toUtf8();
}

bool XdgAutostart::isEnabled()
{
    // Only the file's presence counts; its Exec line is not compared with the current executable.
    return QFileInfo::exists(entryPath());
}

bool XdgAutostart::enable(const QString &exePath)
{
    m_error.clear();
    if (!QDir().mkpath(m_dir)) {
        m_error = QCoreApplication::translate("platform", "无法创建目录 ") + m_dir;
        qWarning("%s", qPrintable(m_error));
        return false;
    }
    // A half-written entry could start something other than the program; QSaveFile
    // replaces the old entry only once the new one is complete.
    QSaveFile file(entryPath());
    const QByteArray text = entryText(exePath);
    // The tests stop at the first failure, so commit() follows only a complete write. Without it
    // QSaveFile drops its temporary file and the old entry stays. Both sizes count UTF-8 bytes.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        m_error = QCoreApplication::translate("platform", "无法写入 ") + entryPath() +
                  QStringLiteral(": ") + file.errorString();
        qWarning("%s", qPrintable(m_error));
        return false;
    }
    return true;
}

bool XdgAutostart::disable()
{
    m_error.clear();
    QFile file(entryPath());
    // Asked first because remove() reports a failure for a missing file.
    if (!file.exists())
        return true;
    if (!file.remove()) {
        m_error = QCoreApplication::translate("platform", "无法删除 ") + entryPath() +
                  QStringLiteral(": ") + file.errorString();
        qWarning("%s", qPrintable(m_error));
        return false;
    }
    return true;
}

// The answer is logged as 1 or 0 along with the question, and starts as 0 for a new object.
bool FakeAutostart::isEnabled()
{
    m_log.append(QStringLiteral("autostart isEnabled %1").arg(m_enabled ? 1 : 0));
    return m_enabled;
}

bool FakeAutostart::enable(const QString &exePath)
{
    m_log.append(QStringLiteral("autostart enable ") + exePath);
    m_enabled = true;
    m_exePath = exePath;
    return true;
}

bool FakeAutostart::disable()
{
    m_log.append(QStringLiteral("autostart disable"));
    m_enabled = false;
    // Cleared so that exePath() is non-empty only after an enable() that still holds.
    m_exePath.clear();
    return true;
}
