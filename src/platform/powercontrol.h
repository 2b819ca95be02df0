#pragma once

#include "platform/platformlog.h"

#include <QDBusMessage>

// Switches the computer off.
class PowerControl
{
public:
    virtual ~PowerControl() = default;
    // True when the system accepted the request; the power-off itself happens afterwards.
    virtual bool powerOff() = 0;
};

// Asks systemd-logind on the system bus, which powers off without asking the user.
class LogindPowerControl : public PowerControl
{
public:
    bool powerOff() override;

    // The call powerOff() sends, built apart so that it can be checked without sending it.
    static QDBusMessage powerOffMessage();
};

class FakePowerControl : public PowerControl
{
public:
    explicit FakePowerControl(const QString &dataDir) : m_log(dataDir) {}
    bool powerOff() override;

    // Lets a test play a system that refuses the power-off: powerOff() then returns false.
    void setAccepting(bool accepting) { m_accepting = accepting; }

private:
    PlatformLog m_log;
    bool m_accepting = true;
};
