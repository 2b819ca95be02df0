// The real library through a private PulseAudio server with a null sink, started in a
// temporary runtime directory on a Unix socket of its own (never the machine's server).
#include "audio/sdlaudiolibrary.h"
#include "audiofixtures.h"
#include "common/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace audiofixtures;

namespace
{

constexpr int kGenerousMs = 30000;

class PrivatePulse
{
public:
    PrivatePulse()
    {
        const QString runtime = m_dir.filePath("run");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_socket = runtime + "/native";
        const QString config = m_dir.filePath("default.pa");
        testsupport::writeFile(config,
                               QStringLiteral("load-module module-null-sink sink_name=null\n"
                                              "load-module module-native-protocol-unix "
                                              "auth-anonymous=1 socket=%1\n"
                                              "load-module module-suspend-on-idle timeout=1\n"
                                              "set-default-sink null\n")
                                   .arg(m_socket)
                                   .toUtf8());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("HOME", m_dir.path());
        env.remove("PULSE_SERVER");
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start("pulseaudio", {"-n", "-F", config, "--daemonize=no", "--exit-idle-time=-1",
                                      "--disallow-exit", "--log-target=stderr", "--log-level=0"});
        m_server.waitForStarted(kGenerousMs);
    }
    ~PrivatePulse()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    bool started()
    {
        return waitUntil([&] { return !sinkState().isEmpty(); }, kGenerousMs);
    }
    QByteArray server() const { return ("unix:" + m_socket).toUtf8(); }
    // "RUNNING", "IDLE" or "SUSPENDED"; empty while the server does not answer.
    QString sinkState()
    {
        if (m_server.state() != QProcess::Running)
            return {};
        QProcess pactl;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_SERVER", QString::fromUtf8(server()));
        pactl.setProcessEnvironment(env);
        pactl.start("pactl", {"list", "sinks", "short"});
        if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0)
            return {};
        const QList<QByteArray> fields = pactl.readAllStandardOutput().trimmed().split('\t');
        return fields.size() >= 5 ? QString::fromUtf8(fields.last()) : QString();
    }

private:
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_server;
};

TEST(PulseOutput, AnIdleOutputLetsTheSinkSuspendAndAPlayWakesIt)
{
    QTemporaryDir dir;
    const QString tone = makeTone(dir, "tone.wav", 44100, 2, 0.5, 440.0, 0.5);
    ASSERT_FALSE(tone.isEmpty());
    PrivatePulse pulse;
    ASSERT_TRUE(pulse.started()) << "the private PulseAudio server did not come up";
    ScopedEnv driver("SDL_AUDIODRIVER", "pulseaudio");
    ScopedEnv server("PULSE_SERVER", pulse.server());

    SdlAudioLibrary lib;
    ASSERT_TRUE(lib.Init());
    // Nothing plays: the output goes, and the server suspends its sink.
    // The waits run the event loop: the idle close and the end of a stream come through it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pulse.sinkState() == "SUSPENDED"; }, kGenerousMs))
        << "the sink stayed " << pulse.sinkState().toStdString();
    EXPECT_TRUE(lib.outputIdle());
    EXPECT_TRUE(lib.deviceOpen());

    // A play opens it again at once, and the tone plays through to its end.
    const StreamHandle h = lib.StreamCreateFile(tone);
    ASSERT_GE(h, 45u);
    ASSERT_TRUE(lib.ChannelPlay(h));
    EXPECT_FALSE(lib.outputIdle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return lib.ChannelIsActive(h) == 0; }, kGenerousMs));
    EXPECT_EQ(audiofixtures::positionSeconds(lib, h), 0.5);
    // And it rests again afterwards.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return pulse.sinkState() == "SUSPENDED" && lib.outputIdle(); }, kGenerousMs));
}

} // namespace
