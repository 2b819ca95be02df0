#pragma once

#include "platform/platformlog.h"

#include <QDBusMessage>
#include <QDateTime>

// Sets the computer's clock; needs the right to do so, which the real one may lack.
class SystemTimeSetter
{
public:
    virtual ~SystemTimeSetter() = default;
    // `time` counts as the instant it denotes, whatever its zone; true once the clock is set.
    virtual bool setSystemTime(const QDateTime &time) = 0;
    // True when the system keeps its clock in step by itself (timedated's NTP is on), so
    // that the program must not set it.
    virtual bool systemSynchronisesClock() { return false; }
};

// Asks systemd-timedated, which checks the caller's rights; sets the clock directly with
// clock_settime only where timedated is not there to ask (no system bus, service not installed).
class TimedatedTimeSetter : public SystemTimeSetter
{
public:
    bool setSystemTime(const QDateTime &time) override;
    bool systemSynchronisesClock() override;

    // The SetTime call, built apart so that it can be checked without sending it.
    static QDBusMessage setTimeMessage(const QDateTime &time);
    // Whether an error reply means that timedated cannot be reached at all, as opposed to
    // a refusal that setting the clock directly must not get round.
    static bool isUnavailableError(const QString &errorName);
};

class FakeSystemTimeSetter : public SystemTimeSetter
{
public:
    explicit FakeSystemTimeSetter(const QString &dataDir) : m_log(dataDir) {}
    bool setSystemTime(const QDateTime &time) override;
    bool systemSynchronisesClock() override { return m_ntp; }
    // Lets a test play a system whose own NTP client is on.
    void setSystemSynchronisesClock(bool on) { m_ntp = on; }

    // The form the log uses: UTC, ISO 8601, milliseconds only when there are any.
    static QString logText(const QDateTime &time);

private:
    PlatformLog m_log;
    bool m_ntp = false;
};
