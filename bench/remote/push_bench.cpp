// The web page's push channel, from outside the built program:
// - push_update_ms_median / _worst: a no-broadcast date for today is written to the store and
//   the running copy told over its control socket (as `tolvane --import-calendar` does); the
//   time until a connected page's WebSocket brings noMusicToday changed. 20 changes (10 on and
//   10 off; fewer with --quick).
// - push_idle_cpu_pct_0_pages / _50_pages: the program's CPU (user + system, % of one core)
//   over a span with no page, then with 50 pages connected (each from an address of its own
//   on 127.0.0.0/8, as the server's per-address share wants), nothing changing, each saying
//   every 10 s that it is seen, as the page does.
// Usage: push_bench --tolvane PATH --work DIR [--changes N] [--seconds S]
#include "base/settings.h"
#include "services/password.h"
#include "store/calendartables.h"
#include "store/tdm.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace
{

// The login request pastes this straight between JSON quotes, so it must contain no quote mark or
// backslash.
const QString kPassword = QStringLiteral("bench pass 1");
// Must be the same day as the `--clock` argument given to the program in main(): the no-broadcast
// date is written for this day, and only then does it change noMusicToday.
const QDate kToday(2026, 1, 5);

// Progress and errors go to stderr, which leaves stdout to the result lines alone.
void say(const QString &m)
{
    std::fprintf(stderr, "push_bench: %s\n", qPrintable(m));
}

// Listening on port 0 lets the system pick an unused port. The probe closes on return, so the port
// is free again for the program to listen on. Returns 0 if the probe could not listen.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// There is no app.exec() here: the pages' sockets connect and read only while something processes
// events, so every longer wait in main() goes through this or a loop like it.
void pump(int ms)
{
    QDeadlineTimer d(ms);
    while (!d.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// One page's push channel: a WebSocket client of its own over a socket bound to `from`.
class Page : public QObject
{
public:
    Page(const QHostAddress &from, quint16 port, const QByteArray &cookie, const QByteArray &token)
    {
        // Binding before connecting sets the source address the server sees; the port is left to
        // the system.
        m_socket.bind(from);
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        // The constructor returns before the connection exists, so the upgrade request is sent
        // from the connected signal, which arrives once events are processed. The cookie and the
        // token from the login are both sent, one as a header and one in the query.
        connect(&m_socket, &QTcpSocket::connected, this, [this, port, cookie, token] {
            const QByteArray key =
                QByteArray::number(QRandomGenerator::global()->generate64()).toBase64();
            m_socket.write("GET /api/events?token=" + token +
                           " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " +
                           key + "\r\nSec-WebSocket-Version: 13\r\nCookie: " + cookie + "\r\n\r\n");
        });
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
    }
    bool open() const { return m_open; }
    int messages() const { return m_messages; }
    const QJsonObject &last() const { return m_last; }
    qint64 lastAt() const { return m_lastAt; }
    void seen()
    {
        // A masked text frame "seen", as a client must send.
        QByteArray frame("\x81\x84", 2);
        // Any four bytes serve as a mask, here hex digits. Small numbers are padded so that four
        // bytes are always there: 0x1a gives "001a", and an eight-digit number is cut to its first
        // four.
        const QByteArray mask = QByteArray::number(QRandomGenerator::global()->generate(), 16)
                                    .rightJustified(4, '0')
                                    .left(4);
        frame += mask;
        const QByteArray text = "seen";
        for (int i = 0; i < text.size(); ++i)
            frame += char(text[i] ^ mask[i % 4]);
        m_socket.write(frame);
    }
    // One clock for the pages and for main(), so that lastAt() and the start time taken before a
    // change can be subtracted directly. It starts at first use and counts nanoseconds.
    static QElapsedTimer &clock()
    {
        static QElapsedTimer t;
        if (!t.isValid())
            t.start();
        return t;
    }

private:
    void read()
    {
        // TCP may split or join frames anywhere, so bytes gather here and are removed only once a
        // whole header or frame has been handled.
        m_buffer += m_socket.readAll();
        if (!m_open) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            m_open = m_buffer.startsWith("HTTP/1.1 101");
            // Frames that came in the same read as the handshake reply stay in the buffer and are
            // parsed just below.
            m_buffer.remove(0, end + 4);
        }
        // Unmasked frames from the server: FIN + text, a 7-, 16- or 64-bit length.
        while (m_buffer.size() >= 2) {
            const quint8 b1 = quint8(m_buffer[1]) & 0x7f;
            qsizetype head = 2;
            quint64 length = b1;
            if (b1 == 126) {
                if (m_buffer.size() < 4)
                    return;
                // For example, length bytes 0x01 0x2c give 300; with the 4 bytes of head the frame
                // takes up 304 bytes of the buffer.
                length = (quint8(m_buffer[2]) << 8) | quint8(m_buffer[3]);
                head = 4;
            } else if (b1 == 127) {
                if (m_buffer.size() < 10)
                    return;
                length = 0;
                for (int i = 2; i < 10; ++i)
                    length = (length << 8) | quint8(m_buffer[i]);
                head = 10;
            }
            // An incomplete frame stays whole in the buffer, and its head is parsed again at the
            // next read.
            if (quint64(m_buffer.size()) < head + length)
                return;
            // Only text frames count as messages; frames of other kinds are stepped over by their
            // length.
            if ((quint8(m_buffer[0]) & 0x0f) == 1) {
                m_last = QJsonDocument::fromJson(m_buffer.mid(head, qsizetype(length))).object();
                m_lastAt = clock().nsecsElapsed();
                ++m_messages;
            }
            m_buffer.remove(0, head + qsizetype(length));
        }
    }

    QTcpSocket m_socket;
    QByteArray m_buffer;
    bool m_open = false;
    int m_messages = 0;
    QJsonObject m_last;
    qint64 m_lastAt = 0;
};

// Total CPU time used so far, in seconds: clock ticks divided by the system's ticks per second.
// With 100 ticks a second, utime 250 and stime 50 give 3.0.
double cpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The program name stands in brackets and may itself hold spaces or brackets, so the split
    // starts after the last one. Index 0 is then field 3 of the line, which puts field 14 at index
    // 11.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / sysconf(_SC_CLK_TCK);
}

// The program's CPU over `seconds`, as a percentage of one core.
double cpuPercent(qint64 pid, int seconds, const std::vector<std::unique_ptr<Page>> &pages)
{
    const double before = cpuSeconds(pid);
    QElapsedTimer t;
    t.start();
    int tick = 0;
    while (t.elapsed() < seconds * 1000LL) {
        pump(1000);
        if (++tick % 10 == 0)
            for (const auto &p : pages)
                p->seen();
    }
    // Divided by the time that really passed, since the last pump may run past `seconds`. 0.6 s of
    // CPU over 30 s gives 2 %.
    return 100.0 * (cpuSeconds(pid) - before) / (t.elapsed() / 1000.0);
}

// Connected before the clock starts; the line is written after, and the answer is not waited
// for (the page's update is what is timed, and the wait would hold the pages' reading).
std::unique_ptr<QLocalSocket> controlSocket(const QString &runtime)
{
    auto s = std::make_unique<QLocalSocket>();
    s->connectToServer(QDir(runtime).filePath(QStringLiteral("tolvane.sock")));
    if (!s->waitForConnected(3000))
        return nullptr;
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString tolvane, work;
    int changes = 20, seconds = 30;
    const QStringList args = app.arguments();
    // Arguments are read in pairs: an unknown flag is skipped along with its value, and a last
    // flag with no value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--tolvane"))
            tolvane = args[i + 1];
        else if (args[i] == QLatin1String("--work"))
            work = args[i + 1];
        else if (args[i] == QLatin1String("--changes"))
            changes = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toInt();
    }
    if (tolvane.isEmpty() || work.isEmpty()) {
        say(QStringLiteral(
            "usage: push_bench --tolvane PATH --work DIR [--changes N] [--seconds S]"));
        return 2;
    }
    const QString data = work + QStringLiteral("/push-data");
    const QString runtime = work + QStringLiteral("/push-run");
    // Each run starts from an empty store, so no date left by an earlier run can affect the first
    // change.
    QDir(data).removeRecursively();
    QDir().mkpath(data);
    QDir().mkpath(runtime);
    // The XDG rules want a runtime directory open to its owner only.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        TDM tdm(data);
        if (!tdm.DataModuleCreate()) {
            say(tdm.lastError());
            return 1;
        }
        tdm.addTimetable(QStringLiteral("作息"));
    }
    const quint16 port = freePort();
    Settings settings(data);
    settings.writePwd(password::protect(kPassword));
    settings.writeRemoteOn(true);
    settings.writeRemotePort(port);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The control socket is looked for in this same directory by controlSocket().
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("TOLVANE_PLATFORM"), QStringLiteral("fake"));
    env.insert(QStringLiteral("TOLVANE_DIALOGS"), QStringLiteral("log"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(tolvane, {QStringLiteral("--data-dir"), data, QStringLiteral("--clock"),
                            QStringLiteral("2026-01-05 08:00:00")});
    const auto stop = [&program] {
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
    };
    // The login, once the server answers.
    QByteArray cookie, token;
    QElapsedTimer waited;
    waited.start();
    // Until the server listens, connecting fails and is tried again after 200 ms. A reply without
    // a token also leads to another try, for up to 60 s in all.
    while (token.isEmpty() && waited.elapsed() < 60000) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (!s.waitForConnected(1000)) {
            QThread::msleep(200);
            continue;
        }
        const QByteArray body = "{\"password\":\"" + kPassword.toUtf8() + "\"}";
        s.write("POST /api/login HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                "\r\nContent-Type: application/json\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QByteArray in;
        // Reads until the server closes the connection or nothing has come for 5 s.
        while (s.waitForReadyRead(5000))
            in += s.readAll();
        // The cut keeps the name and the value up to the first semicolon, so the pages can send it
        // back unchanged as their Cookie header.
        const qsizetype c = in.indexOf("tolvane_session=");
        if (c >= 0)
            cookie = in.mid(c, in.indexOf(';', c) - c);
        token = QJsonDocument::fromJson(in.mid(in.indexOf("\r\n\r\n") + 4))
                    .object()
                    .value(QStringLiteral("token"))
                    .toString()
                    .toLatin1();
    }
    if (token.isEmpty()) {
        say(QStringLiteral("no login"));
        stop();
        return 1;
    }

    // Idle with no page first.
    pump(3000);
    std::vector<std::unique_ptr<Page>> pages;
    const double idleAlone = cpuPercent(program.processId(), seconds, pages);

    for (int i = 0; i < 50; ++i)
        pages.push_back(std::make_unique<Page>(
            QHostAddress(QStringLiteral("127.0.%1.%2").arg(1 + i / 200).arg(2 + i % 200)), port,
            cookie, token));
    // A page counts as ready at its first message, not at the handshake, so the initial states are
    // out of the way before changes are timed.
    QDeadlineTimer connecting(30000);
    while (!connecting.hasExpired() && std::any_of(pages.begin(), pages.end(), [](const auto &p) {
        return p->messages() == 0;
    }))
        pump(20);
    const int open = int(
        std::count_if(pages.begin(), pages.end(), [](const auto &p) { return p->messages() > 0; }));
    if (open < 50)
        say(QStringLiteral("only %1 of 50 pages got their first state").arg(open));

    // Change to update: the first page's clock is the one read.
    QList<double> ms;
    for (int i = 0; i < changes; ++i) {
        // Even rounds put the date in and odd rounds take it out, so each round flips the value
        // the page should see.
        const bool on = i % 2 == 0;
        {
            TDM tdm(data);
            if (!tdm.DataModuleCreate())
                break;
            if (on)
                calendartables::putNoBroadcast(tdm.Conn1(), {kToday, QStringLiteral("bench")});
            else
                calendartables::removeDate(tdm.Conn1(), kToday);
        }
        // A new message alone is not enough, as it may still carry the old value; the loop below
        // wants a count above this one and noMusicToday equal to `on`.
        const int before = pages.front()->messages();
        const std::unique_ptr<QLocalSocket> control = controlSocket(runtime);
        if (!control) {
            say(QStringLiteral("the control socket did not answer"));
            break;
        }
        // Taken after the store is written and the socket connected, so neither is part of the
        // figure.
        const qint64 t0 = Page::clock().nsecsElapsed();
        control->write("calendar\n");
        // Sends the line now instead of at the next turn of the event loop.
        control->flush();
        QDeadlineTimer d(10000);
        while (!d.hasExpired() &&
               !(pages.front()->messages() > before &&
                 pages.front()->last().value(QStringLiteral("noMusicToday")).toBool() == on))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (d.hasExpired()) {
            say(QStringLiteral("change %1 never reached the page").arg(i + 1));
            continue;
        }
        // Uses the time noted when the page parsed the message, not the time this loop noticed it.
        // Nanoseconds become milliseconds: 12,300,000 gives 12.3.
        ms << (pages.front()->lastAt() - t0) / 1e6;
        say(QStringLiteral("change %1: %2 ms").arg(i + 1).arg(ms.last(), 0, 'f', 1));
        // Lets the other pages read their copies of this update before the next change.
        pump(300);
    }
    // Lets work left from the last change finish before the idle span is measured.
    pump(2000);
    const double idlePages = cpuPercent(program.processId(), seconds, pages);
    pages.clear();
    stop();

    if (!ms.isEmpty()) {
        std::sort(ms.begin(), ms.end());
        // With an even count this is the upper of the two middle values: for 20 it is index 10,
        // the eleventh.
        std::printf("push_update_ms_median: %.1f ms\n", ms.at(ms.size() / 2));
        std::printf("push_update_ms_worst: %.1f ms\n", ms.last());
    }
    std::printf("push_idle_cpu_pct_0_pages: %.2f %%\n", idleAlone);
    std::printf("push_idle_cpu_pct_50_pages: %.2f %%\n", idlePages);
    return ms.isEmpty() ? 1 : 0;
}
