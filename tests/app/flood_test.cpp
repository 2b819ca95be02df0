// The built program with its web page on, while the page's port is flooded as an attacker on the
// same network could: every bell must still sound on its boundary. Bells ring every five seconds,
// one during each flood (sockets reconnecting as fast as they can, connections opened and held,
// logins with wrong passwords) and one before and after each, while the port is quiet. The quiet
// bells on either side of a flooded one fix the capture's rhythm there (SDL's disk driver writes
// at about the device's pace, not exactly at it, and a loaded machine moves that pace); a bell on
// its boundary lies on the line between them, so how late a flooded bell was is read from the
// capture alone.
#include "base/settings.h"
#include "programprocess.h"
#include "services/password.h"
#include "store/tdm.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using testsupport::programEnvironment;

constexpr int kRate = 44100;
constexpr int kLeadSeconds = 8; // the program's start-up before the first bell
constexpr int kBells = 7;       // the odd ones ring during a flood
constexpr int kSpacing = 5;     // seconds between bells

qint64 monoMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int connectNonBlocking(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const sockaddr_in a = loopback(port);
    connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    return fd;
}

// 200 sockets that connect, and close as soon as the connection is made or refused, again and
// again until `until` (CLOCK_MONOTONIC ms). Returns the connections tried.
int reconnectFlood(int port, qint64 until)
{
    int tried = 200;
    std::vector<pollfd> fds(200);
    for (pollfd &p : fds)
        p = {connectNonBlocking(port), POLLOUT, 0};
    while (monoMs() < until) {
        if (poll(fds.data(), fds.size(), 50) < 0 && errno != EINTR)
            break;
        for (pollfd &p : fds)
            if (p.fd < 0 || p.revents) {
                if (p.fd >= 0)
                    close(p.fd);
                p = {connectNonBlocking(port), POLLOUT, 0};
                ++tried;
            }
    }
    for (pollfd &p : fds)
        if (p.fd >= 0)
            close(p.fd);
    return tried;
}

// 1,500 connections opened and held, silent, until `until`.
void holdConnections(int port, qint64 until)
{
    std::vector<int> held;
    for (int i = 0; i < 1500 && monoMs() < until; ++i)
        held.push_back(connectNonBlocking(port));
    while (monoMs() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int fd : held)
        if (fd >= 0)
            close(fd);
}

// One login with a wrong password, answered or not within a second.
void wrongLogin(int port, int n)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    timeval t{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
    const sockaddr_in a = loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0) {
        const QByteArray body = QStringLiteral("{\"password\":\"guess%1\"}").arg(n).toUtf8();
        const QByteArray request =
            "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
            "\r\nContent-Type: application/json\r\nContent-Length: " +
            QByteArray::number(body.size()) + "\r\n\r\n" + body;
        if (send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) > 0) {
            char answer[512];
            recv(fd, answer, sizeof answer, 0);
        }
    }
    close(fd);
}

// Returns the logins tried.
int loginFlood(int port, qint64 until)
{
    std::atomic<int> tried{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([port, until, t, &tried] {
            for (int n = t; monoMs() < until; n += 4, ++tried)
                wrongLogin(port, n);
        });
    for (std::thread &t : threads)
        t.join();
    return tried;
}

// Status code of a GET of `path`, or 0 without an answer.
int getStatus(int port, const QByteArray &path)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval t{3, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    const sockaddr_in a = loopback(port);
    int status = 0;
    if (connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0) {
        const QByteArray request =
            "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";
        send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        char answer[64] = {};
        if (recv(fd, answer, sizeof answer - 1, 0) > 12)
            status = QByteArray(answer + 9, 3).toInt();
    }
    close(fd);
    return status;
}

qint64 rssKb(qint64 pid)
{
    const QByteArray status = testsupport::readFile(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray &line : status.split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The first frame from `from` on whose sample is loud (the tone peaks near 16000), or -1.
qint64 onset(const QByteArray &raw, qint64 from)
{
    const auto *s = reinterpret_cast<const int16_t *>(raw.constData());
    const qint64 frames = raw.size() / 4;
    for (qint64 f = std::max<qint64>(0, from); f < frames; ++f)
        if (std::abs(int(s[2 * f])) > 4000)
            return f;
    return -1;
}

TEST(Flood, EveryBellSoundsOnItsBoundaryWhileThePagesPortIsFlooded)
{
    // This process holds the 1,500 connections: its own soft limit goes up to what it may.
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
    ASSERT_GE(files.rlim_cur, 2000u) << "the test needs 2,000 open files";
    QTemporaryDir dir;
    const QString data = dir.path() + "/data";
    const QString runtime = dir.path() + "/run";
    QDir().mkpath(data);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString tone = dir.path() + "/bell.wav";
    ASSERT_TRUE(testsupport::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth",
                                         "1", "sine", "880", "vol", "0.5"}));
    const QTime first = QTime(8, 0, 0).addSecs(kLeadSeconds);
    {
        TDM tdm(data);
        ASSERT_TRUE(tdm.DataModuleCreate()) << tdm.lastError().toStdString();
        tdm.addTimetable(QStringLiteral("作息时间"));
        for (int b = 0; b < kBells; ++b) {
            EntryRecord e;
            e.name = QStringLiteral("铃%1").arg(b);
            // The window opens a second after its start: the bell's boundary is first + b * 10.
            e.playtime = first.addSecs(b * kSpacing - 1).toString(QStringLiteral("hh:mm:ss"));
            e.endtime = first.addSecs(b * kSpacing + 3).toString(QStringLiteral("hh:mm:ss"));
            e.filepath = tone;
            e.weekdays = {true, true, true, true, true, true, true};
            e.playmodel = QStringLiteral("单曲播放");
            e.scheduling = QStringLiteral("作息时间");
            e.weather = QStringLiteral("全天侯");
            ASSERT_TRUE(tdm.appendEntry(e));
        }
    }
    const int port = freePort();
    {
        Settings settings(data);
        settings.writePwd(password::protect(QStringLiteral("correct horse")));
        settings.writeRemoteOn(true);
        settings.writeRemoteAddress(QStringLiteral("127.0.0.1"));
        settings.writeRemotePort(port);
    }

    // Debian's default soft limit on open files, with room above it to be raised to.
    const QString capture = dir.path() + "/out.raw";
    const QString ready = dir.path() + "/ready";
    QProcess p;
    p.setProcessEnvironment(programEnvironment(runtime, capture, ready));
    p.start("prlimit", {"--nofile=1024:4096", "--", TOLVANE_BINARY, "--data-dir", data, "--clock",
                        "2026-01-05 08:00:00"});
    ASSERT_TRUE(p.waitForStarted(120000));

    // The program's clock against CLOCK_MONOTONIC, from its ready report.
    QElapsedTimer waited;
    waited.start();
    QByteArray line;
    while (waited.elapsed() < 120000 && p.state() == QProcess::Running &&
           !(line = testsupport::readFile(ready)).endsWith('\n'))
        QThread::msleep(10);
    ASSERT_TRUE(line.endsWith('\n')) << p.readAllStandardError().toStdString();
    const QList<QByteArray> parts = line.trimmed().split(' ');
    ASSERT_EQ(parts.size(), 2);
    const qint64 readyMono = parts[0].toLongLong() / 1000000;
    const qint64 readyClock = parts[1].toLongLong();
    const qint64 clockZero = QDateTime(QDate(2026, 1, 5), QTime(8, 0, 0)).toMSecsSinceEpoch();
    // CLOCK_MONOTONIC ms at `s` seconds after the first bell's boundary.
    const auto monoAt = [&](double s) {
        return readyMono + (clockZero + qint64((kLeadSeconds + s) * 1000) - readyClock);
    };
    const auto waitUntil = [](qint64 mono) {
        while (monoMs() < mono)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    ASSERT_LT(monoMs(), monoAt(-2)) << "the program took longer than the lead to start";
    ASSERT_EQ(getStatus(port, "/"), 200) << "the page is not served";

    // The floods, each from 1.5 s after a quiet bell to 1.5 s before the next, with RSS before
    // and after them.
    waitUntil(monoAt(1.2));
    const qint64 rssBefore = rssKb(p.processId());
    waitUntil(monoAt(1.5));
    const int reconnects = reconnectFlood(port, monoAt(8.5));
    waitUntil(monoAt(11.5));
    holdConnections(port, monoAt(18.5));
    waitUntil(monoAt(21.5));
    const int logins = loginFlood(port, monoAt(28.5));
    std::cout << "flood: " << reconnects << " connections in 7 s, " << logins
              << " wrong logins in 7 s\n";
    waitUntil(monoAt(29.2));
    const int pageAfter = getStatus(port, "/");
    const qint64 rssAfter = rssKb(p.processId());
    waitUntil(monoAt((kBells - 1) * kSpacing + 3));
    testsupport::stopProgram(p);

    EXPECT_EQ(pageAfter, 200) << "the page stays reachable once the floods end";
    ASSERT_GT(rssBefore, 0);
    EXPECT_LE(rssAfter, rssBefore * 11 / 10)
        << "memory kept after the floods: " << rssBefore << " kB before, " << rssAfter << " after";

    const QByteArray raw = testsupport::readFile(capture);
    const qint64 zero = onset(raw, 0);
    ASSERT_GE(zero, 0) << "the first bell, before any flood, did not sound";
    const qint64 last = onset(raw, zero + qint64(kBells - 1) * kSpacing * kRate - kRate / 2);
    ASSERT_GE(last, 0) << "the last bell, after the floods, did not sound";
    ASSERT_NEAR(double(last - zero) / kRate, (kBells - 1) * kSpacing, 0.5);
    // Each bell from half a second before where the rhythm puts it: an early one is seen too.
    std::vector<qint64> at(kBells, -1);
    at[0] = zero;
    for (int b = 1; b < kBells; ++b) {
        at[b] = onset(raw, at[b - 1] + qint64(kSpacing) * kRate - kRate / 2);
        ASSERT_GE(at[b], 0) << "bell " << b << " did not sound";
    }
    const char *during[kBells] = {"", "reconnecting sockets", "", "held connections",
                                  "", "wrong logins",         ""};
    for (int b = 1; b < kBells - 1; b += 2) {
        const qint64 expected = (at[b - 1] + at[b + 1]) / 2;
        const double lateMs = double(at[b] - expected) * 1000.0 / kRate;
        EXPECT_LE(std::abs(lateMs), 20.0) << "the bell during the " << during[b] << " was "
                                          << lateMs << " ms off the quiet bells' rhythm";
    }
}

} // namespace
