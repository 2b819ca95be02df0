// The real library through a private PulseAudio server with a null sink, started in a
// temporary runtime directory on a Unix socket of its own (never the machine's server).
#include "audio/sdlaudiolibrary.h"
#include "audiofixtures.h"
#include "common/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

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

int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t firstSoundNs(SdlAudioLibrary &lib, uint32_t source)
{
    return audiofixtures::firstSoundNs(lib, source, kGenerousMs);
}

// On a sound server the idle output rests and the sink suspends; a launch told ahead sounds on
// time after it, a reading after it is not refused, and the sink rests again afterwards.
// The waits run the event loop: the rest, the wake and the end of a stream come through it.
TEST(PulseOutput, TheSinkSuspendsWhileIdleAndALaunchAndAReadingSoundAfterIt)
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
    auto suspended = [&] {
        return QTest::qWaitFor(
            [&] { return lib.outputResting() && pulse.sinkState() == "SUSPENDED"; }, kGenerousMs);
    };
    ASSERT_TRUE(suspended()) << "the sink stayed " << pulse.sinkState().toStdString();
    EXPECT_TRUE(lib.deviceOpen());

    // A launch told ahead, as the tick tells it: on time, the sound is handed on promptly.
    const int64_t launchNs = steadyNowNs() + 4000LL * 1000 * 1000;
    lib.wakeOutputFor(4000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return steadyNowNs() >= launchNs; }, kGenerousMs));
    EXPECT_FALSE(lib.outputResting());
    const StreamHandle h = lib.StreamCreateFile(tone);
    ASSERT_GE(h, 45u);
    const int64_t played = steadyNowNs();
    ASSERT_TRUE(lib.ChannelPlay(h));
    const int64_t heard = firstSoundNs(lib, h);
    ASSERT_GE(heard, 0) << "the launch after the rest made no sound";
    EXPECT_LT(heard - played, 300LL * 1000 * 1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lib.ChannelIsActive(h) == 0; }, kGenerousMs));
    EXPECT_EQ(audiofixtures::positionSeconds(lib, h), 0.5);

    // A reading after the rest: its speech opens the output and is played, not refused.
    ASSERT_TRUE(suspended());
    std::vector<int16_t> speech(22050 / 2);
    for (size_t i = 0; i < speech.size(); ++i)
        speech[i] = int16_t(10000.0 * std::sin(2.0 * M_PI * 1000.0 * double(i) / 22050));
    std::atomic<bool> pushed{false}, done{false};
    std::thread speaker([&] {
        pushed = lib.speechFeed()->push(speech.data(), speech.size(), 1, 22050);
        lib.speechFeed()->drain();
        done = true;
    });
    const int64_t spoken = firstSoundNs(lib, SoundEventRing::kSpeechSource);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, kGenerousMs));
    speaker.join();
    EXPECT_TRUE(pushed) << "speech pushed after the rest was refused";
    EXPECT_GE(spoken, 0) << "the reading after the rest made no sound";

    // And it rests again afterwards.
    EXPECT_TRUE(suspended());
}

} // namespace
