#include "platform/pulseoutputmixer.h"

#include "platform/alsaoutputmixer.h"

#include "common/privatesoundserver.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace
{

using Kind = PrivateSoundServer::Kind;

// Each test against a server of its own, PulseAudio and PipeWire alike; the sink's volume and
// mute as pactl reads them. The client side of libpulse reads its cookie and configuration
// from the home directory, so the test's process gets the server's private one.
class PulseOutputMixerTest : public ::testing::TestWithParam<Kind>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pulse.start()) << pulse.output().toStdString();
        client = std::make_unique<PrivateSoundServer::ClientScope>(pulse);
    }
    void TearDown() override { client.reset(); }

    // The null sink's volume per channel, in the server's units (65536 = 100 %).
    QList<int> volumes()
    {
        const QString text = pulse.pactl({"get-sink-volume", PrivateSoundServer::kSink});
        QList<int> out;
        static const QRegularExpression channel(QStringLiteral(":\\s*(\\d+)\\s*/"));
        auto it = channel.globalMatch(text.section('\n', 0, 0));
        while (it.hasNext())
            out << it.next().captured(1).toInt();
        return out;
    }
    QString mute() { return pulse.pactl({"get-sink-mute", PrivateSoundServer::kSink}).trimmed(); }

    PrivateSoundServer pulse{GetParam()};
    std::unique_ptr<PrivateSoundServer::ClientScope> client;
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

TEST_P(PulseOutputMixerTest, SetsTheDefaultSinksVolumeAsTheSameFractionOfFullScale)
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
        EXPECT_EQ(volumes(), (QList<int>{c.volume, c.volume})) << c.level;
    }
    EXPECT_TRUE(fallen->calls.isEmpty()); // the server answered: ALSA is left alone
}

TEST_P(PulseOutputMixerTest, UnmutesASinkThatWasMutedBeforeTheStart)
{
    ASSERT_TRUE(pulse.run({"set-sink-mute", PrivateSoundServer::kSink, "1"}));
    ASSERT_EQ(mute(), "Mute: yes");
    PulseOutputMixer mixer(nullptr, pulse.address());
    EXPECT_TRUE(mixer.setSpeakerMute(false));
    EXPECT_EQ(mute(), "Mute: no");
    EXPECT_TRUE(mixer.setSpeakerMute(true));
    EXPECT_EQ(mute(), "Mute: yes");
}

TEST_P(PulseOutputMixerTest, WithoutASinkTheServerRefusesAndNothingFallsThrough)
{
    // PipeWire's pulse server keeps a stand-in sink while there is no other; it goes first.
    if (GetParam() == Kind::PipeWire) {
        ASSERT_TRUE(pulse.run({"unload-module", "module-always-sink"}));
    }
    ASSERT_TRUE(pulse.run({"unload-module", "module-null-sink"}));
    ASSERT_EQ(pulse.pactl({"list", "short", "sinks"}), QString());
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
TEST_P(PulseOutputMixerTest, TellsWhetherTheServerMutesTheProcess)
{
    const qint64 none = QCoreApplication::applicationPid();
    EXPECT_EQ(PulseOutputMixer::queryMuted(pulse.address(), none, 5000), false);
    ASSERT_TRUE(pulse.run({"set-sink-mute", PrivateSoundServer::kSink, "1"}));
    EXPECT_EQ(PulseOutputMixer::queryMuted(pulse.address(), none, 5000), true);
    ASSERT_TRUE(pulse.run({"set-sink-mute", PrivateSoundServer::kSink, "0"}));

    // A player of its own on the private server stands for the program's stream.
    QProcess player;
    player.setProcessEnvironment(pulse.clientEnvironment());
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
    ASSERT_TRUE(pulse.run({"set-sink-mute", PrivateSoundServer::kSink, "1"}));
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

INSTANTIATE_TEST_SUITE_P(Server, PulseOutputMixerTest,
                         ::testing::Values(Kind::PulseAudio, Kind::PipeWire), [](const auto &info) {
                             return PrivateSoundServer::name(info.param).toStdString();
                         });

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
