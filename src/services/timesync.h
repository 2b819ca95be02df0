#pragma once

#include <QDateTime>
#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QUdpSocket;
class SystemTimeSetter;

// The public NTP pool servers the time tab offers, in its order: four of the pool for Asia,
// four for China, four of the global pool.
QStringList defaultTimeServers();

// A time server as the user types it: "host", "host:port", "[IPv6]" or "[IPv6]:port"; an IPv6
// address without brackets is a host without a port.
struct TimeServerAddress {
    QString host;
    quint16 port = 0;
};

// Reads `text` (blanks around it ignored), with `defaultPort` where it gives none. Nothing for
// text that names no server, with `error` (when given) saying what is wrong, naming the text.
std::optional<TimeServerAddress> parseTimeServer(const QString &text, quint16 defaultPort,
                                                 QString *error = nullptr);

// Sets the computer's clock from the first of a list of SNTP servers that gives a usable
// answer, trying each at most once, starting at a chosen one and going round the list. Each
// entry is read by parseTimeServer(), with the options' port where it names none. The
// exchange runs in the event loop, so the clock timers and the bells go on meanwhile.
class TimeSync : public QObject
{
    Q_OBJECT
public:
    struct Options {
        quint16 port = 123;
        int timeoutMs = 6000;
        // The computer's clock in ms since 1970 (UTC); tests put their own in.
        std::function<qint64()> nowMs;
    };

    explicit TimeSync(SystemTimeSetter &setter, QObject *parent = nullptr);
    TimeSync(SystemTimeSetter &setter, Options options, QObject *parent = nullptr);
    ~TimeSync() override;

    // Starts a round over `servers` at `startIndex`; ignored while a round runs.
    void start(const QStringList &servers, int startIndex);
    bool isRunning() const { return m_running; }

signals:
    void trying(int index, const QString &host);
    // One server gave no usable answer; `reason` says why, in a few words.
    void attemptFailed(int index, const QString &host, const QString &reason);
    // The clock was set to `newTime` (local time) from `host`; the round is over.
    void succeeded(int index, const QString &host, const QDateTime &newTime);
    // Every one of the `tried` servers failed; the round is over.
    void allFailed(int tried);

private:
    void attempt();
    void onLookedUp(const QList<QHostAddress> &addresses, const QString &error);
    void onReadyRead();
    void fail(const QString &reason);
    void endAttempt();

    SystemTimeSetter &m_setter;
    Options m_options;
    QStringList m_servers;
    int m_index = 0;
    int m_tried = 0;
    bool m_running = false;
    int m_lookupId = -1;
    int m_attemptSerial = 0;
    QHostAddress m_address;
    quint16 m_port = 0; // the port of the server being tried
    quint64 m_sent = 0;
    std::unique_ptr<QUdpSocket> m_socket;
    QTimer m_timeout;
};
