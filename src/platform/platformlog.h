#pragma once

#include <QString>

// The record the fakes keep of what they were asked to do: one line per call, appended to
// platform.log in the data directory, so that tests and rehearsals can see every request
// that would have reached the machine.
class PlatformLog
{
public:
    explicit PlatformLog(const QString &dataDir);

    // Appends `line` and a newline; the file is opened per line so that a reader sees it at once.
    void append(const QString &line) const;
    QString path() const { return m_path; }

private:
    QString m_path;
};
