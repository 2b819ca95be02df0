#include "remote/remoteserver.h"

#include "audio/playerengine.h"
#include "base/settings.h"
#include "core/commands.h"
#include "core/core.h"
#include "platform/clock.h"
#include "scheduler/dayplan.h"
#include "scheduler/emergency.h"
#include "scheduler/operatingmodes.h"
#include "scheduler/scheduler.h"
#include "services/password.h"
#include "store/emergencystore.h"
#include "store/tdm.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <array>
#include <memory>
#include <sys/socket.h>

namespace
{

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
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

RemoteServer::Response json(const QJsonObject &object, int status = 200)
{
    RemoteServer::Response r;
    r.status = status;
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return r;
}

const QStringList kCommandPaths = {"/api/logout",    "/api/bellsystem", "/api/weather",
                                   "/api/stop",      "/api/audition",   "/api/timetable",
                                   "/api/emergency", "/api/allclear"};

// How the record names a request from the web page: "网页 " and the address it came from.
QString webOrigin(const QHostAddress &peer)
{
    bool v4 = false;
    const quint32 ip4 = peer.toIPv4Address(&v4);
    return QStringLiteral("网页 ") + (v4 ? QHostAddress(ip4).toString() : peer.toString());
}

// Seconds from `now` to the time of day `hhnnss` later today; -1 when it does not parse.
int secondsUntil(const QTime &now, const QString &hhnnss)
{
    const QTime t = QTime::fromString(hhnnss, QStringLiteral("hh:mm:ss"));
    return t.isValid() ? now.secsTo(t) : -1;
}

// Hands out each connection as a QSslSocket that starts its server handshake at once.
class TlsServer : public QTcpServer
{
public:
    TlsServer(QList<QSslCertificate> certificates, QSslKey key, QObject *parent)
        : QTcpServer(parent), m_certificates(std::move(certificates)), m_key(std::move(key))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificateChain(m_certificates);
        socket->setPrivateKey(m_key);
        socket->setProtocol(QSsl::TlsV1_2OrLater);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone); // no client certificates
        addPendingConnection(socket);
        socket->startServerEncryption();
    }

private:
    QList<QSslCertificate> m_certificates;
    QSslKey m_key;
};

} // namespace

bool RemoteServer::setTlsFiles(const QString &certFile, const QString &keyFile)
{
    m_tls = true;
    m_tlsRefused = true;
    if (!QSslSocket::supportsSsl()) {
        m_error = QStringLiteral("这台电脑没有可用的 TLS (OpenSSL)");
        return false;
    }
    QFile cert(certFile);
    QFile key(keyFile);
    if (certFile.isEmpty() || !cert.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("证书文件不能读取: ") + certFile;
        return false;
    }
    if (keyFile.isEmpty() || !key.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("密钥文件不能读取: ") + keyFile;
        return false;
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(cert.readAll());
    if (certificates.isEmpty() || certificates.first().isNull()) {
        m_error = QStringLiteral("证书文件不是 PEM 证书: ") + certFile;
        return false;
    }
    const QByteArray keyText = key.readAll();
    QSslKey parsed;
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        parsed = QSslKey(keyText, algorithm);
        if (!parsed.isNull())
            break;
    }
    if (parsed.isNull()) {
        m_error = QStringLiteral("密钥文件不是 PEM 私钥: ") + keyFile;
        return false;
    }
    m_certificates = certificates;
    m_key = parsed;
    m_tlsRefused = false;
    return true;
}

RemoteServer::RemoteServer(Core &core, std::function<qint64()> monotonicMs, QObject *parent)
    : QObject(parent), m_core(core), m_monotonicMs(std::move(monotonicMs))
{
    if (!m_monotonicMs) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_monotonicMs = [timer] { return timer->elapsed(); };
    }
    connect(&core, &Core::entryLaunched, this,
            [this](int row, const QString &, const QString &) { m_launchedRow = row; });
    connect(&core, &Core::playbackStarted, this,
            [this](const QString &path) { m_musicPath = path; });
    connect(&core, &Core::playbackEnded, this, [this] { m_musicPath.clear(); });
    connect(&core, &Core::readingStarted, this,
            [this](const QString &path) { m_readingPath = path; });
    connect(&core, &Core::readingEnded, this, [this] { m_readingPath.clear(); });
}

RemoteServer::~RemoteServer() = default;

bool RemoteServer::listen(const QString &address, quint16 port)
{
    QHostAddress host;
    if (!host.setAddress(address.trimmed())) {
        m_error = QStringLiteral("地址不对: ") + address;
        return false;
    }
    if (m_tlsRefused)
        return false; // errorString() tells why
    delete m_server;
    m_server = m_tls ? new TlsServer(m_certificates, m_key, this) : new QTcpServer(this);
    m_server->setMaxPendingConnections(kMaxConnections);
    if (!m_server->listen(host, port)) {
        m_error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, &RemoteServer::onNewConnection);
    return true;
}

quint16 RemoteServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QString RemoteServer::listenFailedMessage(const QString &address, int port, const QString &why)
{
    return QStringLiteral("网页遥控未能启动 (%1:%2): %3").arg(address).arg(port).arg(why);
}

void RemoteServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
        const bool full = m_connections.size() >= kMaxConnections;
        m_connections.insert(socket, Connection{{}, full});
        socket->setReadBufferSize(kMaxHeaderBytes + kMaxBodyBytes + 1);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // A client that sends too slowly, or does not close after the answer, is cut off.
        QTimer::singleShot(kReadTimeoutMs, socket, [this, socket] {
            m_connections.remove(socket);
            socket->abort();
            socket->deleteLater();
        });
        if (full) {
            send(socket, errorResponse(503));
            continue;
        }
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void RemoteServer::onReadyRead(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end() || it->answered) {
        socket->skip(socket->bytesAvailable());
        return;
    }
    it->buffer += socket->read(kMaxHeaderBytes + kMaxBodyBytes + 1 - it->buffer.size());
    const http::ParseResult parsed = http::parse(it->buffer, kMaxHeaderBytes, kMaxBodyBytes);
    switch (parsed.status) {
    case http::ParseStatus::Incomplete:
        if (it->buffer.size() > kMaxHeaderBytes + kMaxBodyBytes) {
            it->answered = true;
            send(socket, errorResponse(413));
        }
        return;
    case http::ParseStatus::Malformed:
        it->answered = true;
        send(socket, errorResponse(400));
        return;
    case http::ParseStatus::HeaderTooLarge:
        it->answered = true;
        send(socket, errorResponse(431));
        return;
    case http::ParseStatus::BodyTooLarge:
        it->answered = true;
        send(socket, errorResponse(413));
        return;
    case http::ParseStatus::Complete:
        break;
    }
    it->answered = true;
    it->buffer.clear();
    // A command may show a message box on this computer (an audition's missing file), whose
    // event loop can close and delete the connection meanwhile.
    const QPointer<QTcpSocket> alive(socket);
    const Response response = handle(parsed.request, socket->peerAddress());
    if (alive)
        send(socket, response);
}

void RemoteServer::send(QTcpSocket *socket, const Response &response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                     reasonPhrase(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n";
    out += "Cache-Control: no-store\r\n";
    out += "X-Content-Type-Options: nosniff\r\n";
    out += "X-Frame-Options: DENY\r\n";
    out += "Referrer-Policy: no-referrer\r\n";
    out += "Content-Security-Policy: default-src 'none'; script-src 'unsafe-inline'; "
           "style-src 'unsafe-inline'; connect-src 'self'; form-action 'none'; "
           "frame-ancestors 'none'\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    out += response.body;
    socket->write(out);
    if (qobject_cast<QSslSocket *>(socket)) {
        socket->disconnectFromHost(); // TLS ends with its own close
        return;
    }
    // Half-close once the answer is out, and read on (discarding) until the client closes:
    // closing with unread bytes (a body refused as too large) would reset the connection and
    // could take the answer with it. The read timeout bounds the wait.
    auto finish = [socket] {
        if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState)
            ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, finish);
    socket->flush();
    finish();
}

RemoteServer::Response RemoteServer::errorResponse(int status, const QString &message)
{
    QJsonObject o{{"error", QString::fromLatin1(reasonPhrase(status))}};
    if (!message.isEmpty())
        o.insert("message", message);
    return json(o, status);
}

RemoteServer::Session *RemoteServer::session(const http::Request &request, QByteArray *id)
{
    const QByteArray value = cookieValue(request.headers.value("cookie"), kCookieName);
    auto it = m_sessions.find(value);
    if (value.isEmpty() || it == m_sessions.end())
        return nullptr;
    if (now() - it->lastSeen > kSessionIdleMs) {
        m_sessions.erase(it);
        return nullptr;
    }
    it->lastSeen = now();
    if (id)
        *id = value;
    return &*it;
}

RemoteServer::Response RemoteServer::handle(const http::Request &request, const QHostAddress &peer)
{
    const QByteArray &path = request.path;
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";

    if (path == "/") {
        if (!get)
            return errorResponse(405);
        QFile page(QStringLiteral(":/remote/index.html"));
        if (!page.open(QIODevice::ReadOnly))
            return errorResponse(500);
        Response r;
        r.contentType = "text/html; charset=utf-8";
        r.body = page.readAll();
        return r;
    }
    if (path == "/api/state") {
        if (!get)
            return errorResponse(405);
        Session *s = session(request, nullptr);
        if (!s)
            return errorResponse(401);
        // The page asks every second while it is open and seen: someone there may audition or
        // start an alarm, which a resting output would hold up by its waking.
        m_core.audio().keepOutputAwake(kPresenceAwakeMs);
        return json(state(*s));
    }
    // A browser names the page that sent a POST: another site's page is refused.
    const QByteArray origin = request.headers.value("origin");
    if (post && !origin.isEmpty() &&
        origin != (m_tls ? "https://" : "http://") + request.headers.value("host"))
        return errorResponse(403);
    if (path == "/api/login") {
        if (!post)
            return errorResponse(405);
        return login(request, peer);
    }
    if (!kCommandPaths.contains(QString::fromLatin1(path)))
        return errorResponse(404);
    if (!post)
        return errorResponse(405);

    QByteArray id;
    Session *s = session(request, &id);
    if (!s)
        return errorResponse(401);
    if (!sameSecret(request.headers.value(kTokenHeader), s->token))
        return errorResponse(403);
    QJsonObject args;
    if (!request.body.trimmed().isEmpty()) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return errorResponse(400);
        args = doc.object();
    }
    if (path == "/api/logout") {
        m_sessions.remove(id);
        Response r = json(QJsonObject{{"ok", true}});
        r.headers.append(
            {"Set-Cookie", kCookieName + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict"});
        return r;
    }
    Response r = command(path, args, peer);
    if (r.status == 200)
        r = json(state(*s));
    return r;
}

RemoteServer::Response RemoteServer::login(const http::Request &request, const QHostAddress &peer)
{
    const QString address = peer.toString();
    if (m_failures.size() > kMaxTrackedAddresses) {
        for (auto it = m_failures.begin(); it != m_failures.end();)
            it = it->lockedUntil > now() ? std::next(it) : m_failures.erase(it);
    }
    if (m_failures.value(address).lockedUntil > now())
        return errorResponse(429, kLockedOutMessage);

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        !doc.object().value("password").isString()) {
        m_failures.remove(address);
        return errorResponse(400);
    }
    Response refusal;
    if (!checkPassword(doc.object().value("password").toString(), peer, &refusal))
        return refusal;

    // The oldest session makes room for a new one.
    if (m_sessions.size() >= kMaxSessions) {
        auto oldest = m_sessions.begin();
        for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it)
            if (it->lastSeen < oldest->lastSeen)
                oldest = it;
        m_sessions.erase(oldest);
    }
    const QByteArray id = random256();
    Session s{random256(), now()};
    m_sessions.insert(id, s);
    Response r = json(QJsonObject{{"ok", true}, {"token", QString::fromLatin1(s.token)}});
    r.headers.append({"Set-Cookie", kCookieName + '=' + id + "; Path=/; HttpOnly; SameSite=Strict" +
                                        (m_tls ? "; Secure" : "")});
    return r;
}

bool RemoteServer::checkPassword(const QString &typed, const QHostAddress &peer, Response *refusal)
{
    const QString address = peer.toString();
    Failures &failures = m_failures[address];
    if (failures.lockedUntil > now()) {
        *refusal = errorResponse(429, kLockedOutMessage);
        return false;
    }
    const QString stored = m_core.settings().readPwd();
    if (stored.isEmpty()) {
        m_failures.remove(address);
        *refusal = errorResponse(403, kNoPasswordMessage);
        return false;
    }
    if (!password::passwordMatches(typed, stored)) {
        if (++failures.count >= kMaxFailedLogins) {
            failures.count = 0;
            failures.lockedUntil = now() + kLockoutMs;
        }
        *refusal = errorResponse(401, kWrongPasswordMessage);
        return false;
    }
    m_failures.remove(address);
    return true;
}

RemoteServer::Response RemoteServer::allClear(const QJsonObject &args, const QHostAddress &peer)
{
    if (!args.value("password").isString())
        return errorResponse(400);
    Response refusal;
    if (!checkPassword(args.value("password").toString(), peer, &refusal)) {
        // Not 401: the session is still good, only the password typed here was wrong.
        if (refusal.status == 401)
            refusal.status = 403;
        return refusal;
    }
    const QString refused = m_core.commands().allClear(webOrigin(peer));
    if (!refused.isEmpty())
        return errorResponse(409, refused);
    return json(QJsonObject{{"ok", true}});
}

RemoteServer::Response RemoteServer::command(const QByteArray &path, const QJsonObject &args,
                                             const QHostAddress &peer)
{
    Scheduler &scheduler = m_core.scheduler();
    if (path == "/api/bellsystem") {
        if (!args.value("on").isBool())
            return errorResponse(400);
        m_core.commands().setBellSystemOn(args.value("on").toBool());
    } else if (path == "/api/weather") {
        if (!args.value("sunny").isBool())
            return errorResponse(400);
        m_core.commands().setSunnyMode(args.value("sunny").toBool());
    } else if (path == "/api/stop") {
        if (!m_core.commands().stop())
            return errorResponse(409, Emergency::kPlayerHeld);
    } else if (path == "/api/audition") {
        if (m_core.engine().handsOff())
            return errorResponse(409, Emergency::kPlayerHeld);
        const QJsonValue row = args.value("row");
        const double value = row.toDouble(-1);
        if (!row.isDouble() || !(value >= 1 && value <= scheduler.dayPlan().entryCount()) ||
            value != static_cast<int>(value))
            return errorResponse(400);
        scheduler.N21Click(static_cast<int>(value));
    } else if (path == "/api/emergency") {
        if (!args.value("name").isString() || !args.value("drill").isBool())
            return errorResponse(400);
        const QString refused = m_core.commands().startEmergency(
            args.value("name").toString(), args.value("drill").toBool(), webOrigin(peer));
        if (!refused.isEmpty())
            return errorResponse(409, refused);
    } else if (path == "/api/allclear") {
        return allClear(args, peer);
    } else if (path == "/api/timetable") {
        const QJsonValue index = args.value("index");
        const double value = index.toDouble(-1);
        if (!index.isDouble() || !(value >= 0 && value < scheduler.Comb1().items.size()) ||
            value != static_cast<int>(value))
            return errorResponse(400);
        const int before = scheduler.Comb1().selectedIndex;
        scheduler.Comb1().select(static_cast<int>(value));
        if (!scheduler.Comb1Change()) {
            scheduler.Comb1().select(before);
            return errorResponse(500);
        }
    } else {
        return errorResponse(404);
    }
    return json(QJsonObject{{"ok", true}});
}

QJsonObject RemoteServer::state(const Session &session) const
{
    Scheduler &scheduler = m_core.scheduler();
    const OperatingModes &modes = scheduler.modes();
    const DayPlan &plan = scheduler.dayPlan();
    const Clock &clock = m_core.clock();
    const QDateTime now = clock.now();
    const QString nowText = now.time().toString(QStringLiteral("hh:mm:ss"));
    const int todayColumn = DayPlan::Monday + now.date().dayOfWeek() - 1;
    const PlayerEngine &engine = m_core.engine();
    const bool soundOn = !m_musicPath.isEmpty() || !m_readingPath.isEmpty();

    QJsonArray rows;
    QJsonObject next;
    for (int r = 1; r <= plan.entryCount(); ++r) {
        const QString start = plan.cell(r, DayPlan::Start);
        const QString end = plan.cell(r, DayPlan::End);
        const QString mark = plan.cell(r, DayPlan::Mark);
        const bool today = plan.cell(r, todayColumn) == DayPlan::kYes;
        const bool weatherFits =
            !DayPlan::excludedByWeather(plan.cell(r, DayPlan::Weather), modes.sunnyMode());
        QString rowState;
        if (r == m_launchedRow && soundOn && nowText > start && nowText < end)
            rowState = QStringLiteral("playing");
        else if (mark == DayPlan::kDone)
            rowState = QStringLiteral("done");
        else if (mark == DayPlan::kSkipped)
            rowState = QStringLiteral("skipped");
        else if (!today)
            rowState = QStringLiteral("nottoday");
        else
            rowState = QStringLiteral("pending");
        rows.append(QJsonObject{{"row", r},
                                {"start", start},
                                {"end", end},
                                {"subject", plan.cell(r, DayPlan::Subject)},
                                {"source", plan.cell(r, DayPlan::Source)},
                                {"weather", plan.cell(r, DayPlan::Weather)},
                                {"state", rowState}});
        if (next.isEmpty() && rowState == QStringLiteral("pending") && weatherFits &&
            start > nowText) {
            next = QJsonObject{{"row", r},
                               {"start", start},
                               {"subject", plan.cell(r, DayPlan::Subject)},
                               {"seconds", secondsUntil(now.time(), start)}};
        }
    }

    QJsonArray timetables;
    for (const QString &name : scheduler.Comb1().items)
        timetables.append(name);

    const Emergency &emergency = m_core.emergency();
    QJsonArray presets;
    try {
        for (const EmergencyPreset &p : EmergencyLog::presets(m_core.store().Conn1()))
            presets.append(p.name);
    } catch (const std::exception &) {
        // A store that cannot list them leaves the list empty; the rest of the page works.
    }
    QJsonObject emergencyState{{"active", emergency.active()}};
    if (emergency.active()) {
        emergencyState.insert("name", emergency.name());
        emergencyState.insert("drill", emergency.drill());
        emergencyState.insert("clearing", emergency.state() == Emergency::State::Clearing);
        emergencyState.insert("started",
                              emergency.startedAt().toString(QStringLiteral("HH:mm:ss")));
    }

    return QJsonObject{
        {"clock", nowText},
        {"date", now.date().toString(QStringLiteral("yyyy-MM-dd"))},
        {"rehearsalClock", dynamic_cast<const RehearsalClock *>(&clock) != nullptr},
        {"bellSystemOn", modes.bellSystemOn()},
        {"sunnyMode", modes.sunnyMode()},
        {"noMusicToday", modes.noMusicToday()},
        {"askWeather",
         modes.sunnyMode() ? OperatingModes::kAskRainMode : OperatingModes::kAskSunnyMode},
        {"askBellSystem",
         modes.bellSystemOn() ? OperatingModes::kAskPause : OperatingModes::kAskRun},
        {"timetables", timetables},
        {"activeTimetable", QJsonObject{{"index", scheduler.activeTimetableIndex()},
                                        {"name", scheduler.activeTimetableName()}}},
        {"plan", rows},
        {"next", next.isEmpty() ? QJsonValue() : QJsonValue(next)},
        {"playing", QJsonObject{{"music", m_musicPath},
                                {"paused", engine.playbackPaused()},
                                {"reading", m_readingPath}}},
        {"emergency", emergencyState},
        {"emergencyPresets", presets},
        {"standby", m_core.standbyStatus()},
        {"token", QString::fromLatin1(session.token)},
    };
}
