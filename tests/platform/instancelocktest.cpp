/*
 * Tests InstanceLock's exclusion inside one process, between processes, and after its holder is
 * released, destroyed or killed. The tests that take the lock work in a temporary directory of
 * their own, so they do not touch the lock of a running program. For the view from another
 * process, a forked child competes for the same path with flock and reports the outcome through a
 * pipe. Two further tests look at a started program's open descriptors and at the error for a
 * directory that does not exist.
 */
#include "platform/instancelock.h"

#include "common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// A child process that takes the lock file with plain system calls (nothing of Qt after
// fork), reports through a pipe whether it got it, and then waits to be killed.
class LockingChild
{
public:
    // Returns once the child's attempt is settled, because the parent blocks on the pipe until the
    // answer byte arrives.
    explicit LockingChild(const QString &lockPath)
    {
        // Encoded before the fork, so that the child only has to pass a ready pointer to open().
        const QByteArray path = QFile::encodeName(lockPath);
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const int fd = open(path.constData(), O_RDWR | O_CREAT, 0600);
            // LOCK_NB makes a held lock fail at once; without it the child would block here and
            // the parent would wait for its byte. A failed open also reports 'n'.
            const char got = (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
            [[maybe_unused]] ssize_t w = write(fds[1], &got, 1);
            for (;;)
                pause();
        }
        // With the parent's write end closed, a child that dies before answering gives end of file
        // instead of a hang, and m_gotLock stays false.
        close(fds[1]);
        char got = 0;
        if (m_pid > 0 && read(fds[0], &got, 1) == 1)
            m_gotLock = got == 'y';
        close(fds[0]);
    }
    ~LockingChild() { kill(); }

    bool started() const { return m_pid > 0; }
    bool gotLock() const { return m_gotLock; }
    void kill()
    {
        // Passing -1 to ::kill would signal every process this user may signal. The check also
        // makes the destructor harmless after an explicit kill().
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        // Waiting reaps the child and ensures its descriptors are closed, so its lock is gone when
        // this returns.
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    bool m_gotLock = false;
};

} // namespace

TEST(InstanceLock, LivesInTheRuntimeDirectoryUnderTheProductName)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    ASSERT_FALSE(runtime.isEmpty());
    EXPECT_EQ(InstanceLock::runtimeDirectory(), runtime);
    EXPECT_EQ(InstanceLock().path(), QDir(runtime).filePath("Tolvane.lock"));
}

TEST(InstanceLock, OnlyOneHolderUntilReleased)
{
    QTemporaryDir dir;
    InstanceLock first("Tolvane", dir.path());
    InstanceLock second("Tolvane", dir.path());
    ASSERT_TRUE(first.tryAcquire());
    EXPECT_TRUE(first.tryAcquire()); // holding it already
    EXPECT_FALSE(second.tryAcquire());
    // Being refused because another holder exists is not an error, unlike the unusable directory
    // in the last test.
    EXPECT_TRUE(second.errorString().isEmpty()) << qPrintable(second.errorString());
    EXPECT_FALSE(second.isHeld());

    first.release();
    EXPECT_FALSE(first.isHeld());
    EXPECT_TRUE(second.tryAcquire());
    EXPECT_FALSE(first.tryAcquire());
}

TEST(InstanceLock, DestructionReleases)
{
    QTemporaryDir dir;
    {
        InstanceLock held("Tolvane", dir.path());
        ASSERT_TRUE(held.tryAcquire());
        // The temporary lives until the end of this statement, while held still has the lock.
        EXPECT_FALSE(InstanceLock("Tolvane", dir.path()).tryAcquire());
    }
    EXPECT_TRUE(InstanceLock("Tolvane", dir.path()).tryAcquire());
}

TEST(InstanceLock, AnotherProcessSeesTheLock)
{
    QTemporaryDir dir;
    InstanceLock lock("Tolvane", dir.path());
    ASSERT_TRUE(lock.tryAcquire());
    LockingChild child(lock.path());
    ASSERT_TRUE(child.started());
    EXPECT_FALSE(child.gotLock());
}

TEST(InstanceLock, AKilledHolderLeavesNoStaleLock)
{
    QTemporaryDir dir;
    InstanceLock lock("Tolvane", dir.path());
    // The lock object has only supplied the path so far; the child creates the file and holds it
    // first.
    LockingChild child(lock.path());
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.gotLock());
    EXPECT_FALSE(lock.tryAcquire());
    child.kill();
    EXPECT_TRUE(QFileInfo::exists(lock.path())); // the file stays; only the lock is gone
    EXPECT_TRUE(lock.tryAcquire());
}

// A program started from Tolvane must not hold the lock on after Tolvane has ended.
TEST(InstanceLock, StartedProgramsDoNotInheritTheLock)
{
    QTemporaryDir dir;
    InstanceLock lock("Tolvane", dir.path());
    ASSERT_TRUE(lock.tryAcquire());
    QProcess sleeper;
    sleeper.start("sleep", {"30"});
    ASSERT_TRUE(sleeper.waitForStarted());
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(sleeper.processId()));
    // QDir::System is needed to list links whose targets are pipes, sockets or devices.
    const QStringList entries =
        fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    EXPECT_FALSE(entries.isEmpty()); // stdin/stdout/stderr at least: the listing worked
    for (const QString &fd : entries)
        EXPECT_NE(QFileInfo(fds.filePath(fd)).symLinkTarget(), lock.path())
            << "fd " << qPrintable(fd);
    sleeper.kill();
    sleeper.waitForFinished();
}

TEST(InstanceLock, UnusableDirectoryIsAnErrorNotAnotherCopy)
{
    QTemporaryDir dir;
    InstanceLock lock("Tolvane", dir.path() + "/missing");
    EXPECT_FALSE(lock.tryAcquire());
    // Shown in the start-up's box: in Chinese, naming the file and the system's reason.
    const QString why = lock.errorString();
    EXPECT_TRUE(why.contains(lock.path())) << why.toStdString();
    EXPECT_EQ(testsupport::englishWords(
                  why, {lock.path(), QString::fromLocal8Bit(std::strerror(ENOENT))}),
              QStringList())
        << why.toStdString();
}
