#include "base/replacefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Closes a descriptor and removes the temporary file unless the write went through.
class TemporaryFile
{
public:
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_name.isEmpty())
            ::unlink(m_name.constData());
    }
    bool create(const QByteArray &target, FileAccess access)
    {
        // An owner-only file is owner-only from its first byte; 0666 lets the umask decide,
        // as for any new file.
        const mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0666;
        for (int attempt = 0; attempt < 20 && m_fd < 0; ++attempt) {
            m_name = target + "." + QByteArray::number(QRandomGenerator::global()->generate(), 36) +
                     ".tmp";
            m_fd = ::open(m_name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (m_fd < 0 && errno != EEXIST)
                break;
        }
        if (m_fd < 0)
            m_name.clear();
        return m_fd >= 0;
    }
    bool writeAll(const QByteArray &bytes)
    {
        const char *data = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, data, static_cast<size_t>(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            left -= n;
        }
        return true;
    }
    bool finish(const QByteArray &target, FileAccess access)
    {
        // Set explicitly: the umask may have left less than asked, or an old file more.
        struct stat old;
        if (access == FileAccess::OwnerOnly) {
            if (::fchmod(m_fd, 0600) != 0)
                return false;
        } else if (::stat(target.constData(), &old) == 0 &&
                   ::fchmod(m_fd, old.st_mode & 07777) != 0) {
            return false;
        }
        const int fd = m_fd;
        m_fd = -1;
        if (::fsync(fd) != 0) {
            ::close(fd);
            return false;
        }
        if (::close(fd) != 0 || ::rename(m_name.constData(), target.constData()) != 0)
            return false;
        m_name.clear();
        return true;
    }

private:
    int m_fd = -1;
    QByteArray m_name;
};

} // namespace

// Written by hand because QSaveFile commits a short write (a full disk, a file-size limit) as
// success.
bool replaceFile(const QString &path, const QByteArray &bytes, FileAccess access)
{
    QFileInfo info(path);
    // Renaming over a read-only file would succeed, but the user marked it not to be changed.
    if (info.exists() && !info.isWritable())
        return false;
    // A link stays a link: the file it points to is the one replaced.
    const QString real = info.isSymLink() && info.exists() ? info.canonicalFilePath() : path;
    const QByteArray target = QFile::encodeName(real);
    TemporaryFile temporary;
    return temporary.create(target, access) && temporary.writeAll(bytes) &&
           temporary.finish(target, access);
}
