/*
 * Moves the system clock to a given instant and reports whether the system keeps that clock in
 * step itself. TimedatedTimeSetter asks timedated over the system bus first and calls
 * clock_settime only when the bus is down or the error reply says the service cannot be reached. A
 * refusal ends the attempt. FakeSystemTimeSetter appends the request to its log and leaves the
 * clock alone.
 */
#include "platform/systemtimesetter.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace
{
constexpr int replyTimeoutMs = 10000;
// Asked while a dialog opens: a bus that hangs must not hold it up for long.
constexpr int queryTimeoutMs = 2000;

// Uses the process's own right to set the clock; without it clock_settime fails and the result is
// false.
bool setClockDirectly(const QDateTime &time)
{
    const qint64 ms = time.toMSecsSinceEpoch();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    // Division and remainder both round towards zero, so -1500 ms gives -1 s and -500000000 ns;
    // the correction makes that -2 s and 500000000 ns, the same instant in the range clock_settime
    // accepts.
    if (ts.tv_nsec < 0) { // before 1970: keep the nanoseconds positive
        ts.tv_sec -= 1;
        ts.tv_nsec += 1000000000L;
    }
    if (clock_settime(CLOCK_REALTIME, &ts) != 0) {
        qWarning("Cannot set the system clock: %s", std::strerror(errno));
        return false;
    }
    return true;
}
} // namespace

QDBusMessage TimedatedTimeSetter::setTimeMessage(const QDateTime &time)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("/org/freedesktop/timedate1"),
        QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("SetTime"));
    // SetTime takes a signed 64-bit count of microseconds since 1970 in UTC, hence the qlonglong:
    // the D-Bus signature follows from the C++ type.
    const qlonglong usecUtc = time.toMSecsSinceEpoch() * 1000;
    // relative = false: an absolute time; interactive = false: nobody answers a prompt.
    message << QVariant::fromValue(usecUtc) << false << false;
    return message;
}

// A reply timeout is not among these names, so it counts as a failure and the clock is not set
// directly.
bool TimedatedTimeSetter::isUnavailableError(const QString &errorName)
{
    return errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           errorName == QLatin1String("org.freedesktop.DBus.Error.Disconnected") ||
           errorName.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn.")) ||
           errorName == QLatin1String("org.freedesktop.systemd1.NoSuchUnit") ||
           errorName == QLatin1String("org.freedesktop.systemd1.UnitMasked");
}

bool TimedatedTimeSetter::setSystemTime(const QDateTime &time)
{
    if (!time.isValid())
        return false;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return setClockDirectly(time);
    const QDBusMessage reply = bus.call(setTimeMessage(time), QDBus::Block, replyTimeoutMs);
    if (reply.type() != QDBusMessage::ErrorMessage)
        return true;
    if (isUnavailableError(reply.errorName()))
        return setClockDirectly(time);
    qWarning("Setting the clock refused: %s: %s", qPrintable(reply.errorName()),
             qPrintable(reply.errorMessage()));
    return false;
}

bool TimedatedTimeSetter::systemSynchronisesClock()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("/org/freedesktop/timedate1"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.timedate1") << QStringLiteral("NTP");
    const QDBusMessage reply = bus.call(get, QDBus::Block, queryTimeoutMs);
    // A failed or late query counts as "not synchronised", the same answer as without a bus.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

QString FakeSystemTimeSetter::logText(const QDateTime &time)
{
    const QDateTime utc = time.toUTC();
    return utc.toString(utc.time().msec() == 0 ? Qt::ISODate : Qt::ISODateWithMs);
}

// An invalid time is logged too, but the result is false, as with the real setter.
bool FakeSystemTimeSetter::setSystemTime(const QDateTime &time)
{
    m_log.append(QStringLiteral("setSystemTime ") + logText(time));
    return time.isValid();
}
