#pragma once

#include "base/settings.h"
#include "base/uilanguage.h"
#include "remote/clientlimits.h"
#include "remote/hostrule.h"
#include "remote/httprequest.h"
#include "remote/httpresponse.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <array>
#include <atomic>
#include <functional>

class QThread;
class QThreadPool;
class QTcpServer;
class QSocketNotifier;
class QTcpSocket;
class QTimer;
class RemoteActs;

namespace remote
{

class Connection;

// The page's language for a browser that sent the Accept-Language header `acceptLanguage`: the
// first of its languages, by weight and then by order, that is English or Chinese ("en",
// "en-GB", "zh-CN", ...); `program`, the program's own, when it names neither or sends none.
UiLanguage pageLanguage(const QByteArray &acceptLanguage, UiLanguage program);

// The web page's HTTP server on a thread of its own: the listening socket, the connections,
// the sessions and the logins. It never calls into the core: what needs the program goes to
// RemoteActs as a queued call and comes back as a value; password checks run on `checks`.
// Every member function is called on its thread, except openConnections().
class WebServer : public QObject
{
    Q_OBJECT
public:
    struct Limits {
        int connections = 0; // open at once, all addresses together
        int perAddress = 0;  // open at once from one address (see peerKey)
        int readTimeoutMs = 0;
        qsizetype maxHeaderBytes = 0;
        qsizetype maxBodyBytes = 0;
        int maxSessions = 0;
        qint64 sessionIdleMs = 0;
    };
    struct Messages {
        QString noPassword;
        QString wrongPassword;
        QString lockedOut;
    };
    static inline const QByteArray kCookieName = QByteArrayLiteral("tolvane_session");
    static inline const QByteArray kTokenHeader = QByteArrayLiteral("x-tolvane-token");

    WebServer(RemoteActs &acts, const Settings &settings, QThreadPool &checks,
              std::function<qint64()> monotonicMs, Limits limits, LoginGuard guard,
              Messages messages);
    ~WebServer() override;

    bool listen(const QHostAddress &address, quint16 port, bool tls,
                const QList<QSslCertificate> &certificates, const QSslKey &key, QString *error);
    quint16 port() const;
    // Closes the listening socket and every connection, then hands this object to `home`.
    void stop(QThread *home);

    int openConnections() const { return m_openShown.load(); }

    // The web server's threads (its own and the password checks) give way to the bell's.
    static void yieldToTheBells();

private:
    struct Session {
        QByteArray token;
        qint64 lastSeen = 0;
    };
    enum class Check { Right, Wrong, NoPassword, Failed };
    struct StateWaiter {
        QPointer<Connection> connection;
        QByteArray token;
    };

    // Takes the connections waiting in the kernel's queue while there is room.
    void acceptWaiting();
    // Before a connection gets an object: false refuses it (its address has its share).
    bool admit(const QHostAddress &peer);
    void refund(const QHostAddress &peer);
    void accepted(QTcpSocket *socket, const QHostAddress &peer);
    void pause();
    // While full with others waiting: closes the connections that hold a place for nothing.
    void makeRoom();
    void onReadyRead(Connection *c);
    void close(Connection *c);
    void answer(Connection *c, const http::Response &response);
    void dispatch(Connection *c, const http::Request &request);
    void login(Connection *c, const http::Request &request);
    void allClear(Connection *c, const QJsonObject &args);
    void command(Connection *c, const QByteArray &path, const QJsonObject &args,
                 const QByteArray &token);
    void requestState(Connection *c, const QByteArray &token);
    void buildState();
    // A wrong password, an unreadable attempt or a lockout: the refusal, and the count.
    http::Response lockedOut() const;
    // The password check, on the check pool; `then` runs back on this thread.
    void checkPassword(const QString &typed, std::function<void(Check)> then);
    // A check's verdict counted for the address `key`; unless the password was right, the
    // request is answered (`wrongStatus` for a wrong one) and true returned.
    bool refused(Check check, const QString &key, const QPointer<Connection> &alive,
                 int wrongStatus);
    // Runs `work` on the core's thread with RemoteActs; its result comes back to `then` here.
    template <typename Work, typename Then> void onCore(Work work, Then then);

    Session *session(const http::Request &request, QByteArray *id);
    QJsonObject withToken(QJsonObject state, const QByteArray &token) const;
    qint64 now() const { return m_monotonicMs(); }

    RemoteActs *const m_acts;
    const Settings m_settings;
    QThreadPool *const m_checks;
    const std::function<qint64()> m_monotonicMs;
    const Limits m_limits;
    const Messages m_messages;
    const std::array<QByteArray, 2> m_pages; // Chinese, English
    const UiLanguage m_language;             // the program's, for browsers that name neither
    QTcpServer *m_server = nullptr;          // listens; its own accepting stays paused
    QSocketNotifier *m_accepting = nullptr;  // on while there is room
    QTimer *m_pressure = nullptr;            // runs while full
    QList<QSslCertificate> m_certificates;
    QSslKey m_key;
    QElapsedTimer m_steady;
    bool m_tls = false;
    http::HostRule m_hostRule;

    int m_open = 0;
    std::atomic<int> m_openShown{0};
    bool m_paused = false;
    QHash<QString, int> m_openPerKey; // only keys with connections open
    QHash<QByteArray, Session> m_sessions;
    LoginGuard m_guard;
    QList<StateWaiter> m_stateNext;
    bool m_stateBuilding = false;
};

} // namespace remote
