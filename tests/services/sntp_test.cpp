/*
 * Checks the time client from the packet level up to setting the clock. The first tests call the
 * packet functions directly, with timestamps built from fixed times. The later ones run a whole
 * round over loopback UDP: the client sends a request, a fake server in the same thread replies or
 * misbehaves, and a fake setter leaves a line in a log file that the test reads back. Because
 * client and servers share one thread, nothing moves unless the event loop runs, so these tests
 * wait through waitForEnd. The bad-field table serves both levels, and the last tests cover typed
 * server entries and the built-in list.
 */
#include "services/sntp.h"
#include "services/timesync.h"

#include "platform/systemtimesetter.h"

#include "common/privatechrony.h"

#include <QDateTime>
#include <QFile>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <QUrl>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

constexpr qint64 kLocalNow = 1767225600000LL; // 2026-01-01T00:00:00Z, the client's clock

// An NTP timestamp holds seconds since 1900 in its upper 32 bits and a binary fraction of a second
// in the lower 32.
TEST(Sntp, TimestampsRoundTripAndKnowTheEra)
{
    // Unix time 0 is 2208988800 s after 1900, so that number must stand in the upper half.
    EXPECT_EQ(sntp::toNtp(0) >> 32, 2208988800ULL);
    // The odd 123 ms make the fraction matter: the conversion there and back has to round so that
    // no millisecond is lost.
    EXPECT_EQ(sntp::fromNtp(sntp::toNtp(kLocalNow + 123)), kLocalNow + 123);
    // 2040 lies in the era that starts in 2036.
    const qint64 in2040 = 2208988800000LL;
    // Counted from 1900 this is 4417977600 s, more than 2^32, so the field wraps to 123010304.
    // Reading it back as 2040 needs such a small count to be taken as the later era, not as 1903.
    EXPECT_EQ(sntp::fromNtp(sntp::toNtp(in2040)), in2040);
}

TEST(Sntp, RequestIsAClientPacketCarryingOurTransmitTime)
{
    const QByteArray r = sntp::request(0x0102030405060708ULL);
    ASSERT_EQ(r.size(), 48);
    // 0x1B is 00 011 011 in bits: leap indicator 0, version 3, mode 3 (client).
    EXPECT_EQ(quint8(r[0]), 0x1B);
    EXPECT_EQ(r.mid(1, 39), QByteArray(39, '\0'));
    // The transmit timestamp fills bytes 40 to 47, high byte first. A server copies it into the
    // originate field of its answer, which is how the client can tell an answer to its own
    // request.
    EXPECT_EQ(r.mid(40), QByteArray::fromHex("0102030405060708"));
}

// A server answer to the request with transmit timestamp `sent`, the server's clock
// `serverMs`; `edit` spoils one field.
QByteArray answer(quint64 sent, qint64 serverMs, const std::function<void(QByteArray &)> &edit = {})
{
    QByteArray a(48, '\0');
    a[0] = char((0 << 6) | (4 << 3) | 4); // no leap, version 4, server
    a[1] = char(2);                       // stratum
    // Bytes 24 to 31 are the originate field, 32 to 39 receive and 40 to 47 transmit. Receive and
    // transmit get the same time, as if the server took no time to answer.
    qToBigEndian<quint64>(sent, reinterpret_cast<uchar *>(a.data() + 24));
    qToBigEndian<quint64>(sntp::toNtp(serverMs), reinterpret_cast<uchar *>(a.data() + 32));
    qToBigEndian<quint64>(sntp::toNtp(serverMs), reinterpret_cast<uchar *>(a.data() + 40));
    // The edit runs last, on a complete good packet, so a refusal can only come from what it
    // changed.
    if (edit)
        edit(a);
    return a;
}

// One way to spoil a good answer and the verdict it must earn. The edit is applied by answer(),
// either directly or through a FakeServer's spoil.
struct BadField {
    const char *what;
    std::function<void(QByteArray &)> edit;
    sntp::Verdict verdict;
};
// Each row breaks one rule and leaves the rest valid. 47 bytes is one short of the header; 0xC0
// sets both leap bits; strata 0 and 16 lie just outside the accepted 1 to 15; byte 31 is the last
// of the originate field, so a single wrong bit there must be noticed. The mode rows clear the low
// three bits and set 3 or 5, keeping the version.
const BadField kBadFields[] = {
    {"truncated", [](QByteArray &a) { a.truncate(47); }, sntp::Verdict::Truncated},
    {"leap indicator 3", [](QByteArray &a) { a[0] = char(a[0] | 0xC0); },
     sntp::Verdict::Unsynchronised},
    {"stratum 0", [](QByteArray &a) { a[1] = 0; }, sntp::Verdict::BadStratum},
    {"stratum 16", [](QByteArray &a) { a[1] = 16; }, sntp::Verdict::BadStratum},
    {"zero transmit", [](QByteArray &a) { a.replace(40, 8, QByteArray(8, '\0')); },
     sntp::Verdict::ZeroTransmit},
    {"not our originate", [](QByteArray &a) { a[31] = char(a[31] ^ 1); },
     sntp::Verdict::NotOurRequest},
    {"client mode", [](QByteArray &a) { a[0] = char((a[0] & ~7) | 3); },
     sntp::Verdict::NotServerMode},
    {"broadcast mode", [](QByteArray &a) { a[0] = char((a[0] & ~7) | 5); },
     sntp::Verdict::NotServerMode},
};

TEST(Sntp, ChecksOfTheAnswer)
{
    // The same value goes into the answer as originate and into check() as the expected one; the
    // two must agree for any verdict other than NotOurRequest to be reached here.
    const quint64 sent = sntp::toNtp(kLocalNow);
    EXPECT_EQ(sntp::check(answer(sent, kLocalNow), sent), sntp::Verdict::Good);
    QByteArray longer = answer(sent, kLocalNow) + QByteArray(20, 'x'); // authenticator
    EXPECT_EQ(sntp::check(longer, sent), sntp::Verdict::Good);
    // Stratum 15 is the highest one accepted, the neighbour of the refused 16 in the table.
    EXPECT_EQ(sntp::check(answer(sent, kLocalNow, [](QByteArray &a) { a[1] = 15; }), sent),
              sntp::Verdict::Good);
    for (const BadField &b : kBadFields)
        EXPECT_EQ(sntp::check(answer(sent, kLocalNow, b.edit), sent), b.verdict) << b.what;
}

// With T1 to T4 as the four times, delay is (T4-T1)-(T3-T2) and offset is ((T2-T1)+(T3-T4))/2.
// Here the times are 0, 10040, 10060 and 100 ms: the delay is 100-20 = 80, and the offset
// (10040+9960)/2 = 10000.
TEST(Sntp, DelayAndOffsetAsTheRfcDefinesThem)
{
    // Sent at 0, the server 10 s ahead, 40 ms each way, 20 ms in the server.
    sntp::Answer a;
    a.originate = sntp::toNtp(kLocalNow);
    a.receive = sntp::toNtp(kLocalNow + 10000 + 40);
    a.transmit = sntp::toNtp(kLocalNow + 10000 + 60);
    const sntp::Timing t = sntp::timing(a, kLocalNow + 100);
    EXPECT_EQ(t.delayMs, 80);
    EXPECT_EQ(t.offsetMs, 10000);
}

// A time server on a loopback address: answers each request as `behaviour` says.
class FakeServer
{
public:
    // Late answers correctly but after the client's default timeout; the two From... values send a
    // correct answer from the wrong sender; Spoiled sends one changed by spoil.
    enum Behaviour { Good, Silent, Late, Garbage, FromOtherPort, FromOtherAddress, Spoiled };

    // Port 0 lets the system pick a free port, which port() then reports. A failed bind shows only
    // in ok(), so callers check that before using the server.
    FakeServer(const QString &address, quint16 port, Behaviour b, qint64 aheadMs = 0)
        : m_behaviour(b), m_aheadMs(aheadMs)
    {
        m_ok = m_socket.bind(QHostAddress(address), port);
        QObject::connect(&m_socket, &QUdpSocket::readyRead, [this] { onRequest(); });
    }
    bool ok() const { return m_ok; }
    quint16 port() const { return m_socket.localPort(); }
    int requests = 0;
    bool lateSent = false;
    // Used for Spoiled alone, and read when a request arrives, so it can be set after construction
    // as long as that is before the client starts.
    std::function<void(QByteArray &)> spoil;

private:
    void onRequest()
    {
        // One readyRead may stand for several datagrams, so all that are pending are taken before
        // returning.
        while (m_socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = m_socket.receiveDatagram();
            ++requests;
            // The request's transmit timestamp, to be returned as the answer's originate.
            const quint64 sent =
                qFromBigEndian<quint64>(reinterpret_cast<const uchar *>(d.data().constData() + 40));
            const qint64 serverNow = QDateTime::currentMSecsSinceEpoch() + m_aheadMs;
            QByteArray reply = answer(sent, serverNow, m_behaviour == Spoiled ? spoil : nullptr);
            switch (m_behaviour) {
            case Silent:
                break;
            case Late:
                // 1500 ms is well past the 700 ms that client() allows by default. The socket is
                // the timer's context, so destroying the server cancels the pending answer instead
                // of leaving it with a dangling this.
                QTimer::singleShot(1500, &m_socket, [this, reply, d] {
                    m_socket.writeDatagram(reply, d.senderAddress(), d.senderPort());
                    lateSent = true;
                });
                break;
            case Garbage:
                m_socket.writeDatagram(QByteArray("not a time packet"), d.senderAddress(),
                                       d.senderPort());
                break;
            case FromOtherPort: {
                QUdpSocket other;
                // The server's own port is taken on this address, so the system has to give
                // another one: the address is right and only the port is wrong.
                other.bind(m_socket.localAddress(), 0);
                other.writeDatagram(reply, d.senderAddress(), d.senderPort());
                break;
            }
            case FromOtherAddress: {
                QUdpSocket other;
                // The counterpart of the case above: the same port on another loopback address, so
                // only the address is wrong. The expected reason in the test names 127.0.0.99.
                other.bind(QHostAddress("127.0.0.99"), m_socket.localPort());
                other.writeDatagram(reply, d.senderAddress(), d.senderPort());
                break;
            }
            case Good:
            case Spoiled:
                m_socket.writeDatagram(reply, d.senderAddress(), d.senderPort());
                break;
            }
        }
    }

    QUdpSocket m_socket;
    Behaviour m_behaviour;
    qint64 m_aheadMs;
    bool m_ok = false;
};

// Gives each test its own directory, a setter that records instead of touching the real clock, and
// the fake servers. Call serve() before client(), because client() copies the port that serve()
// settles on.
class TimeSyncTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Built from dir.path(), so it has to stay declared after dir: members are initialised in the
    // order of declaration.
    FakeSystemTimeSetter setter{dir.path()};
    std::vector<std::unique_ptr<FakeServer>> servers;
    // 0 until the first server has bound, then the port shared by the rest.
    quint16 port = 0;

    // Servers on 127.0.0.1, 127.0.0.2 ... sharing one port, in the order given.
    QStringList serve(std::initializer_list<FakeServer::Behaviour> behaviours, qint64 aheadMs = 0)
    {
        QStringList hosts;
        int n = 1;
        for (FakeServer::Behaviour b : behaviours) {
            const QString host = QStringLiteral("127.0.0.%1").arg(n++);
            // The first server binds with port 0 and the system chooses; the following ones bind
            // that same number on their own loopback addresses, since plain host entries all use
            // the client's one common port.
            servers.push_back(std::make_unique<FakeServer>(host, port, b, aheadMs));
            EXPECT_TRUE(servers.back()->ok()) << host.toStdString();
            if (port == 0)
                port = servers.back()->port();
            hosts << host;
        }
        return hosts;
    }

    std::unique_ptr<TimeSync> client(int timeoutMs = 700)
    {
        TimeSync::Options o;
        o.port = port;
        o.timeoutMs = timeoutMs;
        return std::make_unique<TimeSync>(setter, o);
    }

    // One line for each time the clock was set. A file that does not exist gives an empty list,
    // which the tests read as a clock never set.
    QStringList log() const
    {
        QFile f(dir.path() + "/platform.log");
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // Waits for the round to end: a success or every server failed.
    static bool waitForEnd(TimeSync &sync, QSignalSpy &ok, QSignalSpy &allFailed)
    {
        // qWaitFor runs the event loop, which the client and the fake servers both need. It asks
        // for a final signal and an idle client together, and returns false after 30 s so that a
        // stuck round fails the test instead of hanging it.
        return QTest::qWaitFor(
            [&] { return !sync.isRunning() && (ok.count() + allFailed.count()) > 0; }, 30000);
    }
};

TEST_F(TimeSyncTest, AGoodAnswerSetsTheClockWithItsOffset)
{
    const qint64 ahead = 3600 * 1000 + 250; // the server is an hour and a quarter second ahead
    const QStringList hosts = serve({FakeServer::Good}, ahead);
    auto sync = client();
    QSignalSpy ok(sync.get(), &TimeSync::succeeded);
    QSignalSpy failed(sync.get(), &TimeSync::attemptFailed);
    QSignalSpy all(sync.get(), &TimeSync::allFailed);
    // The moment of setting is not known exactly, so the readings before and after the round
    // bracket it.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    sync->start(hosts, 0);
    ASSERT_TRUE(waitForEnd(*sync, ok, all));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    ASSERT_EQ(ok.count(), 1);
    EXPECT_EQ(failed.count(), 0);
    // The signal carries the server's index in the list, its entry as given, and the time that was
    // set.
    EXPECT_EQ(ok.at(0).at(0).toInt(), 0);
    const QStringList lines = log();
    ASSERT_EQ(lines.size(), 1);
    ASSERT_TRUE(lines[0].startsWith("setSystemTime "));
    // "setSystemTime " is 14 characters long; what follows is the time in ISO form with
    // milliseconds.
    const qint64 set =
        QDateTime::fromString(lines[0].mid(14), Qt::ISODateWithMs).toMSecsSinceEpoch();
    // The 50 ms on either side allow for error in the offset, which is estimated from a round
    // trip.
    EXPECT_GE(set, before + ahead - 50);
    EXPECT_LE(set, after + ahead + 50);
    EXPECT_EQ(ok.at(0).at(2).toDateTime().toMSecsSinceEpoch(), set);
}

TEST_F(TimeSyncTest, EveryBadAnswerIsRefusedAndTheNextServerTried)
{
    struct Case {
        const char *what;
        FakeServer::Behaviour behaviour;
        std::function<void(QByteArray &)> spoil;
        QString reason; // a part of the reason shown
    };
    // Silent and late share one reason, as both look the same when the timeout ends. The garbage
    // text is 17 bytes, shorter than the 48-byte header, hence Truncated.
    std::vector<Case> cases = {
        {"silent", FakeServer::Silent, {}, "秒内没有应答"},
        {"late", FakeServer::Late, {}, "秒内没有应答"},
        {"malformed", FakeServer::Garbage, {}, sntp::verdictText(sntp::Verdict::Truncated)},
        {"from another port", FakeServer::FromOtherPort, {}, "错误的端口"},
        {"from another address", FakeServer::FromOtherAddress, {}, "错误的地址 127.0.0.99"},
    };
    for (const BadField &b : kBadFields)
        cases.push_back({b.what, FakeServer::Spoiled, b.edit, sntp::verdictText(b.verdict)});

    for (const Case &c : cases) {
        // Every case starts afresh: the old sockets are closed, port 0 lets serve() choose again,
        // and without the old log a count of one line belongs to this case alone.
        servers.clear();
        port = 0;
        QFile::remove(dir.path() + "/platform.log");
        const QStringList hosts = serve({c.behaviour, FakeServer::Good});
        // The bad server comes first and a good one second, so a success also proves that the
        // client moved on. Cases that are not Spoiled have an empty function here, which is never
        // used.
        servers[0]->spoil = c.spoil;
        auto sync = client();
        QSignalSpy ok(sync.get(), &TimeSync::succeeded);
        QSignalSpy failed(sync.get(), &TimeSync::attemptFailed);
        QSignalSpy all(sync.get(), &TimeSync::allFailed);
        sync->start(hosts, 0);
        ASSERT_TRUE(waitForEnd(*sync, ok, all)) << c.what;
        // A bad answer costs the server its turn: it is not asked again.
        EXPECT_EQ(servers[0]->requests, 1) << c.what;
        ASSERT_EQ(failed.count(), 1) << c.what;
        EXPECT_EQ(failed.at(0).at(1).toString(), hosts[0]) << c.what;
        EXPECT_TRUE(failed.at(0).at(2).toString().contains(c.reason))
            << c.what << ": " << failed.at(0).at(2).toString().toStdString();
        ASSERT_EQ(ok.count(), 1) << c.what;
        EXPECT_EQ(ok.at(0).at(1).toString(), hosts[1]) << c.what;
        EXPECT_EQ(log().size(), 1) << c.what; // set once, from the good server only
        // A late answer that still arrives later changes nothing.
        if (c.behaviour == FakeServer::Late) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return servers[0]->lateSent; }, 30000));
            // lateSent only says that the datagram was sent; the event loop has to run once more
            // for it to reach the client, if the client still listens.
            QCoreApplication::processEvents();
            EXPECT_EQ(log().size(), 1);
        }
    }
}

TEST_F(TimeSyncTest, RotationGoesRoundTheListOnceFromTheChosenServer)
{
    const QStringList hosts = serve({FakeServer::Silent, FakeServer::Garbage, FakeServer::Silent});
    // The shorter timeout keeps the test quick, as two of the three servers never answer and each
    // uses it up in full.
    auto sync = client(400);
    QSignalSpy ok(sync.get(), &TimeSync::succeeded);
    QSignalSpy failed(sync.get(), &TimeSync::attemptFailed);
    QSignalSpy all(sync.get(), &TimeSync::allFailed);
    sync->start(hosts, 1);
    ASSERT_TRUE(waitForEnd(*sync, ok, all));
    ASSERT_EQ(all.count(), 1);
    EXPECT_EQ(all.at(0).at(0).toInt(), 3); // the number tried
    EXPECT_EQ(ok.count(), 0);
    QList<int> order;
    for (const auto &args : failed)
        order << args.at(0).toInt();
    // Starting at index 1 of three, the round goes 1, 2, then wraps to 0 and stops before 1 comes
    // up again.
    EXPECT_EQ(order, (QList<int>{1, 2, 0}));
    for (const auto &s : servers)
        EXPECT_EQ(s->requests, 1);
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(TimeSyncTest, AnUnknownHostFailsAndTheNextIsTried)
{
    QStringList hosts = serve({FakeServer::Good});
    // The .invalid domain is reserved and never resolves, so this fails at the name lookup without
    // any server being asked. Prepending moves the good server to index 1.
    hosts.prepend(QStringLiteral("no-such-host.invalid"));
    auto sync = client();
    QSignalSpy ok(sync.get(), &TimeSync::succeeded);
    QSignalSpy failed(sync.get(), &TimeSync::attemptFailed);
    QSignalSpy all(sync.get(), &TimeSync::allFailed);
    sync->start(hosts, 0);
    ASSERT_TRUE(waitForEnd(*sync, ok, all));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(1).toString(), "no-such-host.invalid");
    EXPECT_EQ(ok.count(), 1);
}

TEST(TimeServers, TypedFormsAndWhatIsWrongWithTheOthers)
{
    struct Good {
        const char *text;
        const char *host;
        quint16 port;
    };
    // An entry without a port gets the 123 passed to the parser. Surrounding blanks are dropped,
    // 65535 is the highest port, a non-ASCII name is kept as typed, and brackets are removed while
    // a zone such as %eth0 stays with the address.
    const Good good[] = {
        {"ntp.school.lan", "ntp.school.lan", 123},
        {"  ntp.school.lan:1123 ", "ntp.school.lan", 1123},
        {"127.0.0.5:65535", "127.0.0.5", 65535},
        {"ntp.学校.cn:5", "ntp.学校.cn", 5},
        {"[2001:db8::1]:4123", "2001:db8::1", 4123},
        {"[fe80::1%eth0]", "fe80::1%eth0", 123},
        {"2001:db8::1", "2001:db8::1", 123}, // no brackets: no port either
    };
    for (const Good &g : good) {
        SCOPED_TRACE(g.text);
        QString error;
        const auto server = parseTimeServer(QString::fromUtf8(g.text), 123, &error);
        ASSERT_TRUE(server.has_value()) << error.toStdString();
        EXPECT_EQ(server->host, QString::fromUtf8(g.host));
        EXPECT_EQ(server->port, g.port);
    }

    struct Bad {
        const char *text;
        const char *says; // a part of the message
    };
    // Ports 0 and 65536 lie just outside the valid range, and +12 shows that a sign is not
    // accepted. An IPv6 address without brackets cannot carry a port, since its colons leave the
    // end of the address unclear; the message for it shows the bracketed form.
    const Bad bad[] = {
        {"ntp.school.lan:abc", "端口不对"},
        {"ntp.school.lan:", "端口不对"},
        {"ntp.school.lan:0", "端口不对"},
        {"ntp.school.lan:65536", "端口不对"},
        {"ntp.school.lan:+12", "端口不对"},
        {"[2001:db8::1]:", "端口不对"},
        {"[]:123", "方括号中没有地址"},
        {"[]", "方括号中没有地址"},
        {"[2001:db8::1:123", "缺少“]”"},
        {"[127.0.0.5]:123", "不是 IPv6 地址"},
        {"[2001:db8::1]123", "只能写“:端口”"},
        {"2001:db8::1:99999", "[地址]:端口"},
        {":123", "缺少服务器名"},
        {"ntp school", "服务器名不合法"},
        {"   ", "是空的"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.text);
        QString error;
        EXPECT_FALSE(parseTimeServer(QString::fromUtf8(b.text), 123, &error).has_value());
        EXPECT_TRUE(error.contains(QString::fromUtf8(b.says))) << error.toStdString();
        // The message also quotes the entry, so that a user with a list of servers can see which
        // one is meant.
        EXPECT_TRUE(error.contains(QString::fromUtf8(b.text).trimmed())) << error.toStdString();
    }
}

// A real NTP server (chronyd of the test's own) at a port of its choosing, named by a typed
// "host:port" ahead of the usual list: it is asked at that port and sets the (fake) clock,
// while the list's other servers go on using the common port.
TEST_F(TimeSyncTest, ATypedServerIsAskedAtItsOwnPort)
{
    PrivateChrony chrony;
    if (chrony.binaryMissing())
        GTEST_SKIP() << "chronyd is not installed (scripts/install-deps installs chrony)";
    ASSERT_TRUE(chrony.start()) << chrony.output().toStdString();
    QStringList hosts = serve({FakeServer::Silent});
    hosts.prepend(QStringLiteral("127.0.0.1:%1").arg(chrony.port()));
    ASSERT_NE(chrony.port(), port);
    // A real server process gets more time to answer than the fake ones.
    auto sync = client(3000);
    QSignalSpy ok(sync.get(), &TimeSync::succeeded);
    QSignalSpy failed(sync.get(), &TimeSync::attemptFailed);
    QSignalSpy all(sync.get(), &TimeSync::allFailed);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    sync->start(hosts, 0);
    ASSERT_TRUE(waitForEnd(*sync, ok, all)) << chrony.output().toStdString();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    ASSERT_EQ(ok.count(), 1) << chrony.output().toStdString();
    EXPECT_EQ(failed.count(), 0);
    // The server is reported by its entry as typed, port included.
    EXPECT_EQ(ok.at(0).at(1).toString(), hosts[0]);
    EXPECT_EQ(servers[0]->requests, 0);
    const QStringList lines = log();
    ASSERT_EQ(lines.size(), 1);
    ASSERT_TRUE(lines[0].startsWith("setSystemTime "));
    // chronyd serves this machine's own clock.
    const qint64 set =
        QDateTime::fromString(lines[0].mid(14), Qt::ISODateWithMs).toMSecsSinceEpoch();
    // A full second of slack on either side, wider than for the fake servers, since the answer
    // comes from a separate process.
    EXPECT_GE(set, before - 1000);
    EXPECT_LE(set, after + 1000);
}

TEST_F(TimeSyncTest, AnIpv6ServerInBracketsWithAPortAndAnEntryThatNamesNoServer)
{
    // Kept outside servers and on a port of its own. serve() is not called here, so the client's
    // common port stays 0 and the port has to come from the entry.
    FakeServer v6(QStringLiteral("::1"), 0, FakeServer::Good);
    if (!v6.ok())
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    auto sync = client();
    QSignalSpy ok(sync.get(), &TimeSync::succeeded);
    QSignalSpy failed(sync.get(), &TimeSync::attemptFailed);
    QSignalSpy all(sync.get(), &TimeSync::allFailed);
    // An entry that names no server is one failed server, with the reason in its words.
    sync->start({QStringLiteral("[]:123"), QStringLiteral("[::1]:%1").arg(v6.port())}, 0);
    ASSERT_TRUE(waitForEnd(*sync, ok, all));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed.at(0).at(2).toString().contains("方括号中没有地址"));
    ASSERT_EQ(ok.count(), 1);
    // The bad entry did not end the round: the next one was asked, once, and set the clock.
    EXPECT_EQ(v6.requests, 1);
    EXPECT_EQ(log().size(), 1);
}

// A setter that refuses every time, as a system does when the process lacks the right to change
// the clock.
class RefusingSetter : public SystemTimeSetter
{
public:
    bool setSystemTime(const QDateTime &) override { return false; }
};

TEST_F(TimeSyncTest, AClockThatCannotBeSetIsNoSuccess)
{
    const QStringList hosts = serve({FakeServer::Good});
    RefusingSetter refusing;
    // Built by hand because client() always uses the fixture's recording setter.
    TimeSync::Options o;
    o.port = port;
    o.timeoutMs = 700;
    TimeSync sync(refusing, o);
    QSignalSpy ok(&sync, &TimeSync::succeeded);
    QSignalSpy all(&sync, &TimeSync::allFailed);
    sync.start(hosts, 0);
    ASSERT_TRUE(waitForEnd(sync, ok, all));
    // The answer itself is good; the refused setting alone must turn the round into a failure,
    // announced once through allFailed.
    EXPECT_EQ(ok.count(), 0);
    EXPECT_EQ(all.count(), 1);
}

// The built-in list, checked by its form (no test names an address off this machine): three
// pools of four numbered servers, the two regional pools first and the world pool, whose name
// ends both of theirs, last.
TEST(TimeServers, TwelvePoolServersInTheirOrder)
{
    const QStringList s = defaultTimeServers();
    ASSERT_EQ(s.size(), 12);
    QStringList pools;
    for (int i = 0; i < s.size(); ++i) {
        SCOPED_TRACE(i);
        // The servers of a pool are numbered 0 to 3, so index 5 must start with "1.".
        const QString number = QString::number(i % 4) + QLatin1Char('.');
        ASSERT_TRUE(s[i].startsWith(number));
        const QString pool = s[i].mid(number.size());
        EXPECT_FALSE(QUrl::fromUserInput(pool).host().isEmpty());
        // The first server of each four names the pool and the other three must repeat it; index 4
        // opens the second pool, and 5 to 7 are compared with it.
        if (i % 4 == 0)
            pools << pool;
        else
            EXPECT_EQ(pool, pools.last());
    }
    ASSERT_EQ(pools.size(), 3);
    EXPECT_NE(pools[0], pools[1]);
    // The leading dot makes the match begin at a whole label, so a name that merely ends in the
    // same letters does not pass.
    EXPECT_TRUE(pools[0].endsWith(QLatin1Char('.') + pools[2]));
    EXPECT_TRUE(pools[1].endsWith(QLatin1Char('.') + pools[2]));
}

} // namespace
