#include "platform/sessionend.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QtDebug>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{

// The handler may only do async-signal-safe work, so it writes a byte into a pipe whose
// other end the event loop watches. -1 while no SessionEnd owns SIGTERM.
int g_pipe[2] = {-1, -1};
struct sigaction g_previous {
};

extern "C" void onSigterm(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up; losing this byte loses nothing.
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

SessionEnd::SessionEnd(Callback onEnd, QObject *parent) : QObject(parent), m_onEnd(std::move(onEnd))
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &SessionEnd::onCommitDataRequest,
                Qt::DirectConnection);
    installSigtermHandler();
}

SessionEnd::~SessionEnd()
{
    removeSigtermHandler();
}

void SessionEnd::onCommitDataRequest(QSessionManager &)
{
    // The log-off is not refused: the program ends and powers off instead, and nothing is saved.
    end(Reason::SessionManager);
}

void SessionEnd::onSignalPipeReadable()
{
    char buffer[16];
    while (read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
    end(Reason::Terminate);
}

void SessionEnd::end(Reason reason)
{
    if (m_reason != Reason::None)
        return;
    m_reason = reason;
    if (m_onEnd)
        m_onEnd();
}

bool SessionEnd::installSigtermHandler()
{
    if (g_pipe[0] >= 0) {
        qWarning("SIGTERM is already watched by another SessionEnd; this one ignores it");
        return false;
    }
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        qWarning("SIGTERM cannot be watched: no pipe");
        return false;
    }
    struct sigaction action {
    };
    action.sa_handler = onSigterm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGTERM, &action, &g_previous) != 0) {
        close(g_pipe[0]);
        close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
        qWarning("SIGTERM cannot be watched: sigaction failed");
        return false;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SessionEnd::onSignalPipeReadable);
    return true;
}

void SessionEnd::removeSigtermHandler()
{
    if (!m_notifier)
        return;
    sigaction(SIGTERM, &g_previous, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}
