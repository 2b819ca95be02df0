#pragma once

// A sound server of the test's own, never the machine's: PulseAudio, or PipeWire with
// WirePlumber and its pulse server under a session bus of its own (dbus-run-session). Either
// speaks the PulseAudio protocol on a Unix socket in a temporary directory, has one null sink,
// "tolvane_null", as its default sink, and lets that sink suspend when idle (PulseAudio after
// a second, WirePlumber after its own five). The servers get a
// home, runtime, configuration, state and data directory in the temporary directory, no display and
// no system bus, and WirePlumber no device monitors, so that nothing of the machine's is read or
// written and no sound card is opened.
//
// The servers run in a process group of their own under a small shell that reads a pipe from
// the test: when the test process ends in any way, also by a crash, the pipe closes and the
// shell kills the group. stop() (and the destructor) ends the group and waits for it.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <ostream>
#include <vector>

class PrivateSoundServer
{
public:
    enum class Kind { PulseAudio, PipeWire };
    static constexpr const char *kSink = "tolvane_null";

    explicit PrivateSoundServer(Kind kind);
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    // "PulseAudio" or "PipeWire", also as a test's parameter name.
    static QString name(Kind kind);
    friend void PrintTo(Kind kind, std::ostream *os) { *os << name(kind).toStdString(); }
    // The first program the kind needs that this machine lacks; empty when none is missing.
    static QString missingProgram(Kind kind);

    Kind kind() const { return m_kind; }
    // Starts the server and waits until it answers with the null sink as its default sink;
    // false, with output() saying why, when it does not within a generous bound.
    bool start();
    void stop();
    bool running() const { return m_leader.state() == QProcess::Running; }

    // The server's address for PULSE_SERVER or libpulse.
    QString address() const;
    // The clients' home: libpulse keeps its cookie there.
    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString runtime() const { return m_dir.path() + QStringLiteral("/run"); }
    // The servers' log and what went wrong at the start, for a failure's message.
    QString output() const;

    // pactl against this server; its standard output, empty on failure (`ok` says which).
    QString pactl(const QStringList &args, bool *ok = nullptr) const;
    bool run(const QStringList &args) const;
    // The null sink's state: "RUNNING", "IDLE" or "SUSPENDED"; empty while there is no answer.
    QString sinkState() const;
    // The environment of a client process of this server (pactl, pacat, parec).
    QProcessEnvironment clientEnvironment() const;

    // What reaches the null sink from now on, recorded from its monitor by parec as it comes
    // (S16LE stereo, 44100 Hz). Ends with the object, or when the server goes.
    class MonitorRecording
    {
    public:
        // From the monitor of `sink` (the server's own null sink unless named).
        explicit MonitorRecording(const PrivateSoundServer &server,
                                  const QString &sink = QLatin1String(kSink));
        ~MonitorRecording();
        MonitorRecording(const MonitorRecording &) = delete;
        MonitorRecording &operator=(const MonitorRecording &) = delete;

        bool started() const { return m_parec.state() == QProcess::Running; }
        // Whether a sample above `threshold` has been recorded so far.
        bool heardSound(int threshold = 1000) const;
        // The left channel of what was recorded so far.
        std::vector<int16_t> left() const;

    private:
        QString m_file;
        QProcess m_parec;
    };

    // Points this process's libpulse clients (SDL's pulseaudio driver, the mixer) at the server
    // for the life of the object, with the server's home for libpulse's cookie.
    class ClientScope
    {
    public:
        explicit ClientScope(const PrivateSoundServer &server);
        ~ClientScope();
        ClientScope(const ClientScope &) = delete;
        ClientScope &operator=(const ClientScope &) = delete;

    private:
        QByteArray m_server, m_home;
        bool m_hadServer, m_hadHome;
    };

private:
    bool prepare();
    bool waitUntilAnswering();
    bool makeDefaultSink();

    Kind m_kind;
    QTemporaryDir m_dir;
    QProcess m_leader;
    QString m_problem;
};
