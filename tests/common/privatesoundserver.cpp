/*
 * Runs a PulseAudio or PipeWire server with one null sink for a test, and talks to it as a client.
 * start() writes the configuration into a temporary directory, launches a shell that leads a
 * process group of its own, then polls until the server answers and the null sink is the default.
 * The polling and the commands go through pactl(), whose environment points at this server.
 * ClientScope points the test process itself there for a while, and MonitorRecording captures what
 * a sink plays into a file that left() and heardSound() read. stop() ends the whole group, also
 * when start() fails halfway.
 */
#include "privatesoundserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <signal.h>
#include <unistd.h>

namespace
{

// An upper limit, not a delay: the waits that use it return as soon as their condition holds, so a
// large value costs time only when something fails.
constexpr int kGenerousMs = 30000;

// The group's leader: starts the server command given as its arguments, its output to the log,
// then waits on its standard input, a pipe from the test. That closes when the test process
// ends, however it ends, and the whole group goes with it.
const char *const kLeader = "log=$1; shift\n"
                            "\"$@\" </dev/null >>\"$log\" 2>&1 &\n"
                            "read -r _ || :\n"
                            "kill -9 0\n";

// PipeWire's three processes, inside dbus-run-session: the session manager and the pulse
// server connect to the daemon, so they start once its socket is there.
const char *const kPipeWire =
    "pipewire &\n"
    "n=0\n"
    "until [ -S \"$XDG_RUNTIME_DIR/pipewire-0\" ]; do\n"
    "  n=$((n + 1)); [ $n -gt 600 ] && { echo 'pipewire made no socket'; exit 1; }\n"
    "  sleep 0.05\n"
    "done\n"
    "wireplumber &\n"
    "pipewire-pulse &\n"
    "wait\n";

// WirePlumber without its device monitors: no sound card, camera or Bluetooth of the machine
// is opened. The null sink is all the server has.
const char *const kNoMonitors = "alsa_monitor.enabled = false\n"
                                "v4l2_monitor.enabled = false\n"
                                "libcamera_monitor.enabled = false\n";

// Creates the parent directories first, since the WirePlumber files lie two levels below the
// config directory. A short write counts as a failure.
bool writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// The members of process group `pgid` that still run (zombies are waiting for their parent
// to reap them, and no longer run).
int liveMembers(pid_t pgid)
{
    int live = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        // Processes are the entries with a number for a name; others, such as "sys" or "bus", fail
        // the conversion and are passed over.
        bool number = false;
        entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        // A process can end between the listing and this open, so a file that is gone is skipped
        // and not treated as an error.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // pid (comm) state ppid pgrp ...: the name may hold spaces and parentheses.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // The cut after the last ")" and its space leaves the state first. For "42 (a b) S 1 40
        // ..." the fields are "S", "1", "40", so index 0 is the state and index 2 the process
        // group.
        if (fields.size() > 2 && fields[2].toInt() == pgid && fields[0] != "Z")
            ++live;
    }
    return live;
}

} // namespace

PrivateSoundServer::PrivateSoundServer(Kind kind) : m_kind(kind) {}

PrivateSoundServer::~PrivateSoundServer()
{
    stop();
}

QString PrivateSoundServer::name(Kind kind)
{
    return kind == Kind::PulseAudio ? QStringLiteral("PulseAudio") : QStringLiteral("PipeWire");
}

// Returns the first program not found, or an empty string when all are there. pactl is needed for
// both kinds, because start() uses it to tell whether the server is ready.
QString PrivateSoundServer::missingProgram(Kind kind)
{
    QStringList programs{QStringLiteral("pactl"), QStringLiteral("sh")};
    if (kind == Kind::PulseAudio)
        programs << QStringLiteral("pulseaudio");
    else
        programs << QStringLiteral("pipewire") << QStringLiteral("wireplumber")
                 << QStringLiteral("pipewire-pulse") << QStringLiteral("dbus-run-session");
    for (const QString &p : programs)
        if (QStandardPaths::findExecutable(p).isEmpty())
            return p;
    return {};
}

// The "unix:" prefix is what clients expect in PULSE_SERVER. start() cuts those five characters
// off again to give PulseAudio the bare socket path, so a change of the prefix must be made in
// both places.
QString PrivateSoundServer::address() const
{
    // PulseAudio takes its socket where it is told; PipeWire's pulse server makes its own in
    // the runtime directory.
    return QStringLiteral("unix:") + runtime() +
           (m_kind == Kind::PulseAudio ? QStringLiteral("/native")
                                       : QStringLiteral("/pulse/native"));
}

// Puts the reason recorded by start() before the server's log. The log is a file in the temporary
// directory, so this still works after stop(); without a log the reason stands alone.
QString PrivateSoundServer::output() const
{
    QFile log(m_dir.filePath(QStringLiteral("server.log")));
    QString text = m_problem;
    if (log.open(QIODevice::ReadOnly))
        text += QStringLiteral("\n") + QString::fromLocal8Bit(log.readAll());
    return text;
}

bool PrivateSoundServer::prepare()
{
    if (!m_dir.isValid()) {
        m_problem = QStringLiteral("no temporary directory");
        return false;
    }
    for (const char *sub : {"home", "run", "config", "state", "data", "cache"})
        QDir().mkpath(m_dir.filePath(QString::fromLatin1(sub)));
    // The runtime directory is the user's own, as the servers expect of it (also as root).
    QFile::setPermissions(runtime(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The clients never start a server of their own.
    const QString config = m_dir.filePath(QStringLiteral("config"));
    // Both the server and the pactl clients get this directory as XDG_CONFIG_HOME, so the setting
    // reaches them all. Once one write fails, the remaining ones are skipped.
    bool ok = writeText(config + QStringLiteral("/pulse/client.conf"), "autospawn = no\n");
    if (m_kind == Kind::PipeWire) {
        ok = ok &&
             writeText(config + QStringLiteral("/wireplumber/main.lua.d/51-tolvane-test.lua"),
                       kNoMonitors) &&
             writeText(config + QStringLiteral("/wireplumber/bluetooth.lua.d/51-tolvane-test.lua"),
                       "bluez_monitor.enabled = false\n");
    }
    if (!ok)
        m_problem = QStringLiteral("cannot write the servers' configuration in ") + m_dir.path();
    return ok;
}

bool PrivateSoundServer::start()
{
    // Checked before anything is launched, so that a missing program is named at once instead of
    // showing up as a timeout.
    const QString missing = missingProgram(m_kind);
    if (!missing.isEmpty()) {
        m_problem = missing + QStringLiteral(" is missing: run scripts/install-deps --tests");
        return false;
    }
    if (!prepare())
        return false;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Inherited values would lead the new processes to the desktop session's sound server, bus or
    // display, so they are removed before the private ones are set.
    for (const char *name :
         {"PULSE_SERVER", "PULSE_SINK", "PULSE_COOKIE", "PULSE_CLIENTCONFIG", "PULSE_RUNTIME_PATH",
          "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "PIPEWIRE_CONFIG_DIR",
          "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_ID", "XDG_SEAT"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("cache")));
    // Not the machine's system bus either: nothing there is asked or told.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("no-system-bus")));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    m_leader.setProcessEnvironment(env);
    m_leader.setWorkingDirectory(m_dir.path());
    m_leader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The leader script sends the server's output to the log itself, so nothing useful is lost
    // here. Its error channel is forwarded, which shows the shell's own complaints in the test
    // output.
    m_leader.setStandardOutputFile(QProcess::nullDevice());
    // A group of its own, so that stop() and the leader end exactly the server's processes.
    m_leader.setChildProcessModifier([] { ::setsid(); });

    // With "sh -c", the word after the script becomes $0 and the next one $1. So "leader" is just
    // a name, the log path is $1, and after the script's shift "$@" holds exactly the server
    // command appended below.
    QStringList args{QStringLiteral("-c"), QString::fromLatin1(kLeader), QStringLiteral("leader"),
                     m_dir.filePath(QStringLiteral("server.log"))};
    // The null sink is loaded from the command line here, so makeDefaultSink() loads one only for
    // PipeWire. The suspend module's timeout is one second: a sink nobody plays to soon changes
    // its state, which sinkState() shows.
    if (m_kind == Kind::PulseAudio) {
        // -n: no default script, only these modules. It runs as root too (with a warning),
        // which is how CI runs it.
        args << QStringLiteral("pulseaudio") << QStringLiteral("-n")
             << QStringLiteral("--daemonize=no") << QStringLiteral("--exit-idle-time=-1")
             << QStringLiteral("--disallow-exit") << QStringLiteral("--use-pid-file=no")
             << QStringLiteral("--disable-shm=yes") << QStringLiteral("--log-target=stderr")
             << QStringLiteral("--log-level=1") << QStringLiteral("-L")
             << QStringLiteral("module-null-sink sink_name=%1").arg(QLatin1String(kSink))
             << QStringLiteral("-L")
             << QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") +
                    address().mid(5)
             << QStringLiteral("-L") << QStringLiteral("module-suspend-on-idle timeout=1");
    } else {
        // The session bus lives as long as the inner shell, which waits for the three programs it
        // started.
        args << QStringLiteral("dbus-run-session") << QStringLiteral("--") << QStringLiteral("sh")
             << QStringLiteral("-c") << QString::fromLatin1(kPipeWire);
    }
    m_leader.start(QStringLiteral("sh"), args);
    if (!m_leader.waitForStarted(kGenerousMs)) {
        m_problem = QStringLiteral("the server's shell did not start: ") + m_leader.errorString();
        return false;
    }
    // From here on processes are running, so each failure path must call stop() before it returns.
    if (!waitUntilAnswering()) {
        m_problem = name(m_kind) + QStringLiteral(" did not answer pactl info");
        stop();
        return false;
    }
    if (!makeDefaultSink()) {
        // makeDefaultSink() may already have recorded a more exact reason, which must not be
        // overwritten.
        if (m_problem.isEmpty())
            m_problem = QStringLiteral("the null sink did not become the default sink");
        stop();
        return false;
    }
    return true;
}

// The condition also holds when the leader has ended, to cut the wait short; the second running()
// then turns that into false. A server that dies after one second is thus reported at once and not
// after the full 30.
bool PrivateSoundServer::waitUntilAnswering()
{
    return QTest::qWaitFor(
               [this] {
                   if (!running())
                       return true;
                   bool ok = false;
                   pactl({QStringLiteral("info")}, &ok);
                   return ok;
               },
               kGenerousMs) &&
           running();
}

bool PrivateSoundServer::makeDefaultSink()
{
    const QString sink = QLatin1String(kSink);
    if (m_kind == Kind::PipeWire) {
        // Loaded through the pulse server, as a desktop user would.
        if (!run({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                  QStringLiteral("sink_name=") + sink})) {
            m_problem = QStringLiteral("pactl load-module module-null-sink failed");
            return false;
        }
    }
    // Each round does nothing until the sink is listed, then requests it as default if it is not,
    // and asks the server again. Success rests on that fresh answer, not on the request having
    // been accepted. The newline in the searched text keeps a longer sink name with the same
    // beginning from matching.
    return QTest::qWaitFor(
        [&] {
            if (!running() || sinkState().isEmpty())
                return false;
            // PipeWire's session manager may take a moment to pick a default of its own first.
            if (!pactl({QStringLiteral("info")})
                     .contains(QStringLiteral("Default Sink: ") + sink + QLatin1Char('\n')))
                run({QStringLiteral("set-default-sink"), sink});
            return pactl({QStringLiteral("info")})
                .contains(QStringLiteral("Default Sink: ") + sink + QLatin1Char('\n'));
        },
        kGenerousMs);
}

void PrivateSoundServer::stop()
{
    if (m_leader.state() == QProcess::NotRunning)
        return;
    // Must be read while the leader runs, because QProcess reports 0 afterwards and a signal to
    // group 0 would hit the test's own group. setsid() made the leader's process id the group id
    // too, so the negated number addresses all members.
    const pid_t group = pid_t(m_leader.processId());
    ::kill(-group, SIGTERM);
    if (!m_leader.waitForFinished(10000)) {
        ::kill(-group, SIGKILL);
        m_leader.waitForFinished(5000);
    }
    // The others are not our children: the system reaps them once they end.
    QDeadlineTimer deadline(10000);
    // The leader's end does not mean that the others have ended, so the group is polled through
    // /proc. With the forced kill below, the waits of this method add up to about 30 seconds at
    // worst: 10 + 5 for the leader and 10 + 5 for the rest.
    while (liveMembers(group) > 0 && !deadline.hasExpired())
        QThread::msleep(20);
    if (liveMembers(group) > 0) {
        ::kill(-group, SIGKILL);
        deadline.setRemainingTime(5000);
        while (liveMembers(group) > 0 && !deadline.hasExpired())
            QThread::msleep(20);
    }
}

QProcessEnvironment PrivateSoundServer::clientEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), address());
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    // Keeps pactl's output untranslated: makeDefaultSink() searches it for the English "Default
    // Sink: ".
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    // An inherited PULSE_SINK would send a client's sound to the sink it names instead of the
    // server's default.
    env.remove(QStringLiteral("PULSE_SINK"));
    return env;
}

// Blocks until the client ends, at most 20 seconds. Failure gives an empty string, so callers that
// search the text see "not found"; a caller that must tell failure from empty output passes `ok`.
QString PrivateSoundServer::pactl(const QStringList &args, bool *ok) const
{
    QProcess p;
    p.setProcessEnvironment(clientEnvironment());
    p.start(QStringLiteral("pactl"), args);
    const bool done =
        p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    // Still running means that the wait timed out; a client that never started is already in the
    // NotRunning state.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
    }
    if (ok)
        *ok = done;
    return done ? QString::fromLocal8Bit(p.readAllStandardOutput()) : QString();
}

bool PrivateSoundServer::run(const QStringList &args) const
{
    bool ok = false;
    pactl(args, &ok);
    return ok;
}

// The short list has tab-separated columns: index, name, driver, sample format, state. A line
// ending in "IDLE" whose second column is the null sink's name gives "IDLE". An empty result means
// that the server is gone, the query failed or the sink is not there yet.
QString PrivateSoundServer::sinkState() const
{
    if (!running())
        return {};
    const QStringList lines =
        pactl({QStringLiteral("list"), QStringLiteral("sinks"), QStringLiteral("short")})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() >= 5 && fields[1] == QLatin1String(kSink))
            return fields.last().trimmed();
    }
    return {};
}

// Changes the environment of the whole test process, so nested scopes must end in reverse order.
// The old values are saved before the overwrite, and the flags are kept because qgetenv() returns
// an empty value both for an unset variable and for an empty one.
PrivateSoundServer::ClientScope::ClientScope(const PrivateSoundServer &server)
    : m_server(qgetenv("PULSE_SERVER")), m_home(qgetenv("HOME")),
      m_hadServer(qEnvironmentVariableIsSet("PULSE_SERVER")),
      m_hadHome(qEnvironmentVariableIsSet("HOME"))
{
    qputenv("PULSE_SERVER", server.address().toUtf8());
    qputenv("HOME", server.home().toUtf8());
}

PrivateSoundServer::ClientScope::~ClientScope()
{
    if (m_hadServer)
        qputenv("PULSE_SERVER", m_server);
    else
        qunsetenv("PULSE_SERVER");
    if (m_hadHome)
        qputenv("HOME", m_home);
    else
        qunsetenv("HOME");
}

// The object's address in the file name keeps recordings that exist at the same time apart. left()
// and heardSound() rely on the format asked for here: 16-bit samples, two channels interleaved, so
// 4 bytes a frame and 176400 bytes a second.
PrivateSoundServer::MonitorRecording::MonitorRecording(const PrivateSoundServer &server,
                                                       const QString &sink)
    : m_file(server.m_dir.filePath(QStringLiteral("monitor-%1.raw").arg(quintptr(this))))
{
    m_parec.setProcessEnvironment(server.clientEnvironment());
    m_parec.setStandardOutputFile(m_file, QIODevice::Truncate);
    m_parec.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_parec.start(QStringLiteral("parec"),
                  {QStringLiteral("-d"), sink + QStringLiteral(".monitor"), QStringLiteral("--raw"),
                   QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                   QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=10")});
    // This tells only that the process was launched; the first samples may reach the file later.
    m_parec.waitForStarted(kGenerousMs);
}

PrivateSoundServer::MonitorRecording::~MonitorRecording()
{
    if (m_parec.state() != QProcess::NotRunning) {
        // parec must have ended before its file is removed, and what it had not yet written is no
        // longer wanted.
        m_parec.kill();
        m_parec.waitForFinished(5000);
    }
    QFile::remove(m_file);
}

std::vector<int16_t> PrivateSoundServer::MonitorRecording::left() const
{
    QFile f(m_file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData());
    // Four bytes make a frame, and a partial one at the end, possible while parec is still
    // writing, is dropped. For 10 bytes the result has 2 entries, taken from samples 0 and 2.
    std::vector<int16_t> out(size_t(bytes.size()) / 4);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = samples[2 * i];
    return out;
}

// Looks at both channels and stops at the first sample beyond the threshold. The comparison is
// strict: with 0, any sample other than zero counts as sound. An unreadable or empty file counts
// as silence.
bool PrivateSoundServer::MonitorRecording::heardSound(int threshold) const
{
    QFile f(m_file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size() / qsizetype(sizeof(qint16)); ++i)
        if (std::abs(int(samples[i])) > threshold)
            return true;
    return false;
}
