/*
 * Checks the D-Bus messages for power-off and clock setting without a bus, so running it can
 * neither shut the machine down nor change its time. Static builders return a QDBusMessage, and
 * the tests compare its address, its member and the types and values of its arguments. The last
 * test covers the choice made after a failed call: which D-Bus error names count as the service
 * being unavailable.
 */
#include "platform/powercontrol.h"
#include "platform/systemtimesetter.h"

#include <QTimeZone>
#include <gtest/gtest.h>

// The messages are built and inspected, never sent. A message gets its signature only when
// it is marshalled, so the argument types stand for it: bool is "b", qlonglong is "x".

namespace
{
// Maps each argument to one letter by its exact meta type. An int in place of a qlonglong gives
// '?', so a wrong width fails the comparison even when the value is right.
QString argumentTypes(const QDBusMessage &m)
{
    QString types;
    for (const QVariant &v : m.arguments())
        types += v.metaType() == QMetaType::fromType<bool>()        ? u'b'
                 : v.metaType() == QMetaType::fromType<qlonglong>() ? u'x'
                                                                    : u'?';
    return types;
}
} // namespace

TEST(DBusMessages, PowerOffAsksLogindWithoutInteraction)
{
    const QDBusMessage m = LogindPowerControl::powerOffMessage();
    EXPECT_EQ(m.type(), QDBusMessage::MethodCallMessage);
    EXPECT_EQ(m.service(), "org.freedesktop.login1");
    EXPECT_EQ(m.path(), "/org/freedesktop/login1");
    EXPECT_EQ(m.interface(), "org.freedesktop.login1.Manager");
    EXPECT_EQ(m.member(), "PowerOff");
    EXPECT_EQ(argumentTypes(m), "b");
    // Stops the test here on a wrong count, because at(0) on an empty list is out of range.
    ASSERT_EQ(m.arguments().size(), 1);
    EXPECT_EQ(m.arguments().at(0).toBool(), false);
}

TEST(DBusMessages, SetTimeSendsAbsoluteMicrosecondsUtc)
{
    // 2026-12-20 16:00:00.250 at UTC+8 is 08:00:00.250 UTC.
    const QDateTime local(QDate(2026, 12, 20), QTime(16, 0, 0, 250), QTimeZone(8 * 3600));
    // Built independently of the code under test: the UTC time in milliseconds, times 1000 for
    // microseconds.
    const qlonglong expectedUsec =
        QDateTime(QDate(2026, 12, 20), QTime(8, 0, 0, 250), Qt::UTC).toMSecsSinceEpoch() * 1000;

    const QDBusMessage m = TimedatedTimeSetter::setTimeMessage(local);
    EXPECT_EQ(m.service(), "org.freedesktop.timedate1");
    EXPECT_EQ(m.path(), "/org/freedesktop/timedate1");
    EXPECT_EQ(m.interface(), "org.freedesktop.timedate1");
    EXPECT_EQ(m.member(), "SetTime");
    EXPECT_EQ(argumentTypes(m), "xbb");
    ASSERT_EQ(m.arguments().size(), 3);
    EXPECT_EQ(m.arguments().at(0).toLongLong(), expectedUsec);
    // Pins the expected value itself: 1797753600 s is 08:00:00 UTC on that day, and the 250 ms add
    // 250000 µs.
    EXPECT_EQ(expectedUsec, 1797753600250000LL);
    EXPECT_FALSE(m.arguments().at(1).toBool()); // relative
    EXPECT_FALSE(m.arguments().at(2).toBool()); // interactive
}

// Only a timedated that is not there may be bypassed; a refusal must stand.
TEST(DBusMessages, ClockIsSetDirectlyOnlyWhenTimedatedIsMissing)
{
    const struct {
        const char *error;
        bool unavailable;
    } cases[] = {
        {"org.freedesktop.DBus.Error.ServiceUnknown", true},
        {"org.freedesktop.DBus.Error.NameHasNoOwner", true},
        {"org.freedesktop.DBus.Error.Spawn.ChildExited", true},
        {"org.freedesktop.systemd1.NoSuchUnit", true},
        {"org.freedesktop.DBus.Error.AccessDenied", false},
        {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", false},
        {"org.freedesktop.timedate1.AutomaticTimeSyncEnabled", false},
        {"org.freedesktop.DBus.Error.NoReply", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TimedatedTimeSetter::isUnavailableError(c.error), c.unavailable) << c.error;
}
