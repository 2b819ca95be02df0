#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QTimer>
#include <thread>

class TDM;

// Watches the connection of a data module on a database server. A cheap statement every
// kCheckMs tells whether the server still answers; once it does not, the connection is opened
// again after 1, 2, 4 ... up to kMaxBackoffMs seconds until it answers, and then the data
// module listens for changes again. Whether the server answers again is first tried on a
// thread of its own with a connection of its own, so that a server that does not answer never
// holds the bells; only then is the data module's connection opened again. Nothing runs for a
// store in draft.dat. UI thread only.
class ServerLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCheckMs = 2000;
    static constexpr int kFirstBackoffMs = 1000;
    static constexpr int kMaxBackoffMs = 30000;
    // The status line while the server cannot be reached.
    static inline const QString kAwayMessage =
        QStringLiteral("无法连接共享数据库，继续按已载入的作息时间表打铃；正在自动重连");
    static inline const QString kBackMessage = QStringLiteral("已重新连接共享数据库");
    // Started from the local copy, the server answers again: the copy cannot switch over
    // while running, the operator restarts it.
    static inline const QString kRestartMessage =
        QStringLiteral("共享数据库已恢复：请重新启动本程序以载入最新的作息时间表");

    explicit ServerLink(TDM &tdm, QObject *parent = nullptr);
    ~ServerLink() override;

    bool reachable() const { return m_reachable; }
    // The wait before the next attempt to reconnect (0 while reachable).
    int backoffMs() const { return m_reachable ? 0 : m_backoff; }
    // Checks now (the timer calls it); returns whether the server answers.
    bool check();

signals:
    // The server stopped answering.
    void lost();
    // It answers again; the connection is open and listening once more.
    void restored();
    // Running from the local copy, the server answers again (once).
    void serverBackWhileOnCopy();

private:
    bool answers();
    void tryAgain();
    void probed(bool answered);
    void probeFromCopy();

    TDM &m_tdm;
    QTimer m_timer;
    bool m_reachable = true;
    int m_backoff = kFirstBackoffMs;
    bool m_probing = false;
    bool m_copyToldBack = false;
    std::thread m_probe;
};
