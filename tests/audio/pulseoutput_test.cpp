// The real library through a sound server of the test's own (PulseAudio, and PipeWire with its
// pulse server) with a null sink, in a temporary directory on a Unix socket of its own (never
// the machine's server), as SDL's pulseaudio driver reaches either on a desktop.
#include "audio/sdlaudiolibrary.h"
#include "audio/serverlatency.h"
#include "audiofixtures.h"
#include "common/privatesoundserver.h"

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

using Kind = PrivateSoundServer::Kind;

class SoundServerOutput : public ::testing::TestWithParam<Kind>
{
};

// On a sound server the idle output rests and the sink suspends; a launch told ahead sounds on
// time after it, a reading after it is not refused, and the sink rests again afterwards.
// The waits run the event loop: the rest, the wake and the end of a stream come through it.
TEST_P(SoundServerOutput, TheSinkSuspendsWhileIdleAndALaunchAndAReadingSoundAfterIt)
{
    QTemporaryDir dir;
    const QString tone = makeTone(dir, "tone.wav", 44100, 2, 0.5, 440.0, 0.5);
    ASSERT_FALSE(tone.isEmpty());
    PrivateSoundServer pulse(GetParam());
    ASSERT_TRUE(pulse.start()) << pulse.output().toStdString();
    ScopedEnv driver("SDL_AUDIODRIVER", "pulseaudio");
    PrivateSoundServer::ClientScope client(pulse);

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

// No server at the start: the library cannot start, and starts once the server is there. The
// server then goes and comes back at the same address while the output is open: the next play
// opens the output on the new server. Each time the tone is heard at the sink.
TEST_P(SoundServerOutput, AServerThatComesLateOrRestartsIsPlayedToOnceItIsThere)
{
    QTemporaryDir dir;
    const QString tone = makeTone(dir, "tone.wav", 44100, 2, 0.3, 440.0, 0.5);
    ASSERT_FALSE(tone.isEmpty());
    PrivateSoundServer server(GetParam());
    ScopedEnv driver("SDL_AUDIODRIVER", "pulseaudio");
    PrivateSoundServer::ClientScope client(server);
    SdlAudioLibrary lib;
    EXPECT_FALSE(lib.Init()) << "no server to play to yet";
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    ASSERT_TRUE(lib.Init()) << "the server that came late";

    auto heardAtTheSink = [&] {
        PrivateSoundServer::MonitorRecording monitor(server);
        EXPECT_TRUE(monitor.started());
        const StreamHandle h = lib.StreamCreateFile(tone);
        EXPECT_GE(h, 45u);
        EXPECT_TRUE(lib.ChannelPlay(h));
        const bool heard = QTest::qWaitFor([&] { return monitor.heardSound(); }, kGenerousMs);
        EXPECT_TRUE(QTest::qWaitFor([&] { return lib.ChannelIsActive(h) == 0; }, kGenerousMs));
        lib.StreamFree(h);
        return heard;
    };
    EXPECT_TRUE(heardAtTheSink());

    server.stop();
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    EXPECT_FALSE(lib.outputResting()) << "the output was to be open when the server went";
    EXPECT_TRUE(heardAtTheSink()) << "after the server restarted";
}

// The server answers how long this process's playing stream holds a frame before the sink;
// a server that is not there answers nothing, and one with no stream of ours no latency.
TEST_P(SoundServerOutput, TheStreamsLatencyIsAskedOfTheServer)
{
    QTemporaryDir dir;
    const QString tone = makeTone(dir, "tone.wav", 44100, 2, 3.0, 440.0, 0.5);
    ASSERT_FALSE(tone.isEmpty());
    {
        ScopedEnv nowhere("PULSE_SERVER", "unix:" + dir.filePath("none").toUtf8());
        EXPECT_FALSE(serverStreamLatencyNs(2000)) << "no server";
    }
    PrivateSoundServer server(GetParam());
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    ScopedEnv driver("SDL_AUDIODRIVER", "pulseaudio");
    PrivateSoundServer::ClientScope client(server);
    EXPECT_FALSE(serverStreamLatencyNs(5000).value_or(0) > 0) << "no stream of ours yet";

    SdlAudioLibrary lib;
    ASSERT_TRUE(lib.Init());
    const StreamHandle h = lib.StreamCreateFile(tone);
    ASSERT_GE(h, 45u);
    ASSERT_TRUE(lib.ChannelPlay(h));
    int64_t latency = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            latency = serverStreamLatencyNs(2000).value_or(0);
            return latency > 0;
        },
        kGenerousMs));
    // What the output's start is moved by: the settled figure, a moment after the device opened
    // (the first answers can be the server's wake from its rest, seconds long).
    ServerLatency settled;
    settled.deviceOpened();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled.ns() > 0; }, kGenerousMs));
    EXPECT_LE(settled.ns(), 100LL * 1000 * 1000) << "the default buffers hold some tens of ms";
    lib.Free();
}

INSTANTIATE_TEST_SUITE_P(Server, SoundServerOutput,
                         ::testing::Values(Kind::PulseAudio, Kind::PipeWire), [](const auto &info) {
                             return PrivateSoundServer::name(info.param).toStdString();
                         });

} // namespace
