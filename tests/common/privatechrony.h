#pragma once

// An NTP server of the test's own (chronyd), never the machine's. It runs in the foreground
// with a configuration of its own in a temporary directory, answers only on 127.0.0.1 at a
// port above 1024 and serves its own clock at stratum 10. It never touches the system clock
// (-x), and every file it keeps (pid, drift, command socket) lies in that directory. It is
// stopped when the object goes, also when the test failed, and by the kernel should the test
// process die first.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

class PrivateChrony
{
public:
    PrivateChrony()
    {
        m_binary = QStandardPaths::findExecutable(QStringLiteral("chronyd"));
        if (m_binary.isEmpty())
            m_binary = QStandardPaths::findExecutable(
                QStringLiteral("chronyd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    }
    ~PrivateChrony() { stop(); }
    PrivateChrony(const PrivateChrony &) = delete;
    PrivateChrony &operator=(const PrivateChrony &) = delete;

    // No chronyd on this machine (scripts/install-deps installs the package chrony).
    bool binaryMissing() const { return m_binary.isEmpty(); }
    quint16 port() const { return m_port; }
    QString directory() const { return m_dir.path(); }
    // What the server said, for a failure's message.
    QString output() { return m_log + QString::fromLocal8Bit(m_process.readAll()); }

    // Starts the server and waits until it gives a synchronised answer; false, with
    // output() saying why, when it does not.
    bool start()
    {
        if (binaryMissing() || !m_dir.isValid())
            return false;
        // A free port is taken from the system and handed on; should another program take
        // it in between, the server fails to bind and a new port is tried.
        for (int round = 0; round < 3; ++round) {
            m_port = freePort();
            if (m_port <= 1024 || !writeConfig())
                continue;
            launch();
            if (waitUntilAnswering())
                return true;
            stop();
        }
        return false;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
        m_log += QString::fromLocal8Bit(m_process.readAll());
    }

private:
    static quint16 freePort()
    {
        QUdpSocket probe;
        if (!probe.bind(QHostAddress::LocalHost, 0))
            return 0;
        return probe.localPort();
    }

    bool writeConfig()
    {
        const QString d = m_dir.path();
        QFile conf(d + QStringLiteral("/chrony.conf"));
        if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        const QString text = QStringLiteral("port %1\n"
                                            "bindaddress 127.0.0.1\n"
                                            "allow 127.0.0.1\n"
                                            "local stratum 10\n"
                                            "cmdport 0\n"
                                            "bindcmdaddress %2/chronyd.sock\n"
                                            "pidfile %2/chronyd.pid\n"
                                            "driftfile %2/drift\n")
                                 .arg(m_port)
                                 .arg(d);
        return conf.write(text.toUtf8()) > 0;
    }

    void launch()
    {
        // -x: never set or adjust the system clock; -d: stay in the foreground, log to
        // stderr; -f: only this configuration. The server keeps the test's own user, so that
        // it can write its files in the test's directory (-U lets a user other than root
        // start it).
        QStringList args{QStringLiteral("-x"), QStringLiteral("-d"), QStringLiteral("-f"),
                         m_dir.path() + QStringLiteral("/chrony.conf")};
        if (const passwd *user = ::getpwuid(::geteuid()))
            args << QStringLiteral("-u") << QString::fromLocal8Bit(user->pw_name);
        if (::geteuid() != 0)
            args << QStringLiteral("-U");
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(m_binary, args);
    }

    // A synchronised answer: leap indicator other than 3, server mode, stratum 10.
    bool waitUntilAnswering()
    {
        QUdpSocket client;
        if (!client.bind(QHostAddress::LocalHost, 0))
            return false;
        QByteArray request(48, '\0');
        request[0] = char(0x1B);
        QDeadlineTimer nextSend(0);
        bool answered = false;
        (void)QTest::qWaitFor(
            [&] {
                if (m_process.state() == QProcess::NotRunning)
                    return true;
                if (nextSend.hasExpired()) {
                    client.writeDatagram(request, QHostAddress::LocalHost, m_port);
                    nextSend.setRemainingTime(200);
                }
                while (client.hasPendingDatagrams()) {
                    const QByteArray a = client.receiveDatagram().data();
                    if (a.size() >= 48 && (quint8(a[0]) >> 6) != 3 && (a[0] & 7) == 4 && a[1] == 10)
                        answered = true;
                }
                return answered;
            },
            30000);
        return answered;
    }

    QTemporaryDir m_dir;
    QString m_binary;
    QProcess m_process;
    QString m_log;
    quint16 m_port = 0;
};
