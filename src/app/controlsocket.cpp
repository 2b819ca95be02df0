/*
 * Carries one-line requests from a short-lived command to the running program over a local socket,
 * and one-line answers back. On the client side send() wraps ask(), which connects, writes the
 * request and waits for the answer. On the server side listen() opens the socket, and serve()
 * screens each connection before its line reaches the handler given to the constructor. Both sides
 * take the path from socketPath(), so they meet only when they see the same runtime directory.
 * answer() holds the request grammar and leaves the acts themselves to callbacks.
 */
#include "app/controlsocket.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtGlobal>

#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Limits each single wait, not the whole exchange: connecting may take this long, and so may each
// wait for more of the answer.
constexpr int kWaitMs = 5000;
const QString kSocketName = QStringLiteral("tolvane.sock");

// The user at the other end of a connected local socket; -1 when it cannot be told.
long peerUid(qintptr descriptor)
{
    struct ucred cred {
    };
    socklen_t len = sizeof(cred);
    // The kernel recorded these credentials when the connection was made; they do not come from
    // data the peer sends. On failure the -1 makes serve() treat the peer as another user.
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return -1;
    return long(cred.uid);
}
} // namespace

QString controlsocket::socketPath(QString *error)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QFileInfo dir(runtime);
    QString why;
    // The owner is checked because the variable can be inherited from another user's session, for
    // example after switching users in a shell.
    if (runtime.isEmpty())
        why = QCoreApplication::translate("controlsocket", "未设置 XDG_RUNTIME_DIR");
    else if (!dir.isDir() || !dir.isAbsolute())
        why = QCoreApplication::translate("controlsocket", "XDG_RUNTIME_DIR (%1) 不是目录")
                  .arg(runtime);
    else if (dir.ownerId() != uint(getuid()))
        why = QCoreApplication::translate("controlsocket", "XDG_RUNTIME_DIR (%1) 不属于当前用户")
                  .arg(runtime);
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return QString();
    }
    return QDir(runtime).filePath(kSocketName);
}

QString controlsocket::answer(const QString &request, const QStringList &presets,
                              const std::function<QString(const QString &, bool)> &start,
                              const std::function<QString()> &clear,
                              const std::function<QString()> &calendarChanged)
{
    const QString line = request.trimmed();
    QString refused;
    // The blank belongs to the prefix. A bare "drill " has lost it through trimming, so it matches
    // nothing and ends as an unknown request.
    const bool drill = line.startsWith(QLatin1String("drill "));
    if (drill || line.startsWith(QLatin1String("emergency "))) {
        // 6 and 10 are the lengths of "drill " and "emergency ", so "drill Fire" gives "Fire".
        const QString name = line.mid(drill ? 6 : 10).trimmed();
        // Tabs separate the names because a name may contain blanks. Without presets the answer is
        // just "unknown ", which send() still recognises after ask() has trimmed it.
        if (!presets.contains(name))
            return QStringLiteral("unknown ") + presets.join(QLatin1Char('\t'));
        refused = start(name, drill);
    } else if (line == QLatin1String("allclear")) {
        refused = clear();
    } else if (line == QLatin1String("calendar") && calendarChanged) {
        refused = calendarChanged();
    } else {
        qWarning("tolvane: ignored an unknown request on the control socket");
        // serve() writes nothing for an empty text and just closes, so the client sees a copy that
        // was reached but gave no answer.
        return QString();
    }
    return refused.isEmpty() ? QStringLiteral("ok") : QStringLiteral("refused ") + refused;
}

controlsocket::Reply controlsocket::ask(const QString &request)
{
    Reply reply;
    QString why;
    const QString path = socketPath(&why);
    if (path.isEmpty()) {
        reply.why = why + QStringLiteral("; no running copy can be reached");
        return reply;
    }
    QLocalSocket socket;
    socket.connectToServer(path);
    // Nothing has been written before this point, so the message can rightly say that nothing was
    // done.
    if (!socket.waitForConnected(kWaitMs)) {
        reply.why = QCoreApplication::translate(
            "controlsocket", "没有正在运行的 Tolvane，什么也没有做 (no copy of Tolvane "
                             "runs; nothing was done)");
        return reply;
    }
    // Set before the answer is awaited: callers can tell "no copy runs" from "a copy runs but
    // stayed silent".
    reply.reached = true;
    // The line feed is required, since serve() acts only on a complete line.
    socket.write((request + QLatin1Char('\n')).toUtf8());
    socket.flush();
    QByteArray line;
    // The answer may arrive in pieces. Reading stops at the line feed, at a timeout or when the
    // other side closes; the bytes are decoded only afterwards, so a character split between two
    // pieces stays intact.
    while (!line.contains('\n') && socket.waitForReadyRead(kWaitMs))
        line += socket.readAll();
    reply.answer = QString::fromUtf8(line).trimmed();
    return reply;
}

int controlsocket::send(const QString &request)
{
    const Reply reply = ask(request);
    if (!reply.reached) {
        std::fprintf(stderr, "tolvane: %s\n", qPrintable(reply.why));
        return 1;
    }
    const QString &answer = reply.answer;
    // The text is chosen from the request, and whatever is neither "allclear" nor a drill is
    // announced as an emergency. A "calendar" request therefore goes through ask() instead.
    if (answer == QLatin1String("ok")) {
        std::printf("tolvane: %s\n", request.startsWith(QLatin1String("allclear"))
                                         ? "警报已解除 (all-clear given)"
                                     : request.startsWith(QLatin1String("drill "))
                                         ? "紧急演练已开始 (drill started)"
                                         : "紧急广播已开始 (emergency started)");
        return 0;
    }
    if (answer.startsWith(QLatin1String("unknown"))) {
        std::fprintf(stderr, "tolvane: 没有这个紧急广播 (unknown emergency). 可用的名称:\n");
        // 8 is the length of "unknown ".
        for (const QString &name : answer.mid(8).split(QLatin1Char('\t'), Qt::SkipEmptyParts))
            std::fprintf(stderr, "  %s\n", qPrintable(name));
        return 2;
    }
    if (answer.startsWith(QLatin1String("refused ")))
        std::fprintf(stderr, "tolvane: %s\n", qPrintable(answer.mid(8)));
    else
        std::fprintf(stderr, "tolvane: the running copy gave no answer\n");
    return 1;
}

ControlSocket::ControlSocket(Handler handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
}

ControlSocket::~ControlSocket()
{
    m_server->close();
    delete m_server; // its connections with it, while their count is still here
}

bool ControlSocket::listen()
{
    m_path = controlsocket::socketPath(&m_error);
    if (m_path.isEmpty())
        return false;
    // A socket file left by a copy that ended without closing it; one copy runs per machine
    // (the instance lock), so it is not in use.
    QLocalServer::removeServer(m_path);
    // Has to come before listen(), which applies the option when it creates the socket.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        m_error = m_server->errorString();
        return false;
    }
    // Sets mode 0600 on the file that listen() has just created. If that fails the server is
    // closed again, so a false return leaves no open socket behind.
    if (::chmod(QFile::encodeName(m_path).constData(), S_IRUSR | S_IWUSR) != 0) {
        m_error = QCoreApplication::translate("controlsocket", "无法把 %1 设为只有本用户可用")
                      .arg(m_path);
        m_server->close();
        return false;
    }
    return true;
}

void ControlSocket::serve(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Both gates run before readyRead is connected, so the handler never sees a line from a
    // refused peer. Refused sockets are not counted either.
    if (peerUid(socket->socketDescriptor()) != long(getuid())) {
        qWarning("tolvane: refused a control connection from another user");
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (m_open >= kMaxConnections) {
        qWarning("tolvane: refused a control connection: too many are open");
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++m_open;
    // The count falls when the socket is destroyed, not when it disconnects, which pairs each
    // increment with exactly one decrement.
    connect(socket, &QObject::destroyed, this, [this] { --m_open; });
    // Nothing waits long for its answer: a connection that sends no line is cut off.
    QTimer::singleShot(kIdleMs, socket, [socket] {
        // The socket is the timer's context object, so the call is dropped if the socket is gone
        // before the 3 seconds are over.
        socket->abort();
        socket->deleteLater();
    });
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > 4096)
                socket->abort(); // no request is that long
            return;
        }
        const QString request = QString::fromUtf8(socket->readLine(4096));
        // Runs inside the event loop while the client waits, so a handler that takes longer than
        // kWaitMs leaves ask() without an answer.
        const QString reply = m_handler(request);
        if (!reply.isEmpty())
            socket->write((reply + QLatin1Char('\n')).toUtf8());
        socket->flush();
        // Unlike abort(), this lets pending bytes go out first, so the answer is not cut off; the
        // disconnected signal then frees the socket.
        socket->disconnectFromServer();
    });
}
