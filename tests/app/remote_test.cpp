/*
 * Sends emergency, drill, all-clear and calendar commands to a running copy and checks both the
 * answer and the effect. controlsocket::answer is tried alone with recording callbacks; the other
 * cases open a socket in this process, through ProgramRig or as a bare ControlSocket, and reach it
 * with the real binary or a QLocalSocket. The server depends on this process's event loop, so
 * waits for its answers go through QTest::qWaitFor. PrivateRuntimeDir must be set up before a
 * socket is opened or looked for.
 */
#include "programrig.h"

#include "app/controlsocket.h"
#include "core/core.h"
#include "scheduler/emergency.h"
#include "scheduler/scheduler.h"
#include "speech/textreader.h"
#include "store/emergencystore.h"
#include "store/tdm.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

namespace
{
// XDG_RUNTIME_DIR pointed at a private directory for the length of a test.
struct PrivateRuntimeDir {
    QTemporaryDir dir;
    // Member initialisers run before the constructor's body, so the old value is fetched before it
    // is replaced.
    QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    PrivateRuntimeDir() { qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit()); }
    ~PrivateRuntimeDir() { qputenv("XDG_RUNTIME_DIR", old); }
};

struct ClientRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The real binary with `args`, the test's event loop running meanwhile so that the program in
// this process can answer it.
ClientRun runTolvane(const QStringList &args)
{
    QProcess p;
    p.start(TOLVANE_BINARY, args);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(p.waitForStarted(60000));
    // A blocking waitForFinished would stop the event loop, and the client would wait for an
    // answer that this process could not give.
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}
} // namespace

TEST(RemoteAnswer, KnownCommandsUnknownNamesAndNoise)
{
    const QStringList names{QStringLiteral("封闭校园"), QStringLiteral("火警疏散")};
    QStringList calls;
    // An empty string means that the command was carried out and is answered with "ok"; any other
    // text, as from clear below, is sent back after "refused".
    const auto start = [&](const QString &name, bool drill) {
        calls << (drill ? "drill " : "start ") + name;
        return QString();
    };
    const auto clear = [&] {
        calls << "clear";
        return QStringLiteral("当前没有紧急广播");
    };
    EXPECT_EQ(controlsocket::answer("emergency 火警疏散\n", names, start, clear), "ok");
    EXPECT_EQ(controlsocket::answer("drill 封闭校园\n", names, start, clear), "ok");
    EXPECT_EQ(controlsocket::answer("drill 演习\n", names, start, clear),
              "unknown 封闭校园\t火警疏散");
    EXPECT_EQ(controlsocket::answer("emergency 演习\n", names, start, clear),
              "unknown 封闭校园\t火警疏散");
    EXPECT_EQ(controlsocket::answer("allclear\n", names, start, clear), "refused 当前没有紧急广播");
    // Near misses as well as nonsense: a command without its name, a word too many, capitals. They
    // get an empty answer, not an error.
    for (const char *noise :
         {"", "shutdown", "emergency", "drill", "allclear now", "EMERGENCY 火警疏散"})
        EXPECT_EQ(controlsocket::answer(QString::fromUtf8(noise), names, start, clear), QString())
            << noise;
    // Three calls for the whole test: unknown names and noise were turned away before any callback
    // was reached.
    EXPECT_EQ(calls, (QStringList{"start 火警疏散", "drill 封闭校园", "clear"}));
}

TEST(ControlSocket, TheCommandLineReachesTheRunningCopyThroughAnOwnerOnlySocket)
{
    PrivateRuntimeDir runtime;
    ProgramRig rig;
    rig.remoteControl = true;
    ASSERT_EQ(rig.start(), Program::Running);
    ControlSocket *control = rig.program->controlSocket();
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->path(), runtime.dir.filePath("tolvane.sock"))
        << qPrintable(control->error());
    struct stat st {
    };
    ASSERT_EQ(stat(QFile::encodeName(control->path()).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // The mask removes the file type bits; 0600 lets the owner alone read and write the socket.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Emergency &emergency = rig.program->core()->emergency();
    // An unknown name gives exit code 2 and a list of the known ones, and starts nothing.
    const ClientRun unknown = runTolvane({"--emergency", "演习"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains("火警疏散")) << qPrintable(unknown.err);
    EXPECT_FALSE(emergency.active());

    // Noise on the socket is ignored: no answer, nothing started.
    {
        QLocalSocket socket;
        socket.connectToServer(control->path());
        ASSERT_TRUE(socket.waitForConnected(10000));
        socket.write("poweroff\n");
        socket.flush();
        // The server closes the connection by itself, so the wait is for the disconnection and the
        // read afterwards must find nothing.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return socket.state() == QLocalSocket::UnconnectedState; }, 10000));
        EXPECT_TRUE(socket.readAll().isEmpty());
        EXPECT_FALSE(emergency.active());
    }

    const ClientRun started = runTolvane({"--emergency", "火警疏散"});
    EXPECT_EQ(started.exitCode, 0) << qPrintable(started.err);
    ASSERT_TRUE(emergency.active());
    EXPECT_EQ(emergency.name(), QStringLiteral("火警疏散"));
    EXPECT_EQ(emergency.origin(), QStringLiteral("命令行"));

    // A second emergency does not replace the running one: exit code 1 for a refusal, unlike 2 for
    // an unknown name, and the message names the one in progress.
    const ClientRun again = runTolvane({"--emergency", "封闭校园"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains("火警疏散")) << qPrintable(again.err);

    EXPECT_FALSE(emergency.drill());

    const ClientRun cleared = runTolvane({"--all-clear"});
    EXPECT_EQ(cleared.exitCode, 0) << qPrintable(cleared.err);
    // The state is tested and not active(), which may stay true until the all-clear has finished
    // sounding.
    EXPECT_NE(emergency.state(), Emergency::State::Running);

    // A drill, once the all-clear has sounded; an unknown name with --drill is still exit 2.
    ASSERT_TRUE(rig.program->core()->reader().waitUntilIdle(std::chrono::seconds(10)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !emergency.active(); }, 10000));
    EXPECT_EQ(runTolvane({"--emergency", "演习", "--drill"}).exitCode, 2);
    // The options come in the other order and the name after an equals sign; both forms must work.
    const ClientRun drill = runTolvane({"--drill", "--emergency=地震疏散"});
    EXPECT_EQ(drill.exitCode, 0) << qPrintable(drill.err);
    EXPECT_TRUE(drill.out.contains("drill started")) << qPrintable(drill.out);
    ASSERT_TRUE(emergency.active());
    EXPECT_EQ(emergency.name(), QStringLiteral("地震疏散"));
    EXPECT_TRUE(emergency.drill());
    // The last row of the log belongs to the drill just started and must carry the drill mark, so
    // that it can be told from a real emergency.
    const QList<EmergencyLogRow> rows = EmergencyLog::rows(rig.program->core()->store().Conn1());
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.last().event, EmergencyLog::kStart);
    EXPECT_EQ(rows.last().origin, QStringLiteral("命令行"));
    EXPECT_TRUE(rows.last().drill);
}

TEST(ControlSocket, ACalendarImportedFromTheCommandLineReachesTheRunningCopysToday)
{
    PrivateRuntimeDir runtime;
    ProgramRig rig;
    rig.remoteControl = true;
    {
        // The database gets its timetable before the program starts; the block ends the test's own
        // use of it first.
        TDM tdm(rig.dir.path());
        ASSERT_TRUE(tdm.DataModuleCreate());
        tdm.addTimetable(QStringLiteral("作息"));
    }
    ASSERT_EQ(rig.start(QDateTime(QDate(2026, 1, 1), QTime(7, 0))), Program::Running);
    Scheduler &scheduler = rig.program->core()->scheduler();
    // Checked before the import, so that the change seen afterwards must come from it.
    ASSERT_FALSE(scheduler.calendarDay().noBroadcast);
    QFile ics(rig.path("元旦.ics"));
    ASSERT_TRUE(ics.open(QIODevice::WriteOnly));
    // DTEND is exclusive in iCalendar: the event covers 1 to 3 January, and the rig's date of 1
    // January is its first day.
    ics.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//CN\r\nBEGIN:VEVENT\r\n"
              "UID:1@t\r\nSUMMARY:元旦\r\nDTSTART;VALUE=DATE:20260101\r\n"
              "DTEND;VALUE=DATE:20260104\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    // Closing flushes the text to disk, where the other process has to find it.
    ics.close();

    // The second process gets the same data directory. The running copy must take up the new day
    // without a restart.
    const ClientRun r =
        runTolvane({"--data-dir", rig.dir.path(), "--import-calendar", ics.fileName()});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.out.contains("正在运行的 Tolvane 已读入新的校历")) << qPrintable(r.out);
    EXPECT_TRUE(scheduler.calendarDay().noBroadcast);
    EXPECT_EQ(scheduler.calendarDay().note, QStringLiteral("元旦"));
    EXPECT_TRUE(scheduler.modes().noMusicToday());
}

TEST(ControlSocket, WithNoCopyRunningTheCommandSaysSoAndFails)
{
    PrivateRuntimeDir runtime;
    // The private runtime directory is empty, so a copy running for the user on the same machine
    // is not found by mistake.
    const ClientRun r = runTolvane({"--all-clear"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("no copy of Tolvane runs")) << qPrintable(r.err);
}

// A connection that sends no request line is cut off after a few seconds, and no more than a
// few are open at once: one beyond is closed at once, while the others still wait.
TEST(ControlSocket, IdleConnectionsAreCutOffAndTheirNumberIsCapped)
{
    PrivateRuntimeDir runtime;
    // A bare socket with a handler that says ok to everything; no Program is needed to test the
    // limits.
    ControlSocket control([](const QString &) { return QStringLiteral("ok"); });
    ASSERT_TRUE(control.listen()) << qPrintable(control.error());

    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < ControlSocket::kMaxConnections; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(control.path());
        ASSERT_TRUE(idle.back()->waitForConnected(5000));
    }
    // A client can count as connected before the server has accepted it, so the test waits until
    // the server itself has counted them all.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return control.openConnections() == ControlSocket::kMaxConnections; }, 5000));
    QLocalSocket beyond;
    beyond.connectToServer(control.path());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return beyond.state() == QLocalSocket::UnconnectedState; }, 5000));
    // The newcomer is the one to be dropped; the earlier connections keep their places.
    for (const auto &socket : idle)
        EXPECT_EQ(socket->state(), QLocalSocket::ConnectedState) << "still within its time";

    // Nothing was sent on these connections, so the idle limit must close them all; the wait
    // allows three times that limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return control.openConnections() == 0; },
                                3 * ControlSocket::kIdleMs));
    for (const auto &socket : idle)
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return socket->state() == QLocalSocket::UnconnectedState; }, 5000));

    // A client that asks at once is answered as before.
    QLocalSocket asking;
    // Also shows that the places taken by the idle connections are free again.
    asking.connectToServer(control.path());
    ASSERT_TRUE(asking.waitForConnected(5000));
    asking.write("allclear\n");
    QByteArray reply;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The answer may arrive in pieces, so they are collected until the line break that
            // ends it.
            reply += asking.readAll();
            return reply.contains('\n');
        },
        5000));
    EXPECT_EQ(reply, "ok\n");
}
