#include "platform/systemtimesetter.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <future>
#include <gtest/gtest.h>

namespace
{

// Stands for timedated's object: only the NTP property that the setter reads.
class FakeTimedate : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.timedate1")
    Q_PROPERTY(bool NTP READ ntp)
public:
    explicit FakeTimedate(bool ntp) : m_ntp(ntp) {}
    bool ntp() const { return m_ntp; }

private:
    bool m_ntp;
};

// The fake service on a thread of its own, since the setter's call blocks the test's thread.
class ServiceThread : public QThread
{
public:
    ServiceThread(QString address, bool ntp) : m_address(std::move(address)), m_ntp(ntp) {}
    // Set once the fake service is on the bus (or could not get there).
    std::promise<bool> registered;

protected:
    void run() override
    {
        {
            QDBusConnection bus = QDBusConnection::connectToBus(m_address, "fake-timedated");
            FakeTimedate object(m_ntp);
            registered.set_value(bus.registerService("org.freedesktop.timedate1") &&
                                 bus.registerObject("/org/freedesktop/timedate1", &object,
                                                    QDBusConnection::ExportAllProperties));
            exec();
            bus.unregisterObject("/org/freedesktop/timedate1");
        }
        QDBusConnection::disconnectFromBus("fake-timedated");
    }

private:
    QString m_address;
    bool m_ntp;
};

// A private message bus stands in for the system bus: the setter asks it whether timedated
// synchronises the clock. Each ctest case runs in a process of its own, so the setter's
// system bus connection is first made here, to this bus.
class TimedatedNtpTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        const QString socket = dir.path() + "/bus";
        daemon.start("dbus-daemon", {"--session", "--nofork", "--address=unix:path=" + socket});
        ASSERT_TRUE(daemon.waitForStarted(10000)) << "dbus-daemon is missing";
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000));
        address = "unix:path=" + socket;
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
    }
    void TearDown() override
    {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }

    QTemporaryDir dir;
    QProcess daemon;
    QString address;
};

TEST_P(TimedatedNtpTest, ReadsTimedatedsNtpProperty)
{
    ServiceThread service(address, GetParam());
    std::future<bool> registered = service.registered.get_future();
    service.start();
    ASSERT_TRUE(registered.get());
    TimedatedTimeSetter setter;
    EXPECT_EQ(setter.systemSynchronisesClock(), GetParam());
    service.quit();
    service.wait();
}

INSTANTIATE_TEST_SUITE_P(NtpOnAndOff, TimedatedNtpTest, ::testing::Bool());

TEST(TimedatedNtp, WithoutTimedatedTheProgramMaySynchronise)
{
    QTemporaryDir dir;
    QProcess daemon;
    const QString socket = dir.path() + "/bus";
    daemon.start("dbus-daemon", {"--session", "--nofork", "--address=unix:path=" + socket});
    ASSERT_TRUE(daemon.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket); }, 10000));
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).toUtf8());
    TimedatedTimeSetter setter;
    EXPECT_FALSE(setter.systemSynchronisesClock());
    daemon.terminate();
    daemon.waitForFinished(5000);
}

} // namespace

#include "timedatedntptest.moc"
