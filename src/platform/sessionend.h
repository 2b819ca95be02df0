#pragma once

#include <QObject>

#include <functional>

class QSessionManager;
class QSocketNotifier;

// Tells the main window that the computer is going down: the desktop session manager asks
// the program to save its data (QGuiApplication::commitDataRequest) at log-off, and
// systemd sends SIGTERM at shutdown. The callback runs once, on the UI thread, for whichever
// comes first.
class SessionEnd : public QObject
{
    Q_OBJECT
public:
    using Callback = std::function<void()>;
    // What ended the session; a SIGTERM may also come from somebody's kill, which the main
    // window may want to tell apart.
    enum class Reason { None, SessionManager, Terminate };

    // Connects to the running QGuiApplication. Only one object at a time can own SIGTERM;
    // a second one reacts to the session manager only (see handlesSigterm()).
    explicit SessionEnd(Callback onEnd, QObject *parent = nullptr);
    ~SessionEnd() override;

    bool handlesSigterm() const { return m_notifier != nullptr; }
    bool hasEnded() const { return m_reason != Reason::None; }
    // Reason::None until the callback has run.
    Reason reason() const { return m_reason; }

private:
    void onCommitDataRequest(QSessionManager &manager);
    void onSignalPipeReadable();
    void end(Reason reason);
    bool installSigtermHandler();
    void removeSigtermHandler();

    Callback m_onEnd;
    QSocketNotifier *m_notifier = nullptr;
    Reason m_reason = Reason::None;
};
