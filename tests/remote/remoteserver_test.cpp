/*
 * Drives a RemoteServer over real loopback sockets and checks its HTTP, login, role, upload,
 * calendar and push answers against the state of the core beneath it. The fixture builds a Core
 * from fake audio, voices and dialogs on a manual clock; SetUp stores the owner's password and
 * opens a free port before a test sends anything. A call runs from post() or request() through
 * exchange() to exchangeOn(), which pumps the Qt event loop while it waits, because the core lives
 * on the test's own thread. login() and loginAs() leave the session's cookie and token in the
 * fixture, so the latest successful login decides who is asking. Bells follow `clock`, while
 * sessions and lockouts follow `ms`; moving one does not move the other.
 */
#include "remote/remoteserver.h"
#include "remote/webadmin.h"

#include "remote/webserver.h"

#include "audio/playerengine.h"
#include "base/settings.h"
#include "calendar/schoolyear.h"
#include "core/core.h"
#include "editing/emergencypresets.h"
#include "platform/clock.h"
#include "scheduler/emergency.h"
#include "scheduler/planrows.h"
#include "scheduler/scheduler.h"
#include "services/password.h"
#include "speech/textreader.h"
#include "store/emergencystore.h"
#include "store/tdm.h"
#include "testing/fakeaudiolibrary.h"
#include "testing/fakedialogs.h"
#include "testing/fakespeechvoice.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWebSocket>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace
{

// One parsed answer. Header names are stored in lower case, so look-ups must be written
// "set-cookie", not "Set-Cookie"; a header sent twice keeps its last value, since QHash::insert
// replaces.
struct Reply {
    int status = 0; // 0: no answer
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
    // A body that is no JSON object gives an empty object, and its missing keys give the default
    // of toBool(), toInt() and the like. Tests that expect false therefore ask toBool(true), so
    // that a missing key fails them.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// The core over the fakes, on a clock that moves only when told, and the server over it on a
// free port of 127.0.0.1; its own session and lockout clock is `ms`.
class RemoteServerTest : public ::testing::Test
{
protected:
    // Runs while `core` is being constructed and hands the test a plain pointer to the library
    // that the core then owns, so tests can register files and read back what the server asked of
    // it.
    static CoreParts fakes(FakeAudioLibrary *&audio)
    {
        CoreParts parts;
        auto library = std::make_unique<FakeAudioLibrary>();
        // The pointer is taken before the move below, which leaves `library` empty.
        audio = library.get();
        parts.audio = std::move(library);
        const QList<SpeechVoice::Voice> voices{{QStringLiteral("cmn"), QStringLiteral("Chinese")}};
        parts.voice = std::make_unique<FakeSpeechVoice>(voices);
        parts.setupVoice = std::make_unique<FakeSpeechVoice>(voices);
        return parts;
    }

    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test's body, so no test runs against
        // a server that does not listen.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(tdm.DataModuleCreate());
        // The password holds Chinese characters and a space, so an ordinary login also exercises
        // the UTF-8 of the JSON body and the exact comparison.
        settings.writePwd(password::protect(QStringLiteral("校长 pass")));
        // Port 0 lets the system pick a free port, which keeps parallel runs apart; server.port()
        // tells the number afterwards.
        ASSERT_TRUE(server.listen(QStringLiteral("127.0.0.1"), 0))
            << server.errorString().toStdString();
    }

    // Makes an empty file on disk and registers its length with the fake library, so the path
    // exists and has a duration without holding any sound.
    QString file(const QString &name, double seconds)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        audio->addFile(path, seconds);
        return path;
    }

    // Sends `raw` on a fresh connection and reads until the server closes it (10 s at most).
    // `from` names the client's own address: any of 127.0.0.0/8 reaches the server.
    Reply exchange(const QByteArray &raw, const QHostAddress &from = QHostAddress())
    {
        QTcpSocket socket;
        // The bind must come before connectToHost: it fixes the source address, by which the
        // server counts failed logins and connections.
        if (!from.isNull())
            socket.bind(from);
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        return exchangeOn(socket, raw);
    }
    // Sends `raw` once the socket is connected and parses what comes back. The caller has already
    // started the connection, plain or TLS. A Reply with status 0 means that no complete HTTP head
    // arrived.
    static Reply exchangeOn(QTcpSocket &socket, const QByteArray &raw)
    {
        QByteArray in;
        bool sent = false;
        // Bounds the whole exchange, so a server that never closes the connection ends in a failed
        // check and not in a hanging test.
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            // The core works on this thread, so a blocking wait here would also hold up the
            // commands it has to carry out. Each round takes events for about 20 ms and then looks
            // at the socket again.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // The request is written once. On a socket started with connectToHostEncrypted this
            // may come before the handshake has finished; QSslSocket then queues the bytes until
            // it has.
            if (!sent && socket.state() == QAbstractSocket::ConnectedState) {
                socket.write(raw);
                sent = true;
            }
            in += socket.readAll();
            // An unconnected socket marks the end only after the request went out, because a
            // socket can also be unconnected before that. The bytes still buffered are read after
            // the loop.
            if (sent && socket.state() == QAbstractSocket::UnconnectedState)
                break;
        }
        in += socket.readAll();
        Reply reply;
        // The blank line ends the head. Without it, or without an HTTP/1.1 status line, the
        // default Reply is returned, which is what the TLS test expects from clear text.
        const qsizetype headEnd = in.indexOf("\r\n\r\n");
        if (!in.startsWith("HTTP/1.1 ") || headEnd < 0)
            return reply;
        // Splitting at the line feed leaves a carriage return on each line; trimmed() removes it
        // from the values below.
        const QList<QByteArray> lines = in.left(headEnd).split('\n');
        // "HTTP/1.1 " is nine characters long, so mid(9, 3) of "HTTP/1.1 404 Not Found" is "404".
        reply.status = lines.first().mid(9, 3).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // The first colon divides name and value, so a value with colons of its own stays
            // whole.
            const qsizetype colon = lines[i].indexOf(':');
            reply.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                 lines[i].mid(colon + 1).trimmed());
        }
        // Skips the four bytes of the blank line. The body is what came until the connection
        // closed; Content-Length is not compared with it.
        reply.body = in.mid(headEnd + 4);
        return reply;
    }

    // Builds a request as the page would send it, with the fixture's current cookie and token.
    // `withToken` = false leaves the token out while the session stays valid, which isolates the
    // token check.
    Reply request(const QByteArray &method, const QByteArray &path, const QByteArray &body = {},
                  bool withToken = true, const QHostAddress &from = QHostAddress())
    {
        QByteArray raw = method + ' ' + path + " HTTP/1.1\r\nHost: " + host() + "\r\n";
        // Another cookie stands first, so the server has to find its own among several.
        if (!cookie.isEmpty())
            raw += "Cookie: other=1; " + cookie + "\r\n";
        if (withToken && !token.isEmpty())
            raw += "X-Tolvane-Token: " + token + "\r\n";
        // A POST carries a Content-Length even when its body is empty ("Content-Length: 0"); a GET
        // without a body carries none.
        if (!body.isEmpty() || method == "POST")
            raw += "Content-Type: application/json\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\n";
        return exchange(raw + "\r\n" + body, from);
    }

    // The port belongs in it: a Host without the port is answered 421. It is put together at each
    // call because the port is known only after listen().
    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(server.port()); }

    // Logs in as the owner: the body has a password and no name. A failed attempt leaves the
    // fixture's cookie and token as they were, so an earlier session stays in use; loginAs()
    // clears them first.
    Reply login(const QString &typed, const QHostAddress &from = QHostAddress())
    {
        const QByteArray body =
            QJsonDocument(QJsonObject{{"password", typed}}).toJson(QJsonDocument::Compact);
        const Reply r = request("POST", "/api/login", body, true, from);
        if (r.status == 200) {
            // The header reads "name=value; HttpOnly; ..."; a client sends back only the part
            // before the first semicolon.
            cookie = r.headers.value("set-cookie").split(';').first();
            token = r.json().value("token").toString().toLatin1();
        }
        return r;
    }
    // A failure here ends this helper and not the calling test, which then goes on without a
    // session and fails at its next check.
    void logIn() { ASSERT_EQ(login(QStringLiteral("校长 pass")).status, 200); }

    // Logs in as a named account. The old session is forgotten first, so after a refused login the
    // following requests carry no session at all.
    Reply loginAs(const QString &name, const QString &typed,
                  const QHostAddress &from = QHostAddress())
    {
        cookie.clear();
        token.clear();
        const QByteArray body = QJsonDocument(QJsonObject{{"name", name}, {"password", typed}})
                                    .toJson(QJsonDocument::Compact);
        const Reply r = request("POST", "/api/login", body, true, from);
        if (r.status == 200) {
            cookie = r.headers.value("set-cookie").split(';').first();
            token = r.json().value("token").toString().toLatin1();
        }
        return r;
    }
    // Empty `args` still send the two bytes "{}", which is a readable object with every argument
    // missing, not an empty body.
    Reply post(const QByteArray &path, const QJsonObject &args)
    {
        return request("POST", path, QJsonDocument(args).toJson(QJsonDocument::Compact));
    }
    // As the owner: a new account of `role`, its one-time password changed to `pass`; the
    // session is the new account's afterwards.
    void makeAccount(const QString &name, const QString &role, const QString &pass)
    {
        // Accounts are made by the owner, so this replaces whatever session the test had before.
        logIn();
        const Reply made = post("/api/accounts/add", {{"name", name}, {"role", role}});
        ASSERT_EQ(made.status, 200) << made.body.constData();
        // The one-time password is random to the test and appears in this answer, so it has to be
        // kept for the two calls that follow.
        const QString once = made.json().value("password").toString();
        ASSERT_EQ(loginAs(name, once).status, 200);
        // The change keeps the session opened with the one-time password, so the caller can go on
        // as the new account without logging in again.
        ASSERT_EQ(post("/api/password", {{"old", once}, {"new", pass}}).status, 200);
    }
    // The record of changes, newest first.
    QJsonArray recordRows() { return post("/api/record", {}).json().value("rows").toArray(); }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse: the database, settings and clock exist before the core that uses them, and the
    // server goes before the core it refers to. The database and the settings share this
    // directory, which is removed last.
    QTemporaryDir dir;
    FakeDialogs dialogs;
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(7, 59, 0))}; // a Monday
    TDM tdm{dir.path()};
    Settings settings{dir.path()};
    // Must stand before `core`, whose initializer fills it through fakes(). Declared after it, the
    // pointer would be set back to null once the core is built.
    FakeAudioLibrary *audio = nullptr;
    Core core{tdm, settings, clock, dialogs, fakes(audio)};
    std::atomic<qint64> ms{0}; // read on the server's thread
    RemoteServer server{core, [this] { return ms.load(); }};
    // The "name=value" pair of the last successful login. While it is empty no Cookie header is
    // sent.
    QByteArray cookie;
    // The session's token, sent as X-Tolvane-Token beside the cookie; a command needs both.
    QByteArray token;
};

// Only the page and its JSON exist; paths that would name a file elsewhere are unknown.
TEST_F(RemoteServerTest, ServesThePageAndNothingElse)
{
    const Reply page = request("GET", "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.headers.value("content-type").startsWith("text/html"));
    EXPECT_TRUE(QString::fromUtf8(page.body).contains(QStringLiteral("打铃系统")));
    // exchangeOn() relies on this: it takes the closing of the connection as the end of the
    // answer.
    EXPECT_EQ(page.headers.value("connection"), "close");

    // Dot segments plain and percent-encoded, a doubled slash and the bare prefix. Nobody has
    // logged in here, so the 404 also shows that these paths are unknown without a session and do
    // not ask for one with 401.
    for (const char *path : {"/index.html", "/../setinfo.ini", "/%2e%2e/setinfo.ini",
                             "/api/state/../../draft.dat", "//etc/passwd", "/api", "/api/"})
        EXPECT_EQ(request("GET", path).status, 404) << path;
    // The path exists, so the wrong method gives 405 and not 404.
    EXPECT_EQ(request("POST", "/").status, 405);
}

// The page in the browser's language (English or Chinese, the first it names by weight), else in
// the program's; both pages carry the same elements for the same script.
TEST_F(RemoteServerTest, ThePageSpeaksTheBrowsersLanguage)
{
    // Built by hand because request() sends no Accept-Language.
    auto page = [&](const QByteArray &acceptLanguage) {
        QByteArray raw = "GET / HTTP/1.1\r\nHost: " + host() + "\r\n";
        if (!acceptLanguage.isEmpty())
            raw += "Accept-Language: " + acceptLanguage + "\r\n";
        return exchange(raw + "\r\n", QHostAddress());
    };
    // Takes in CJK punctuation as well as ideographs, so a stray full stop "。" left in an English
    // sentence is found too.
    static const QRegularExpression cjk(QStringLiteral("[\\x{3000}-\\x{303f}\\x{4e00}-\\x{9fff}]"));
    const Reply english = page("en-GB,en;q=0.9,zh-CN;q=0.5");
    const Reply chinese = page("zh-CN,zh;q=0.9,en;q=0.8");
    const Reply none = page({});
    ASSERT_EQ(english.status, 200);
    // Tells caches that the answer depends on this request header; without it one browser's page
    // could be shown to another in the wrong language.
    EXPECT_EQ(english.headers.value("vary"), "Accept-Language");
    // The English page keeps in Chinese only the values the server sends, stores or compares
    // (roles, weathers, play modes, the one-time password refusal); every shown text is English.
    QString englishText = QString::fromUtf8(english.body);
    for (const char *kept : {"管理员", "编辑", "值班", "查看", "全天候", "全天侯", "仅晴天",
                             "仅雨天", "单曲播放", "顺序播放", "随机播放", "请先修改一次性密码"})
        englishText.remove(QString::fromUtf8(kept));
    const QRegularExpressionMatch stray = cjk.match(englishText);
    // The message prints 80 characters beginning 40 before the stray one; qMax keeps that start
    // from falling below zero.
    EXPECT_FALSE(stray.hasMatch())
        << "Chinese text on the English page near: "
        << englishText.mid(qMax(0, stray.capturedStart() - 40), 80).toStdString();
    EXPECT_TRUE(english.body.contains("<html lang=\"en\">"));
    EXPECT_TRUE(QString::fromUtf8(chinese.body).contains(QStringLiteral("打铃系统")));
    // The whole body is compared: without the header the answer must be the very page a Chinese
    // browser gets.
    EXPECT_EQ(none.body, chinese.body) << "the program speaks Chinese here";

    static const QRegularExpression id(QStringLiteral("id=\"([A-Za-z]+)\""));
    auto ids = [](const QByteArray &body) {
        QStringList out;
        for (auto it = id.globalMatch(QString::fromUtf8(body)); it.hasNext();)
            out << it.next().captured(1);
        return out;
    };
    // Two empty lists would be equal, so the comparison below means something only if ids were
    // found at all.
    EXPECT_FALSE(ids(english.body).isEmpty());
    // The lists are in document order, so the same ids in another order fail as well.
    EXPECT_EQ(ids(english.body), ids(chinese.body));
}

// Calls the choice directly, without a server. Each row gives the header, the program's language
// and the page's expected one.
TEST(PageLanguage, TheFirstEnglishOrChineseByWeightElseTheProgramsOwn)
{
    // The weight decides before the position: "zh;q=0.4, en;q=0.7" gives English though Chinese
    // comes first. Weight 0 rules a language out, so "en;q=0, zh" gives Chinese. German has no
    // page, so in "de-DE,zh;q=0.2" even a weak Chinese wins over the program's English. Case and
    // region do not matter ("EN-us"), and "*" names no language.
    const struct {
        const char *header;
        UiLanguage program;
        UiLanguage expected;
    } cases[] = {
        {"", UiLanguage::Chinese, UiLanguage::Chinese},
        {"", UiLanguage::English, UiLanguage::English},
        {"en", UiLanguage::Chinese, UiLanguage::English},
        {"EN-us, zh;q=0.5", UiLanguage::Chinese, UiLanguage::English},
        {"zh-TW,en;q=0.8", UiLanguage::English, UiLanguage::Chinese},
        {"zh;q=0.4, en;q=0.7", UiLanguage::Chinese, UiLanguage::English},
        {"de-DE,fr;q=0.9", UiLanguage::English, UiLanguage::English},
        {"de-DE,zh;q=0.2", UiLanguage::English, UiLanguage::Chinese},
        {"en;q=0, zh", UiLanguage::English, UiLanguage::Chinese},
        {"eng, zhx", UiLanguage::Chinese, UiLanguage::Chinese}, // other languages' tags
        {"*", UiLanguage::English, UiLanguage::English},
    };
    for (const auto &c : cases)
        EXPECT_EQ(remote::pageLanguage(c.header, c.program), c.expected) << c.header;
}

// Malformed HTTP, a 10 MB body, an endless head: the right code each time, and the server
// answers the next request as before.
TEST_F(RemoteServerTest, RefusesBadHttpAndKeepsServing)
{
    EXPECT_EQ(exchange("HELLO\r\n\r\n").status, 400);
    // Bare line feeds in place of CRLF are refused, not tolerated.
    EXPECT_EQ(exchange("GET / HTTP/1.1\nHost: a\n\n").status, 400);
    // A body must come with a Content-Length; a chunked one is refused.
    EXPECT_EQ(
        exchange("POST /api/login HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n").status,
        400);
    const QByteArray big(10 * 1024 * 1024, 'x');
    // No Host is sent, yet the answer is 413 and not the 400 that a missing Host gets elsewhere:
    // the announced length is judged first.
    EXPECT_EQ(exchange("POST /api/login HTTP/1.1\r\nContent-Length: " +
                       QByteArray::number(big.size()) + "\r\n\r\n" + big)
                  .status,
              413);
    // One header of 20000 bytes goes beyond what a head may hold, and this too is found before the
    // missing Host.
    EXPECT_EQ(exchange("GET / HTTP/1.1\r\nX: " + QByteArray(20000, 'a') + "\r\n\r\n").status, 431);
    // An ordinary request must still be served after the five bad ones.
    EXPECT_EQ(request("GET", "/").status, 200);
}

// The login: an empty program password refuses it with its message; a wrong one is 401; the
// right one gives a fresh HttpOnly SameSite=Strict cookie with 256 random bits and a token.
TEST_F(RemoteServerTest, LoginAndTheSessionCookie)
{
    // The path is known, but without a session it answers 401.
    EXPECT_EQ(request("GET", "/api/state").status, 401);

    // With no password set even an equal, empty one is refused, so an unset password does not open
    // the server to anyone. The running server must follow the changed setting without a restart.
    settings.writePwd(QString());
    const Reply refused = login(QString());
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.json().value("message").toString(), RemoteServer::kNoPasswordMessage);
    EXPECT_FALSE(refused.headers.contains("set-cookie"));

    settings.writePwd(password::protect(QStringLiteral("校长 pass")));
    EXPECT_EQ(login(QStringLiteral("校长 pass ")).status, 401) << "compared exactly as typed";
    // Readable JSON without a "password" is a bad request (400), not a wrong password (401).
    EXPECT_EQ(request("POST", "/api/login", "{\"pwd\":1}").status, 400);

    const Reply first = login(QStringLiteral("校长 pass"));
    ASSERT_EQ(first.status, 200);
    const QByteArray setCookie = first.headers.value("set-cookie");
    EXPECT_TRUE(setCookie.contains("HttpOnly")) << setCookie.constData();
    EXPECT_TRUE(setCookie.contains("SameSite=Strict")) << setCookie.constData();
    // 64 hexadecimal digits of four bits each make the 256 bits.
    EXPECT_TRUE(QRegularExpression("^tolvane_session=[0-9a-f]{64}$")
                    .match(QString::fromLatin1(cookie))
                    .hasMatch())
        << cookie.constData();
    EXPECT_EQ(token.size(), 64);
    // Kept to show that a second login with the same password gets another id.
    const QByteArray firstCookie = cookie;
    // The page's state requests keep the sound output awake, those refused do not.
    const size_t awake = audio->keptAwake().size();
    EXPECT_EQ(request("GET", "/api/state").status, 200);
    // Exactly one entry more: the accepted state request adds one, while the login before it was
    // already counted in `awake`.
    ASSERT_EQ(audio->keptAwake().size(), awake + 1);
    EXPECT_EQ(audio->keptAwake().back(), RemoteServer::kPresenceAwakeMs);

    ASSERT_EQ(login(QStringLiteral("校长 pass")).status, 200);
    // An id that came back a second time would let whoever knew the old one share the new session.
    EXPECT_NE(cookie, firstCookie);
    cookie = "tolvane_session=" + QByteArray(64, '0');
    EXPECT_EQ(request("GET", "/api/state").status, 401) << "an id the server never gave";
    EXPECT_EQ(audio->keptAwake().size(), awake + 1);
}

// Twelve hours without a request end a session; a request before that keeps it alive.
TEST_F(RemoteServerTest, SessionEndsAfterTwelveHoursIdle)
{
    logIn();
    // Each step stays one second below the limit, but the two together come to nearly twice the
    // limit. The second request passes only if the first one started the idle time afresh.
    ms += RemoteServer::kSessionIdleMs - 1000;
    EXPECT_EQ(request("GET", "/api/state").status, 200);
    ms += RemoteServer::kSessionIdleMs - 1000;
    EXPECT_EQ(request("GET", "/api/state").status, 200);
    // One millisecond beyond the limit since the last request. The refused GET must not revive the
    // session either, so the POST after it gets 401 as well.
    ms += RemoteServer::kSessionIdleMs + 1;
    EXPECT_EQ(request("GET", "/api/state").status, 401);
    EXPECT_EQ(request("POST", "/api/stop", "{}").status, 401);
}

// Five wrong passwords lock the address out for a minute, the right one included; a wrong
// password a hundred times never lets anyone in.
TEST_F(RemoteServerTest, FailedLoginsLockTheAddressOut)
{
    // Each of these attempts is still judged (401); the lock shows from the next one on.
    for (int i = 0; i < RemoteServer::kMaxFailedLogins; ++i)
        EXPECT_EQ(login(QStringLiteral("guess")).status, 401) << i;
    const Reply locked = login(QStringLiteral("校长 pass"));
    EXPECT_EQ(locked.status, 429);
    EXPECT_EQ(locked.json().value("message").toString(), RemoteServer::kLockedOutMessage);
    // One millisecond before the end the address is still locked. The two added below bring the
    // total to the lockout plus one millisecond, and the same password is taken.
    ms += RemoteServer::kLockoutMs - 1;
    EXPECT_EQ(login(QStringLiteral("校长 pass")).status, 429);
    ms += 2;
    EXPECT_EQ(login(QStringLiteral("校长 pass")).status, 200);

    // A failed login() leaves the fixture's cookie alone, so it must be emptied here for the check
    // at the end of the test to prove anything.
    cookie.clear();
    token.clear();
    int refusedOutright = 0;
    for (int i = 0; i < 100; ++i) {
        const int status = login(QStringLiteral("guess")).status;
        ASSERT_TRUE(status == 401 || status == 429) << status;
        // The comparison adds 1 for a 429 and 0 for a 401.
        refusedOutright += status == 429;
    }
    // 100 attempts less the 5 that were judged leave 95. The figure rests on kMaxFailedLogins
    // being five and on the successful login above having cleared the earlier failures.
    EXPECT_EQ(refusedOutright, 95) << "the clock stood still: only the first five were tried";
    EXPECT_TRUE(cookie.isEmpty());
}

// Commands act only as a POST with the session's token; GET, a missing or foreign token and
// bad arguments change nothing.
TEST_F(RemoteServerTest, CommandsNeedPostAndTheToken)
{
    logIn();
    // A reference to the live modes. It can be read right after a request because the core changes
    // them on this thread, while exchangeOn() pumps its events.
    const OperatingModes &modes = core.scheduler().modes();
    ASSERT_TRUE(modes.bellSystemOn());

    EXPECT_EQ(request("GET", "/api/bellsystem").status, 405);
    // Arguments in the query do not turn a GET into a command.
    EXPECT_EQ(request("GET", "/api/bellsystem?on=false").status, 405);
    EXPECT_EQ(request("POST", "/api/bellsystem", "{\"on\":false}", false).status, 403);
    // The right token is set aside while one of the same length takes its place, so only its value
    // can be the cause of the refusal.
    const QByteArray mine = token;
    token = QByteArray(64, 'a');
    EXPECT_EQ(request("POST", "/api/bellsystem", "{\"on\":false}").status, 403);
    token = mine;
    // The string "no" is not taken for false: the argument must be a JSON boolean.
    EXPECT_EQ(request("POST", "/api/bellsystem", "{\"on\":\"no\"}").status, 400);
    EXPECT_EQ(request("POST", "/api/bellsystem", "{on:false").status, 400);
    EXPECT_EQ(request("POST", "/api/nothing", "{}").status, 404);
    // Written by hand because request() sends no Origin. Cookie and token are the right ones here,
    // so the Origin alone must bring the refusal. The body {"on":false} is 12 bytes long, as the
    // Content-Length says.
    const QByteArray foreign = "POST /api/bellsystem HTTP/1.1\r\nHost: " + host() +
                               "\r\nOrigin: "
                               "http://evil.example\r\nCookie: " +
                               cookie + "\r\nX-Tolvane-Token: " + token +
                               "\r\nContent-Length: 12\r\n\r\n{\"on\":false}";
    EXPECT_EQ(exchange(foreign).status, 403) << "another site's page";
    EXPECT_TRUE(modes.bellSystemOn()) << "nothing above may have paused it";

    const Reply paused = request("POST", "/api/bellsystem", "{\"on\":false}");
    EXPECT_EQ(paused.status, 200);
    EXPECT_FALSE(modes.bellSystemOn());
    // A command answers with the new state, so the page needs no second request to show it.
    EXPECT_FALSE(paused.json().value("bellSystemOn").toBool(true));
    EXPECT_EQ(request("POST", "/api/bellsystem", "{\"on\":true}").status, 200);
    EXPECT_TRUE(modes.bellSystemOn());

    EXPECT_EQ(request("POST", "/api/weather", "{\"sunny\":false}").status, 200);
    EXPECT_FALSE(modes.sunnyMode());
    EXPECT_EQ(request("GET", "/api/state").json().value("askWeather").toString(),
              OperatingModes::kAskSunnyMode);

    // The session ends on the server: the fixture goes on sending the old cookie and token, and
    // both requests below get 401.
    EXPECT_EQ(request("POST", "/api/logout", "{}").status, 200);
    EXPECT_EQ(request("GET", "/api/state").status, 401);
    EXPECT_EQ(request("POST", "/api/weather", "{\"sunny\":true}").status, 401);
    // The refused command asked for sunny, so the value set earlier must still stand.
    EXPECT_FALSE(modes.sunnyMode());
}

// The state: today's plan with each row's state, the next bell and its countdown, and what
// plays; an audition of a row plays it; stop ends it.
TEST_F(RemoteServerTest, StateAuditionAndStop)
{
    const QString bell = file("bell.mp3", 120);
    const QString music = file("music.mp3", 600);
    // Four rows, counted from 1 in the requests: a bell already over, music for rain that starts
    // in 30 seconds, a bell for Sunday and the next real bell at 08:05. The clock stands at
    // 07:59:00 on a Monday.
    PlanRow past{"07:00:00", "07:10:00", bell};
    PlanRow rainOnly{"07:59:30", "08:30:00", music};
    rainOnly.weather = QStringLiteral("仅雨天");
    PlanRow next{"08:05:00", "08:06:00", bell};
    // The id ties the row to its zone text, which is looked up by id 9 below; the other rows have
    // no such entry.
    next.id = 9;
    PlanRow sunday{"08:01:00", "08:02:00", bell};
    sunday.days = QStringLiteral("7");
    core.scheduler().dayPlan().setZoneTexts({{9, QStringLiteral("东楼、西楼")}});
    core.scheduler().dayPlan().getsgrid2data(records({past, rainOnly, sunday, next}));
    core.scheduler().chkhaveplayed();
    core.scheduler().playmp3Timer();
    logIn();

    QJsonObject s = request("GET", "/api/state").json();
    EXPECT_EQ(s.value("clock").toString(), "07:59:00");
    EXPECT_EQ(s.value("date").toString(), "2026-01-05");
    EXPECT_FALSE(s.value("rehearsalClock").toBool(true));
    QStringList states;
    for (const QJsonValue &row : s.value("plan").toArray())
        states << row.toObject().value("state").toString();
    // The order is that of the plan and not of the times: the Sunday row is listed with the others
    // and only marked as not for today.
    EXPECT_EQ(states, QStringList({"done", "pending", "nottoday", "pending"}));
    // Each row's zones; none: the default output.
    EXPECT_EQ(s.value("plan").toArray().at(3).toObject().value("zones").toString(),
              QStringLiteral("东楼、西楼"));
    EXPECT_EQ(s.value("plan").toArray().at(0).toObject().value("zones").toString(), QString());
    EXPECT_EQ(s.value("next").toObject().value("row").toInt(), 4) << "row 2 is for rain only";
    // From 07:59:00 to 08:05:00 are six minutes, 360 seconds. Rows 2 and 3 start earlier but are
    // passed over, one for its weather and one for its weekday.
    EXPECT_EQ(s.value("next").toObject().value("seconds").toInt(), 360);

    clock.set(QDateTime(QDate(2026, 1, 5), QTime(7, 59, 40)));
    core.scheduler().playmp3Timer(); // sunny: the rain-only row is skipped
    s = request("GET", "/api/state").json();
    EXPECT_EQ(s.value("plan").toArray().at(1).toObject().value("state").toString(), "skipped");
    EXPECT_EQ(s.value("next").toObject().value("row").toInt(), 4);
    // 40 seconds later 320 remain, from 07:59:40 to 08:05:00.
    EXPECT_EQ(s.value("next").toObject().value("seconds").toInt(), 320);
    EXPECT_TRUE(s.value("playing").toObject().value("music").toString().isEmpty());

    // The rows run from 1 to 4, so 0 and 5 lie just outside. A fraction, a number too large for an
    // int and a number sent as text are refused too, not rounded, cut or converted.
    EXPECT_EQ(request("POST", "/api/audition", "{\"row\":0}").status, 400);
    EXPECT_EQ(request("POST", "/api/audition", "{\"row\":5}").status, 400);
    EXPECT_EQ(request("POST", "/api/audition", "{\"row\":1.5}").status, 400);
    EXPECT_EQ(request("POST", "/api/audition", "{\"row\":1e12}").status, 400);
    EXPECT_EQ(request("POST", "/api/audition", "{\"row\":\"2\"}").status, 400);
    // None of the five refused requests may have started a sound.
    EXPECT_FALSE(core.engine().streamPresent());
    // Row 2 was skipped for its weather, yet an audition plays it: the rules of the day do not
    // bind it.
    s = request("POST", "/api/audition", "{\"row\":2}").json();
    EXPECT_EQ(s.value("playing").toObject().value("music").toString(), music);
    EXPECT_TRUE(core.engine().streamPresent());

    // One second after the start of row 4. The scheduled bell takes the place of the audition that
    // is still playing.
    clock.set(QDateTime(QDate(2026, 1, 5), QTime(8, 5, 1)));
    core.scheduler().playmp3Timer();
    s = request("GET", "/api/state").json();
    EXPECT_EQ(s.value("plan").toArray().at(3).toObject().value("state").toString(), "playing");
    EXPECT_EQ(s.value("playing").toObject().value("music").toString(), bell);
    // isNull() is false for a missing key, so "next" must be present with the value null when
    // nothing is left today.
    EXPECT_TRUE(s.value("next").isNull());

    s = request("POST", "/api/stop", "{}").json();
    EXPECT_TRUE(s.value("playing").toObject().value("music").toString().isEmpty());
    // A stopped bell counts as done and not as pending, so it is not announced as the next one
    // again.
    EXPECT_EQ(s.value("plan").toArray().at(3).toObject().value("state").toString(), "done");
}

// The emergency from the page: one request starts it (a drill here), the record names the web
// address; the player's stop and the audition are refused meanwhile; the all-clear needs the
// program's password typed again, and wrong ones count towards the address's lockout.
TEST_F(RemoteServerTest, EmergencyStartsAtOnceAndTheAllClearAsksThePassword)
{
    logIn();
    QJsonObject s = request("GET", "/api/state").json();
    EXPECT_FALSE(s.value("emergency").toObject().value("active").toBool(true));
    // The test has saved no preset, so this one comes with a new database.
    EXPECT_TRUE(s.value("emergencyPresets").toArray().contains(QStringLiteral("火警疏散")));

    EXPECT_EQ(
        request("POST", "/api/emergency", "{\"name\":\"火警疏散\",\"drill\":true}", false).status,
        403)
        << "the session's token is needed";
    // "drill" has no default: a request that leaves it out is refused, so a real alarm cannot
    // start because a field was forgotten. The name must be a string, as the next line checks.
    EXPECT_EQ(request("POST", "/api/emergency", "{\"name\":\"火警疏散\"}").status, 400);
    EXPECT_EQ(request("POST", "/api/emergency", "{\"name\":7,\"drill\":false}").status, 400);
    const Reply unknown = request("POST", "/api/emergency", "{\"name\":\"演习\",\"drill\":false}");
    // The request is well formed but does not fit the stored presets, hence 409 with a message and
    // not 400.
    EXPECT_EQ(unknown.status, 409);
    EXPECT_EQ(unknown.json().value("message").toString(),
              Emergency::unknownMessage(QStringLiteral("演习")));
    EXPECT_FALSE(core.emergency().active());

    // The answer to the command already holds the running emergency, so the page can show it
    // without asking again.
    s = request("POST", "/api/emergency", "{\"name\":\"火警疏散\",\"drill\":true}").json();
    ASSERT_TRUE(core.emergency().active());
    EXPECT_TRUE(core.emergency().drill());
    const QJsonObject e = s.value("emergency").toObject();
    EXPECT_TRUE(e.value("active").toBool());
    EXPECT_TRUE(e.value("drill").toBool());
    EXPECT_EQ(e.value("name").toString(), QStringLiteral("火警疏散"));
    EXPECT_EQ(e.value("started").toString(), QStringLiteral("07:59:00"));
    EXPECT_EQ(EmergencyLog::rows(tdm.Conn1()).last().origin, QStringLiteral("网页 127.0.0.1"));

    const Reply second =
        request("POST", "/api/emergency", "{\"name\":\"封闭校园\",\"drill\":false}");
    // One emergency at a time. The refusal names the one that is running, not the one asked for.
    EXPECT_EQ(second.status, 409);
    EXPECT_TRUE(second.json().value("message").toString().contains(QStringLiteral("火警疏散")));
    EXPECT_EQ(request("POST", "/api/stop", "{}").json().value("message").toString(),
              Emergency::kPlayerHeld);
    EXPECT_EQ(request("POST", "/api/audition", "{\"row\":1}").status, 409);

    // A missing password is a bad request and not a wrong one.
    EXPECT_EQ(request("POST", "/api/allclear", "{}").status, 400);
    const Reply wrong = request("POST", "/api/allclear", "{\"password\":\"guess\"}");
    // 401 would tell the page that its session is gone; 403 keeps it logged in for another try.
    EXPECT_EQ(wrong.status, 403) << "the session stays; only this password was wrong";
    EXPECT_EQ(wrong.json().value("message").toString(), RemoteServer::kWrongPasswordMessage);
    EXPECT_EQ(core.emergency().state(), Emergency::State::Running);

    const QByteArray right =
        QJsonDocument(QJsonObject{{"password", QStringLiteral("校长 pass")}}).toJson();
    EXPECT_EQ(request("POST", "/api/allclear", right).status, 200);
    // The state leaves Running at once, but the emergency may stay active for a while longer,
    // which is why the test waits below before it goes on.
    EXPECT_NE(core.emergency().state(), Emergency::State::Running);
    const EmergencyLogRow cleared = EmergencyLog::rows(tdm.Conn1()).last();
    EXPECT_EQ(cleared.event, EmergencyLog::kAllClear);
    EXPECT_EQ(cleared.origin, QStringLiteral("网页 127.0.0.1"));
    EXPECT_TRUE(cleared.drill);
    // The next request expects that nothing is active any more, so both the voice and the end of
    // the emergency are waited for. qWaitFor pumps the events that the core needs to get there.
    ASSERT_TRUE(core.reader().waitUntilIdle(std::chrono::seconds(10)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !core.emergency().active(); }, 10000));
    EXPECT_EQ(request("POST", "/api/allclear", right).status, 409) << "nothing left to clear";

    // Five wrong all-clear passwords lock the address out, the right one included.
    request("POST", "/api/emergency", "{\"name\":\"封闭校园\",\"drill\":false}");
    ASSERT_TRUE(core.emergency().active());
    // The five answers are not looked at; the next line shows that they counted.
    for (int i = 0; i < RemoteServer::kMaxFailedLogins; ++i)
        request("POST", "/api/allclear", "{\"password\":\"guess\"}");
    EXPECT_EQ(request("POST", "/api/allclear", right).status, 429);
    // The lockout blocks the all-clear and leaves the emergency itself running.
    EXPECT_EQ(core.emergency().state(), Emergency::State::Running);
    ms += RemoteServer::kLockoutMs + 1;
    // The session outlived the lockout, so the same page can give the all-clear without a new
    // login.
    EXPECT_EQ(request("POST", "/api/allclear", right).status, 200);
}

// Switching the active timetable: a position in the list, through the scheduler's own change.
TEST_F(RemoteServerTest, SwitchesTheActiveTimetable)
{
    tdm.addTimetable(QStringLiteral("夏季作息"));
    tdm.addTimetable(QStringLiteral("冬季作息"));
    // The scheduler must have an active timetable before the state can name one; after this it is
    // the first of the two.
    core.scheduler().startup(0, true, true);
    logIn();
    QJsonObject s = request("GET", "/api/state").json();
    EXPECT_EQ(s.value("timetables").toArray().size(), 2);
    EXPECT_EQ(s.value("activeTimetable").toObject().value("name").toString(),
              QStringLiteral("夏季作息"));

    // Positions count from 0 here, unlike the rows of an audition: with two timetables, 2 is the
    // first position past the end.
    EXPECT_EQ(request("POST", "/api/timetable", "{\"index\":2}").status, 400);
    EXPECT_EQ(request("POST", "/api/timetable", "{\"index\":-1}").status, 400);
    s = request("POST", "/api/timetable", "{\"index\":1}").json();
    EXPECT_EQ(s.value("activeTimetable").toObject().value("name").toString(),
              QStringLiteral("冬季作息"));
    // The scheduler itself is asked as well, so an answer that only repeats the request would not
    // pass.
    EXPECT_EQ(core.scheduler().activeTimetableName(), QStringLiteral("冬季作息"));
}

// The state names the term and the rotation week of the day, and none outside them.
TEST_F(RemoteServerTest, TheStateNamesTheTermAndTheWeek)
{
    tdm.addTimetable(QStringLiteral("冬季作息"));
    core.scheduler().startup(0, true, true);
    logIn();
    QJsonObject year = request("GET", "/api/state").json().value("schoolYear").toObject();
    // isNull() is false for a missing key, so both keys must be present with null when no term and
    // no rotation are stored.
    EXPECT_TRUE(year.value("term").isNull());
    EXPECT_TRUE(year.value("week").isNull());

    const QStringList timetables{QStringLiteral("冬季作息")};
    // The save returns its refusal as text; an empty string means that the term was stored.
    ASSERT_EQ(calendar::saveTerm(tdm.Conn1(),
                                 {QStringLiteral("冬季"), QDate(2025, 10, 1), QDate(2026, 4, 30),
                                  QStringLiteral("冬季作息")},
                                 {}, timetables),
              QString());
    // Anchored on 2025-12-29: Monday 2026-01-05 is in week B.
    ASSERT_EQ(
        calendar::saveRotation(
            tdm.Conn1(),
            {QStringLiteral("单双周"), QDate(2025, 12, 29), QString(), {QString(), QString()}}, {},
            timetables),
        QString());
    // Term and rotation were written straight to the database, so the scheduler has to read the
    // day again. From 2025-12-29 to 2026-01-05 are seven days, one whole week after the anchor,
    // which makes it the second of the two weeks: B.
    ASSERT_TRUE(core.scheduler().reloadCalendarDay());
    year = request("GET", "/api/state").json().value("schoolYear").toObject();
    EXPECT_EQ(year.value("term").toString(), QStringLiteral("冬季"));
    EXPECT_EQ(year.value("week").toString(), QStringLiteral("B"));
    EXPECT_EQ(year.value("caption").toString(), QStringLiteral("本周：B 周　作息期：冬季"));
}

// With a certificate and key the page is served over TLS only, and the cookie is Secure;
// files that cannot be read or are no PEM are refused with their reason, and nothing listens.
TEST_F(RemoteServerTest, TlsWithTheNamedCertificateAndKey)
{
    const QString cert = dir.filePath("cert.pem");
    const QString key = dir.filePath("key.pem");
    // Needs the openssl program. It makes a self-signed certificate with its key; the address must
    // stand in subjectAltName, because the client below checks the certificate against 127.0.0.1.
    ASSERT_TRUE(testsupport::run(
        "openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1"}));
    {
        // Servers of their own, which go at the end of the block; the fixture's server keeps
        // running beside them.
        RemoteServer refused(core);
        EXPECT_FALSE(refused.setTlsFiles(cert, dir.filePath("missing.pem")));
        EXPECT_TRUE(refused.errorString().contains("missing.pem"));
        EXPECT_FALSE(refused.listen(QStringLiteral("127.0.0.1"), 0)) << "no plain fallback";
        RemoteServer notPem(core);
        EXPECT_FALSE(notPem.setTlsFiles(key, key)) << "a key is no certificate";
    }
    // It shares the core and the `ms` clock with the fixture's server but has its own port and its
    // own certificate.
    RemoteServer tls(core, [this] { return ms.load(); });
    ASSERT_TRUE(tls.setTlsFiles(cert, key)) << tls.errorString().toStdString();
    ASSERT_TRUE(tls.listen(QStringLiteral("127.0.0.1"), 0));

    const auto overTls = [&](const QByteArray &raw) {
        QSslSocket socket;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        // The client trusts this one certificate as its authority. If the server showed another,
        // the handshake would fail and exchangeOn() would return status 0.
        conf.setCaCertificates(QSslCertificate::fromPath(cert));
        socket.setSslConfiguration(conf);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), tls.port());
        return exchangeOn(socket, raw);
    };
    // host() names the port of the plain server, which this one would refuse as foreign.
    const QByteArray tlsHost = "Host: 127.0.0.1:" + QByteArray::number(tls.port()) + "\r\n";
    const Reply page = overTls("GET / HTTP/1.1\r\n" + tlsHost + "\r\n");
    EXPECT_EQ(page.status, 200);
    const QByteArray body = R"({"password":"校长 pass"})";
    // The local `login` hides the fixture's method, and the fixture's cookie and token stay
    // untouched, so both are read from this answer below.
    const Reply login = overTls("POST /api/login HTTP/1.1\r\n" + tlsHost + "Content-Length: " +
                                QByteArray::number(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(login.status, 200);
    EXPECT_TRUE(login.headers.value("set-cookie").endsWith("; Secure"));

    // The push channel over the same TLS (wss://).
    QWebSocket wss;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates(QSslCertificate::fromPath(cert));
    wss.setSslConfiguration(conf);
    // A browser's WebSocket cannot add headers of its own, so the token travels in the query,
    // while the cookie goes along as a header.
    QNetworkRequest asked(QUrl(QStringLiteral("wss://127.0.0.1:%1/api/events?token=%2")
                                   .arg(tls.port())
                                   .arg(login.json().value("token").toString())));
    asked.setRawHeader("Cookie", login.headers.value("set-cookie").split(';').first());
    QJsonObject pushed;
    QObject::connect(&wss, &QWebSocket::textMessageReceived, [&](const QString &m) {
        pushed = QJsonDocument::fromJson(m.toUtf8()).object();
    });
    wss.open(asked);
    // The state comes without being asked for; a first message is all that is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !pushed.isEmpty(); }, 10000));
    EXPECT_TRUE(pushed.contains("bellSystemOn"));
    wss.close();

    QTcpSocket plain;
    plain.connectToHost(QHostAddress::LocalHost, tls.port());
    // Status 0 means that no HTTP head came back over the clear connection.
    EXPECT_EQ(exchangeOn(plain, "GET / HTTP/1.1\r\n\r\n").status, 0) << "no clear-text answer";
}

// A refused address or port is reported, not fatal.
TEST_F(RemoteServerTest, ListenFailures)
{
    RemoteServer other(core);
    EXPECT_FALSE(other.listen(QStringLiteral("not an address"), 0));
    EXPECT_FALSE(other.errorString().isEmpty());
    // The fixture's server holds this port, so the second listener must report the failure.
    EXPECT_FALSE(other.listen(QStringLiteral("127.0.0.1"), server.port())) << "port in use";
}

// Every failed login counts, whatever its body: four wrong passwords and then a body that
// cannot be read lock the address out as five wrong passwords do.
TEST_F(RemoteServerTest, MalformedLoginBodiesCountTowardsTheLockout)
{
    // Broken JSON, an array, a password that is a number, a missing password and an empty body.
    // Each of them is tried in a round of its own.
    const QList<QByteArray> unreadable = {"{", "[]", "{\"password\":1}", "{\"pwd\":\"校长 pass\"}",
                                          ""};
    for (const QByteArray &body : unreadable) {
        // One failure short of the limit. The unreadable body is then the last that counts: with a
        // limit of five, 4 + 1 locks the address, though its own answer is still 400.
        for (int i = 0; i < RemoteServer::kMaxFailedLogins - 1; ++i)
            ASSERT_EQ(login(QStringLiteral("guess")).status, 401) << body.constData();
        EXPECT_EQ(request("POST", "/api/login", body).status, 400) << body.constData();
        EXPECT_EQ(login(QStringLiteral("校长 pass")).status, 429) << body.constData();
        ms += RemoteServer::kLockoutMs + 1;
        // Each round needs an address without counted failures. By now the lock has run out and a
        // login has succeeded, so the next four guesses are judged again.
        ASSERT_EQ(login(QStringLiteral("校长 pass")).status, 200) << body.constData();
    }
}

// Guesses from many addresses, each below its own lockout, meet a limit of them all together:
// then even the right password waits until the minute has passed.
TEST_F(RemoteServerTest, AllAddressesTogetherGetABoundedNumberOfGuessesAMinute)
{
    int guesses = 0;
    // Two guesses per address stay well below the lockout of a single one. The inner loop checks
    // the total as well, so an odd limit is met exactly and not passed by one.
    for (int host = 2; guesses < RemoteServer::kMaxGuessesPerMinute; ++host) {
        const QHostAddress from(QStringLiteral("127.0.3.%1").arg(host));
        for (int i = 0; i < 2 && guesses < RemoteServer::kMaxGuessesPerMinute; ++i, ++guesses)
            ASSERT_EQ(login(QStringLiteral("guess"), from).status, 401) << guesses;
    }
    // This address has not failed before, so a refusal can come only from the common limit.
    const QHostAddress fresh(QStringLiteral("127.0.4.1"));
    EXPECT_EQ(login(QStringLiteral("guess"), fresh).status, 429);
    const Reply refused = login(QStringLiteral("校长 pass"), fresh);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.json().value("message").toString(), RemoteServer::kLockedOutMessage);
    // An unreadable body does not slip past the limit with a 400.
    EXPECT_EQ(request("POST", "/api/login", "{", true, fresh).status, 429) << "no free guess";
    // After a full minute the earlier guesses no longer count.
    ms += 60 * 1000;
    EXPECT_EQ(login(QStringLiteral("校长 pass"), fresh).status, 200);
}

// A request must name this server in Host, with its port: another name (a page of another
// site that renamed its host to this address) is refused, a missing Host too.
TEST_F(RemoteServerTest, AForeignHostIsRefused)
{
    const QByteArray port = QByteArray::number(server.port());
    // The three loopback names pass with the right port, whatever their case. A missing port,
    // another port or one more part after it is refused. "127.1" is a short spelling of the same
    // address and is refused all the same: only the listed names count.
    const QList<QPair<QByteArray, int>> cases = {
        {"127.0.0.1:" + port, 200},
        {"localhost:" + port, 200},
        {"LocalHost:" + port, 200},
        {"[::1]:" + port, 200},
        {"evil.example:" + port, 421},
        {"evil.example", 421},
        {"127.0.0.1", 421},
        {"127.0.0.1:1", 421},
        {"127.1:" + port, 421},
        {"127.0.0.1:" + port + ":1", 421},
        {"[::1]", 421},
        {"", 421},
    };
    for (const auto &[host, status] : cases)
        EXPECT_EQ(exchange("GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n").status, status)
            << host.constData();
    // A missing Host is malformed HTTP (400); an empty one, as in the last row above, is a foreign
    // name (421).
    EXPECT_EQ(exchange("GET / HTTP/1.1\r\n\r\n").status, 400) << "no Host at all";

    const QByteArray body = R"({"password":"校长 pass"})";
    // The password is right, and Origin and Host agree with each other, so a check of one against
    // the other would pass. Only the unknown name stops it, before any session is given.
    const Reply rebound =
        exchange("POST /api/login HTTP/1.1\r\nHost: evil.example:" + port +
                 "\r\nOrigin: http://evil.example:" + port +
                 "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(rebound.status, 421);
    EXPECT_FALSE(rebound.headers.contains("set-cookie"));
}

// A connection from `from` that sends nothing.
std::unique_ptr<QTcpSocket> idleConnection(quint16 port, const QHostAddress &from)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->bind(from);
    // This only starts the connection; it is made while events run. The caller owns the socket,
    // and destroying it gives up the place on the server.
    socket->connectToHost(QHostAddress::LocalHost, port);
    return socket;
}

// Slow connections from one address take only its share: those beyond are closed at once,
// and a client at another address is served meanwhile.
TEST_F(RemoteServerTest, OneAddressGetsOnlyItsShareOfTheConnections)
{
    const int share = RemoteServer::kMaxConnectionsPerAddress;
    const QHostAddress greedy(QStringLiteral("127.0.5.1"));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < share; ++i)
        held.push_back(idleConnection(server.port(), greedy));
    // The server must have taken the whole share before more arrive, or it would be open which of
    // the connections are the surplus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == share; }, 10000));
    std::vector<std::unique_ptr<QTcpSocket>> beyond;
    for (int i = 0; i < 4 * share; ++i)
        beyond.push_back(idleConnection(server.port(), greedy));
    // Five seconds are less than the 10 s read timeout, so a surplus connection that was merely
    // timed out would fail here.
    for (const auto &socket : beyond)
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return socket->state() == QAbstractSocket::UnconnectedState; }, 5000))
            << "closed at once, not held";
    // The surplus neither raised the count nor pushed out one of those already held, whose sockets
    // are checked next.
    EXPECT_EQ(server.openConnections(), share);
    for (const auto &socket : held)
        EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(request("GET", "/", {}, true, QHostAddress(QStringLiteral("127.0.5.2"))).status, 200);
}

// With every connection taken (slow clients at many addresses), a new one waits in the
// kernel's queue, never accepted beyond the cap; the server closes those that have held a
// place for a second without sending a request and serves it, well before the 10 s cut-off.
TEST_F(RemoteServerTest, AFullServerMakesRoomForAWaitingConnection)
{
    // Asked of the running server, so the test fits whatever number it reports.
    const int cap = server.connectionCap();
    const int share = RemoteServer::kMaxConnectionsPerAddress;
    ASSERT_GE(cap, 1);
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < cap; ++i)
        held.push_back(idleConnection(
            server.port(), QHostAddress(QStringLiteral("127.0.6.%1").arg(1 + i / share))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == cap; }, 10000));

    QTcpSocket waiting;
    // A fresh address, so that only the full server, and not a used-up share, can keep it waiting.
    waiting.bind(QHostAddress(QStringLiteral("127.0.7.1")));
    waiting.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(waiting.waitForConnected(5000)) << "the kernel takes it into its queue";
    // The request is sent before the server has accepted the connection; it lies in the socket's
    // buffer until a place is free.
    waiting.write("GET / HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
    QByteArray in;
    // Half the read timeout is the bar: had the server only waited for the held connections to run
    // out, the answer would come too late. The cap is checked at each poll, so even a brief excess
    // would be seen.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            in += waiting.readAll();
            EXPECT_LE(server.openConnections(), cap);
            return in.contains("\r\n\r\n");
        },
        RemoteServer::kReadTimeoutMs / 2));
    EXPECT_TRUE(in.startsWith("HTTP/1.1 200 ")) << in.left(40).constData();
}

// The page and the login need nothing of the core's thread: they are answered while it is
// busy and takes no events at all, as the bell thread may be.
TEST_F(RemoteServerTest, ThePageAndTheLoginAreServedWhileTheCoreThreadIsBusy)
{
    // Port and host are read before the client thread starts, so that thread does not touch the
    // server object.
    const quint16 port = server.port();
    const QByteArray hostLine = "Host: " + host() + "\r\n";
    std::promise<std::pair<int, int>> statuses;
    std::future<std::pair<int, int>> answered = statuses.get_future();
    std::thread client([&] {
        // Uses Qt's blocking socket calls, since this thread runs no event loop. It returns -1 if
        // there was no connection, 0 if no HTTP answer came, otherwise the status.
        const auto ask = [port](const QByteArray &raw) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (!socket.waitForConnected(5000))
                return -1;
            socket.write(raw);
            socket.waitForBytesWritten(5000);
            QByteArray in;
            // Reads until the server closes the connection or stays silent for 8 seconds; the
            // bytes left over are taken after the loop.
            while (socket.waitForReadyRead(8000))
                in += socket.readAll();
            in += socket.readAll();
            return in.startsWith("HTTP/1.1 ") ? in.mid(9, 3).toInt() : 0;
        };
        const QByteArray body = R"({"password":"校长 pass"})";
        const int page = ask("GET / HTTP/1.1\r\n" + hostLine + "\r\n");
        const int login = ask("POST /api/login HTTP/1.1\r\n" + hostLine + "Content-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
        statuses.set_value({page, login});
    });
    // This thread now blocks without taking events, until the client is done or gives up.
    const bool done = answered.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // The join must come before the assertion: leaving the test with a thread that is still
    // joinable would end the whole program.
    client.join();
    ASSERT_TRUE(done);
    const auto [page, login] = answered.get();
    EXPECT_EQ(page, 200);
    EXPECT_EQ(login, 200);
}

} // namespace

// A new account's one-time password lets it do nothing but change it; the new password works,
// the one-time one no longer does.
TEST_F(RemoteServerTest, AOneTimePasswordMustBeChangedFirst)
{
    logIn();
    // The answer to this request is the one place where the one-time password is read; the tests
    // do not fetch it again.
    const Reply made = post("/api/accounts/add",
                            {{"name", QStringLiteral("李老师")}, {"role", QStringLiteral("值班")}});
    ASSERT_EQ(made.status, 200) << made.body.constData();
    const QString once = made.json().value("password").toString();
    EXPECT_EQ(once.size(), 10);
    // The name alone must be unique; another role does not make it a different account.
    EXPECT_EQ(post("/api/accounts/add",
                   {{"name", QStringLiteral("李老师")}, {"role", QStringLiteral("查看")}})
                  .status,
              409);
    EXPECT_EQ(post("/api/accounts/add",
                   {{"name", QStringLiteral("管理员")}, {"role", QStringLiteral("查看")}})
                  .status,
              403)
        << "the owner's name is the program's password";
    EXPECT_EQ(
        post("/api/accounts/add", {{"name", QStringLiteral("x")}, {"role", QStringLiteral("校长")}})
            .status,
        422);

    // The one-time password opens a real session, marked with mustChange. What follows is 403 and
    // not 401: the account is known but may not do this yet.
    const Reply first = loginAs(QStringLiteral("李老师"), once);
    ASSERT_EQ(first.status, 200);
    EXPECT_TRUE(first.json().value("mustChange").toBool());
    EXPECT_EQ(request("GET", "/api/state").status, 403);
    EXPECT_EQ(post("/api/stop", {}).status, 403);
    // Neither a new password that is too short (422) nor a wrong old one (403) uses up the
    // one-time password; the change right after still works with it.
    EXPECT_EQ(post("/api/password", {{"old", once}, {"new", "short"}}).status, 422);
    EXPECT_EQ(post("/api/password", {{"old", "wrong one"}, {"new", "long enough 1"}}).status, 403);
    ASSERT_EQ(post("/api/password", {{"old", once}, {"new", "long enough 1"}}).status, 200);
    EXPECT_EQ(request("GET", "/api/state").status, 200) << "the same session, changed";
    EXPECT_EQ(request("GET", "/api/state").json().value("role").toString(), QStringLiteral("值班"));

    EXPECT_EQ(loginAs(QStringLiteral("李老师"), once).status, 401);
    // loginAs() forgets the old session first, so this success comes from the new password alone.
    const Reply again = loginAs(QStringLiteral("李老师"), QStringLiteral("long enough 1"));
    EXPECT_EQ(again.status, 200);
    EXPECT_FALSE(again.json().value("mustChange").toBool(true));
}

// Each role may do its own part and gets 403 for the rest, whatever the request's body.
TEST_F(RemoteServerTest, EachRoleIsRefusedWhatItMayNotDo)
{
    const QString bell = file("bell.mp3", 60);
    tdm.addTimetable(QStringLiteral("夏季"));
    // The paths in three groups, by the right they need. A new command belongs in one of them, or
    // its role check goes untested.
    const QByteArray duty[] = {"/api/bellsystem", "/api/weather",   "/api/stop",    "/api/audition",
                               "/api/timetable",  "/api/emergency", "/api/allclear"};
    const QByteArray edit[] = {
        "/api/timetables/add", "/api/timetables/rename", "/api/timetables/delete", "/api/entries",
        "/api/entries/add",    "/api/entries/save",      "/api/entries/delete",    "/api/upload"};
    const QByteArray admin[] = {"/api/accounts", "/api/accounts/add", "/api/accounts/role",
                                "/api/accounts/reset", "/api/accounts/delete"};
    // Which of the first two groups a role may use. The third is refused to all three roles.
    struct Case {
        QString role;
        bool duty, edit;
    };
    for (const Case &c :
         {Case{QStringLiteral("查看"), false, false}, Case{QStringLiteral("值班"), true, false},
          Case{QStringLiteral("编辑"), false, true}}) {
        SCOPED_TRACE(c.role.toStdString());
        // The role is part of the name because the accounts of the earlier rounds still exist.
        makeAccount(QStringLiteral("账户") + c.role, c.role, QStringLiteral("password-") + c.role);
        EXPECT_EQ(request("GET", "/api/state").status, 200);
        EXPECT_EQ(post("/api/record", {}).status, 200);
        EXPECT_EQ(post("/api/playlog", {}).status, 200);
        EXPECT_EQ(request("GET", "/api/record.csv").status, 200);
        // An empty body: a permitted path answers 400 or 409 for it, a forbidden one 403.
        for (const QByteArray &path : duty)
            EXPECT_EQ(post(path, {}).status == 403, !c.duty) << path.constData();
        // The comparison works both ways: 403 where the right is missing, and anything but 403
        // where it is given. A role that is refused too much fails as well.
        for (const QByteArray &path : edit)
            EXPECT_EQ(post(path, {}).status == 403, !c.edit) << path.constData();
        for (const QByteArray &path : admin)
            EXPECT_EQ(post(path, {}).status, 403) << path.constData();
    }
    // Even the permitted requests had no arguments, so neither the bell system nor the list of
    // timetables may have changed.
    EXPECT_TRUE(core.scheduler().modes().bellSystemOn());
    EXPECT_EQ(tdm.timetableNames(), QStringList{QStringLiteral("夏季")});
    // The owner may do everything.
    logIn();
    // The owner's requests have no arguments either, so they may fail, just not for want of the
    // right.
    for (const QByteArray &path : admin)
        EXPECT_NE(post(path, {}).status, 403) << path.constData();
}

// Wrong passwords lock an account after five in a row, from any addresses; the right one then
// is refused too until an 管理员 sets a new password, whose old sessions end.
TEST_F(RemoteServerTest, AnAccountIsLockedAfterRepeatedFailures)
{
    makeAccount(QStringLiteral("王"), QStringLiteral("查看"), QStringLiteral("right password"));
    // Kept to show later that a reset also ends the sessions opened before it.
    const QByteArray oldCookie = cookie;
    for (int i = 0; i < 5; ++i) {
        // Each attempt comes from another address, so no address reaches its own lockout and the
        // account's counter alone is tested.
        const QHostAddress from(QStringLiteral("127.0.0.%1").arg(10 + i));
        const Reply r = loginAs(QStringLiteral("王"), QStringLiteral("wrong"), from);
        // The first four are plain wrong passwords; the fifth is the one that locks the account,
        // and its answer says so already.
        EXPECT_EQ(r.status, i < 4 ? 401 : 403) << i;
    }
    // The right password from an address that has not failed: the lock belongs to the account, not
    // to where the request comes from.
    const Reply locked = loginAs(QStringLiteral("王"), QStringLiteral("right password"),
                                 QHostAddress(QStringLiteral("127.0.0.20")));
    EXPECT_EQ(locked.status, 403);
    EXPECT_EQ(locked.json().value("message").toString(), RemoteServer::kAccountLockedMessage);

    logIn();
    const QJsonArray accounts = post("/api/accounts", {}).json().value("accounts").toArray();
    // The owner is listed first although it was never added, then the one account made here.
    ASSERT_EQ(accounts.size(), 2);
    EXPECT_TRUE(accounts.at(0).toObject().value("owner").toBool());
    EXPECT_TRUE(accounts.at(1).toObject().value("locked").toBool());
    const Reply reset = post("/api/accounts/reset", {{"name", QStringLiteral("王")}});
    ASSERT_EQ(reset.status, 200);
    // Back to the session from before the reset; the owner's cookie would be accepted.
    cookie = oldCookie;
    EXPECT_EQ(request("GET", "/api/state").status, 401) << "its sessions ended with the reset";
    // The reset gives a new one-time password and lifts the lock in the same step.
    EXPECT_EQ(loginAs(QStringLiteral("王"), reset.json().value("password").toString(),
                      QHostAddress(QStringLiteral("127.0.0.21")))
                  .status,
              200);
    // A name that does not exist is only a wrong password.
    EXPECT_EQ(loginAs(QStringLiteral("无此人"), QStringLiteral("x"),
                      QHostAddress(QStringLiteral("127.0.0.22")))
                  .status,
              401);
}

// Waits until the day plan holds `count` rows (the page's change reaches it through the core).
bool planHasRows(Core &core, int count)
{
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // The day plan is reloaded on this thread, so without pumping events the count could not
        // change, however long the wait.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (core.scheduler().dayPlan().entryCount() == count)
            return true;
    }
    return false;
}

// An entry added on the page reaches today's day plan; the entry checks' verdicts come back
// with the field at fault; the page names sounds of the media directory only.
TEST_F(RemoteServerTest, AnEntryAddedOnThePageReachesTheDayPlan)
{
    tdm.addTimetable(QStringLiteral("作息"));
    core.scheduler().startup(0, true, true);
    ASSERT_EQ(core.scheduler().activeTimetableName(), QStringLiteral("作息"));
    makeAccount(QStringLiteral("编辑甲"), QStringLiteral("编辑"), QStringLiteral("editor pass"));

    const QString media = dir.filePath(RemoteServer::kMediaDirName);
    ASSERT_TRUE(QDir().mkpath(media));
    // The temporary QFile creates an empty file and closes it at the end of the statement. The
    // page may name it because it lies in the media directory.
    QFile(media + QStringLiteral("/上课.wav")).open(QIODevice::WriteOnly);
    const QJsonArray all{true, true, true, true, true, true, true};
    // A form that passes as it stands. The cases below change one field each, so the verdict can
    // come only from that field.
    QJsonObject form{{"timetable", QStringLiteral("作息")},
                     {"subject", QStringLiteral("上课")},
                     {"start", "08:00:00"},
                     {"end", "08:00:30"},
                     {"weekdays", all},
                     {"source", "song"},
                     {"file", QStringLiteral("上课.wav")}};
    // `field` is the name that the answer gives to the field at fault. For the unknown timetable
    // it is empty: that is no fault of a field, hence 404 too.
    struct Refused {
        const char *key;
        QJsonValue value;
        int status;
        const char *field;
    };
    // The end before the start, a blank subject, no weekday at all, a path out of the media
    // directory, a source that does not fit the form and a timetable that is not there.
    for (const Refused &r :
         {Refused{"end", "07:00:00", 422, "endtime"}, Refused{"subject", " ", 422, "name"},
          Refused{"weekdays", QJsonArray{false, false, false, false, false, false, false}, 422,
                  "weekdays"},
          Refused{"file", "../setinfo.ini", 422, "file"}, Refused{"source", "text", 422, "source"},
          Refused{"timetable", QStringLiteral("无"), 404, ""}}) {
        QJsonObject bad = form;
        bad.insert(QLatin1String(r.key), r.value);
        const Reply reply = post("/api/entries/add", bad);
        EXPECT_EQ(reply.status, r.status) << r.key;
        EXPECT_EQ(reply.json().value("field").toString(), QLatin1String(r.field)) << r.key;
    }
    // Checked before the good form is sent: a refused one must not have left a row behind.
    EXPECT_EQ(tdm.entriesOf(QStringLiteral("作息")).size(), 0);

    const Reply added = post("/api/entries/add", form);
    ASSERT_EQ(added.status, 200) << added.body.constData();
    // The answer may come before the plan has been reloaded, so the row is waited for and not read
    // at once.
    ASSERT_TRUE(planHasRows(core, 1));
    EXPECT_EQ(core.scheduler().dayPlan().cell(1, DayPlan::Start), QStringLiteral("08:00:00"));
    // The page sends a bare name, while the database keeps the full path in the media directory.
    EXPECT_EQ(tdm.entriesOf(QStringLiteral("作息")).first().filepath,
              QDir(media).filePath(QStringLiteral("上课.wav")));

    // A saved change with a time the check refuses names the field; a good one is taken.
    QJsonObject read = added.json().value("entry").toObject();
    // A save sends two versions: "entry" is what is wanted and "was" is what the page had read.
    // From the second the server can tell whether the row was changed in between.
    QJsonObject change = read;
    // The hour needs two digits and the seconds are not optional; "8:00" is refused rather than
    // completed.
    change.insert("playtime", "8:00");
    Reply saved = post("/api/entries/save", {{"entry", change}, {"was", read}});
    EXPECT_EQ(saved.status, 422);
    EXPECT_EQ(saved.json().value("field").toString(), QStringLiteral("playtime"));
    change.insert("playtime", "07:59:30");
    saved = post("/api/entries/save", {{"entry", change}, {"was", read}});
    ASSERT_EQ(saved.status, 200) << saved.body.constData();
    // As with the added row, the changed time reaches the plan through the event loop after the
    // answer.
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() &&
           core.scheduler().dayPlan().cell(1, DayPlan::Start) != QStringLiteral("07:59:30"))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(core.scheduler().dayPlan().cell(1, DayPlan::Start), QStringLiteral("07:59:30"));

    const QJsonObject newest = recordRows().at(0).toObject();
    EXPECT_EQ(newest.value("who").toString(), QStringLiteral("编辑甲"));
    EXPECT_EQ(newest.value("origin").toString(), QStringLiteral("网页 127.0.0.1"));
    // The record holds both versions as text. The start alone differs here: 08:00:00-08:00:30
    // became 07:59:30-08:00:30.
    EXPECT_TRUE(
        newest.value("before").toString().startsWith(QStringLiteral("08:00:00-08:00:30 上课")));
    EXPECT_TRUE(
        newest.value("after").toString().startsWith(QStringLiteral("07:59:30-08:00:30 上课")));
}

// A row saved in the window while the page had it open: the page's save is refused with what is
// stored now, and the window's change stays.
TEST_F(RemoteServerTest, ARowChangedInTheWindowMeanwhileIsNotOverwritten)
{
    tdm.addTimetable(QStringLiteral("作息"));
    tdm.getgriddata(QStringLiteral("作息"));
    EntryRecord e;
    e.name = QStringLiteral("下课");
    e.playtime = QStringLiteral("09:00:00");
    e.endtime = QStringLiteral("09:00:20");
    e.filepath = QStringLiteral("/tmp/none.wav");
    e.weekdays.fill(true);
    e.playmodel = QStringLiteral("单曲播放");
    e.scheduling = QStringLiteral("作息");
    ASSERT_TRUE(tdm.appendEntry(e));
    makeAccount(QStringLiteral("编辑乙"), QStringLiteral("编辑"), QStringLiteral("editor pass"));

    // What the page would have on screen: the row ending at 09:00:20. It serves as "was" in the
    // requests below.
    const QJsonObject read = post("/api/entries", {{"timetable", QStringLiteral("作息")}})
                                 .json()
                                 .value("entries")
                                 .toArray()
                                 .at(0)
                                 .toObject();
    ASSERT_EQ(read.value("name").toString(), QStringLiteral("下课"));
    // The window's save of the same row.
    e.endtime = QStringLiteral("09:00:40");
    // From here the stored row ends at 09:00:40, which the copy in `read` does not know.
    ASSERT_TRUE(tdm.postEntry(e));

    QJsonObject change = read;
    change.insert("name", QStringLiteral("放学"));
    // The page changed only the name, but its "was" still ends at 09:00:20, so the whole save is
    // refused. The name is not merged into the newer row.
    const Reply stale = post("/api/entries/save", {{"entry", change}, {"was", read}});
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.json().value("field").toString(), QStringLiteral("stale"));
    EXPECT_EQ(stale.json().value("message").toString(), remote::WebAdmin::kStaleMessage);
    // The refusal brings the stored row along, so the page can go on from it without another
    // request.
    EXPECT_EQ(stale.json().value("current").toObject().value("endtime").toString(),
              QStringLiteral("09:00:40"));
    const EntryRecord stored = tdm.entriesOf(QStringLiteral("作息")).first();
    EXPECT_EQ(stored.name, QStringLiteral("下课"));
    EXPECT_EQ(stored.endtime, QStringLiteral("09:00:40"));
    // A delete falls under the same rule: a row that was changed meanwhile is not removed unseen.
    EXPECT_EQ(post("/api/entries/delete", {{"id", stored.id}, {"was", read}}).status, 409);
    EXPECT_EQ(tdm.entriesOf(QStringLiteral("作息")).size(), 1);

    // The other way round: the page saves first, and the window, which read the row before,
    // is told and writes nothing.
    const QJsonObject fresh = stale.json().value("current").toObject();
    QJsonObject renamed = fresh;
    renamed.insert("name", QStringLiteral("放学"));
    // This time "was" is the row as stored, so the save goes through.
    ASSERT_EQ(post("/api/entries/save", {{"entry", renamed}, {"was", fresh}}).status, 200);
    // `stored` was read before the page's rename, so it stands for a window that has not noticed
    // the change.
    EntryRecord windowRow = stored;
    windowRow.endtime = QStringLiteral("09:01:00");
    const EntryVerdict told = tdm.postEntry(windowRow);
    EXPECT_EQ(told.field, EntryField::Stale);
    EXPECT_EQ(told.message, EntryQuery::kChangedElsewhere);
    // The page's new name and the earlier end are both still there: the refused save wrote no part
    // of its row.
    const EntryRecord kept = tdm.entriesOf(QStringLiteral("作息")).first();
    EXPECT_EQ(kept.name, QStringLiteral("放学"));
    EXPECT_EQ(kept.endtime, QStringLiteral("09:00:40"));
    // Read again, the window's change goes in, and a second one after it too.
    windowRow = kept;
    windowRow.endtime = QStringLiteral("09:01:00");
    ASSERT_TRUE(tdm.postEntry(windowRow));
    // The same copy is saved again without being read anew. Its own first save must not count as a
    // change made elsewhere.
    windowRow.endtime = QStringLiteral("09:01:10");
    ASSERT_TRUE(tdm.postEntry(windowRow));
    EXPECT_EQ(tdm.entriesOf(QStringLiteral("作息")).first().endtime, QStringLiteral("09:01:10"));
}

// Timetables made, copied, renamed and deleted on the page; a rename takes the calendar's days
// with it and the day plan follows the active timetable under its new name.
TEST_F(RemoteServerTest, TimetablesNewCopyRenameDelete)
{
    tdm.addTimetable(QStringLiteral("夏季"));
    tdm.getgriddata(QStringLiteral("夏季"));
    EntryRecord e;
    e.name = QStringLiteral("上课");
    e.playtime = QStringLiteral("08:00:00");
    e.endtime = QStringLiteral("08:00:20");
    e.filepath = QStringLiteral("/tmp/none.wav");
    e.weekdays.fill(true);
    e.playmodel = QStringLiteral("单曲播放");
    e.scheduling = QStringLiteral("夏季");
    ASSERT_TRUE(tdm.appendEntry(e));
    core.scheduler().startup(0, true, true);
    makeAccount(QStringLiteral("编辑丙"), QStringLiteral("编辑"), QStringLiteral("editor pass"));

    EXPECT_EQ(post("/api/timetables/add", {{"name", QStringLiteral("夏季")}}).status, 409);
    // Two blanks are no name.
    EXPECT_EQ(post("/api/timetables/add", {{"name", "  "}}).status, 422);
    // "copyOf" fills the new timetable with the entries of another, here the single one made
    // above.
    ASSERT_EQ(post("/api/timetables/add",
                   {{"name", QStringLiteral("冬季")}, {"copyOf", QStringLiteral("夏季")}})
                  .status,
              200);
    EXPECT_EQ(tdm.entriesOf(QStringLiteral("冬季")).size(), 1);
    // A rename onto a name in use is refused, not turned into a merge of the two.
    EXPECT_EQ(post("/api/timetables/rename",
                   {{"from", QStringLiteral("夏季")}, {"to", QStringLiteral("冬季")}})
                  .status,
              409);
    ASSERT_EQ(post("/api/timetables/rename",
                   {{"from", QStringLiteral("夏季")}, {"to", QStringLiteral("夏季作息")}})
                  .status,
              200);
    // The scheduler learns of the new name through its events, so the test waits for it. Without
    // that step the active timetable would be one that no longer exists.
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() &&
           core.scheduler().activeTimetableName() != QStringLiteral("夏季作息"))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(core.scheduler().activeTimetableName(), QStringLiteral("夏季作息"));
    EXPECT_EQ(tdm.entriesOf(QStringLiteral("夏季作息")).size(), 1);
    // The entries go with the timetable, as the count of 0 below shows; a second delete finds
    // nothing and gets 404.
    ASSERT_EQ(post("/api/timetables/delete", {{"name", QStringLiteral("冬季")}}).status, 200);
    EXPECT_EQ(tdm.timetableNames(), QStringList{QStringLiteral("夏季作息")});
    EXPECT_EQ(tdm.entriesOf(QStringLiteral("冬季")).size(), 0);
    EXPECT_EQ(post("/api/timetables/delete", {{"name", QStringLiteral("冬季")}}).status, 404);

    const QJsonArray rows = recordRows();
    ASSERT_GE(rows.size(), 3);
    // Newest first: the delete is row 0 and the rename row 1, with the old and the new name in
    // "before" and "after". The refused requests left no rows between them.
    EXPECT_EQ(rows.at(0).toObject().value("what").toString(), QStringLiteral("删除作息时间表"));
    EXPECT_EQ(rows.at(1).toObject().value("before").toString(), QStringLiteral("夏季"));
    EXPECT_EQ(rows.at(1).toObject().value("after").toString(), QStringLiteral("夏季作息"));
}

// Commands from the page are recorded with the account and the address; the CSV export holds
// the same rows and keeps a spreadsheet from running a cell.
TEST_F(RemoteServerTest, CommandsAreRecordedAndExported)
{
    // A name that a spreadsheet would take for a formula. It is stored and shown on the page as
    // typed; only the export changes it.
    makeAccount(QStringLiteral("=HYPERLINK(1)"), QStringLiteral("值班"),
                QStringLiteral("duty pass 1"));
    ASSERT_EQ(post("/api/bellsystem", {{"on", false}}).status, 200);
    ASSERT_EQ(post("/api/bellsystem", {{"on", true}}).status, 200);
    QJsonArray rows;
    const QDeadlineTimer deadline(10000);
    // The record may lag behind the answer to a command, so it is asked for until four rows are
    // there. They are, newest first: the bells resumed, the bells paused, the account's own
    // password changed, and the account added by the owner.
    while (!deadline.hasExpired() && rows.size() < 4)
        rows = recordRows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.at(0).toObject().value("what").toString(), QStringLiteral("运行打铃"));
    EXPECT_EQ(rows.at(1).toObject().value("what").toString(), QStringLiteral("暂停打铃"));
    EXPECT_EQ(rows.at(1).toObject().value("who").toString(), QStringLiteral("=HYPERLINK(1)"));
    EXPECT_EQ(rows.at(2).toObject().value("what").toString(), QStringLiteral("修改自己的密码"));
    EXPECT_EQ(rows.at(3).toObject().value("who").toString(), QStringLiteral("管理员"));

    const Reply csv = request("GET", "/api/record.csv");
    ASSERT_EQ(csv.status, 200);
    EXPECT_TRUE(csv.headers.value("content-type").startsWith("text/csv"));
    // The three bytes of the UTF-8 mark let a spreadsheet read the Chinese text correctly; mid(3)
    // below cuts them off before the lines are compared.
    EXPECT_TRUE(csv.body.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(csv.body.mid(3)).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.at(0), QStringLiteral("时间,操作者,来源,内容,修改前,修改后"));
    // The apostrophe in front makes the cell plain text. The two commas at the end are the empty
    // "before" and "after" of a command.
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral(",'=HYPERLINK(1),网页 127.0.0.1,运行打铃,,")))
        << lines.at(1).toStdString();
}

// Uploads: a sound is decoded before it is linked into the media directory under its cleaned
// name; a renamed text file, a name that is no sound's, a name that is taken, and a body over
// the limit (refused from its head, before it is read) are refused and leave nothing behind.
TEST_F(RemoteServerTest, UploadsAreDecodedCleanedAndBounded)
{
    // The fixture's decoder: a file whose bytes begin as a WAV does.
    audio->setTestHook([this](const QString &path) {
        // Only a file beginning with RIFF gets a length of one second. Any other stays unknown to
        // the library, which is how the text file below fails to decode.
        QFile f(path);
        if (f.open(QIODevice::ReadOnly) && f.read(4) == "RIFF")
            audio->addFile(path, 1);
    });
    // The body is the sound itself and the name travels in a header, which is why Chinese names
    // are percent-encoded first.
    const auto upload = [this](const QByteArray &name, const QByteArray &bytes) {
        QByteArray raw = "POST /api/upload HTTP/1.1\r\nHost: " + host() + "\r\nCookie: " + cookie +
                         "\r\nX-Tolvane-Token: " + token + "\r\nX-Tolvane-Filename: " + name +
                         "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                         QByteArray::number(bytes.size()) + "\r\n\r\n" + bytes;
        return exchange(raw);
    };
    // 4 + 65536 bytes: too much for an ordinary request, as the next check shows, but little for
    // an upload.
    const QByteArray wav = "RIFF" + QByteArray(64 * 1024, '\1');
    const QString media = dir.filePath(RemoteServer::kMediaDirName);

    makeAccount(QStringLiteral("值班甲"), QStringLiteral("值班"), QStringLiteral("duty pass 1"));
    // The larger limit for bodies belongs to the right to upload. Without that right the length is
    // refused (413) before the role could be (403).
    EXPECT_EQ(upload("a.wav", wav).status, 413) << "no upload place for a role without the right";
    makeAccount(QStringLiteral("编辑丁"), QStringLiteral("编辑"), QStringLiteral("editor pass"));
    // The directories in front of the name are dropped, and the blank and the Chinese characters
    // stay.
    const Reply ok = upload(QUrl::toPercentEncoding(QStringLiteral("../../上课 铃.wav")), wav);
    ASSERT_EQ(ok.status, 200) << ok.body.constData();
    EXPECT_EQ(ok.json().value("name").toString(), QStringLiteral("上课 铃.wav"));
    QFile stored(media + QStringLiteral("/上课 铃.wav"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // Decoding is only a test: the stored bytes are those that were sent.
    EXPECT_EQ(stored.readAll(), wav);

    EXPECT_EQ(upload("notes.wav", "just some text\n").status, 422);
    // The bytes would decode, but the ending is not that of a sound.
    EXPECT_EQ(upload("notes.txt", wav).status, 422);
    // The name is taken after the first upload. The newer file is refused and does not replace the
    // older one.
    EXPECT_EQ(upload(QUrl::toPercentEncoding(QStringLiteral("上课 铃.wav")), wav).status, 409);
    // The head announces 50 MiB and one byte, and no body follows. A server that waited for the
    // body first could not answer in time.
    const QByteArray head = "POST /api/upload HTTP/1.1\r\nHost: " + host() +
                            "\r\nCookie: " + cookie + "\r\nX-Tolvane-Token: " + token +
                            "\r\nX-Tolvane-Filename: big.wav\r\nContent-Length: " +
                            QByteArray::number(50LL * 1024 * 1024 + 1) + "\r\n\r\n";
    EXPECT_EQ(exchange(head).status, 413);
    // Hidden files are listed as well, so a temporary file left by a refused upload would show up
    // here.
    EXPECT_EQ(QDir(media).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("上课 铃.wav")});
    EXPECT_EQ(recordRows().at(0).toObject().value("what").toString(),
              QStringLiteral("上传声音文件"));
}

// The calendar from the page: a no-broadcast date for today reaches the running day at once; a
// special day needs a timetable that exists; terms go through the school year's checks. The
// emergency presets take sounds of the media directory only, with the editor's checks.
TEST_F(RemoteServerTest, CalendarAndPresetsFromThePage)
{
    tdm.addTimetable(QStringLiteral("作息"));
    core.scheduler().startup(0, true, true);
    makeAccount(QStringLiteral("编辑戊"), QStringLiteral("编辑"), QStringLiteral("editor pass"));
    ASSERT_FALSE(core.scheduler().modes().noMusicToday());

    // Without an end date the entry covers the single day named by "from".
    const Reply off =
        post("/api/calendar/set",
             {{"kind", "nobroadcast"}, {"from", "2026-01-05"}, {"note", QStringLiteral("停电")}});
    ASSERT_EQ(off.status, 200) << off.body.constData();
    // The change reaches the running day through the core's events, after the answer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return core.scheduler().modes().noMusicToday(); }, 10000));
    const Reply special = post(
        "/api/calendar/set",
        {{"kind", "special"}, {"from", "2026-01-06"}, {"timetable", QStringLiteral("没有这张表")}});
    EXPECT_EQ(special.status, 422);
    // Dates must come as year-month-day. A bad date is a fault in a field (422), while an unknown
    // kind makes the whole request meaningless (400).
    EXPECT_EQ(post("/api/calendar/set", {{"kind", "special"}, {"from", "6 Jan"}}).status, 422);
    EXPECT_EQ(post("/api/calendar/set", {{"kind", "holiday"}, {"from", "2026-01-06"}}).status, 400);
    const QJsonArray days = post("/api/calendar", {{"year", 2026}}).json().value("days").toArray();
    // One day only: the refused requests stored nothing.
    ASSERT_EQ(days.size(), 1);
    EXPECT_EQ(days.at(0).toObject().value("note").toString(), QStringLiteral("停电"));
    ASSERT_EQ(post("/api/calendar/clear", {{"from", "2026-01-05"}}).status, 200);
    // Clearing takes effect on the running day as well, without a restart.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !core.scheduler().modes().noMusicToday(); }, 10000));
    // The term ends before it starts. The same request with its dates in order is taken below.
    EXPECT_EQ(post("/api/calendar/term", {{"name", QStringLiteral("上学期")},
                                          {"first", "2026-03-01"},
                                          {"last", "2026-02-01"},
                                          {"timetable", QStringLiteral("作息")}})
                  .status,
              422);
    EXPECT_EQ(post("/api/calendar/term", {{"name", QStringLiteral("上学期")},
                                          {"first", "2026-02-01"},
                                          {"last", "2026-07-01"},
                                          {"timetable", QStringLiteral("作息")}})
                  .status,
              200);

    const QString media = dir.filePath(RemoteServer::kMediaDirName);
    ASSERT_TRUE(QDir().mkpath(media));
    QFile(media + QStringLiteral("/警报.wav")).open(QIODevice::WriteOnly);
    // The same object is sent several times with one fault after another mended. It starts with a
    // sound outside the media directory.
    QJsonObject preset{{"name", QStringLiteral("台风")},
                       {"soundFile", "/etc/passwd"},
                       {"soundText", QStringLiteral("台风来了")},
                       {"repeatMinutes", 5}};
    EXPECT_EQ(post("/api/presets/save", {{"preset", preset}}).json().value("field").toString(),
              QStringLiteral("soundFile"));
    preset.insert("soundFile", QStringLiteral("警报.wav"));
    // The sound is right by now, but the name belongs to a preset that already exists, and a save
    // of a new one must not overwrite it.
    preset.insert("name", QStringLiteral("火警疏散"));
    EXPECT_EQ(post("/api/presets/save", {{"preset", preset}}).json().value("message").toString(),
              EmergencyPresets::duplicateName(QStringLiteral("火警疏散")));
    preset.insert("name", QStringLiteral("台风"));
    // Out of the allowed range and refused, not cut down to the limit; 5 is put back before the
    // save that counts.
    preset.insert("repeatMinutes", 500);
    EXPECT_EQ(post("/api/presets/save", {{"preset", preset}}).status, 422);
    preset.insert("repeatMinutes", 5);
    ASSERT_EQ(post("/api/presets/save", {{"preset", preset}}).status, 200);
    // Read straight from the database, to see the stored path and not the page's view of it.
    const std::optional<EmergencyPreset> saved =
        EmergencyLog::preset(tdm.Conn1(), QStringLiteral("台风"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->soundFile, QDir(media).filePath(QStringLiteral("警报.wav")));
    EXPECT_TRUE(request("GET", "/api/state")
                    .json()
                    .value("emergencyPresets")
                    .toArray()
                    .contains(QStringLiteral("台风")));
    EXPECT_EQ(recordRows().at(0).toObject().value("what").toString(),
              QStringLiteral("新建紧急广播预案"));
}

// The push channel: with the session's cookie and its token it gets the state at once and again
// at each change (a command, here); without the token, from another site's page or after the
// logout it is refused or closed.
TEST_F(RemoteServerTest, ThePushChannelSendsEachChange)
{
    logIn();
    // The cookie is right in each case; the callers vary the token and the Origin, so a refusal
    // can be traced to one of them.
    const auto open = [this](QWebSocket &ws, const QByteArray &withToken,
                             const QByteArray &origin) {
        QNetworkRequest r(
            QUrl(QStringLiteral("ws://%1/api/events?token=%2")
                     .arg(QString::fromLatin1(host()), QString::fromLatin1(withToken))));
        r.setRawHeader("Cookie", cookie);
        if (!origin.isEmpty())
            r.setRawHeader("Origin", origin);
        ws.open(r);
    };
    QList<QJsonObject> got;
    QWebSocket ws;
    QObject::connect(&ws, &QWebSocket::textMessageReceived, [&](const QString &m) {
        got.append(QJsonDocument::fromJson(m.toUtf8()).object());
    });
    // An Origin that names this server itself is accepted.
    open(ws, token, "http://" + host());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !got.isEmpty(); }, 10000));
    EXPECT_TRUE(got.last().value("bellSystemOn").toBool());
    // The pushed state carries the session's token, so the page can go on sending commands from
    // it.
    EXPECT_EQ(got.last().value("token").toString().toLatin1(), token);
    EXPECT_EQ(server.pushedPages(), 1);

    ASSERT_EQ(request("POST", "/api/bellsystem", "{\"on\":false}").status, 200);
    // Other states may be pushed in between, so the latest one is looked at until the pause shows.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !got.last().value("bellSystemOn").toBool(true); }, 10000))
        << got.size();

    // One fault each time: a wrong token without an Origin, then the right token from another
    // site.
    for (const auto &[withToken, origin] : {std::pair{QByteArray(64, 'a'), QByteArray()},
                                            std::pair{token, QByteArray("http://evil.example")}}) {
        QWebSocket refused;
        bool closed = false;
        // Connected before the channel is opened, so that a refusal which comes at once is not
        // missed.
        QObject::connect(&refused, &QWebSocket::disconnected, [&] { closed = true; });
        int messages = 0;
        QObject::connect(&refused, &QWebSocket::textMessageReceived, [&] { ++messages; });
        open(refused, withToken, origin);
        EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000)) << origin.constData();
        // Being closed is not enough: no state may have been sent before that.
        EXPECT_EQ(messages, 0);
    }
    bool closed = false;
    QObject::connect(&ws, &QWebSocket::disconnected, [&] { closed = true; });
    // The logout ends the session behind the open channel. A new session and another change
    // follow, and neither keeps the old channel alive.
    ASSERT_EQ(request("POST", "/api/logout", "{}").status, 200);
    ASSERT_EQ(login(QStringLiteral("校长 pass")).status, 200);
    ASSERT_EQ(request("POST", "/api/bellsystem", "{\"on\":true}").status, 200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000)) << "the logged-out page's channel";
    // The server's own count must fall too, or channels that are closed would go on taking up
    // room.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.pushedPages() == 0; }, 10000));
}

// Calls the cleaning directly. An empty result means that the name cannot be used, and an upload
// under it is refused.
TEST(WebAdminNames, UploadNamesAreCleaned)
{
    // What precedes the last slash or backslash goes, so "C:\x\y\Bell.WAV" becomes "Bell.WAV" with
    // its case kept. Dots, dashes and blanks in front are dropped, and a name that has only its
    // ending left, like "..flac", becomes empty. In "a\nb|c.wav" the line feed and the bar each
    // turn into an underscore: "a_b_c.wav". An ending that is no sound's gives an empty name as
    // well.
    const struct {
        const char *sent;
        const char *kept;
    } cases[] = {
        {"bell.mp3", "bell.mp3"},
        {"C:\\x\\y\\Bell.WAV", "Bell.WAV"},
        {"../../etc/a.ogg", "a.ogg"},
        {"..flac", ""},
        {".hidden.wav", "hidden.wav"},
        {"-rf.mp3", "rf.mp3"},
        {"a\nb|c.wav", "a_b_c.wav"},
        {"setinfo.ini", ""},
        {"song.mp3/", ""},
        {"  .mp3", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(remote::WebAdmin::cleanFileName(QString::fromUtf8(c.sent)),
                  QString::fromUtf8(c.kept))
            << c.sent;
}
