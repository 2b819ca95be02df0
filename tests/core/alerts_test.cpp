// The core tells the alert queue what the operator must know: a silent bell in a rehearsal of
// the schedule (the scripted audio library, a clock moved by the test) reaches the SMTP server
// and the HTTP receiver the test started on 127.0.0.1; a burst is counted into one message; a
// send that fails is shown on the status bar while the bells go on; the emergency and its
// all-clear, and the daily report.
#include "alertpeers.h"
#include "audio/outputwatch.h"
#include "audio/playerengine.h"
#include "base/settings.h"
#include "base/statusbarmodel.h"
#include "core/commands.h"
#include "core/core.h"
#include "platform/clock.h"
#include "platform/outputmixer.h"
#include "scheduler/emergency.h"
#include "scheduler/planrows.h"
#include "scheduler/scheduler.h"
#include "services/alerts.h"
#include "services/soundproof.h"
#include "store/tdm.h"
#include "testing/fakeaudiolibrary.h"
#include "testing/fakedialogs.h"
#include "testing/fakespeechvoice.h"

#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

// Nanoseconds in a millisecond, the unit of the steady clock below.
constexpr int64_t kMs = 1000 * 1000;

// Runs a real Core on fake audio, voices, dialogs and clocks, while the alerts go over real local
// sockets to two peer processes. A test adjusts alertSettings, calls start(), registers files,
// then moves time with tick() and pass(). Only waitFor() spends real time, for the sending.
class CoreAlertsTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // A skip here also skips the test body; TearDown still runs and finds core empty.
        if (alertpeers::python().isEmpty())
            GTEST_SKIP() << "no python3 with aiosmtpd (Debian package python3-aiosmtpd)";
        ASSERT_TRUE(alertpeers::makeCertificate(dir.path()));
        const QString pw = dir.filePath("smtp.pw");
        // The file ends in a newline that the password given to the server lacks, so the login
        // succeeds only if the reader drops it.
        ASSERT_TRUE(testsupport::writeFile(pw, "pw-of-bells\n"));
        ASSERT_EQ(::chmod(pw.toLocal8Bit(), 0600), 0);
        ASSERT_TRUE(
            smtp.start("smtp", alertpeers::freePort(),
                       {"--cert", dir.filePath("cert.pem"), "--key", dir.filePath("key.pem"),
                        "--user", "bell", "--password", "pw-of-bells"}));
        ASSERT_TRUE(http.start("http", alertpeers::freePort()));
        alertSettings.smtpHost = QStringLiteral("127.0.0.1");
        alertSettings.smtpPort = smtp.port();
        alertSettings.smtpUser = QStringLiteral("bell");
        alertSettings.smtpPasswordFile = pw;
        alertSettings.mailFrom = QStringLiteral("bells@school.example");
        alertSettings.mailTo = QStringList{"office@school.example"};
        alertSettings.webhookUrl = QStringLiteral("http://127.0.0.1:%1/in").arg(http.port());
        alertSettings.caFile = dir.filePath("cert.pem");
        // Both channels take every event by default; a test narrows mailEvents to check that
        // e-mail stays out.
        alertSettings.mailEvents = alertSettings.webhookEvents = QStringList{"all"};
        alertSettings.pc = QStringLiteral("教学楼");
        alertSettings.timeoutSeconds = 10;
    }
    // Core goes first, while the clock, settings and peers it works with still exist.
    void TearDown() override { core.reset(); }

    // Writes the settings and builds Core, so changes to alertSettings after this call have no
    // effect. A failed ASSERT in here leaves only this function, not the test that called it.
    void start()
    {
        settings.writeAlerts(alertSettings);
        ASSERT_TRUE(tdm.DataModuleCreate());
        CoreParts parts;
        auto library = std::make_unique<FakeAudioLibrary>();
        // The raw pointer is kept before ownership moves on with the parts; through it the test
        // adds files and moves playback.
        audio = library.get();
        audio->setSteadyClock([this] { return steady; });
        parts.audio = std::move(library);
        parts.voice = std::make_unique<FakeSpeechVoice>();
        parts.setupVoice = std::make_unique<FakeSpeechVoice>();
        // Core and the audio library read the same variable, so delays measured between them come
        // out exact.
        parts.steadyClock = [this] { return steady; };
        parts.alertTiming.gatherMs = 1500;
        core = std::make_unique<Core>(tdm, settings, clock, dialogs, std::move(parts));
        mixer = std::make_unique<FakeOutputMixer>(dir.path());
        core->startup(*mixer);
        ASSERT_NE(core->alerts(), nullptr);
        ASSERT_NE(core->soundProof(), nullptr);
    }
    // The file on disk is empty; its length and whether it sounds are known only to the fake
    // library. Needs start() first, as audio is null until then.
    QString file(const QString &name, double seconds, bool silent)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        if (silent)
            audio->addSilentFile(path, seconds);
        else
            audio->addFile(path, seconds);
        return path;
    }
    // Sets the wall clock and calls the scheduler's timer step by hand. The steady clock and the
    // playback stay where they are until pass().
    void tick(const QTime &at)
    {
        clock.set(QDateTime(QDate(2026, 1, 5), at));
        core->scheduler().playmp3Timer();
    }
    // Moves both clocks and the playback by the same time, then polls once, so the poll sees the
    // state at the end of the step. pass(2100) adds 2.1e9 ns to steady and 2.1 s to the audio.
    void pass(int ms)
    {
        steady += ms * kMs;
        clock.advanceMs(ms);
        audio->advance(ms / 1000.0);
        core->soundProof()->poll();
    }
    // Keeps the event loop running for up to 20 s of real time; the fake clocks stand still
    // meanwhile.
    bool waitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, 20000); }

    QTemporaryDir dir;
    alertpeers::Peer smtp;
    alertpeers::Peer http;
    AlertSettings alertSettings;
    FakeDialogs dialogs;
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(7, 0, 0))};
    TDM tdm{dir.path()};
    Settings settings{dir.path()};
    FakeAudioLibrary *audio = nullptr;
    int64_t steady = 1000 * kMs;
    // Declared before core and so destroyed after it.
    std::unique_ptr<FakeOutputMixer> mixer; // the core keeps it: an emergency sets the volume
    std::unique_ptr<Core> core;
};

// One silent bell: one e-mail and one webhook that name it, the PC and the time; at the
// report's time the daily report counts the day and lists the failure, once.
TEST_F(CoreAlertsTest, SilentBellSendsOneMailAndOneWebhookAndTheReportCountsIt)
{
    alertSettings.reportTime = QStringLiteral("08:30");
    start();
    const QString silent = file("silent.wav", 30, true);
    const QString bell = file("bell.mp3", 3, false);
    core->scheduler().dayPlan().getsgrid2data(
        records({{"08:00:00", "08:10:00", silent}, {"08:20:00", "08:25:00", bell}}));
    // One second past the planned 08:00:00. The messages below name 08:00:01, the time of the
    // launch and not that of the plan.
    tick(QTime(8, 0, 1));
    pass(2100);
    pass(1000);
    tick(QTime(8, 20, 1));
    // The three steps make 4030 ms, past the end of the 3 s file, before the engine's cycle step
    // is called by hand.
    pass(30);
    pass(1000);
    pass(3000);
    core->engine().Cycle_timerTimer();
    AlertQueue &alerts = *core->alerts();
    // sent() counts messages and not deliveries: the mail and the webhook call for this bell
    // together make one.
    ASSERT_TRUE(waitFor([&] { return alerts.sent() == 1; })) << alerts.lastError().toStdString();
    ASSERT_EQ(smtp.count(), 1);
    const alertpeers::Mail mail = alertpeers::parseMail(smtp.items().first());
    EXPECT_EQ(mail.subject, QStringLiteral("[Tolvane] 铃声无声 - 教学楼"));
    EXPECT_TRUE(mail.body.contains(QStringLiteral("时间: 2026-01-05 08:00:01")));
    EXPECT_TRUE(mail.body.contains(QStringLiteral("08:00:01 铃声 (%1): 无声").arg(silent)))
        << mail.body.toStdString();
    ASSERT_EQ(http.count(), 1);
    const QJsonObject hook = alertpeers::parseCall(http.items().first()).json;
    EXPECT_EQ(hook.value("event").toString(), "silent");
    EXPECT_EQ(hook.value("pc").toString(), QStringLiteral("教学楼"));
    EXPECT_TRUE(hook.value("details").toArray().at(0).toString().contains(silent));

    // The report is due from the set second on: not at 08:29:59, but at 08:30:00, and a second
    // call at the same time finds it done.
    clock.set(QDateTime(QDate(2026, 1, 5), QTime(8, 29, 59)));
    EXPECT_FALSE(core->reportIfDue());
    clock.set(QDateTime(QDate(2026, 1, 5), QTime(8, 30, 0)));
    EXPECT_TRUE(core->reportIfDue());
    EXPECT_FALSE(core->reportIfDue()) << "once a day";
    ASSERT_TRUE(waitFor([&] { return alerts.sent() == 2; })) << alerts.lastError().toStdString();
    const alertpeers::Mail report = alertpeers::parseMail(smtp.items().last());
    EXPECT_TRUE(report.subject.contains(QStringLiteral("每日报告")));
    EXPECT_TRUE(report.body.contains(QStringLiteral("今天: 1 次成功, 1 次无声, 0 次错过")))
        << report.body.toStdString();
    EXPECT_TRUE(report.body.contains(QStringLiteral("08:00:01 铃声 (%1): 无声").arg(silent)));
    // A bell that sounded is only counted; the report names the failures.
    EXPECT_FALSE(report.body.contains(bell));
}

// Ten silent bells in a minute: one message that counts all ten.
TEST_F(CoreAlertsTest, TenSilentBellsInAMinuteMakeOneMessage)
{
    start();
    QList<PlanRow> rows;
    for (int i = 0; i < 10; ++i) {
        // Starts run from 08:00:00 to 08:00:54 in steps of 6 s, and each is ticked a second later.
        const QString start = QTime(8, 0, i * 6).toString("HH:mm:ss");
        rows.append({start, "08:30:00", file(QStringLiteral("s%1.wav").arg(i), 30, true)});
    }
    core->scheduler().dayPlan().getsgrid2data(records(rows));
    QSignalSpy problems(core.get(), &Core::soundProblem);
    for (int i = 0; i < 10; ++i) {
        tick(QTime(8, 0, i * 6 + 1));
        // Each bell gets 2.6 s of its 30 s file, so the silence must be found while it is still
        // playing.
        pass(2100);
        pass(500);
    }
    // Checked before the wait: all ten problems were raised, so a single message below can only
    // come from gathering them.
    ASSERT_EQ(problems.count(), 10);
    AlertQueue &alerts = *core->alerts();
    // handled() counts the problems taken in and sent() the messages that went out, here ten
    // against one.
    ASSERT_TRUE(waitFor([&] { return alerts.sent() == 1 && alerts.handled() == 10; }))
        << alerts.lastError().toStdString();
    ASSERT_EQ(smtp.count(), 1);
    EXPECT_TRUE(
        alertpeers::parseMail(smtp.items().first()).subject.endsWith(QStringLiteral("(共 10 次)")));
    ASSERT_EQ(http.count(), 1);
    EXPECT_EQ(alertpeers::parseCall(http.items().first()).json.value("count").toInt(), 10);
}

// A mail server that never answers, and one that refuses the login: the next bell is launched
// and sounds at its tick (while the worker still waits on the silent server); the failure then
// shows on the status bar and says why.
class CoreAlertFailure : public CoreAlertsTest, public ::testing::WithParamInterface<bool>
{
};

// The parameter is true for the server that never answers and false for the refused login. The
// silent bell raises the alert, and a second bell is then rung and measured while that alert
// fails.
TEST_P(CoreAlertFailure, IsShownAndTheNextBellIsNotHeld)
{
    const bool timeout = GetParam();
    alertpeers::Silent silentServer;
    if (timeout) {
        alertSettings.smtpPort = silentServer.port();
        // Long enough for the second bell to be rehearsed while the send still hangs, and well
        // within the 20 s of waitFor().
        alertSettings.timeoutSeconds = 3;
    } else {
        const QString wrong = dir.filePath("wrong.pw");
        ASSERT_TRUE(testsupport::writeFile(wrong, "not-the-password\n"));
        ASSERT_EQ(::chmod(wrong.toLocal8Bit(), 0600), 0);
        alertSettings.smtpPasswordFile = wrong;
    }
    // With no webhook the mail is the only delivery, so its failure alone decides the result.
    alertSettings.webhookUrl.clear();
    start();
    const QString silent = file("silent.wav", 3, true);
    const QString bell = file("bell.mp3", 3, false);
    core->scheduler().dayPlan().getsgrid2data(
        records({{"08:00:00", "08:00:05", silent}, {"08:00:10", "08:05:00", bell}}));
    tick(QTime(8, 0, 1));
    pass(2100);
    pass(2000);
    core->engine().Cycle_timerTimer();
    AlertQueue &alerts = *core->alerts();
    // Only the hanging send is sure to be seen in progress; a refused login may be over before the
    // first look.
    if (timeout) {
        ASSERT_TRUE(waitFor([&] { return alerts.sending(); }));
    }
    // The spies start after the silent bell, so a count of one means the second bell alone.
    QSignalSpy launched(core.get(), &Core::entryLaunched);
    QSignalSpy recorded(core->soundProof(), &SoundProof::recorded);
    tick(QTime(8, 0, 11));
    pass(30);
    pass(1000);
    pass(3000);
    core->engine().Cycle_timerTimer();
    ASSERT_EQ(launched.count(), 1);
    ASSERT_EQ(recorded.count(), 1);
    const auto r = recorded.first().first().value<playlog::Record>();
    EXPECT_EQ(r.outcome, playlog::Outcome::Sounded);
    // The first poll after the launch comes 30 ms later and already hears sound, hence a delay of
    // exactly 30.
    EXPECT_EQ(r.delayMs, 30);
    if (timeout) {
        EXPECT_TRUE(alerts.sending()) << "the bell went while the send still waited";
    }
    ASSERT_TRUE(waitFor([&] { return alerts.failures() == 1; }));
    // One more turn of the event loop, so that anything still queued by the failure can reach the
    // status bar.
    QTest::qWait(0);
    const QString panel = core->status().panel(StatusBarModel::kPanels - 1);
    EXPECT_TRUE(panel.startsWith(Core::kAlertFailedPrefix)) << panel.toStdString();
    EXPECT_TRUE(panel.contains(timeout ? QStringLiteral("超时") : QStringLiteral("拒绝了登录")))
        << panel.toStdString();
    // The reason shown to the operator must not quote the password from the file.
    EXPECT_FALSE(panel.contains(QStringLiteral("not-the-password")));
    EXPECT_EQ(smtp.count(), 0);
}

// Names the two cases in the test output instead of numbering them.
INSTANTIATE_TEST_SUITE_P(Send, CoreAlertFailure, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "TimedOut" : "LoginRefused");
                         });

// An emergency drill and its all-clear: one webhook each, marked as a drill.
TEST_F(CoreAlertsTest, EmergencyAndAllClearAreSentMarkedAsDrill)
{
    // Leaves the webhook as the only channel for both events; sent() still counts them.
    alertSettings.mailEvents = QStringList{"silent"};
    start();
    clock.set(QDateTime(QDate(2026, 1, 5), QTime(9, 0, 0)));
    // startEmergency returns the reason for a refusal, so an empty string means that it began.
    ASSERT_EQ(
        core->commands().startEmergency(QStringLiteral("火警疏散"), true, QStringLiteral("窗口")),
        QString());
    // The all-clear follows at once, yet the two are sent as separate messages and arrive in the
    // order they happened.
    ASSERT_TRUE(core->emergency().allClear(QStringLiteral("窗口")).ok);
    AlertQueue &alerts = *core->alerts();
    ASSERT_TRUE(waitFor([&] { return alerts.sent() == 2; })) << alerts.lastError().toStdString();
    ASSERT_EQ(http.count(), 2);
    const QJsonObject began = alertpeers::parseCall(http.items().at(0)).json;
    const QJsonObject cleared = alertpeers::parseCall(http.items().at(1)).json;
    EXPECT_EQ(began.value("event").toString(), "emergency");
    EXPECT_EQ(cleared.value("event").toString(), "allclear");
    EXPECT_TRUE(began.value("drill").toBool());
    EXPECT_TRUE(cleared.value("drill").toBool());
    EXPECT_TRUE(
        began.value("details").toArray().at(0).toString().contains(QStringLiteral("火警疏散")));
    EXPECT_EQ(smtp.count(), 0) << "e-mail was chosen for silent bells only";
}

// The sound output lost and back: the watch's looks (the test's, in place of its timer) put it
// on the status bar and send one webhook each; a loss that lasts through more looks is told
// once.
TEST_F(CoreAlertsTest, TheOutputLostAndBackIsShownAndSent)
{
    alertSettings.mailEvents = QStringList{"silent"};
    start();
    OutputWatch *watch = core->outputWatch();
    ASSERT_NE(watch, nullptr);
    // A look before the loss, so that what follows is a change from a working output.
    watch->check();
    audio->setOutputAvailable(false);
    watch->check();
    // The second look finds the output still gone and must add nothing; the count of 1 below
    // checks it.
    watch->check();
    EXPECT_EQ(core->status().panel(StatusBarModel::kPanels - 1), Core::kOutputLostMessage);
    AlertQueue &alerts = *core->alerts();
    // Waits for the loss to be sent before the output returns, which fixes the order of the two
    // calls read below.
    ASSERT_TRUE(waitFor([&] { return alerts.sent() == 1; })) << alerts.lastError().toStdString();
    audio->setOutputAvailable(true);
    watch->check();
    // Only the beginning is compared, as more text may follow the message; the loss above must
    // match exactly.
    EXPECT_TRUE(
        core->status().panel(StatusBarModel::kPanels - 1).startsWith(Core::kOutputBackMessage));
    ASSERT_TRUE(waitFor([&] { return alerts.sent() == 2; })) << alerts.lastError().toStdString();
    ASSERT_EQ(http.count(), 2);
    const QJsonObject gone = alertpeers::parseCall(http.items().at(0)).json;
    const QJsonObject back = alertpeers::parseCall(http.items().at(1)).json;
    EXPECT_EQ(gone.value("event").toString(), "outputlost");
    EXPECT_EQ(gone.value("details").toArray().at(0).toString(), Core::kOutputLostMessage);
    EXPECT_EQ(back.value("event").toString(), "outputback");
    EXPECT_EQ(gone.value("count").toInt(), 1);
    EXPECT_EQ(smtp.count(), 0) << "e-mail was chosen for silent bells only";
}

} // namespace
