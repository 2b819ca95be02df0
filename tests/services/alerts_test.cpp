// Alerts leave the PC by e-mail and webhook through a queue in a database and a worker thread:
// against an SMTP server with STARTTLS and a login, and an HTTP receiver, that the tests start
// on 127.0.0.1 with a certificate made for the run.
#include "alertpeers.h"
#include "base/settings.h"
#include "services/alerts.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

const QString kPassword = QStringLiteral("s3cret-登录");
const QByteArray kSecret = "hook-secret";

bool writeSecret(const QString &path, const QByteArray &text, int mode)
{
    return testsupport::writeFile(path, text + "\n") && ::chmod(path.toLocal8Bit(), mode) == 0;
}

class AlertsTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        if (alertpeers::python().isEmpty())
            GTEST_SKIP() << "no python3 with aiosmtpd (Debian package python3-aiosmtpd)";
        ASSERT_TRUE(alertpeers::makeCertificate(dir.path()));
        ASSERT_TRUE(writeSecret(dir.filePath("smtp.pw"), kPassword.toUtf8(), 0600));
        ASSERT_TRUE(writeSecret(dir.filePath("hook.key"), kSecret, 0600));
        smtpPort = alertpeers::freePort();
        ASSERT_TRUE(http.start("http", alertpeers::freePort()));
    }
    bool startSmtp(const QString &password = kPassword)
    {
        return smtp.start("smtp", smtpPort,
                          {"--cert", dir.filePath("cert.pem"), "--key", dir.filePath("key.pem"),
                           "--user", "bell", "--password", password});
    }
    AlertSettings settings(bool mail = true, bool hook = true) const
    {
        AlertSettings s;
        if (mail) {
            s.smtpHost = QStringLiteral("127.0.0.1");
            s.smtpPort = smtpPort;
            s.smtpSecurity = AlertSettings::kSecurityStartTls;
            s.smtpUser = QStringLiteral("bell");
            s.smtpPasswordFile = dir.filePath("smtp.pw");
            s.mailFrom = QStringLiteral("bells@school.example");
            s.mailTo = QStringList{"office@school.example", "caretaker@school.example"};
        }
        if (hook) {
            s.webhookUrl = QStringLiteral("http://127.0.0.1:%1/hook?token=t").arg(http.port());
            s.webhookSecretFile = dir.filePath("hook.key");
        }
        s.caFile = dir.filePath("cert.pem");
        s.mailEvents = s.webhookEvents = QStringList{"all"};
        s.timeoutSeconds = 10;
        return s;
    }
    alerts::Config config(bool mail = true, bool hook = true) const
    {
        return alerts::configFrom(settings(mail, hook), QStringLiteral("PC-一楼"));
    }
    static alerts::Event silentBell(int second)
    {
        playlog::Record r;
        r.launched = QDateTime(QDate(2026, 1, 5), QTime(8, 0, second));
        r.subject = QStringLiteral("上课铃");
        r.source = QStringLiteral("/bells/up.wav");
        r.outcome = playlog::Outcome::Silent;
        r.detail = QStringLiteral("播放结束，但没有声音到达声卡");
        return alerts::launchFailure(r);
    }

    QTemporaryDir dir;
    int smtpPort = 0;
    alertpeers::Peer smtp;
    alertpeers::Peer http;
};

// A silent bell: one e-mail to both recipients through STARTTLS and a login, and one webhook
// whose JSON names the event, the PC, the time and the details, signed with the secret.
TEST_F(AlertsTest, SilentBellSendsOneMailAndOneSignedWebhook)
{
    ASSERT_TRUE(startSmtp());
    alerts::Timing timing;
    timing.gatherMs = 0;
    AlertQueue queue(dir.filePath("q.dat"), config(), timing);
    queue.raise(silentBell(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.sent() == 1; }, 20000))
        << queue.lastError().toStdString();
    ASSERT_EQ(smtp.count(), 1);
    const alertpeers::Mail mail = alertpeers::parseMail(smtp.items().first());
    EXPECT_EQ(mail.rcpt, (QStringList{"office@school.example", "caretaker@school.example"}));
    EXPECT_EQ(mail.subject, QStringLiteral("[Tolvane] 铃声无声 - PC-一楼"));
    EXPECT_TRUE(mail.body.contains(QStringLiteral("电脑: PC-一楼"))) << mail.body.toStdString();
    EXPECT_TRUE(mail.body.contains(QStringLiteral("时间: 2026-01-05 08:00:01")));
    EXPECT_TRUE(mail.body.contains(
        QStringLiteral("08:00:01 上课铃 (/bells/up.wav): 无声 - 播放结束，但没有声音到达声卡")));

    ASSERT_EQ(http.count(), 1);
    const alertpeers::Call call = alertpeers::parseCall(http.items().first());
    EXPECT_EQ(call.json.value("event").toString(), "silent");
    EXPECT_EQ(call.json.value("pc").toString(), QStringLiteral("PC-一楼"));
    EXPECT_EQ(QDateTime::fromString(call.json.value("time").toString(), Qt::ISODate),
              QDateTime(QDate(2026, 1, 5), QTime(8, 0, 1)));
    EXPECT_EQ(call.json.value("count").toInt(), 1);
    EXPECT_FALSE(call.json.value("drill").toBool());
    EXPECT_TRUE(call.json.value("details").toArray().at(0).toString().contains("/bells/up.wav"));
    EXPECT_EQ(
        call.headers.value(QString::fromLatin1(alerts::kSignatureHeader)).toString().toLatin1(),
        alerts::signature(call.body, kSecret));
    EXPECT_NE(alerts::signature(call.body, kSecret), alerts::signature(call.body, "other"));
}

// Ten silent bells in a minute make one message that counts them; one more within the window
// after it waits for the window's end instead of going at once.
TEST_F(AlertsTest, BurstIsCountedIntoOneMessagePerKindAndWindow)
{
    ASSERT_TRUE(startSmtp());
    alerts::Timing timing;
    timing.gatherMs = 1500;
    AlertQueue queue(dir.filePath("q.dat"), config(), timing);
    for (int i = 0; i < 10; ++i)
        queue.raise(silentBell(i * 6));
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.sent() == 1; }, 20000))
        << queue.lastError().toStdString();
    ASSERT_EQ(smtp.count(), 1);
    const alertpeers::Mail mail = alertpeers::parseMail(smtp.items().first());
    EXPECT_TRUE(mail.subject.endsWith(QStringLiteral("(共 10 次)"))) << mail.subject.toStdString();
    EXPECT_TRUE(mail.body.contains(QStringLiteral("次数: 10")));
    EXPECT_TRUE(
        mail.body.contains(QStringLiteral("时间: 2026-01-05 08:00:00 至 2026-01-05 08:00:54")));
    EXPECT_EQ(mail.body.count(QStringLiteral("上课铃")), 10);
    EXPECT_EQ(alertpeers::parseCall(http.items().first()).json.value("count").toInt(), 10);

    // Another kind is not held by it; the same kind is.
    alerts::Event lost;
    lost.kind = alerts::Kind::StoreLost;
    lost.time = QDateTime(QDate(2026, 1, 5), QTime(8, 1));
    queue.raise(silentBell(59));
    queue.raise(lost);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.sent() == 2 && queue.handled() == 12; }, 20000));
    EXPECT_EQ(queue.unsent(), 1);
    EXPECT_EQ(smtp.count(), 2);
    EXPECT_TRUE(alertpeers::parseMail(smtp.items().last())
                    .subject.contains(QStringLiteral("共享数据库连接中断")));
}

// The server down: the tries fail and are counted, the alert stays in the table through the
// end of the program, and the next run delivers it once the server is up, exactly once.
TEST_F(AlertsTest, AlertQueuedWhileTheServerIsDownIsDeliveredOnceLater)
{
    alerts::Timing timing;
    timing.gatherMs = 0;
    timing.firstRetryMs = 100;
    timing.maxRetryMs = 200;
    {
        AlertQueue queue(dir.filePath("q.dat"), config(true, false), timing);
        QSignalSpy failed(&queue, &AlertQueue::deliveryFailed);
        queue.raise(silentBell(1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() >= 2; }, 20000));
        EXPECT_TRUE(failed.first().first().toString().contains(QStringLiteral("无法连接")))
            << failed.first().first().toString().toStdString();
        EXPECT_EQ(queue.sent(), 0);
    }
    ASSERT_TRUE(startSmtp());
    AlertQueue queue(dir.filePath("q.dat"), config(true, false), timing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.sent() == 1 && queue.unsent() == 0; }, 20000))
        << queue.lastError().toStdString();
    queue.raise(silentBell(2)); // a round after the send: nothing of the first goes again
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.handled() == 1; }, 20000));
    EXPECT_EQ(smtp.count(), 1);
}

// The webhook's receiver down while the mail server is up, then up while the same queue runs:
// the retries deliver the alert to the receiver once, and the e-mail that went at the first try
// is not sent again with them.
TEST_F(AlertsTest, AReceiverBackWhileTheQueueRunsGetsTheAlertOnceAndTheMailIsNotRepeated)
{
    ASSERT_TRUE(startSmtp());
    alertpeers::Peer later;
    const int laterPort = alertpeers::freePort();
    AlertSettings s = settings();
    s.webhookUrl = QStringLiteral("http://127.0.0.1:%1/hook").arg(laterPort);
    alerts::Timing timing;
    timing.gatherMs = 0;
    timing.firstRetryMs = 100;
    timing.maxRetryMs = 200;
    AlertQueue queue(dir.filePath("q.dat"), alerts::configFrom(s, "PC"), timing);
    QSignalSpy failed(&queue, &AlertQueue::deliveryFailed);
    queue.raise(silentBell(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() >= 3; }, 20000));
    EXPECT_EQ(smtp.count(), 1);
    EXPECT_EQ(queue.sent(), 0) << "sent before every channel took it";

    ASSERT_TRUE(later.start("http", laterPort));
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.sent() == 1 && queue.unsent() == 0; }, 20000))
        << queue.lastError().toStdString();
    // One more round of the worker: what was sent stays sent.
    queue.raise(silentBell(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue.handled() == 2; }, 20000));
    EXPECT_EQ(smtp.count(), 1);
    ASSERT_EQ(later.count(), 1);
    EXPECT_EQ(alertpeers::parseCall(later.items().first()).json.value("count").toInt(), 1);
}

// A refused login, a server that never answers, and a login over a plain connection: each is
// reported as a failed send that says why, and never shows the password.
TEST_F(AlertsTest, RefusedLoginTimeoutAndPlainLoginAreReported)
{
    ASSERT_TRUE(startSmtp(QStringLiteral("another")));
    alertpeers::Silent silent;
    struct Case {
        const char *name;
        std::function<void(AlertSettings &)> change;
        QString says;
    };
    const QList<Case> cases{
        {"refused login", [](AlertSettings &) {}, QStringLiteral("拒绝了登录")},
        {"timeout",
         [&](AlertSettings &s) {
             s.smtpPort = silent.port();
             s.timeoutSeconds = 1;
         },
         QStringLiteral("超时")},
        {"plain login", [](AlertSettings &s) { s.smtpSecurity = AlertSettings::kSecurityNone; },
         QStringLiteral("不发送登录密码")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AlertSettings s = settings(true, false);
        c.change(s);
        alerts::Timing timing;
        timing.gatherMs = 0;
        AlertQueue queue(dir.filePath(QString::fromLatin1(c.name) + ".dat"),
                         alerts::configFrom(s, "PC"), timing);
        QSignalSpy failed(&queue, &AlertQueue::deliveryFailed);
        queue.raise(silentBell(1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return failed.count() == 1; }, 20000));
        const QString error = failed.first().first().toString();
        EXPECT_TRUE(error.contains(c.says)) << error.toStdString();
        EXPECT_FALSE(error.contains(kPassword));
        EXPECT_EQ(queue.unsent(), 1);
    }
    EXPECT_EQ(smtp.count(), 0);
}

// "发送测试" over TLS from the first byte and a webhook that answers 500: the result says what
// each channel did.
TEST_F(AlertsTest, TestSendReportsEachChannel)
{
    ASSERT_TRUE(smtp.start("smtp", smtpPort,
                           {"--cert", dir.filePath("cert.pem"), "--key", dir.filePath("key.pem"),
                            "--user", "bell", "--password", kPassword, "--tls"}));
    alertpeers::Peer failing;
    ASSERT_TRUE(failing.start("http", alertpeers::freePort(), {"--status", "500"}));
    AlertSettings s = settings();
    s.smtpSecurity = AlertSettings::kSecurityTls;
    s.webhookUrl = QStringLiteral("http://127.0.0.1:%1/hook").arg(failing.port());
    AlertTester tester;
    QSignalSpy finished(&tester, &AlertTester::finished);
    ASSERT_TRUE(tester.start(alerts::configFrom(s, "PC")));
    EXPECT_FALSE(tester.start(alerts::configFrom(s, "PC"))) << "one test at a time";
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_FALSE(finished.first().at(0).toBool());
    const QString text = finished.first().at(1).toString();
    EXPECT_TRUE(text.contains(QStringLiteral("邮件已发送"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("HTTP 500"))) << text.toStdString();
    EXPECT_FALSE(text.contains("/hook"));
    ASSERT_EQ(smtp.count(), 1);
    EXPECT_TRUE(
        alertpeers::parseMail(smtp.items().first()).subject.contains(QStringLiteral("测试消息")));
}

// The secrets: the environment first, then a file of the owner's only; a file others may read
// is refused and named; nothing configured is no problem.
TEST(AlertSecrets, EnvironmentThenOwnerOnlyFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("pw");
    struct Case {
        const char *name;
        QByteArray environment;
        int mode; // -1: no file
        QString path;
        QString secret;
        bool problem;
    };
    const QList<Case> cases{
        {"environment wins", "from-env", 0644, file, "from-env", false},
        {"owner-only file", "", 0600, file, "from-file", false},
        {"group may read", "", 0640, file, "", true},
        {"others may read", "", 0604, file, "", true},
        {"missing file", "", -1, dir.filePath("none"), "", true},
        {"nothing set", "", -1, "", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mode >= 0) {
            ASSERT_TRUE(writeSecret(file, "from-file", c.mode));
        }
        qputenv("TOLVANE_TEST_SECRET", c.environment);
        QString problem;
        EXPECT_EQ(alerts::readSecret("TOLVANE_TEST_SECRET", c.path, &problem), c.secret);
        EXPECT_EQ(!problem.isEmpty(), c.problem) << problem.toStdString();
        if (c.problem) {
            EXPECT_TRUE(problem.contains(c.path));
        }
        QFile::remove(file);
    }
    qunsetenv("TOLVANE_TEST_SECRET");
}

} // namespace
