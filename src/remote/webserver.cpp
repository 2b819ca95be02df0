#include "remote/webserver.h"

#include "base/queuedcall.h"
#include "remote/remoteacts.h"
#include "services/password.h"
#include "store/accounts.h"
#include "store/connection.h"
#include "store/storeerror.h"

#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace remote
{

namespace
{

// After the answer, a client that does not close is cut off this much later.
constexpr int kLingerMs = 2000;
// While every place is taken and others wait, a connection that has not sent its request in
// this time (or has had its answer) makes room, and the check runs this often.
constexpr qint64 kSlowUnderPressureMs = 500;
constexpr int kPressureCheckMs = 100;

// The page's running commands; they need the right Duty.
const QStringList kCommandPaths = {"/api/bellsystem", "/api/weather",   "/api/stop",
                                   "/api/audition",   "/api/timetable", "/api/emergency",
                                   "/api/allclear"};

// A hash the password of an account that does not exist is checked against, so that a login
// takes as long whether the name exists or not.
const QString &dummyHash()
{
    static const QString hash = password::protect(QStringLiteral("no such account"));
    return hash;
}

// 32 bytes from the system's random source, as 64 hexadecimal digits.
QByteArray random256()
{
    std::array<quint32, 8> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.data()), sizeof(words)).toHex();
}

// A comparison whose time does not depend on where the texts first differ.
bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size() || a.isEmpty())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QByteArray cookieValue(const QByteArray &header, const QByteArray &name)
{
    for (const QByteArray &part : header.split(';')) {
        const QByteArray item = part.trimmed();
        if (item.startsWith(name + '='))
            return item.mid(name.size() + 1);
    }
    return {};
}

QByteArray readPage(const QString &name)
{
    QFile page(QStringLiteral(":/remote/") + name);
    return page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray();
}

} // namespace

UiLanguage pageLanguage(const QByteArray &acceptLanguage, UiLanguage program)
{
    struct Range {
        double weight;
        UiLanguage language;
    };
    QList<Range> named;
    for (const QByteArray &item : acceptLanguage.split(',')) {
        const QList<QByteArray> parts = item.split(';');
        const QByteArray tag = parts.first().trimmed().toLower();
        double weight = 1.0;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QByteArray p = parts[i].trimmed();
            if (p.startsWith("q=")) {
                bool ok = false;
                weight = p.mid(2).toDouble(&ok);
                if (!ok)
                    weight = 0.0;
            }
        }
        if (weight <= 0.0)
            continue; // "q=0": not wanted
        const bool english = tag == "en" || tag.startsWith("en-");
        const bool chinese = tag == "zh" || tag.startsWith("zh-");
        if (english || chinese)
            named << Range{weight, english ? UiLanguage::English : UiLanguage::Chinese};
    }
    std::stable_sort(named.begin(), named.end(),
                     [](const Range &a, const Range &b) { return a.weight > b.weight; });
    return named.isEmpty() ? program : named.first().language;
}

void WebServer::yieldToTheBells()
{
    // Linux gives each thread a nice value of its own.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
}

// One client's connection: its socket and its deadline (children, gone with it), what it sent
// so far, where it comes from.
class Connection : public QObject
{
public:
    Connection(QTcpSocket *s, const QHostAddress &from, qint64 now, QObject *parent)
        : QObject(parent), socket(s), deadline(new QTimer(this)), peer(from), key(peerKey(from)),
          acceptedAt(now)
    {
        s->setParent(this);
        deadline->setSingleShot(true);
    }
    QTcpSocket *const socket;
    // Cuts it off: a client that sends too slowly, or does not close after the answer. A timer
    // of its own rather than a single-shot call, whose timer would outlive the connection
    // until it fires, so that a flood of short connections would pile them up.
    QTimer *const deadline;
    const QHostAddress peer;
    const QString key;
    const qint64 acceptedAt; // on the server's steady clock
    QByteArray buffer;
    qsizetype bodyLimit = 0; // the body it may send: raised for an upload
    bool uploading = false;  // holds one of the upload places
    bool answered = false;   // its request was read (its answer may still be coming)
    bool sent = false;       // its answer was written
    bool closed = false;
    bool upgraded = false; // its socket went to the push channel
};

WebServer::WebServer(RemoteActs &acts, const Settings &settings, QThreadPool &checks,
                     QThreadPool &work, WebAdmin::Setup admin, std::function<qint64()> monotonicMs,
                     Limits limits, LoginGuard guard, Messages messages)
    : m_acts(&acts), m_settings(settings), m_checks(&checks), m_work(&work),
      m_admin(std::move(admin)), m_monotonicMs(std::move(monotonicMs)), m_limits(limits),
      m_messages(std::move(messages)), m_pages{readPage(QStringLiteral("index.html")),
                                               readPage(QStringLiteral("index.en.html"))},
      m_language(chooseUiLanguage(settings.readLanguage())), m_guard(std::move(guard))
{
    m_steady.start();
}

WebServer::~WebServer() = default;

bool WebServer::listen(const QHostAddress &address, quint16 port, bool tls,
                       const QList<QSslCertificate> &certificates, const QSslKey &key,
                       QString *error)
{
    delete m_accepting;
    m_accepting = nullptr;
    delete m_server;
    m_server = new QTcpServer(this);
    // Connections that wait while every place is taken wait in the kernel, not here.
    m_server->setListenBacklogSize(256);
    if (!m_server->listen(address, port)) {
        *error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    // The server's own accepting takes every waiting connection at once, room or not: this
    // object accepts instead, only as many as there is room for.
    m_server->pauseAccepting();
    m_accepting = new QSocketNotifier(m_server->socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_accepting, &QSocketNotifier::activated, this, &WebServer::acceptWaiting);
    m_tls = tls;
    m_certificates = certificates;
    m_key = key;
    m_paused = false;
    m_hostRule = http::HostRule(address, m_server->serverPort(), tls);
    if (!m_push) {
        // The handshake and the frames are Qt's; the sockets come from this server's accepting,
        // so that they count in its limits.
        m_push =
            new QWebSocketServer(QStringLiteral("tolvane"), QWebSocketServer::NonSecureMode, this);
        m_push->setMaxPendingConnections(m_limits.connections);
        connect(m_push, &QWebSocketServer::newConnection, this, &WebServer::pushConnected);
        m_pushRest = new QTimer(this);
        m_pushRest->setInterval(kPushRestMs);
        connect(m_pushRest, &QTimer::timeout, this, &WebServer::stateChanged);
    }
    if (!m_pressure) {
        m_pressure = new QTimer(this);
        m_pressure->setInterval(kPressureCheckMs);
        connect(m_pressure, &QTimer::timeout, this, &WebServer::makeRoom);
    }
    return true;
}

void WebServer::acceptWaiting()
{
    const int listening = static_cast<int>(m_server->socketDescriptor());
    while (m_open < m_limits.connections) {
        sockaddr_storage address{};
        socklen_t length = sizeof(address);
        const int fd = ::accept4(listening, reinterpret_cast<sockaddr *>(&address), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of files after all: try again in a while rather than spin.
                m_accepting->setEnabled(false);
                QTimer::singleShot(kPressureCheckMs, this, [this] {
                    if (m_accepting && !m_paused)
                        m_accepting->setEnabled(true);
                });
            }
            return; // EAGAIN: nobody else waits
        }
        const QHostAddress peer(reinterpret_cast<const sockaddr *>(&address));
        // One beyond its address's share is closed at once: nothing is held for it.
        if (peer.isNull() || !admit(peer)) {
            ::close(fd);
            continue;
        }
        QTcpSocket *socket = m_tls ? new QSslSocket : new QTcpSocket;
        if (!socket->setSocketDescriptor(fd)) {
            delete socket;
            ::close(fd);
            refund(peer);
            continue;
        }
        auto *tls = qobject_cast<QSslSocket *>(socket);
        if (tls) {
            tls->setLocalCertificateChain(m_certificates);
            tls->setPrivateKey(m_key);
            tls->setProtocol(QSsl::TlsV1_2OrLater);
            tls->setPeerVerifyMode(QSslSocket::VerifyNone); // no client certificates
        }
        accepted(socket, peer);
        if (tls)
            tls->startServerEncryption();
    }
}

quint16 WebServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

void WebServer::stop(QThread *home)
{
    delete m_accepting;
    m_accepting = nullptr;
    delete m_server;
    m_server = nullptr;
    delete m_pressure;
    m_pressure = nullptr;
    for (const Pushed &p : std::as_const(m_pushed))
        if (p.socket)
            p.socket->abort();
    m_pushed.clear();
    m_upgrading.clear();
    m_pushedShown.store(0);
    delete m_pushRest;
    m_pushRest = nullptr;
    delete m_push;
    m_push = nullptr;
    // What is left below this object are the connections (and the push channel's sockets).
    const QObjectList connections = children();
    qDeleteAll(connections);
    m_stateNext.clear();
    m_openPerKey.clear();
    m_open = 0;
    m_openShown.store(0);
    moveToThread(home);
}

void WebServer::pause()
{
    if (m_paused)
        return;
    // Full: the next ones wait in the kernel's queue until a place is free.
    m_accepting->setEnabled(false);
    m_paused = true;
    m_pressure->start();
}

void WebServer::makeRoom()
{
    if (!m_paused || !m_server)
        return;
    pollfd waiting{static_cast<int>(m_server->socketDescriptor()), POLLIN, 0};
    if (::poll(&waiting, 1, 0) != 1 || !(waiting.revents & POLLIN))
        return; // nobody waits: those here may take their time
    // Slow senders (one client may hold many places from many addresses) and clients that
    // have their answer give way to those waiting.
    const qint64 now = m_steady.elapsed();
    const QObjectList all = children();
    for (QObject *child : all) {
        auto *c = dynamic_cast<Connection *>(child);
        if (!c || c->closed)
            continue;
        const bool slow = !c->answered && now - c->acceptedAt >= kSlowUnderPressureMs;
        const bool done = c->sent && c->socket->bytesToWrite() == 0;
        if (slow || done)
            close(c);
    }
}

bool WebServer::admit(const QHostAddress &peer)
{
    const QString key = peerKey(peer);
    int &count = m_openPerKey[key];
    if (count >= m_limits.perAddress)
        return false;
    ++count;
    m_openShown.store(++m_open);
    if (m_open >= m_limits.connections)
        pause();
    return true;
}

void WebServer::refund(const QHostAddress &peer)
{
    const QString key = peerKey(peer);
    auto it = m_openPerKey.find(key);
    if (it != m_openPerKey.end() && --*it <= 0)
        m_openPerKey.erase(it);
    m_openShown.store(--m_open);
    if (m_paused && m_open < m_limits.connections && m_accepting) {
        m_paused = false;
        m_pressure->stop();
        m_accepting->setEnabled(true);
    }
}

void WebServer::accepted(QTcpSocket *socket, const QHostAddress &peer)
{
    auto *c = new Connection(socket, peer, m_steady.elapsed(), this);
    c->bodyLimit = m_limits.maxBodyBytes;
    socket->setReadBufferSize(m_limits.maxHeaderBytes + m_limits.maxBodyBytes + 1);
    connect(socket, &QTcpSocket::readyRead, c, [this, c] { onReadyRead(c); });
    connect(socket, &QTcpSocket::disconnected, c, [this, c] { close(c); });
    connect(socket, &QAbstractSocket::errorOccurred, c, [this, c] { close(c); });
    // A client that sends too slowly, or does not close after the answer, is cut off.
    connect(c->deadline, &QTimer::timeout, c, [this, c] { close(c); });
    c->deadline->start(m_limits.readTimeoutMs);
    if (socket->bytesAvailable() > 0)
        onReadyRead(c);
}

void WebServer::close(Connection *c)
{
    if (c->closed)
        return;
    c->closed = true;
    if (c->uploading) {
        c->uploading = false;
        --m_uploads;
    }
    if (!c->upgraded)
        c->socket->abort();
    c->deleteLater();
    refund(c->peer);
}

void WebServer::onReadyRead(Connection *c)
{
    if (c->closed || c->answered) {
        if (!c->upgraded)
            c->socket->skip(c->socket->bytesAvailable());
        return;
    }
    if (c->buffer.isEmpty() && m_push) {
        const QByteArray line = "GET " + kEventsPath;
        const QByteArray start = c->socket->peek(line.size() + 1);
        if (start.size() < line.size() + 1 && line.startsWith(start))
            return; // not enough yet to tell
        if (start == line + ' ' || start == line + '?')
            return upgrade(c);
    }
    qsizetype most = m_limits.maxHeaderBytes + c->bodyLimit;
    c->buffer += c->socket->read(most + 1 - c->buffer.size());
    http::ParseResult parsed = http::parse(c->buffer, m_limits.maxHeaderBytes, c->bodyLimit);
    if (parsed.status == http::ParseStatus::BodyTooLarge && !c->uploading &&
        mayUpload(parsed.request)) {
        // A sound file from someone who may upload it: its body may be larger, and slower.
        c->uploading = true;
        ++m_uploads;
        c->bodyLimit = m_limits.maxUploadBytes;
        c->deadline->start(m_limits.uploadTimeoutMs);
        c->socket->setReadBufferSize(1024 * 1024);
        most = m_limits.maxHeaderBytes + c->bodyLimit;
        c->buffer += c->socket->read(most + 1 - c->buffer.size());
        parsed = http::parse(c->buffer, m_limits.maxHeaderBytes, c->bodyLimit);
    }
    switch (parsed.status) {
    case http::ParseStatus::Incomplete:
        if (c->buffer.size() > most)
            answer(c, http::errorResponse(413));
        return;
    case http::ParseStatus::Malformed:
        answer(c, http::errorResponse(400));
        return;
    case http::ParseStatus::HeaderTooLarge:
        answer(c, http::errorResponse(431));
        return;
    case http::ParseStatus::BodyTooLarge:
        answer(c, http::errorResponse(413));
        return;
    case http::ParseStatus::Complete:
        break;
    }
    c->answered = true;
    c->buffer.clear();
    c->buffer.squeeze();
    dispatch(c, parsed.request);
}

void WebServer::answer(Connection *c, const http::Response &response)
{
    c->answered = true;
    c->sent = true;
    c->buffer.clear();
    if (c->closed)
        return;
    QTcpSocket *socket = c->socket;
    socket->write(http::serialize(response));
    // It has the linger time from now, and never beyond its read deadline.
    const int left = c->deadline->remainingTime();
    c->deadline->start(left >= 0 ? std::min(left, kLingerMs) : kLingerMs);
    if (qobject_cast<QSslSocket *>(socket)) {
        socket->disconnectFromHost(); // TLS ends with its own close
        return;
    }
    // Half-close once the answer is out, and read on (discarding) until the client closes:
    // closing with unread bytes (a body refused as too large) would reset the connection and
    // could take the answer with it. The linger time bounds the wait.
    auto finish = [socket] {
        if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState)
            ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, finish);
    socket->flush();
    finish();
}

template <typename Work, typename Then> void WebServer::onCore(Work work, Then then)
{
    // A message box that `work` shows runs an event loop, in which the program may end; this
    // object is deleted on the core's thread, so the pointer is checked there.
    const QPointer<WebServer> self(this);
    queueCall(
        m_acts, [self, acts = m_acts, work = std::move(work), then = std::move(then)]() mutable {
            auto result = work(*acts);
            if (!self)
                return;
            queueCall(self.data(), [then = std::move(then), result = std::move(result)]() mutable {
                then(std::move(result));
            });
        });
}

template <typename Then>
void WebServer::onWork(std::function<AdminOutcome(WebAdmin &)> work, Then then)
{
    // The pool is emptied before this object goes, so `this` outlives the task.
    startInPool(
        *m_work, [this, setup = m_admin, work = std::move(work), then = std::move(then)]() mutable {
            yieldToTheBells();
            AdminOutcome outcome;
            {
                WebAdmin admin(setup);
                outcome = work(admin);
            }
            queueCall(this, [then = std::move(then), outcome = std::move(outcome)]() mutable {
                then(std::move(outcome));
            });
        });
}

void WebServer::checkPassword(const QString &account, const QString &typed,
                              std::function<void(Login)> then)
{
    // The pool is emptied before this object goes, so `this` outlives the task.
    startInPool(*m_checks, [this, settings = m_settings, spec = m_admin.store, account, typed,
                            then = std::move(then)]() mutable {
        yieldToTheBells();
        Login result;
        try {
            if (account.isEmpty() || account == Accounts::kOwnerName) {
                const QString stored = settings.readPwd();
                result.role = Accounts::kAdmin;
                result.check = stored.isEmpty()                           ? Check::NoPassword
                               : password::passwordMatches(typed, stored) ? Check::Right
                                                                          : Check::Wrong;
            } else {
                WorkerConnection connection(spec);
                if (!connection.isOpen())
                    throw StoreError(connection.error());
                QSqlDatabase db = connection.database();
                Accounts::ensureTable(db);
                const std::optional<Accounts::Account> a = Accounts::find(db, account);
                const bool right = password::passwordMatches(typed, a ? a->hash : dummyHash());
                if (!a) {
                    result.check = Check::Wrong;
                } else if (a->locked) {
                    result.check = Check::Locked;
                } else if (right) {
                    Accounts::countSuccess(db, account);
                    result = Login{Check::Right, a->role, a->mustChange};
                } else {
                    result.check =
                        Accounts::countFailure(db, account) ? Check::Locked : Check::Wrong;
                }
            }
        } catch (const std::exception &) {
            result.check = Check::Failed;
        }
        queueCall(this, [then = std::move(then), result] { then(result); });
    });
}

bool WebServer::refused(Check check, const QString &key, const QPointer<Connection> &alive,
                        int wrongStatus)
{
    switch (check) {
    case Check::Right:
        m_guard.succeeded(key);
        return false;
    case Check::Wrong:
        m_guard.failed(key, now());
        if (alive)
            answer(alive, http::errorResponse(wrongStatus, m_messages.wrongPassword));
        return true;
    case Check::Locked:
        m_guard.failed(key, now());
        if (alive)
            answer(alive, http::errorResponse(403, m_messages.accountLocked));
        return true;
    case Check::NoPassword:
        m_guard.withdrawn(key);
        if (alive)
            answer(alive, http::errorResponse(403, m_messages.noPassword));
        return true;
    case Check::Failed:
        m_guard.withdrawn(key);
        if (alive)
            answer(alive, http::errorResponse(500));
        return true;
    }
    return true;
}

WebServer::Session *WebServer::session(const http::Request &request, QByteArray *id)
{
    const QByteArray value = cookieValue(request.headers.value("cookie"), kCookieName);
    auto it = m_sessions.find(value);
    if (value.isEmpty() || it == m_sessions.end())
        return nullptr;
    if (now() - it->lastSeen > m_limits.sessionIdleMs) {
        m_sessions.erase(it);
        return nullptr;
    }
    it->lastSeen = now();
    if (id)
        *id = value;
    return &*it;
}

QJsonObject WebServer::withToken(QJsonObject state, const QByteArray &token) const
{
    state.insert("token", QString::fromLatin1(token));
    for (const Session &s : m_sessions)
        if (s.token == token) {
            state.insert("account", s.account);
            state.insert("role", s.role);
            break;
        }
    return state;
}

http::Response WebServer::lockedOut() const
{
    return http::errorResponse(429, m_messages.lockedOut);
}

bool WebServer::rightFor(const QByteArray &path, Right *right)
{
    if (path == "/api/state" || path == WebAdmin::kRecordCsvPath) {
        *right = Right::View;
        return true;
    }
    if (kCommandPaths.contains(QString::fromLatin1(path))) {
        *right = Right::Duty;
        return true;
    }
    if (path == WebAdmin::kUploadPath) {
        *right = Right::Edit;
        return true;
    }
    for (const auto &p : WebAdmin::paths())
        if (p.first == path) {
            *right = static_cast<Right>(p.second);
            return true;
        }
    return false;
}

bool WebServer::mayUpload(const http::Request &head)
{
    if (head.method != "POST" || head.path != WebAdmin::kUploadPath ||
        m_uploads >= m_limits.uploadsAtOnce || !m_hostRule.allows(head.headers.value("host")))
        return false;
    const QByteArray length = head.headers.value("content-length");
    if (length.toLongLong() > m_limits.maxUploadBytes)
        return false;
    const Session *s = session(head, nullptr);
    return s && !s->mustChange && roleHas(s->role, Right::Edit) &&
           sameSecret(head.headers.value(kTokenHeader), s->token);
}

Actor WebServer::actor(const Session &s, const Connection *c) const
{
    bool v4 = false;
    const quint32 ip4 = c->peer.toIPv4Address(&v4);
    return {s.account, s.role,
            QStringLiteral("网页 ") + (v4 ? QHostAddress(ip4).toString() : c->peer.toString())};
}

void WebServer::dispatch(Connection *c, const http::Request &request)
{
    // Only requests that name this server: a page of another site that has renamed its own
    // host to this address sends its own name.
    if (!request.headers.contains("host"))
        return answer(c, http::errorResponse(400));
    if (!m_hostRule.allows(request.headers.value("host")))
        return answer(c, http::errorResponse(421));

    const QByteArray &path = request.path;
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";

    if (path == "/") {
        if (!get)
            return answer(c, http::errorResponse(405));
        const QByteArray &page = m_pages[pageLanguage(request.headers.value("accept-language"),
                                                      m_language) == UiLanguage::English
                                             ? 1
                                             : 0];
        if (page.isEmpty())
            return answer(c, http::errorResponse(500));
        http::Response r;
        r.contentType = "text/html; charset=utf-8";
        r.body = page;
        r.headers << qMakePair(QByteArrayLiteral("Vary"), QByteArrayLiteral("Accept-Language"));
        return answer(c, r);
    }
    if (path == "/api/state" || path == WebAdmin::kRecordCsvPath) {
        if (!get)
            return answer(c, http::errorResponse(405));
        Session *s = session(request, nullptr);
        if (!s)
            return answer(c, http::errorResponse(401));
        if (s->mustChange)
            return answer(c, http::errorResponse(403, m_messages.mustChange));
        if (!roleHas(s->role, Right::View))
            return answer(c, http::errorResponse(403, m_messages.forbidden));
        if (path == WebAdmin::kRecordCsvPath)
            return administer(c, path, {}, *s);
        return requestState(c, s->token);
    }
    // A browser names the page that sent a POST: another site's page is refused.
    const QByteArray origin = request.headers.value("origin");
    if (post && !origin.isEmpty() &&
        origin != (m_tls ? "https://" : "http://") + request.headers.value("host"))
        return answer(c, http::errorResponse(403));
    if (path == "/api/login") {
        if (!post)
            return answer(c, http::errorResponse(405));
        return login(c, request);
    }
    Right right = Right::View;
    if (path != "/api/logout" && !rightFor(path, &right))
        return answer(c, http::errorResponse(404));
    if (!post)
        return answer(c, http::errorResponse(405));

    QByteArray id;
    Session *s = session(request, &id);
    if (!s)
        return answer(c, http::errorResponse(401));
    if (!sameSecret(request.headers.value(kTokenHeader), s->token))
        return answer(c, http::errorResponse(403));
    if (path == "/api/logout") {
        m_sessions.remove(id);
        http::Response r = http::jsonResponse(QJsonObject{{"ok", true}});
        r.headers.append(
            {"Set-Cookie", kCookieName + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict"});
        return answer(c, r);
    }
    if (s->mustChange && path != "/api/password")
        return answer(c, http::errorResponse(403, m_messages.mustChange));
    if (!roleHas(s->role, right))
        return answer(c, http::errorResponse(403, m_messages.forbidden));
    if (path == WebAdmin::kUploadPath) {
        // A body small enough for the usual limit takes its upload place here.
        if (!c->uploading) {
            if (m_uploads >= m_limits.uploadsAtOnce)
                return answer(c, http::errorResponse(503));
            c->uploading = true;
            ++m_uploads;
        }
        return administer(c, path, {}, *s, request.body,
                          request.headers.value("x-tolvane-filename"));
    }
    QJsonObject args;
    if (!request.body.trimmed().isEmpty()) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return answer(c, http::errorResponse(400));
        args = doc.object();
    }
    if (path == "/api/allclear")
        return allClear(c, args, *s);
    if (kCommandPaths.contains(QString::fromLatin1(path)))
        return command(c, path, args, *s);
    administer(c, path, args, *s);
}

void WebServer::login(Connection *c, const http::Request &request)
{
    const QString key = c->key;
    if (m_guard.admit(key, now()) != LoginGuard::Verdict::Allowed)
        return answer(c, lockedOut());

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    const QJsonValue name = doc.object().value("name");
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        !doc.object().value("password").isString() || !(name.isUndefined() || name.isString())) {
        m_guard.failed(key, now());
        return answer(c, http::errorResponse(400));
    }
    // Without a name, the program's password logs in as its 管理员.
    const QString account = name.toString().isEmpty() ? Accounts::kOwnerName : name.toString();
    const QPointer<Connection> alive(c);
    checkPassword(account, doc.object().value("password").toString(),
                  [this, alive, key, account](Login result) {
                      if (refused(result.check, key, alive, 401))
                          return;
                      // The oldest session makes room for a new one.
                      if (m_sessions.size() >= m_limits.maxSessions) {
                          auto oldest = m_sessions.begin();
                          for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it)
                              if (it->lastSeen < oldest->lastSeen)
                                  oldest = it;
                          m_sessions.erase(oldest);
                      }
                      const QByteArray id = random256();
                      const Session s{random256(), now(), account, result.role, result.mustChange};
                      m_sessions.insert(id, s);
                      if (!alive)
                          return;
                      http::Response r =
                          http::jsonResponse(QJsonObject{{"ok", true},
                                                         {"token", QString::fromLatin1(s.token)},
                                                         {"account", account},
                                                         {"role", s.role},
                                                         {"mustChange", s.mustChange}});
                      r.headers.append({"Set-Cookie", kCookieName + '=' + id +
                                                          "; Path=/; HttpOnly; SameSite=Strict" +
                                                          (m_tls ? "; Secure" : "")});
                      answer(alive, r);
                  });
}

void WebServer::allClear(Connection *c, const QJsonObject &args, const Session &s)
{
    // The all-clear asks the password again (the session's own account's), as the window asks
    // the program's; its attempts count with the logins.
    const QString key = c->key;
    if (m_guard.admit(key, now()) != LoginGuard::Verdict::Allowed)
        return answer(c, lockedOut());
    if (!args.value("password").isString()) {
        m_guard.failed(key, now());
        return answer(c, http::errorResponse(400));
    }
    const QPointer<Connection> alive(c);
    const QHostAddress peer = c->peer;
    const Actor who = actor(s, c);
    checkPassword(s.account, args.value("password").toString(),
                  [this, alive, key, peer, who](Login result) {
                      // Not 401: the session is still good, only the password typed here was
                      // wrong.
                      if (refused(result.check, key, alive, 403))
                          return;
                      onCore([peer](RemoteActs &acts) { return acts.allClear(peer); },
                             [this, alive, who](http::Response r) {
                                 if (r.status == 200)
                                     onWork(
                                         [who](WebAdmin &admin) {
                                             admin.record(who, QStringLiteral("解除警报"));
                                             return AdminOutcome();
                                         },
                                         [](AdminOutcome) {});
                                 if (alive)
                                     answer(alive, r);
                             });
                  });
}

QString WebServer::commandRecord(const QByteArray &path, const QJsonObject &args)
{
    if (path == "/api/bellsystem")
        return args.value("on").toBool() ? QStringLiteral("运行打铃") : QStringLiteral("暂停打铃");
    if (path == "/api/weather")
        return args.value("sunny").toBool() ? QStringLiteral("晴天模式")
                                            : QStringLiteral("雨天模式");
    if (path == "/api/stop")
        return QStringLiteral("停止播放");
    if (path == "/api/audition")
        return QStringLiteral("试听第 %1 条").arg(args.value("row").toInt());
    if (path == "/api/timetable")
        return QStringLiteral("切换作息时间表（第 %1 个）").arg(args.value("index").toInt() + 1);
    if (path == "/api/emergency")
        return (args.value("drill").toBool() ? QStringLiteral("紧急广播演练 ")
                                             : QStringLiteral("紧急广播 ")) +
               args.value("name").toString();
    return QString::fromLatin1(path);
}

void WebServer::command(Connection *c, const QByteArray &path, const QJsonObject &args,
                        const Session &s)
{
    struct Outcome {
        http::Response response;
        QJsonObject state;
    };
    const QPointer<Connection> alive(c);
    const Actor who = actor(s, c);
    onCore(
        [path, args, peer = c->peer](RemoteActs &acts) {
            Outcome o{acts.command(path, args, peer), {}};
            if (o.response.status == 200)
                o.state = acts.state();
            return o;
        },
        [this, alive, token = s.token, who, what = commandRecord(path, args)](Outcome o) {
            if (o.response.status == 200)
                onWork(
                    [who, what](WebAdmin &admin) {
                        admin.record(who, what);
                        return AdminOutcome();
                    },
                    [](AdminOutcome) {});
            if (!alive)
                return;
            answer(alive, o.response.status == 200 ? http::jsonResponse(withToken(o.state, token))
                                                   : o.response);
        });
}

void WebServer::administer(Connection *c, const QByteArray &path, const QJsonObject &args,
                           const Session &s, const QByteArray &body, const QByteArray &name)
{
    const QPointer<Connection> alive(c);
    const Actor who = actor(s, c);
    onWork(
        [path, args, who, body, name](WebAdmin &admin) {
            return path == WebAdmin::kUploadPath ? admin.upload(name, body, who)
                                                 : admin.handle(path, args, who);
        },
        [this, alive, path, token = s.token](AdminOutcome o) {
            // An account deleted, demoted or given a new password is logged out everywhere.
            for (const QString &account : o.endSessions)
                for (auto it = m_sessions.begin(); it != m_sessions.end();)
                    it = it->account == account ? m_sessions.erase(it) : std::next(it);
            // The session that changed its own one-time password may now do what its role may.
            if (o.response.status == 200 && path == "/api/password")
                for (Session &session : m_sessions)
                    if (session.token == token)
                        session.mustChange = false;
            if (!o.changes.isEmpty())
                onCore(
                    [changes = o.changes](RemoteActs &acts) {
                        acts.storeEdited(changes);
                        return true;
                    },
                    [](bool) {});
            if (alive)
                answer(alive, o.response);
        });
}

void WebServer::upgrade(Connection *c)
{
    c->answered = true; // the request is the WebSocket server's to read
    c->upgraded = true;
    QTcpSocket *socket = c->socket;
    disconnect(socket, nullptr, c, nullptr);
    m_upgrading.append({QPointer<Connection>(c), c->peer, socket->peerPort()});
    // The handshake has the read deadline still; the connection's object holds the place.
    m_push->handleConnection(socket);
}

void WebServer::pushConnected()
{
    while (QWebSocket *ws = m_push->nextPendingConnection()) {
        ws->setParent(this);
        Connection *c = nullptr;
        for (auto it = m_upgrading.begin(); it != m_upgrading.end();) {
            if (!it->connection) {
                it = m_upgrading.erase(it);
                continue;
            }
            if (it->port == ws->peerPort() &&
                it->peer.isEqual(ws->peerAddress(), QHostAddress::TolerantConversion)) {
                c = it->connection;
                m_upgrading.erase(it);
                break;
            }
            ++it;
        }
        // The place the connection held is given back once the WebSocket is gone (it may
        // still use the socket until then).
        const QPointer<Connection> place(c);
        connect(ws, &QObject::destroyed, this, [this, place] {
            if (place)
                close(place);
        });
        const QNetworkRequest asked = ws->request();
        http::Request head;
        head.headers.insert("cookie", asked.rawHeader("Cookie"));
        const QByteArray host = asked.rawHeader("Host");
        const QByteArray token =
            QUrlQuery(asked.url()).queryItemValue(QStringLiteral("token")).toLatin1();
        const QByteArray origin = ws->origin().toLatin1();
        Session *s = c ? session(head, nullptr) : nullptr;
        const bool allowed =
            c && !c->closed && m_hostRule.allows(host) &&
            (origin.isEmpty() || origin == (m_tls ? "https://" : "http://") + host) && s &&
            sameSecret(token, s->token) && !s->mustChange && roleHas(s->role, Right::View);
        if (!allowed) {
            ws->abort();
            ws->deleteLater();
            continue;
        }
        c->deadline->stop();
        m_pushed.append({QPointer<QWebSocket>(ws), QPointer<Connection>(c), s->token});
        m_pushedShown.store(int(m_pushed.size()));
        if (!m_pushRest->isActive())
            m_pushRest->start();
        connect(ws, &QWebSocket::disconnected, this, [this, ws] {
            for (auto it = m_pushed.begin(); it != m_pushed.end(); ++it)
                if (it->socket == ws) {
                    m_pushed.erase(it);
                    break;
                }
            m_pushedShown.store(int(m_pushed.size()));
            if (m_pushed.isEmpty() && m_pushRest)
                m_pushRest->stop();
            ws->deleteLater();
        });
        // The page says now and then that it is seen: as its state requests did, that keeps
        // the sound output awake. Nothing else it sends means anything.
        connect(ws, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            if (text == QLatin1String("seen"))
                onCore(
                    [](RemoteActs &acts) {
                        acts.pageSeen();
                        return true;
                    },
                    [](bool) {});
        });
        // The first state at once.
        stateChanged();
    }
}

void WebServer::stateChanged()
{
    if (m_pushed.isEmpty())
        return;
    if (m_pushBuilding) {
        m_pushAgain = true;
        return;
    }
    push();
}

void WebServer::push()
{
    // One state for every page, made on the core's thread; changes that come meanwhile are
    // sent together in the next.
    m_pushBuilding = true;
    m_pushAgain = false;
    onCore([](RemoteActs &acts) { return acts.state(); },
           [this](QJsonObject state) {
               for (const Pushed &p : std::as_const(m_pushed)) {
                   bool live = false;
                   for (const Session &s : std::as_const(m_sessions))
                       live = live || s.token == p.token;
                   if (!p.socket)
                       continue;
                   if (!live) {
                       // Logged out, expired or its account changed: the channel ends too.
                       p.socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
                       continue;
                   }
                   p.socket->sendTextMessage(QString::fromUtf8(
                       QJsonDocument(withToken(state, p.token)).toJson(QJsonDocument::Compact)));
               }
               m_pushBuilding = false;
               if (m_pushAgain)
                   push();
           });
}

void WebServer::requestState(Connection *c, const QByteArray &token)
{
    m_stateNext.append({QPointer<Connection>(c), token});
    if (!m_stateBuilding)
        buildState();
}

void WebServer::buildState()
{
    // One state is made at a time on the core's thread, however many pages ask; each request
    // is answered with one made after it came.
    m_stateBuilding = true;
    QList<StateWaiter> waiting;
    waiting.swap(m_stateNext);
    onCore(
        [](RemoteActs &acts) {
            acts.pageSeen();
            return acts.state();
        },
        [this, waiting = std::move(waiting)](QJsonObject state) {
            for (const StateWaiter &w : waiting)
                if (w.connection)
                    answer(w.connection, http::jsonResponse(withToken(state, w.token)));
            m_stateBuilding = false;
            if (!m_stateNext.isEmpty())
                buildState();
        });
}

} // namespace remote
