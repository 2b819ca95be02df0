// The built program with its web page switched on, opened in a real headless Chromium driven
// through chromedriver: log in, see today's plan, pause and resume the bell system, audition
// an entry and hear it in SDL's disk capture, start a drill and give the all-clear. Screenshots at
// phone and desktop width go to $TOLVANE_SCREENSHOT_DIR when it is set.
#include "base/settings.h"
#include "services/password.h"
#include "store/accounts.h"
#include "store/connection.h"
#include "store/tdm.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace
{

// Chinese characters and digits together, so the password has to come through the JSON to
// chromedriver, the page's form and the program's check unchanged.
const QString kPassword = QStringLiteral("铃声2026");
// The WebDriver standard fixes this key for element references; find() reads the element's id from
// under it.
const QByteArray kElement = "element-6066-11e4-a52e-4f735466cecf";

// Binding to port 0 makes the system pick an unused port. The number is read while the probe still
// listens, and the port is released when the probe goes out of scope, so the process meant to use
// it can bind it. Gives 0 when even the probe could not listen.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

void stopProcess(QProcess &p)
{
    // A process that never started or has already ended is left alone, so this may be called after
    // any stage of a failed start.
    if (p.state() == QProcess::NotRunning)
        return;
    // Asks first and forces later: up to 10 s for an orderly exit, then a kill and up to 5 s more,
    // so a stuck process holds the test for about 15 s at most.
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

// A W3C WebDriver client over chromedriver's HTTP port; every call waits 60 s at most.
class WebDriver
{
public:
    explicit WebDriver(quint16 port) : m_base(QStringLiteral("http://127.0.0.1:%1").arg(port)) {}
    // Lets the client exist before the driver's port is known: PageRun builds it with port 0 and
    // sets the real one in open().
    void setPort(quint16 port) { m_base = QStringLiteral("http://127.0.0.1:%1").arg(port); }

    // The answer's "value", or an undefined value with `error` set.
    QJsonValue call(const QByteArray &method, const QString &path,
                    const QJsonObject &body = QJsonObject(), QString *error = nullptr)
    {
        QNetworkRequest request(QUrl(m_base + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // A GET goes out without a body. Other methods carry a JSON object, `{}` when the caller
        // gave none, because WebDriver refuses a POST whose body is not a JSON object.
        QNetworkReply *reply = m_net.sendCustomRequest(
            request, method,
            method == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact));
        // A local event loop turns the asynchronous request into a blocking call. It ends on the
        // reply or after 60 s, whichever comes first. The timer is bound to the loop, so one still
        // pending when the call returns is dropped with it and cannot fire into a dead object.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        // Taken right after the loop, since this is what tells a finished reply from one the timer
        // cut short.
        const bool done = reply->isFinished();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        // A timeout is told first, as its status means nothing. A refused connection does finish,
        // but without an HTTP status, so it reads as 0 and gives a text starting with "0". A
        // driver error keeps the whole answer in the text, which is where click() looks for "stale
        // element".
        if (error)
            *error = !done           ? QStringLiteral("no answer")
                     : status != 200 ? QStringLiteral("%1 %2").arg(status).arg(
                                           QString::fromUtf8(QJsonDocument(answer).toJson()))
                                     : QString();
        // WebDriver error answers also carry a "value", an object describing the error. Callers
        // convert to string, bool or number, and such an object converts to "", false or 0, so
        // failure needs no extra check there.
        return answer.value("value");
    }

    // False also while nothing listens on the port yet, because the refused connection sets the
    // error. That makes it fit for polling during the driver's start.
    bool ready()
    {
        QString error;
        return call("GET", "/status", {}, &error).toObject().value("ready").toBool() &&
               error.isEmpty();
    }

    // Ends in '/' until setSession() has stored an id; PageRun's destructor uses that to tell
    // whether there is a session to close.
    QString session() const { return "/session/" + m_session; }
    void setSession(const QString &id) { m_session = id; }

    // Gives "" when nothing matches. It looks once and does not wait, so callers first wait for
    // the page to reach the state that holds the element.
    QString find(const QString &css)
    {
        return call("POST", session() + "/element", {{"using", "css selector"}, {"value", css}})
            .toObject()
            .value(QString::fromLatin1(kElement))
            .toString();
    }
    // Clicks the element `css` names; "" when done, else the driver's error.
    QString click(const QString &css)
    {
        QString error;
        // Five tries at most, each with a freshly found id. Success and errors other than a stale
        // element return at once; after the fifth stale answer that last error is returned.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const QString id = find(css);
            if (id.isEmpty())
                return "no element " + css;
            call("POST", session() + "/element/" + id + "/click", {}, &error);
            // The page may have redrawn the element between the two calls: find it again.
            if (!error.contains(QStringLiteral("stale element")))
                return error;
        }
        return error;
    }
    // Runs `js` with a callback as its last argument and gives what it was called with.
    QJsonValue asyncScript(const QString &js)
    {
        // With an empty "args" list the callback is the script's sole argument, and the call stays
        // open until the script invokes it or the driver's script timeout ends it.
        return call("POST", session() + "/execute/async", {{"script", js}, {"args", QJsonArray()}});
    }
    QJsonValue script(const QString &js)
    {
        // The script runs as a function body, so it needs a `return` to give a value back.
        return call("POST", session() + "/execute/sync", {{"script", js}, {"args", QJsonArray()}});
    }
    // Waits up to 30 s for `js` to give true.
    bool waitFor(const QString &js)
    {
        QElapsedTimer t;
        t.start();
        // The limit is checked between calls, so one that hangs can add its own 60 s to the 30.
        while (t.elapsed() < 30000) {
            // A script that throws, for example because getElementById() gave null on a page still
            // loading, comes back as an error object and reads as false. It counts as "not yet"
            // and is tried again.
            if (script(js).toBool())
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    // Accepts the confirm() box the page shows, once it is there (30 s at most).
    bool acceptConfirm()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            QString error;
            // The driver answers with an error while no box is open, so a click can be followed by
            // this directly, without guessing how long the page takes to ask.
            call("POST", session() + "/alert/accept", {}, &error);
            if (error.isEmpty())
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    QByteArray screenshot(int width, int height)
    {
        // The window keeps this size afterwards, so the clicks after a screenshot happen at its
        // last width.
        call("POST", session() + "/window/rect", {{"width", width}, {"height", height}});
        // The driver sends the PNG as base64 text. A failed call gives an empty array, which the
        // callers' check of the PNG signature catches.
        return QByteArray::fromBase64(call("GET", session() + "/screenshot").toString().toLatin1());
    }

private:
    QNetworkAccessManager m_net;
    QString m_base;
    QString m_session;
};

// The loudest sample of the S16LE capture from byte `from` on.
int peakFrom(const QByteArray &raw, qsizetype from)
{
    int peak = 0;
    // Read in the host's byte order, which matches the little-endian capture on a little-endian
    // machine.
    const auto *s = reinterpret_cast<const int16_t *>(raw.constData());
    // `from` is in bytes and the index in samples of two bytes: from = 5 starts at sample 2, byte
    // 4. An odd last byte, possible while the file is still being written, is left out, and a
    // start at or past the end gives 0. Widening to int before abs() lets -32768 become 32768.
    for (qsizetype i = std::max<qsizetype>(0, from) / 2; i < raw.size() / 2; ++i)
        peak = std::max(peak, std::abs(int(s[i])));
    return peak;
}

TEST(RemoteBrowser, LogInPauseResumeAndAuditionFromAPhonePage)
{
    const QString chromium = QStandardPaths::findExecutable("chromium");
    const QString driver = QStandardPaths::findExecutable("chromedriver");
    // Checked before any process is started, because an ASSERT leaves the test at once and
    // stopProcess() below would not run.
    ASSERT_FALSE(chromium.isEmpty() || driver.isEmpty())
        << "chromium and chromium-driver are needed (scripts/install-deps)";

    QTemporaryDir dir;
    const QString data = dir.path() + "/data";
    const QString runtime = dir.path() + "/run";
    QDir().mkpath(data);
    QDir().mkpath(runtime);
    // XDG_RUNTIME_DIR has to be accessible to its owner alone, mode 0700; Qt complains about other
    // permissions.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString tone = dir.path() + "/tone.wav";
    // Half of full scale puts the tone's peak near 16384, well over the 8000 the capture is tested
    // against. At 30 s it is long enough to be caught by a check that runs every 200 ms.
    ASSERT_TRUE(testsupport::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth",
                                         "30", "sine", "440", "vol", "0.5"}));
    {
        // Lives in its own block, so this object is gone before the program is started on the same
        // data directory.
        TDM tdm(data);
        ASSERT_TRUE(tdm.DataModuleCreate()) << tdm.lastError().toStdString();
        tdm.addTimetable(QStringLiteral("作息时间"));
        tdm.getgriddata(QStringLiteral("作息时间"));
        const auto entry = [&](const QString &name, const QString &start, const QString &end) {
            EntryRecord e;
            e.name = name;
            e.playtime = start;
            e.endtime = end;
            e.filepath = tone;
            // All days are on, so the plan does not depend on the weekday of the date given with
            // --clock.
            e.weekdays.fill(true);
            e.playmodel = QStringLiteral("单曲播放");
            e.scheduling = QStringLiteral("作息时间");
            e.weather = QStringLiteral("全天侯");
            return e;
        };
        // The program's clock starts at 08:00:00. This entry ended at 07:40:00 and must show as
        // done, while the lesson at 09:00:00 must be the next one; the checks on #plan and #next
        // rest on these times.
        EntryRecord morning = entry(QStringLiteral("早操"), "07:30:00", "07:40:00");
        EntryRecord lesson = entry(QStringLiteral("上课铃"), "09:00:00", "09:01:00");
        ASSERT_TRUE(tdm.appendEntry(morning));
        ASSERT_TRUE(tdm.appendEntry(lesson));
    }
    const quint16 port = freePort();
    ASSERT_NE(port, 0);
    // Written before the program starts, so that it comes up with the page on, at the chosen port
    // and with this password.
    Settings settings(data);
    settings.writePwd(password::protect(kPassword));
    settings.writeRemoteOn(true);
    settings.writeRemotePort(port);

    const QString capture = dir.path() + "/out.raw";
    QProcess program;
    // setProcessEnvironment() replaces the whole environment, so the system's own is copied first
    // and PATH and the rest stay available.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("TOLVANE_PLATFORM", "fake");
    env.insert("TOLVANE_DIALOGS", "log");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // SDL's disk driver writes the samples it would play into the file named next, so sound can be
    // tested on a machine without a sound card.
    env.insert("SDL_AUDIODRIVER", "disk");
    env.insert("SDL_DISKAUDIOFILE", capture);
    program.setProcessEnvironment(env);
    program.start(TOLVANE_BINARY, {"--data-dir", data, "--clock", "2026-01-05 08:00:00"});
    ASSERT_TRUE(program.waitForStarted(120000));

    const quint16 driverPort = freePort();
    QProcess chromedriver;
    chromedriver.start(driver, {QStringLiteral("--port=%1").arg(driverPort)});
    ASSERT_TRUE(chromedriver.waitForStarted(60000));
    WebDriver wd(driverPort);
    QElapsedTimer t;
    t.start();
    // waitForStarted() tells that the process runs, not that its HTTP port answers yet, hence the
    // polling.
    while (!wd.ready() && t.elapsed() < 60000)
        QThread::msleep(100);
    ASSERT_TRUE(wd.ready()) << "chromedriver did not start";

    // The profile lies in the temporary directory, so no settings, cookies or cache of the user's
    // own browser play a part and nothing is left behind.
    QJsonArray args{"--headless",
                    "--disable-gpu",
                    "--no-first-run",
                    "--disable-background-networking",
                    "--disable-component-update",
                    "--disable-sync",
                    "--user-data-dir=" + dir.path() + "/profile"};
    // The checks read the Chinese page: the browser asks for it, as a Chinese phone does.
    args.append("--lang=zh-CN");
    const QJsonObject chinese{{"intl.accept_languages", "zh-CN,zh"}};
    // Chromium refuses to start as root with its sandbox on, which is the usual case in a
    // container.
    if (geteuid() == 0)
        args.append("--no-sandbox");
    const QJsonObject caps{
        {"capabilities",
         QJsonObject{{"alwaysMatch",
                      QJsonObject{{"browserName", "chrome"},
                                  {"goog:chromeOptions", QJsonObject{{"binary", chromium},
                                                                     {"args", args},
                                                                     {"prefs", chinese}}}}}}}};
    QString error;
    const QString session =
        wd.call("POST", "/session", caps, &error).toObject().value("sessionId").toString();
    ASSERT_FALSE(session.isEmpty()) << error.toStdString();
    wd.setSession(session);

    const QString page = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    // The program may still be starting: load the page until it is there.
    t.restart();
    bool loaded = false;
    // Stops early when the program has ended rather than trying for the full 120 s. The event loop
    // inside call() is also what lets QProcess notice that exit.
    while (!loaded && t.elapsed() < 120000 && program.state() == QProcess::Running) {
        wd.call("POST", wd.session() + "/url", {{"url", page}});
        // The title tells the program's page from the browser's own error page, which is what a
        // navigation leaves while the port is still closed.
        loaded = wd.script("return document.title === '打铃系统'").toBool();
        if (!loaded)
            QThread::msleep(200);
    }
    ASSERT_TRUE(loaded) << program.readAllStandardError().toStdString();

    // Log in with the program's password.
    EXPECT_TRUE(wd.waitFor("return !document.getElementById('login').hidden"));
    const QString field = wd.find("#password");
    wd.call("POST", wd.session() + "/element/" + field + "/value", {{"text", kPassword}});
    EXPECT_EQ(wd.click("#loginForm button").toStdString(), "");
    // Both rows have to be there before the plan is examined, and an ASSERT is used because the
    // remaining steps make no sense without a login.
    ASSERT_TRUE(wd.waitFor("return !document.getElementById('panel').hidden && "
                           "document.querySelectorAll('#plan tr').length === 2"));
    EXPECT_TRUE(
        wd.waitFor("return document.getElementById('plan').textContent"
                   ".includes('早操') && document.querySelector('#plan tr.done') !== null"));
    EXPECT_TRUE(
        wd.waitFor("return document.getElementById('next').textContent.includes('09:00:00')"));

    const QByteArray phone = wd.screenshot(390, 844);
    // Taken last, so the clicks from here to the emergency screenshot happen in a window of 1280
    // by 800.
    const QByteArray desktop = wd.screenshot(1280, 800);
    EXPECT_TRUE(phone.startsWith("\x89PNG") && desktop.startsWith("\x89PNG"));
    const QString shots = qEnvironmentVariable("TOLVANE_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        testsupport::writeFile(shots + "/remote-phone.png", phone);
        testsupport::writeFile(shots + "/remote-desktop.png", desktop);
    }

    // Pause, then resume, each confirmed in the page's box.
    EXPECT_EQ(wd.click("#bell").toStdString(), "");
    EXPECT_TRUE(wd.acceptConfirm());
    // The same button pauses and resumes, so the paused state must have reached the page before
    // the second click.
    EXPECT_TRUE(wd.waitFor("return document.getElementById('badges').textContent"
                           ".includes('打铃系统已暂停')"));
    EXPECT_EQ(wd.click("#bell").toStdString(), "");
    EXPECT_TRUE(wd.acceptConfirm());
    EXPECT_TRUE(wd.waitFor("return document.getElementById('badges').textContent"
                           ".includes('打铃系统运行中')"));

    // Audition the lesson bell: it is heard in the capture, and the page says it plays.
    const qsizetype before = QFileInfo(capture).size();
    // The whole capture up to now has to be quiet, otherwise a loud peak later would not prove
    // that the audition caused it.
    EXPECT_LT(peakFrom(testsupport::readFile(capture), 0), 50) << "silence before the audition";
    EXPECT_EQ(wd.click("#plan tr:nth-child(2) button").toStdString(), "");
    EXPECT_TRUE(wd.waitFor("return document.getElementById('playing').textContent"
                           ".includes('正在播放')"));
    int peak = 0;
    t.restart();
    // The file grows and the start stays fixed, so each reading covers the earlier one too and the
    // peak cannot fall between rounds.
    while (peak < 8000 && t.elapsed() < 30000) {
        QThread::msleep(200);
        peak = peakFrom(testsupport::readFile(capture), before);
    }
    EXPECT_GT(peak, 8000) << "the audition was not heard";

    // A drill from the page: the tick, one confirmation, the red banner; the all-clear with the
    // password typed again.
    EXPECT_TRUE(
        wd.waitFor("return document.querySelectorAll('#emergencyName option').length === 3"));
    // A select takes a value from script only when such an option exists, hence the wait for the
    // three options before it.
    wd.script("var s = document.getElementById('emergencyName'); s.value = '地震疏散';");
    // Ticked before the start button is clicked, as the banner below must carry the drill mark
    // 【演练】.
    EXPECT_EQ(wd.click("#emergencyDrill").toStdString(), "");
    EXPECT_EQ(wd.click("#emergencyStart").toStdString(), "");
    EXPECT_TRUE(wd.acceptConfirm());
    EXPECT_TRUE(wd.waitFor("return !document.getElementById('emergencyOn').hidden && "
                           "document.getElementById('emergencyBanner').textContent"
                           ".includes('【演练】 紧急广播：地震疏散')"));
    if (!shots.isEmpty())
        testsupport::writeFile(shots + "/remote-emergency.png", wd.screenshot(390, 844));
    const QString clearField = wd.find("#clearPassword");
    // A wrong password first: the all-clear must be refused with a message and the emergency must
    // stay on.
    wd.call("POST", wd.session() + "/element/" + clearField + "/value", {{"text", "wrong"}});
    EXPECT_EQ(wd.click("#allClear").toStdString(), "");
    EXPECT_TRUE(
        wd.waitFor("return document.getElementById('message').textContent.includes('密码错误')"));
    // Read once, without waiting: the refusal is already on the page, so the emergency has to be
    // showing at this very moment.
    EXPECT_TRUE(wd.script("return !document.getElementById('emergencyOn').hidden").toBool());
    // WebDriver types after whatever the field already holds, so the right password arrives intact
    // only if the page emptied the field on the refusal. The id found earlier is reused, which
    // also needs the page not to have replaced the element.
    wd.call("POST", wd.session() + "/element/" + clearField + "/value", {{"text", kPassword}});
    EXPECT_EQ(wd.click("#allClear").toStdString(), "");
    EXPECT_TRUE(wd.waitFor("return !document.getElementById('emergencyIdle').hidden"));

    // Ending the session closes the browser, so it comes before its driver is stopped.
    wd.call("DELETE", wd.session());
    stopProcess(chromedriver);
    stopProcess(program);
    // Looked at after the program has ended, so anything logged during its shutdown counts as
    // well.
    EXPECT_TRUE(testsupport::readFile(data + "/dialogs.log").isEmpty())
        << testsupport::readFile(data + "/dialogs.log").toStdString();
}

// The program with its page on, a chromedriver and a headless Chromium session on it.
class PageRun
{
public:
    // Starts the program at once without waiting for it, so the data directory and settings must
    // be complete beforehand. open() must succeed before logIn() or forcedPost() is used. The
    // driver gets port 0 here as its real port is chosen in open().
    PageRun(const QString &root, const QString &data, const QString &capture, quint16 port)
        : m_driver(0), m_root(root), m_port(port)
    {
        const QString runtime = root + "/run";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("TOLVANE_PLATFORM", "fake");
        env.insert("TOLVANE_DIALOGS", "log");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("SDL_AUDIODRIVER", "disk");
        env.insert("SDL_DISKAUDIOFILE", capture);
        program.setProcessEnvironment(env);
        program.start(TOLVANE_BINARY, {"--data-dir", data, "--clock", "2026-01-05 08:00:00"});
    }
    // Cleans up also when an ASSERT leaves the test early. The test declares its temporary
    // directory before this object, so the processes are stopped before their files are deleted.
    ~PageRun()
    {
        // Without an id the path is just "/session/", and there is no browser to close.
        if (!m_driver.session().endsWith('/'))
            m_driver.call("DELETE", m_driver.session());
        stopProcess(chromedriver);
        stopProcess(program);
    }
    WebDriver &wd() { return m_driver; }

    // Empty when the page is loaded in the browser; otherwise why not.
    QString open(const QString &chromium, const QString &driver)
    {
        if (!program.waitForStarted(120000))
            return "the program did not start";
        const quint16 driverPort = freePort();
        chromedriver.start(driver, {QStringLiteral("--port=%1").arg(driverPort)});
        if (!chromedriver.waitForStarted(60000))
            return "chromedriver did not start";
        m_driver.setPort(driverPort);
        QElapsedTimer t;
        t.start();
        while (!m_driver.ready() && t.elapsed() < 60000)
            QThread::msleep(100);
        QJsonArray args{"--headless",
                        "--disable-gpu",
                        "--no-first-run",
                        "--disable-background-networking",
                        "--disable-component-update",
                        "--disable-sync",
                        "--user-data-dir=" + m_root + "/profile"};
        // The checks read the Chinese page: the browser asks for it, as a Chinese phone does.
        args.append("--lang=zh-CN");
        const QJsonObject chinese{{"intl.accept_languages", "zh-CN,zh"}};
        if (geteuid() == 0)
            args.append("--no-sandbox");
        const QJsonObject caps{
            {"capabilities",
             QJsonObject{{"alwaysMatch",
                          QJsonObject{{"browserName", "chrome"},
                                      {"goog:chromeOptions", QJsonObject{{"binary", chromium},
                                                                         {"args", args},
                                                                         {"prefs", chinese}}}}}}}};
        QString error;
        const QString session = m_driver.call("POST", "/session", caps, &error)
                                    .toObject()
                                    .value("sessionId")
                                    .toString();
        if (session.isEmpty())
            return error;
        m_driver.setSession(session);
        const QString page = QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
        t.restart();
        // Both limits matter: a slow start gets up to 120 s, and a program that exits ends the
        // wait at once with its error output as the reason.
        while (t.elapsed() < 120000 && program.state() == QProcess::Running) {
            m_driver.call("POST", m_driver.session() + "/url", {{"url", page}});
            if (m_driver.script("return document.title === '打铃系统'").toBool())
                return {};
            QThread::msleep(200);
        }
        return "the page did not load: " + QString::fromUtf8(program.readAllStandardError());
    }

    // Logs in on the page's form; true once the panel shows.
    bool logIn(const QString &account, const QString &typed)
    {
        // offsetParent is null while the button or a parent of it is not displayed, so this logs
        // out just when someone is logged in. It lets one test go through several accounts in a
        // row.
        m_driver.script("if (document.getElementById('logout').offsetParent)"
                        " document.getElementById('logout').click();");
        if (!m_driver.waitFor("return !document.getElementById('login').hidden"))
            return false;
        // JSON does the quoting, so a name with quotes or backslashes cannot break the script. The
        // name is wrapped in an array and taken out with [0], because a QJsonDocument holds an
        // array or an object: 用户查看 becomes `["用户查看"][0]`. An empty account clears the field, for a
        // login with the program's own password.
        m_driver.script(
            "document.getElementById('account').value = " +
            QString::fromUtf8(QJsonDocument(QJsonArray{account}).toJson(QJsonDocument::Compact)) +
            "[0];");
        m_driver.call("POST",
                      m_driver.session() + "/element/" + m_driver.find("#password") + "/value",
                      {{"text", typed}});
        m_driver.click("#loginForm button");
        // A login without an account name is shown on the page as 管理员.
        const QString who = account.isEmpty() ? QStringLiteral("管理员") : account;
        // The full-width bracket after the name makes the whole name count, so a longer name that
        // merely begins the same way does not pass.
        return m_driver.waitFor("return !document.getElementById('panel').hidden && "
                                "document.getElementById('who').textContent.startsWith('" +
                                who + "（')");
    }
    // The status of a POST the page's own script would send, with the session's token.
    int forcedPost(const QString &path)
    {
        // Runs inside the page, so the request carries its cookie and its `token` variable like
        // the page's own calls. `path` is pasted between single quotes and must not contain one. A
        // failed fetch or a driver error gives 0, which cannot pass for a 403.
        return m_driver
            .asyncScript("var done = arguments[arguments.length - 1];"
                         "fetch('" +
                         path +
                         "', {method: 'POST', credentials: 'same-origin',"
                         " headers: {'Content-Type': 'application/json', 'X-Tolvane-Token': token},"
                         " body: '{}'}).then(function (r) { done(r.status); })"
                         ".catch(function () { done(0); });")
            .toInt();
    }

    QProcess program;
    QProcess chromedriver;

private:
    WebDriver m_driver;
    QString m_root;
    quint16 m_port;
};

// One login per role on the real page: what the role may not do is hidden or disabled, and
// refused (403) when the page's script sends it anyway. The 编辑 uploads a WAV (kept), a text
// file renamed .wav and a file over the limit (both refused), and adds a bell on the page that
// rings at its time in the capture; the record of changes shows who did it from where.
TEST(RemoteBrowser, EachRoleUploadsAndABellAddedOnThePageRings)
{
    const QString chromium = QStandardPaths::findExecutable("chromium");
    const QString driver = QStandardPaths::findExecutable("chromedriver");
    ASSERT_FALSE(chromium.isEmpty() || driver.isEmpty())
        << "chromium and chromium-driver are needed (scripts/install-deps)";
    QTemporaryDir dir;
    const QString data = dir.path() + "/data";
    QDir().mkpath(data);
    // The Chinese file name is part of the test: it has to come back unchanged in the page's
    // message and in the media directory.
    const QString tone = dir.path() + "/上课铃.wav";
    // 350 kB, under the 1 MB limit set below; big.wav is 2 MB.
    ASSERT_TRUE(testsupport::run("sox", {"-n", "-r", "22050", "-c", "1", "-b", "16", tone, "synth",
                                         "8", "sine", "660", "vol", "0.5"}));
    const QString big = dir.path() + "/big.wav";
    ASSERT_TRUE(testsupport::run(
        "sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", big, "synth", "12", "sine", "440"}));
    const QString text = dir.path() + "/notes.wav";
    // 22 bytes a line, 2200 in all, so it is far below the size limit and can be refused for its
    // content alone.
    testsupport::writeFile(text, QByteArray("这不是声音文件\n").repeated(100));
    {
        TDM tdm(data);
        ASSERT_TRUE(tdm.DataModuleCreate()) << tdm.lastError().toStdString();
        tdm.addTimetable(QStringLiteral("作息时间"));
        WorkerConnection c(tdm.connectionSpec());
        QSqlDatabase db = c.database();
        Accounts::ensureTable(db);
        // Name and password are built from the role's text, for example 用户查看 with pass-查看; the
        // logins below spell them out.
        for (const QString &role : {Accounts::kViewer, Accounts::kDuty, Accounts::kEditor}) {
            Accounts::add(db, QStringLiteral("用户") + role, role,
                          password::protect(QStringLiteral("pass-") + role));
            Accounts::setPassword(db, QStringLiteral("用户") + role,
                                  password::protect(QStringLiteral("pass-") + role), false);
        }
    }
    const quint16 port = freePort();
    ASSERT_NE(port, 0);
    Settings settings(data);
    settings.writePwd(password::protect(kPassword));
    settings.writeRemoteOn(true);
    settings.writeRemotePort(port);
    settings.writeRemoteUploadMb(1);
    const QString capture = dir.path() + "/out.raw";
    // Comes after the accounts and settings are written, since the constructor already starts the
    // program.
    PageRun run(dir.path(), data, capture, port);
    ASSERT_EQ(run.open(chromium, driver).toStdString(), "");
    WebDriver &wd = run.wd();
    // Reads the element's own `hidden` property once, without waiting, so it belongs after logIn()
    // has seen the panel.
    const auto hidden = [&](const char *id) {
        return wd.script(QStringLiteral("return document.getElementById('%1').hidden").arg(id))
            .toBool();
    };

    ASSERT_TRUE(run.logIn(QStringLiteral("用户查看"), QStringLiteral("pass-查看")));
    EXPECT_TRUE(hidden("editor") && hidden("accounts"));
    EXPECT_TRUE(wd.script("return document.getElementById('bell').disabled").toBool());
    // Sent past the disabled button, so the 403 shows that the program itself refuses and does not
    // depend on what the page hides.
    EXPECT_EQ(run.forcedPost("/api/bellsystem"), 403);
    EXPECT_EQ(run.forcedPost("/api/entries/add"), 403);

    ASSERT_TRUE(run.logIn(QStringLiteral("用户值班"), QStringLiteral("pass-值班")));
    EXPECT_TRUE(hidden("editor") && hidden("accounts"));
    // This role may use the bell button but not change timetables or accounts, so the first check
    // turns round and the refusals move to other paths.
    EXPECT_FALSE(wd.script("return document.getElementById('bell').disabled").toBool());
    EXPECT_EQ(run.forcedPost("/api/timetables/add"), 403);
    EXPECT_EQ(run.forcedPost("/api/accounts"), 403);

    ASSERT_TRUE(run.logIn(QStringLiteral("用户编辑"), QStringLiteral("pass-编辑")));
    EXPECT_FALSE(hidden("editor"));
    EXPECT_TRUE(hidden("accounts"));
    EXPECT_EQ(run.forcedPost("/api/stop"), 403);
    EXPECT_EQ(run.forcedPost("/api/accounts/add"), 403);
    // Its sections are filled: the starting presets, the timetables for the calendar.
    EXPECT_TRUE(wd.waitFor("return document.querySelectorAll('#presetRows tr').length === 3 && "
                           "document.querySelectorAll('#caTable option').length === 1"));
    const auto upload = [&](const QString &path) {
        // The old message is cleared so the wait below cannot take the previous upload's result
        // for this one, and the file field is cleared so the next path does not meet an earlier
        // choice.
        wd.script("document.getElementById('upResult').textContent = '';"
                  "document.getElementById('upFile').value = '';");
        // For a file field WebDriver takes the text as the path of the file to choose, so no file
        // dialog opens.
        wd.call("POST", wd.session() + "/element/" + wd.find("#upFile") + "/value",
                {{"text", path}});
        wd.click("#upSend");
        // The progress text 正在上传… is not a result, so the wait goes on until something else stands
        // there.
        wd.waitFor("var t = document.getElementById('upResult').textContent;"
                   "return t !== '' && t !== '正在上传…';");
        return wd.script("return document.getElementById('upResult').textContent").toString();
    };
    EXPECT_EQ(upload(tone), QStringLiteral("已上传: 上课铃.wav"));
    EXPECT_TRUE(upload(text).contains(QStringLiteral("不是可以播放的声音文件")));
    EXPECT_EQ(upload(big), QStringLiteral("文件太大"));
    // Hidden files are listed too, so a partial or temporary file left by a refused upload would
    // also fail this.
    EXPECT_EQ(QDir(data + "/media").entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("上课铃.wav")});

    // A bell some seconds ahead of the program's clock, with the uploaded sound.
    ASSERT_TRUE(wd.waitFor("return document.querySelectorAll('#adFile option').length === 1"));
    // The clock as the page shows it: pushed, and run on by the page between pushes.
    const auto clock = [&] {
        // The first eight characters hold hh:mm:ss; other text gives an invalid time, which the
        // caller checks for.
        return QTime::fromString(
            wd.script("return document.getElementById('clock').textContent").toString().left(8),
            "hh:mm:ss");
    };
    const QTime now = clock();
    ASSERT_TRUE(now.isValid());
    // Twenty seconds leave room to fill in the form and see the row appear before the bell is due.
    const QTime start = now.addSecs(20);
    // With the page's clock at 08:01:10 the bell gets 08:01:30 to 08:02:00. All days are ticked,
    // so it is due today whatever the weekday.
    wd.script(QStringLiteral("document.getElementById('adSubject').value = '上课';"
                             "document.getElementById('adStart').value = '%1';"
                             "document.getElementById('adEnd').value = '%2';"
                             "document.querySelectorAll('#adDays input').forEach("
                             "function (b) { b.checked = true; });")
                  .arg(start.toString("hh:mm:ss"), start.addSecs(30).toString("hh:mm:ss")));
    EXPECT_EQ(wd.click("#adAdd").toStdString(), "");
    ASSERT_TRUE(wd.waitFor("return document.querySelectorAll('#plan tr').length === 1"));
    QElapsedTimer t;
    t.start();
    // Waits until two seconds before the bell, so the silence check covers nearly all the time
    // before it and the capture is measured just ahead of the sound.
    while (clock() < start.addSecs(-2) && t.elapsed() < 60000)
        QThread::msleep(100);
    EXPECT_LT(peakFrom(testsupport::readFile(capture), 0), 50) << "silent before the bell";
    const qsizetype before = QFileInfo(capture).size();
    int peak = 0;
    t.restart();
    while (peak < 8000 && t.elapsed() < 30000) {
        QThread::msleep(200);
        peak = peakFrom(testsupport::readFile(capture), before);
    }
    EXPECT_GT(peak, 8000) << "the bell added on the page did not ring";
    // Ready state 1 means an open connection, so the page is fed by pushes at this point.
    EXPECT_TRUE(wd.script("return push !== null && push.readyState === 1").toBool())
        << "the page's state came pushed";
    // The play log's row of it on the page, with its outcome.
    EXPECT_TRUE(wd.waitFor("var t = document.getElementById('launchRows').textContent;"
                           "return t.includes('上课') && t.includes('已播放');"));
    // Read after the sound was found and its row reached the page, so the four seconds also cover
    // the 200 ms polling and that update: a bell for 08:01:30 must be through all this by
    // 08:01:34.
    const QTime heard = clock();
    EXPECT_LE(start.secsTo(heard), 4) << "heard at " << heard.toString().toStdString();

    // The owner (the program's password) sees the accounts and makes one; its one-time password
    // is shown once.
    ASSERT_TRUE(run.logIn(QString(), kPassword));
    EXPECT_FALSE(hidden("accounts"));
    // Three accounts were added above and the table shows four rows; the new account makes it
    // five. The request after << is sent only on failure, to put the server's status in the
    // message.
    EXPECT_TRUE(wd.waitFor("return document.querySelectorAll('#accountRows tr').length === 4"))
        << run.forcedPost("/api/accounts");
    wd.script("document.getElementById('acName').value = '新同事';"
              "document.getElementById('acRole').value = '查看';");
    EXPECT_EQ(wd.click("#acAdd").toStdString(), "");
    EXPECT_TRUE(wd.waitFor("return document.getElementById('acResult').textContent"
                           ".includes('“新同事”的一次性密码: ') && "
                           "document.querySelectorAll('#accountRows tr').length === 5"));

    // The record shows the upload and the new bell, by the 编辑 from the page's address.
    wd.click("#recRefresh");
    // The owner is logged in by now, so the record has to keep the name 用户编辑 from the earlier
    // login rather than show the present one.
    EXPECT_TRUE(wd.waitFor("var t = document.getElementById('recordRows').textContent;"
                           "return t.includes('增加铃声') && t.includes('上传声音文件') && "
                           "t.includes('用户编辑') && t.includes('网页 127.0.0.1');"));
}

} // namespace
