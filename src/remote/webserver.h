#pragma once

#include "base/settings.h"
#include "base/uilanguage.h"
#include "remote/clientlimits.h"
#include "remote/hostrule.h"
#include "remote/httprequest.h"
#include "remote/httpresponse.h"
#include "remote/roles.h"
#include "remote/webadmin.h"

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
class QWebSocket;
class QWebSocketServer;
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
        qsizetype maxUploadBytes = 0; // a sound upload's body, from an 编辑 or 管理员 only
        int uploadTimeoutMs = 0;      // an upload's read deadline instead of readTimeoutMs
        int uploadsAtOnce = 0;
        int maxSessions = 0;
        qint64 sessionIdleMs = 0;
    };
    struct Messages {
        QString noPassword;
        QString wrongPassword;
        QString lockedOut;
        QString accountLocked;
        QString forbidden;
        QString mustChange;
    };
    static inline const QByteArray kCookieName = QByteArrayLiteral("tolvane_session");
    static inline const QByteArray kTokenHeader = QByteArrayLiteral("x-tolvane-token");

    // `work` runs the administration (WebAdmin over `admin`) and the record's writes.
    WebServer(RemoteActs &acts, const Settings &settings, QThreadPool &checks, QThreadPool &work,
              WebAdmin::Setup admin, std::function<qint64()> monotonicMs, Limits limits,
              LoginGuard guard, Messages messages);
    ~WebServer() override;

    bool listen(const QHostAddress &address, quint16 port, bool tls,
                const QList<QSslCertificate> &certificates, const QSslKey &key, QString *error);
    quint16 port() const;
    // The store the administration and the accounts' logins open their connections to.
    void setStore(const ConnectionSpec &store) { m_admin.store = store; }
    // Closes the listening socket and every connection, then hands this object to `home`.
    void stop(QThread *home);

    int openConnections() const { return m_openShown.load(); }

    // Something the page shows changed: every open page's push channel gets the new state.
    void stateChanged();
    // The pages connected to the push channel now.
    int pushedPages() const { return m_pushedShown.load(); }
    static inline const QByteArray kEventsPath = QByteArrayLiteral("/api/events");
    // With nothing changing, the state is pushed this often all the same (the countdown).
    static constexpr int kPushRestMs = 10000;

    // The web server's threads (its own and the password checks) give way to the bell's.
    static void yieldToTheBells();

private:
    struct Session {
        QByteArray token;
        qint64 lastSeen = 0;
        QString account;
        QString role;
        bool mustChange = false; // a one-time password: only its change and the logout
    };
    enum class Check { Right, Wrong, NoPassword, Failed, Locked };
    struct Login {
        Check check = Check::Failed;
        QString role;
        bool mustChange = false;
    };
    struct StateWaiter {
        QPointer<Connection> connection;
        QByteArray token;
    };
    struct Pushed {
        QPointer<QWebSocket> socket;
        QPointer<Connection> connection; // holds its place in the limits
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
    void allClear(Connection *c, const QJsonObject &args, const Session &s);
    void command(Connection *c, const QByteArray &path, const QJsonObject &args, const Session &s);
    // The administration's requests, on the work pool; their changes go to the core.
    void administer(Connection *c, const QByteArray &path, const QJsonObject &args,
                    const Session &s, const QByteArray &body = {}, const QByteArray &name = {});
    // What a command did, for the record of changes.
    static QString commandRecord(const QByteArray &path, const QJsonObject &args);
    // The right a path needs; false when the path is not one of the page's.
    static bool rightFor(const QByteArray &path, Right *right);
    // Whether the head of an upload may bring a body beyond the usual limit: it must come with
    // a session that may upload and its token, while an upload place is free.
    bool mayUpload(const http::Request &head);
    Actor actor(const Session &s, const Connection *c) const;
    void requestState(Connection *c, const QByteArray &token);
    // A request for the push channel: its socket goes to the WebSocket server, whose handshake
    // is then checked as a request is (Host, Origin, session, its token in the query).
    void upgrade(Connection *c);
    void pushConnected();
    void push();
    void buildState();
    // A wrong password, an unreadable attempt or a lockout: the refusal, and the count.
    http::Response lockedOut() const;
    // The password check, on the check pool; `then` runs back on this thread.
    // `account` empty or the owner's name: the program's password; otherwise the account's.
    void checkPassword(const QString &account, const QString &typed,
                       std::function<void(Login)> then);
    // A check's verdict counted for the address `key`; unless the password was right, the
    // request is answered (`wrongStatus` for a wrong one) and true returned.
    bool refused(Check check, const QString &key, const QPointer<Connection> &alive,
                 int wrongStatus);
    // Runs `work` on the core's thread with RemoteActs; its result comes back to `then` here.
    template <typename Work, typename Then> void onCore(Work work, Then then);
    // Runs `work` on the work pool with a WebAdmin of its own; `then` runs back here.
    template <typename Then> void onWork(std::function<AdminOutcome(WebAdmin &)> work, Then then);

    Session *session(const http::Request &request, QByteArray *id);
    QJsonObject withToken(QJsonObject state, const QByteArray &token) const;
    qint64 now() const { return m_monotonicMs(); }

    RemoteActs *const m_acts;
    const Settings m_settings;
    QThreadPool *const m_checks;
    QThreadPool *const m_work;
    WebAdmin::Setup m_admin;
    int m_uploads = 0; // uploads being read or written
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
    QWebSocketServer *m_push = nullptr;
    QTimer *m_pushRest = nullptr;
    struct Upgrading {
        QPointer<Connection> connection;
        QHostAddress peer;
        quint16 port = 0;
    };
    QList<Upgrading> m_upgrading; // handed to the WebSocket server, handshake not yet done
    QList<Pushed> m_pushed;
    std::atomic<int> m_pushedShown{0};
    bool m_pushBuilding = false;
    bool m_pushAgain = false;
};

} // namespace remote
