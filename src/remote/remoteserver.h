#pragma once

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QThread>
#include <QThreadPool>

#include <functional>
#include <memory>

class Core;
class RemoteActs;
namespace remote
{
class WebServer;
}

// The bell system's web page: a small HTTP server over the core, serving one page and its
// JSON, with the program's password (the account 管理员) and the store's accounts as its logins,
// each with its role (see remote::roleHas). One request per connection; every answer closes it,
// but for the push channel /api/events, a WebSocket that gets the state at each change.
// The administration (accounts, timetables, entries, calendar, presets, uploads, the record of
// changes) runs on a worker of its own over a connection of its own (remote::WebAdmin).
//
// The server runs on a thread of its own, so that no flood of connections or logins can make
// a bell late: that thread holds the listening socket, the connections, the sessions and the
// login counts; the page's state and its commands are queued calls to RemoteActs on the core's
// thread, and password checks run on a pool of their own. This object is made, used and
// destroyed on the core's thread.
//
// Rules: a request's Host must name this server (see http::HostRule; 421 otherwise, 400 when
// it is missing); a session cookie (HttpOnly, SameSite=Strict, a random 256-bit id) that ends
// after 12 hours without a request; every command a POST that carries the session's own token
// in the header X-Tolvane-Token; five failed logins from one address lock that address out for
// a minute, and all addresses together get a bounded number of guesses a minute (a body that
// cannot be read counts as a failure); an empty program password refuses every login; a POST
// whose Origin is another site is refused. At most a set number of connections at once, a
// share of them per address; while all are taken, new ones wait in the kernel's queue and the
// slowest give way to them. Nothing
// from a request names a file: the page comes from the program's resources.
//
// The emergency: /api/emergency {name, drill} starts a preset (the page asks one confirmation,
// as the window does); /api/allclear {password} ends it only with the account's password typed
// again. Both are recorded with the web address they came from.
class RemoteServer : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype kMaxHeaderBytes = 8 * 1024;
    static constexpr qsizetype kMaxBodyBytes = 16 * 1024;
    // A sound upload's read deadline, and how many may come at once.
    static constexpr int kUploadTimeoutMs = 10 * 60 * 1000;
    static constexpr int kUploadsAtOnce = 2;
    // The media directory, below the data directory.
    static inline const QString kMediaDirName = QStringLiteral("media");
    // Connections open at once, all addresses together, and from one address; the first is
    // lowered where the open-file limit is low (see remote::connectionCap).
    static constexpr int kMaxConnections = 128;
    static constexpr int kMaxConnectionsPerAddress = 8;
    // Open files kept for the rest of the program (its sound files, database, sound server).
    static constexpr int kReservedFiles = 256;
    static constexpr int kMaxSessions = 64;
    static constexpr int kReadTimeoutMs = 10000;
    static constexpr qint64 kSessionIdleMs = 12LL * 60 * 60 * 1000;
    static constexpr int kMaxFailedLogins = 5;
    static constexpr qint64 kLockoutMs = 60 * 1000;
    // Password attempts a minute, from all addresses together.
    static constexpr int kMaxGuessesPerMinute = 30;
    // Beyond this many addresses with failed logins, those not locked out are forgotten.
    static constexpr int kMaxTrackedAddresses = 4096;

    // A seen page's state request keeps the audio output awake so long.
    static constexpr int kPresenceAwakeMs = 20000;
    static inline const QString kNoPasswordMessage = QStringLiteral(QT_TRANSLATE_NOOP(
        "RemoteServer", "程序还没有设置密码，不能远程登录。请先在程序的设置中设置一个密码。"));
    static inline const QString kWrongPasswordMessage =
        QStringLiteral(QT_TRANSLATE_NOOP("RemoteServer", "密码错误 !!!"));
    static inline const QString kLockedOutMessage =
        QStringLiteral(QT_TRANSLATE_NOOP("RemoteServer", "登录失败次数太多，请一分钟后再试"));
    static inline const QString kAccountLockedMessage = QStringLiteral(
        QT_TRANSLATE_NOOP("RemoteServer", "这个账户因多次密码错误已被锁定，请管理员重设密码"));
    static inline const QString kForbiddenMessage =
        QStringLiteral(QT_TRANSLATE_NOOP("RemoteServer", "您的账户没有这项权限"));
    static inline const QString kMustChangeMessage =
        QStringLiteral(QT_TRANSLATE_NOOP("RemoteServer", "请先修改一次性密码"));

    // The page's login messages, in the program's language.
    static QString shown(const QString &message)
    {
        return QCoreApplication::translate("RemoteServer", message.toUtf8().constData());
    }

    // `monotonicMs` gives the time the session expiry and the lockout are measured in; the
    // default is a steady clock. It is called on the server's thread. Tests move it by hand.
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
    quint16 port() const { return m_port; }
    QString errorString() const { return m_error; }
    // The connections open now, and how many may be.
    int openConnections() const;
    // The pages connected to the push channel (/api/events) now.
    int pushedPages() const;
    int connectionCap() const { return m_connectionCap; }

    // The status line's message when the server could not start.
    static QString listenFailedMessage(const QString &address, int port, const QString &why);

private:
    std::unique_ptr<RemoteActs> m_acts;
    QThreadPool m_checks;
    QThreadPool m_work; // the administration and the record's writes, one at a time
    QThread m_thread;
    std::unique_ptr<remote::WebServer> m_web;
    QString m_error;
    quint16 m_port = 0;
    int m_connectionCap = 0;
    bool m_tls = false;
    bool m_tlsRefused = false;
    QList<QSslCertificate> m_certificates;
    QSslKey m_key;
};
