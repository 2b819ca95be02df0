/*
 * Works through a list of time servers, one attempt at a time, until an answer has set the system
 * clock or each server has had its turn. An attempt resolves the host, sends one UDP request and
 * checks the reply, with the event loop running between these steps. Failures meet in fail(),
 * which ends the attempt and begins the next; success ends the round in onReadyRead(). One
 * single-shot timer covers a whole attempt, and a serial number tells a late lookup result from a
 * current one.
 */
#include "services/timesync.h"

#include "platform/systemtimesetter.h"
#include "services/sntp.h"

#include <QDateTime>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QUdpSocket>

QStringList defaultTimeServers()
{
    QStringList servers;
    for (const char *pool : {"asia.pool.ntp.org", "cn.pool.ntp.org", "pool.ntp.org"})
        for (int i = 0; i < 4; ++i)
            servers << QStringLiteral("%1.%2").arg(i).arg(QLatin1String(pool));
    return servers;
}

TimeSync::TimeSync(SystemTimeSetter &setter, QObject *parent) : TimeSync(setter, Options{}, parent)
{
}

TimeSync::TimeSync(SystemTimeSetter &setter, Options options, QObject *parent)
    : QObject(parent), m_setter(setter), m_options(std::move(options))
{
    if (!m_options.nowMs)
        m_options.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("%1 秒内没有应答").arg(m_options.timeoutMs / 1000.0)); });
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
    // An index outside the list falls back to the first server.
    m_index = (startIndex >= 0 && startIndex < servers.size()) ? startIndex : 0;
    m_tried = 0;
    m_running = true;
    attempt();
}

void TimeSync::attempt()
{
    const QString host = m_servers.at(m_index);
    emit trying(m_index, host);
    ++m_attemptSerial;
    m_timeout.start(m_options.timeoutMs);
    QHostAddress literal;
    // A numeric address needs no lookup, so the request goes out within this same call.
    if (literal.setAddress(host)) {
        onLookedUp({literal}, QString());
        return;
    }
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
        fail(error.isEmpty() ? QStringLiteral("找不到服务器")
                             : QStringLiteral("找不到服务器: ") + error);
        return;
    }
    m_address = addresses.first();
    m_socket = std::make_unique<QUdpSocket>();
    const bool v6 = m_address.protocol() == QAbstractSocket::IPv6Protocol;
    // Port 0 lets the system pick a free local port; the address family has to match the server's.
    if (!m_socket->bind(v6 ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4, 0)) {
        fail(QStringLiteral("不能打开网络端口: ") + m_socket->errorString());
        return;
    }
    connect(m_socket.get(), &QUdpSocket::readyRead, this, &TimeSync::onReadyRead);
    // The low bits of the fraction are random, so that an answer to somebody else's request,
    // or a forged one, cannot carry our originate time by chance.
    m_sent = (sntp::toNtp(m_options.nowMs()) & ~0xFFFFULL) |
             (QRandomGenerator::global()->generate() & 0xFFFFU);
    const QByteArray packet = sntp::request(m_sent);
    if (m_socket->writeDatagram(packet, m_address, m_options.port) != packet.size())
        fail(QStringLiteral("请求发送失败: ") + m_socket->errorString());
}

void TimeSync::onReadyRead()
{
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram(1024);
        const qint64 arrival = m_options.nowMs();
        QHostAddress sender = datagram.senderAddress();
        bool ok = false;
        // An IPv4 sender may arrive in IPv6-mapped form; plain IPv4 keeps the comparison and the
        // message in one form.
        const quint32 v4 = sender.toIPv4Address(&ok);
        if (ok)
            sender = QHostAddress(v4);
        if (!sender.isEqual(m_address, QHostAddress::TolerantConversion)) {
            fail(QStringLiteral("应答来自错误的地址 ") + sender.toString());
            return;
        }
        if (datagram.senderPort() != m_options.port) {
            fail(QStringLiteral("应答来自错误的端口 %1").arg(datagram.senderPort()));
            return;
        }
        sntp::Answer answer;
        const sntp::Verdict verdict = sntp::check(datagram.data(), m_sent, &answer);
        if (verdict != sntp::Verdict::Good) {
            fail(sntp::verdictText(verdict));
            return;
        }
        const sntp::Timing t = sntp::timing(answer, arrival);
        // The offset is added to a fresh clock reading, not to the arrival time, so the time spent
        // checking the answer is not lost.
        const qint64 newMs = m_options.nowMs() + t.offsetMs;
        const QDateTime newTime = QDateTime::fromMSecsSinceEpoch(newMs, Qt::UTC);
        if (!m_setter.setSystemTime(newTime)) {
            fail(QStringLiteral("不能设置系统时钟（没有权限？）"));
            return;
        }
        const QString host = m_servers.at(m_index);
        const int index = m_index;
        endAttempt();
        // Cleared before the signal, so that a slot may call start() for a new round.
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
    // Wraps round the list: with 12 servers and a start at 10 the order is 10, 11, 0 to 9, and
    // m_tried ends the round at 12.
    m_index = (m_index + 1) % m_servers.size();
    // m_running is still true here, so a start() from a slot of this signal is ignored.
    emit attemptFailed(index, host, reason);
    if (m_tried >= m_servers.size()) {
        m_running = false;
        emit allFailed();
        return;
    }
    attempt();
}

void TimeSync::endAttempt()
{
    m_timeout.stop();
    // Makes the serial held by a pending lookup callback outdated, so its result is dropped.
    ++m_attemptSerial;
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    if (m_socket) {
        m_socket->disconnect(this);
        // This can run inside the socket's own readyRead signal, so deletion waits for the event
        // loop; release() leaves m_socket null at once.
        m_socket.release()->deleteLater();
    }
}
