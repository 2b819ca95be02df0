#include "platform/powercontrol.h"

#include <QDBusConnection>
#include <QtDebug>

namespace
{
// logind answers once the power-off job is queued; the wait is only for a bus that hangs.
constexpr int replyTimeoutMs = 10000;
} // namespace

QDBusMessage LogindPowerControl::powerOffMessage()
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
    // interactive = false: an unattended machine has nobody to answer a polkit prompt.
    message << false;
    return message;
}

bool LogindPowerControl::powerOff()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        qWarning("Power-off: no system bus: %s", qPrintable(bus.lastError().message()));
        return false;
    }
    const QDBusMessage reply = bus.call(powerOffMessage(), QDBus::Block, replyTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qWarning("Power-off refused: %s: %s", qPrintable(reply.errorName()),
                 qPrintable(reply.errorMessage()));
        return false;
    }
    return true;
}

bool FakePowerControl::powerOff()
{
    m_log.append(QStringLiteral("powerOff"));
    return m_accepting;
}
