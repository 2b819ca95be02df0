#pragma once

#include <QString>

// Lets only one copy of the program run per user. The lock is an flock() on a file in the
// user's runtime directory: the kernel drops it when the holder's process ends in any way,
// so a crashed or killed copy never blocks the next start.
class InstanceLock
{
public:
    // `directory` empty: runtimeDirectory().
    explicit InstanceLock(const QString &name = QStringLiteral("Tolvane"),
                          const QString &directory = QString());
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    // True when this object now holds the lock (also when it already did). False when another
    // holder has it, or when the lock file cannot be opened (then errorString() says why).
    bool tryAcquire();
    void release();
    bool isHeld() const { return m_fd >= 0; }

    QString path() const { return m_path; }
    // Empty when the last tryAcquire() failed only because the lock was taken.
    QString errorString() const { return m_error; }

    // $XDG_RUNTIME_DIR; else Qt's runtime location; else /tmp/tolvane-<uid>, created private.
    static QString runtimeDirectory();

private:
    QString m_path;
    QString m_error;
    int m_fd = -1;
};
