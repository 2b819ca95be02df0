#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;
class QLocalSocket;

// The local socket through which `tolvane --emergency NAME` and `tolvane --all-clear` reach the
// running copy. It lives in the user's runtime directory (XDG_RUNTIME_DIR, which only the user
// can enter) with mode 0600, and a connection from another user is closed unanswered. One
// request line per connection, one answer line back:
//   "emergency <name>" / "drill <name>" / "allclear"
//       ->  "ok" | "unknown <name>\t<name>..." | "refused <why>"
//   "calendar" (`tolvane --import-calendar` wrote the calendar: today is decided again)
//       ->  "ok" | "refused <why>"
// Anything else is ignored (logged, no answer). A connection that has not sent its line within
// kIdleMs is closed, and at most kMaxConnections are open at once: one beyond is closed at once.
namespace controlsocket
{
// The socket's path; empty, with the reason in *error, when XDG_RUNTIME_DIR is not usable.
QString socketPath(QString *error = nullptr);

// Answers `request` for the running program. `presets` lists the preset names, `start` and
// `clear` do the acts and return an empty text or why they were refused; "drill <name>" starts
// the preset marked as a drill. An unknown command gives an empty answer.
// `calendarChanged` reads the calendar again (a program without it ignores "calendar").
QString answer(const QString &request, const QStringList &presets,
               const std::function<QString(const QString &name, bool drill)> &start,
               const std::function<QString()> &clear,
               const std::function<QString()> &calendarChanged = {});

// What the running copy answered a request.
struct Reply {
    bool reached = false; // a copy runs and took the request
    QString answer;       // its answer line, empty when it gave none
    QString why;          // when not reached: why not, as the user reads it
};
// Sends `request` and waits a few seconds for the answer; prints nothing.
Reply ask(const QString &request);

// The client side: sends `request` and prints the outcome. 0 done; 1 no copy runs or it
// refused; 2 an unknown preset (the names are printed).
int send(const QString &request);
} // namespace controlsocket

class ControlSocket : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<QString(const QString &request)>;
    static constexpr int kIdleMs = 3000;
    static constexpr int kMaxConnections = 8;
    explicit ControlSocket(Handler handler, QObject *parent = nullptr);
    ~ControlSocket() override;
    // Listens on controlsocket::socketPath(); false (the reason in error()) when that is not
    // possible.
    bool listen();
    QString error() const { return m_error; }
    QString path() const { return m_path; }
    int openConnections() const { return m_open; }

private:
    void serve(QLocalSocket *socket);
    Handler m_handler;
    QLocalServer *m_server;
    QString m_path;
    QString m_error;
    int m_open = 0;
};
