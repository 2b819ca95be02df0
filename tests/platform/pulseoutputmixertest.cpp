#include "platform/pulseoutputmixer.h"

#include "platform/alsaoutputmixer.h"

#include "common/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace
{

// A PulseAudio server of the test's own, with one null sink, in a private runtime directory
// and home; never the machine's server. The client side of libpulse reads its cookie and
// configuration from the home directory, so the test's process gets a private one too.
class PrivatePulseServer
{
public:
    PrivatePulseServer()
    {
        QDir().mkpath(home());
        QDir().mkpath(runtime());
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home());
        env.insert("PULSE_RUNTIME_PATH", runtime());
        env.insert("XDG_RUNTIME_DIR", runtime());
        env.insert("XDG_CONFIG_HOME", home() + "/.config");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        env.remove("DISPLAY");
        env.remove("PULSE_SERVER");
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        // -n: no default script, so nothing but these two modules; it runs as root too (with
        // a warning), which is how CI runs it.
        m_server.start("pulseaudio",
                       {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                        "--disable-shm=yes", "--log-target=stderr", "-L",
                        "module-null-sink sink_name=tolvane_null", "-L",
                        "module-native-protocol-unix auth-anonymous=1 socket=" + socket()});
    }
    ~PrivatePulseServer()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    QString home() const { return m_dir.path() + "/home"; }
    QString runtime() const { return m_dir.path() + "/run"; }
    QString socket() const { return m_dir.path() + "/native"; }
    QString address() const { return "unix:" + socket(); }
    QString output() { return QString::fromLocal8Bit(m_server.readAll()); }

    // Waits until the server answers pactl; false when it never does.
    bool waitUntilReady()
    {
        return QTest::qWaitFor(
            [this] {
                return m_server.state() == QProcess::Running && QFile::exists(socket()) &&
                       pactl({"info"}).contains("tolvane_null");
            },
            30000);
    }

    // pactl against this server, with its output; empty on failure (`ok` says which).
    QString pactl(const QStringList &args, bool *ok = nullptr)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_SERVER", address());
        env.insert("HOME", home());
        p.setProcessEnvironment(env);
        p.start("pactl", args);
        const bool done = p.waitForFinished(20000) && p.exitCode() == 0;
        if (ok)
            *ok = done;
        if (!done)
            return QString();
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }

    // The default sink's volume per channel, in the server's units (65536 = 100 %).
    QList<int> volumes()
    {
        const QString text = pactl({"get-sink-volume", "tolvane_null"});
        QList<int> out;
        static const QRegularExpression channel(QStringLiteral(":\\s*(\\d+)\\s*/"));
        auto it = channel.globalMatch(text.section('\n', 0, 0));
        while (it.hasNext())
            out << it.next().captured(1).toInt();
        return out;
    }
    bool run(const QStringList &args)
    {
        bool ok = false;
        pactl(args, &ok);
        return ok;
    }
    QString mute() { return pactl({"get-sink-mute", "tolvane_null"}).trimmed(); }

private:
    QTemporaryDir m_dir;
    QProcess m_server;
};

class PulseOutputMixerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_FALSE(QStandardPaths::findExecutable("pulseaudio").isEmpty())
            << "pulseaudio is missing: run scripts/install-deps";
        ASSERT_FALSE(QStandardPaths::findExecutable("pactl").isEmpty())
            << "pactl is missing: run scripts/install-deps";
    }
    void SetUp() override
    {
        // The client's own cookie and configuration stay in the test's home.
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", pulse.home().toUtf8());
        ASSERT_TRUE(pulse.waitUntilReady()) << pulse.output().toStdString();
    }
    void TearDown() override { qputenv("HOME", m_oldHome); }

    PrivatePulseServer pulse;
    QByteArray m_oldHome;
};

// Records the calls that fall through to the fallback.
class RecordingMixer : public OutputMixer
{
public:
    bool setVolumeLevel(quint16 level) override
    {
        calls << QStringLiteral("volume %1").arg(level);
        return true;
    }
    bool setSpeakerMute(bool mute) override
    {
        calls << QStringLiteral("mute %1").arg(mute);
        return true;
    }
    QStringList calls;
};

TEST_F(PulseOutputMixerTest, SetsTheDefaultSinksVolumeAsTheSameFractionOfFullScale)
{
    auto fallback = std::make_unique<RecordingMixer>();
    RecordingMixer *fallen = fallback.get();
    PulseOutputMixer mixer(std::move(fallback), pulse.address());
    const struct {
        quint16 level;
        int volume;
    } cases[] = {{0xE400, 58369}, {0xFE00, 65025}, {0, 0}, {0x0200, 512}};
    for (const auto &c : cases) {
        ASSERT_TRUE(mixer.setVolumeLevel(c.level));
        EXPECT_EQ(pulse.volumes(), (QList<int>{c.volume, c.volume})) << c.level;
    }
    EXPECT_TRUE(fallen->calls.isEmpty()); // the server answered: ALSA is left alone
}

TEST_F(PulseOutputMixerTest, UnmutesASinkThatWasMutedBeforeTheStart)
{
    ASSERT_TRUE(pulse.run({"set-sink-mute", "tolvane_null", "1"}));
    ASSERT_EQ(pulse.mute(), "Mute: yes");
    PulseOutputMixer mixer(nullptr, pulse.address());
    EXPECT_TRUE(mixer.setSpeakerMute(false));
    EXPECT_EQ(pulse.mute(), "Mute: no");
    EXPECT_TRUE(mixer.setSpeakerMute(true));
    EXPECT_EQ(pulse.mute(), "Mute: yes");
}

TEST_F(PulseOutputMixerTest, WithoutASinkTheServerRefusesAndNothingFallsThrough)
{
    ASSERT_TRUE(pulse.run({"unload-module", "module-null-sink"}));
    auto fallback = std::make_unique<RecordingMixer>();
    RecordingMixer *fallen = fallback.get();
    PulseOutputMixer mixer(std::move(fallback), pulse.address());
    EXPECT_FALSE(mixer.setVolumeLevel(0xE400));
    EXPECT_FALSE(mixer.setSpeakerMute(false));
    EXPECT_TRUE(fallen->calls.isEmpty());
}

// What the program plays is muted at the server: the default sink when the process plays
// nothing, its own stream or the sink that stream goes to when it plays. Another process's
// muted stream is not ours.
TEST_F(PulseOutputMixerTest, TellsWhetherTheServerMutesTheProcess)
{
    const qint64 none = QCoreApplication::applicationPid();
    EXPECT_EQ(PulseOutputMixer::queryMuted(pulse.address(), none, 5000), false);
    ASSERT_TRUE(pulse.run({"set-sink-mute", "tolvane_null", "1"}));
    EXPECT_EQ(PulseOutputMixer::queryMuted(pulse.address(), none, 5000), true);
    ASSERT_TRUE(pulse.run({"set-sink-mute", "tolvane_null", "0"}));

    // A player of its own on the private server stands for the program's stream.
    QProcess player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", pulse.address());
    env.insert("HOME", pulse.home());
    player.setProcessEnvironment(env);
    player.start("pacat", {"--playback", "/dev/zero"});
    ASSERT_TRUE(player.waitForStarted(20000));
    QString input;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            input = pulse.pactl({"list", "short", "sink-inputs"}).section('\t', 0, 0).trimmed();
            return !input.isEmpty();
        },
        30000));
    const qint64 pid = player.processId();
    EXPECT_EQ(PulseOutputMixer::queryMuted(pulse.address(), pid, 5000), false);
    ASSERT_TRUE(pulse.run({"set-sink-input-mute", input, "1"}));
    EXPECT_EQ(PulseOutputMixer::queryMuted(pulse.address(), pid, 5000), true);
    EXPECT_EQ(PulseOutputMixer::queryMuted(pulse.address(), none, 5000), false)
        << "another process's stream";
    ASSERT_TRUE(pulse.run({"set-sink-input-mute", input, "0"}));
    ASSERT_TRUE(pulse.run({"set-sink-mute", "tolvane_null", "1"}));
    EXPECT_EQ(PulseOutputMixer::queryMuted(pulse.address(), pid, 5000), true)
        << "the sink it plays to";
    player.kill();
    player.waitForFinished(10000);

    PulseOutputMixer mixer(nullptr, pulse.address());
    const OutputMixer::MuteProbe probe = mixer.muteProbe();
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe(), true) << "the sink is still muted and this process plays nothing";
    EXPECT_EQ(PulseOutputMixer::queryMuted("unix:" + pulse.runtime() + "/none", none, 2000),
              std::nullopt)
        << "no server";
}

TEST(PulseOutputMixer, NoServerFallsBackToTheOtherMixer)
{
    QTemporaryDir dir;
    auto fallback = std::make_unique<RecordingMixer>();
    RecordingMixer *fallen = fallback.get();
    PulseOutputMixer mixer(std::move(fallback), "unix:" + dir.path() + "/no-server");
    EXPECT_TRUE(mixer.setVolumeLevel(0xE400));
    EXPECT_TRUE(mixer.setSpeakerMute(false));
    EXPECT_EQ(fallen->calls, (QStringList{"volume 58368", "mute 0"}));

    // No server and no card: false, no crash, so that the start-up can say so and go on.
    PulseOutputMixer none(std::make_unique<AlsaOutputMixer>("hw:CARD=TolvaneNoSuchCard"),
                          "unix:" + dir.path() + "/no-server");
    EXPECT_FALSE(none.setVolumeLevel(0xE400));
    EXPECT_FALSE(none.setSpeakerMute(false));
}

} // namespace
