#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// The built program run as a process of its own by the end-to-end tests.
namespace testsupport
{
// The real program's environment in these tests: the fakes of the platform, message boxes
// as lines of dialogs.log, an offscreen window, SDL's disk capture and the ready report.
inline QProcessEnvironment programEnvironment(const QString &runtime, const QString &capture,
                                              const QString &ready)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("TOLVANE_PLATFORM", "fake");
    env.insert("TOLVANE_DIALOGS", "log");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "disk");
    env.insert("SDL_DISKAUDIOFILE", capture);
    env.insert("TOLVANE_READY_FILE", ready);
    return env;
}

// Asks the program to end as a service manager would, and kills it if it does not.
inline void stopProgram(QProcess &p)
{
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}
} // namespace testsupport
