#include "platform/instancelock.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// /tmp is shared by all users: accept the directory only when it is a real directory of
// ours that nobody else can enter, so that another user cannot hold or plant the lock.
QString privateTmpDirectory()
{
    const QString dir = QStringLiteral("/tmp/tolvane-%1").arg(getuid());
    const QByteArray path = QFile::encodeName(dir);
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    struct stat st {
    };
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 0077) != 0)
        return QString();
    return dir;
}

} // namespace

QString InstanceLock::runtimeDirectory()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg) && QDir(xdg).exists())
        return xdg;
    const QString qt = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!qt.isEmpty() && QDir(qt).exists())
        return qt;
    return privateTmpDirectory();
}

InstanceLock::InstanceLock(const QString &name, const QString &directory)
{
    const QString dir = directory.isEmpty() ? runtimeDirectory() : directory;
    if (!dir.isEmpty())
        m_path = QDir(dir).filePath(name + QStringLiteral(".lock"));
}

InstanceLock::~InstanceLock()
{
    release();
}

bool InstanceLock::tryAcquire()
{
    if (m_fd >= 0)
        return true;
    m_error.clear();
    if (m_path.isEmpty()) {
        m_error =
            QStringLiteral("找不到可用的运行目录（XDG_RUNTIME_DIR），无法确认本程序是否已在运行");
        return false;
    }
    // O_CLOEXEC: a program started from here (a help viewer) must not inherit the lock and
    // keep it after this process has ended.
    const int fd = open(QFile::encodeName(m_path).constData(),
                        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = QStringLiteral("无法打开 %1：%2")
                      .arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        close(fd);
        if (err != EWOULDBLOCK)
            m_error = QStringLiteral("无法锁定 %1：%2")
                          .arg(m_path, QString::fromLocal8Bit(std::strerror(err)));
        return false;
    }
    m_fd = fd;
    return true;
}

void InstanceLock::release()
{
    if (m_fd < 0)
        return;
    // The file stays: removing it would let a third copy lock a new file while the second
    // still waits on the old one.
    flock(m_fd, LOCK_UN);
    close(m_fd);
    m_fd = -1;
}
