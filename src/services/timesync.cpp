/*
 * Sets the computer's clock over UDP, driven by the event loop. start() opens a round and
 * attempt() takes one server through parsing, name lookup and sending, then onReadyRead() judges
 * the answer and sets the clock. Failures at these steps and the timeout meet in fail(), which
 * clears the attempt with endAttempt() and either moves to the next server or closes the round.
 * The index, the count of servers tried and the attempt serial carry the round between callbacks,
 * so they must change before signals go out or the next attempt begins.
 */
#include "services/timesync.h"

#include "platform/systemtimesetter.h"
#include "services/sntp.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUdpSocket>
#include <QUrl>

QStringList defaultTimeServers()
{
    QStringList servers;
    for (const char *pool : {"asia.pool.ntp.org", "cn.pool.ntp.org", "pool.ntp.org"})
        for (int i = 0; i < 4; ++i)
            servers << QStringLiteral("%1.%2").arg(i).arg(QLatin1String(pool));
    return servers;
}

namespace
{

// Returns the empty result itself, so a caller can report and leave in one statement. `error` may
// be null.
std::optional<TimeServerAddress> refuse(QString *error, const QString &text, const QString &why)
{
    if (error)
        *error = QCoreApplication::translate("services", "时间服务器“") + text +
                 QStringLiteral("”") + why;
    return std::nullopt;
}

// A port as typed: one to five ASCII digits, 1..65535.
std::optional<quint16> readPort(const QString &digits)
{
    // The pattern keeps out signs and inner blanks, which toUInt() would tolerate, and five digits
    // cannot overflow it. Leading zeros pass: "00123" gives 123.
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,5}$"));
    if (!form.match(digits).hasMatch())
        return std::nullopt;
    const uint port = digits.toUInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return static_cast<quint16>(port);
}

const QString kBadPort = QStringLiteral("的端口不对：应为 1 到 65535 之间的数字");

} // namespace

std::optional<TimeServerAddress> parseTimeServer(const QString &text, quint16 defaultPort,
                                                 QString *error)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return refuse(error, t, QCoreApplication::translate("services", "是空的"));
    TimeServerAddress server;
    server.port = defaultPort;
    QString portText;
    bool hasPort = false;
    if (t.startsWith(QLatin1Char('['))) {
        const int close = t.indexOf(QLatin1Char(']'));
        if (close < 0)
            return refuse(error, t, QCoreApplication::translate("services", "缺少“]”"));
        // For "[::1]:123" the bracket closes at 4, so mid(1, 3) gives "::1" and the rest is
        // ":123".
        server.host = t.mid(1, close - 1).trimmed();
        if (server.host.isEmpty())
            return refuse(error, t, QCoreApplication::translate("services", "的方括号中没有地址"));
        QHostAddress address;
        if (!address.setAddress(server.host) || address.protocol() != QAbstractSocket::IPv6Protocol)
            return refuse(error, t,
                          QCoreApplication::translate("services", "的方括号中不是 IPv6 地址"));
        const QString rest = t.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return refuse(error, t,
                              QCoreApplication::translate("services", "在“]”之后只能写“:端口”"));
            // Kept apart from portText so that a colon with nothing after it is refused as a bad
            // port instead of falling back to the default.
            hasPort = true;
            portText = rest.mid(1);
        }
    } else if (t.count(QLatin1Char(':')) > 1) {
        // Several colons: an IPv6 address, which can carry a port only in brackets.
        QHostAddress address;
        if (!address.setAddress(t) || address.protocol() != QAbstractSocket::IPv6Protocol)
            return refuse(error, t,
                          QCoreApplication::translate(
                              "services", "不是有效的 IPv6 地址（带端口时应写成 [地址]:端口）"));
        server.host = t;
        return server;
    } else {
        const int colon = t.indexOf(QLatin1Char(':'));
        server.host = colon < 0 ? t : t.left(colon);
        if (colon >= 0) {
            hasPort = true;
            portText = t.mid(colon + 1);
        }
        if (server.host.isEmpty())
            return refuse(error, t, QCoreApplication::translate("services", "缺少服务器名"));
        QHostAddress address;
        // A literal address passes first; anything else must be convertible to an ASCII host name.
        // The conversion is only a test: the host stays as typed.
        if (!address.setAddress(server.host) && QUrl::toAce(server.host).isEmpty())
            return refuse(error, t, QCoreApplication::translate("services", "的服务器名不合法"));
    }
    if (hasPort) {
        const std::optional<quint16> port = readPort(portText);
        if (!port)
            return refuse(error, t, kBadPort);
        server.port = *port;
    }
    return server;
}

TimeSync::TimeSync(SystemTimeSetter &setter, QObject *parent) : TimeSync(setter, Options{}, parent)
{
}

// The setter is held by reference and must outlive this object.
TimeSync::TimeSync(SystemTimeSetter &setter, Options options, QObject *parent)
    : QObject(parent), m_setter(setter), m_options(std::move(options))
{
    if (!m_options.nowMs)
        m_options.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        // Dividing by 1000.0 keeps fractions: 1500 ms is shown as 1.5.
        fail(QCoreApplication::translate("services", "%1 秒内没有应答")
                 .arg(m_options.timeoutMs / 1000.0));
    });
}

TimeSync::~TimeSync()
{
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
}

void TimeSync::start(const QStringList &servers, int startIndex)
{
    if (m_running || servers.isEmpty())
        return;
    m_servers = servers;
    // A start index outside the list falls back to the first server.
    m_index = (startIndex >= 0 && startIndex < servers.size()) ? startIndex : 0;
    m_tried = 0;
    // Must be set before attempt(), which can fail at once on a malformed entry; fail() does
    // nothing while no round runs.
    m_running = true;
    attempt();
}

void TimeSync::attempt()
{
    emit trying(m_index, m_servers.at(m_index));
    ++m_attemptSerial;
    QString error;
    const std::optional<TimeServerAddress> server =
        parseTimeServer(m_servers.at(m_index), m_options.port, &error);
    if (!server) {
        // This goes straight on to the next entry, so a run of malformed ones nests attempt() and
        // fail() at most as deep as the list is long.
        fail(error);
        return;
    }
    const QString host = server->host;
    m_port = server->port;
    // One timer covers both the lookup and the wait for the answer.
    m_timeout.start(m_options.timeoutMs);
    QHostAddress literal;
    if (literal.setAddress(host)) {
        onLookedUp({literal}, QString());
        return;
    }
    // The callback keeps the serial of its own attempt; a later attempt or endAttempt() has raised
    // the member by then, and the stale result is dropped.
    const int serial = m_attemptSerial;
    m_lookupId = QHostInfo::lookupHost(host, this, [this, serial](const QHostInfo &info) {
        if (serial != m_attemptSerial)
            return; // an attempt that already timed out
        m_lookupId = -1;
        onLookedUp(info.addresses(),
                   info.error() == QHostInfo::NoError ? QString() : info.errorString());
    });
}

void TimeSync::onLookedUp(const QList<QHostAddress> &addresses, const QString &error)
{
    if (addresses.isEmpty()) {
        fail(error.isEmpty() ? QCoreApplication::translate("services", "找不到服务器")
                             : QCoreApplication::translate("services", "找不到服务器: ") + error);
        return;
    }
    // Only the first address found is used; the others are not tried.
    m_address = addresses.first();
    m_socket = std::make_unique<QUdpSocket>();
    const bool v6 = m_address.protocol() == QAbstractSocket::IPv6Protocol;
    // Port 0 lets the system choose a free local port, in the address family of the server.
    if (!m_socket->bind(v6 ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4, 0)) {
        fail(QCoreApplication::translate("services", "不能打开网络端口: ") +
             m_socket->errorString());
        return;
    }
    connect(m_socket.get(), &QUdpSocket::readyRead, this, &TimeSync::onReadyRead);
    // The low bits of the fraction are random, so that an answer to somebody else's request,
    // or a forged one, cannot carry our originate time by chance.
    m_sent = (sntp::toNtp(m_options.nowMs()) & ~0xFFFFULL) |
             (QRandomGenerator::global()->generate() & 0xFFFFU);
    const QByteArray packet = sntp::request(m_sent);
    // The error text is built before fail() runs, which gives up the socket.
    if (m_socket->writeDatagram(packet, m_address, m_port) != packet.size())
        fail(QCoreApplication::translate("services", "请求发送失败: ") + m_socket->errorString());
}

void TimeSync::onReadyRead()
{
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram(1024);
        // Read before the checks, so that their duration does not count as network delay.
        const qint64 arrival = m_options.nowMs();
        QHostAddress sender = datagram.senderAddress();
        bool ok = false;
        // An IPv4 sender may be reported in IPv6-mapped form; it is reduced to plain IPv4 for the
        // comparison.
        const quint32 v4 = sender.toIPv4Address(&ok);
        if (ok)
            sender = QHostAddress(v4);
        if (!sender.isEqual(m_address, QHostAddress::TolerantConversion)) {
            fail(QCoreApplication::translate("services", "应答来自错误的地址 ") +
                 sender.toString());
            return;
        }
        if (datagram.senderPort() != m_port) {
            fail(QCoreApplication::translate("services", "应答来自错误的端口 %1")
                     .arg(datagram.senderPort()));
            return;
        }
        sntp::Answer answer;
        const sntp::Verdict verdict = sntp::check(datagram.data(), m_sent, &answer);
        if (verdict != sntp::Verdict::Good) {
            fail(sntp::verdictText(verdict));
            return;
        }
        const sntp::Timing t = sntp::timing(answer, arrival);
        // The clock is read again so that the time spent since arrival is not lost: arrival 1000,
        // offset 250 and a clock now at 1003 give 1253, not 1250.
        const qint64 newMs = m_options.nowMs() + t.offsetMs;
        const QDateTime newTime = QDateTime::fromMSecsSinceEpoch(newMs, Qt::UTC);
        if (!m_setter.setSystemTime(newTime)) {
            fail(QCoreApplication::translate("services", "不能设置系统时钟（没有权限？）"));
            return;
        }
        const QString host = m_servers.at(m_index);
        const int index = m_index;
        endAttempt();
        // Cleared before the signal, so a slot may start a new round; host and index were copied
        // because that would replace them.
        m_running = false;
        emit succeeded(index, host, newTime.toLocalTime());
        return;
    }
}

void TimeSync::fail(const QString &reason)
{
    if (!m_running)
        return;
    const QString host = m_servers.at(m_index);
    const int index = m_index;
    endAttempt();
    ++m_tried;
    // Wraps round: with 12 servers and start index 10 the order is 10, 11, 0 and so on to 9, where
    // m_tried reaches 12.
    m_index = (m_index + 1) % m_servers.size();
    // The round still counts as running here, so start() called from a slot is ignored.
    emit attemptFailed(index, host, reason);
    if (m_tried >= m_servers.size()) {
        m_running = false;
        emit allFailed(m_tried);
        return;
    }
    attempt();
}

void TimeSync::endAttempt()
{
    m_timeout.stop();
    // Makes a lookup result already on its way outdated, even if the abort comes too late.
    ++m_attemptSerial;
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    if (m_socket) {
        m_socket->disconnect(this);
        // Deletion is deferred because this can run inside the socket's own readyRead signal.
        // release() leaves the member null for the next attempt.
        m_socket.release()->deleteLater();
    }
}
