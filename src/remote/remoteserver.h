#pragma once

#include "remote/httprequest.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <functional>

class Core;
class QTcpServer;
class QTcpSocket;

// The bell system's web page: a small HTTP server over the core, serving one page and its
// JSON, with the program's password as its login. One request per connection; every answer
// closes it. UI thread only.
//
// Rules: a session cookie (HttpOnly, SameSite=Strict, a random 256-bit id) that ends after
// 12 hours without a request; every command a POST that carries the session's own token in
// the header X-Tolvane-Token; five failed logins from one address lock that address out for a
// minute; an empty program password refuses every login; a POST whose Origin is another site
// is refused. Nothing from a request names a
// file: the page comes from the program's resources.
//
// The emergency: /api/emergency {name, drill} starts a preset (the page asks one confirmation,
// as the window does); /api/allclear {password} ends it only with the program's password typed
// again. Both are recorded with the web address they came from.
class RemoteServer : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype kMaxHeaderBytes = 8 * 1024;
    static constexpr qsizetype kMaxBodyBytes = 4 * 1024;
    static constexpr int kMaxConnections = 32;
    static constexpr int kMaxSessions = 64;
    static constexpr int kReadTimeoutMs = 10000;
    static constexpr qint64 kSessionIdleMs = 12LL * 60 * 60 * 1000;
    static constexpr int kMaxFailedLogins = 5;
    static constexpr qint64 kLockoutMs = 60 * 1000;
    // Beyond this many addresses with failed logins, those not locked out are forgotten.
    static constexpr int kMaxTrackedAddresses = 4096;

    // A seen page's state request keeps the audio output awake so long.
    static constexpr int kPresenceAwakeMs = 20000;
    static inline const QByteArray kCookieName = QByteArrayLiteral("tolvane_session");
    static inline const QByteArray kTokenHeader = QByteArrayLiteral("x-tolvane-token");
    static inline const QString kNoPasswordMessage =
        QStringLiteral("程序还没有设置密码，不能远程登录。请先在程序的设置中设置一个密码。");
    static inline const QString kWrongPasswordMessage = QStringLiteral("密码错误 !!!");
    static inline const QString kLockedOutMessage =
        QStringLiteral("登录失败次数太多，请一分钟后再试");

    // `monotonicMs` gives the time the session expiry and the lockout are measured in; the
    // default is a steady clock. Tests move it by hand.
    explicit RemoteServer(Core &core, std::function<qint64()> monotonicMs = {},
                          QObject *parent = nullptr);
    ~RemoteServer() override;

    // Serves HTTPS with the PEM certificate (chain) and private key in these files, from the
    // next listen() on. False with errorString() when either cannot be read or used; the
    // server then does not listen at all.
    bool setTlsFiles(const QString &certFile, const QString &keyFile);
    bool tls() const { return m_tls; }

    // Listens on `address`:`port` (0: any free port). False with errorString() when the
    // address does not parse or cannot be bound, or the TLS files were refused.
    bool listen(const QString &address, quint16 port);
    quint16 port() const;
    QString errorString() const { return m_error; }

    // The status line's message when the server could not start.
    static QString listenFailedMessage(const QString &address, int port, const QString &why);

    struct Response {
        int status = 200;
        QByteArray contentType = QByteArrayLiteral("application/json; charset=utf-8");
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };
    // Answers one parsed request from `peer`.
    Response handle(const http::Request &request, const QHostAddress &peer);
    static Response errorResponse(int status, const QString &message = {});

private:
    struct Session {
        QByteArray token;
        qint64 lastSeen = 0;
    };
    struct Failures {
        int count = 0;
        qint64 lockedUntil = 0;
    };
    struct Connection {
        QByteArray buffer;
        bool answered = false;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void send(QTcpSocket *socket, const Response &response);

    // The session the request's cookie names, or nullptr when there is none or it expired.
    Session *session(const http::Request &request, QByteArray *id);
    Response login(const http::Request &request, const QHostAddress &peer);
    Response command(const QByteArray &path, const QJsonObject &args, const QHostAddress &peer);
    // The all-clear asks the program's password again, as the window does; a wrong one counts
    // towards the address's lockout like a failed login.
    Response allClear(const QJsonObject &args, const QHostAddress &peer);
    // True when `typed` is the program's password; a wrong one is counted against `peer`.
    bool checkPassword(const QString &typed, const QHostAddress &peer, Response *refusal);
    QJsonObject state(const Session &session) const;

    qint64 now() const { return m_monotonicMs(); }

    Core &m_core;
    std::function<qint64()> m_monotonicMs;
    QTcpServer *m_server = nullptr;
    QString m_error;
    bool m_tls = false;
    bool m_tlsRefused = false;
    QList<QSslCertificate> m_certificates;
    QSslKey m_key;
    QHash<QTcpSocket *, Connection> m_connections;
    QHash<QByteArray, Session> m_sessions;
    QHash<QString, Failures> m_failures;

    // What the core reported last.
    int m_launchedRow = 0;
    QString m_musicPath;
    QString m_readingPath;
};
