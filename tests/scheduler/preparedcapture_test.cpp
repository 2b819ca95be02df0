// A bell prepared ahead by the scheduler, through the real audio library on SDL's disk driver:
// where its first sample lands in what the device got, and the silence a dropped one leaves.
#include "audio/playerengine.h"
#include "audio/sdlaudiolibrary.h"
#include "audio/sequencer.h"
#include "base/playbackflags.h"
#include "base/settings.h"
#include "base/statusbarmodel.h"
#include "common/testsupport.h"
#include "planrows.h"
#include "platform/clock.h"
#include "scheduler/scheduler.h"
#include "speech/textreader.h"
#include "store/tdm.h"
#include "testing/fakedialogs.h"
#include "testing/fakespeechvoice.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace
{

constexpr int kRate = 44100;
constexpr int kGenerousMs = 30000;
constexpr int kLevel = 12000;

int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool waitUntil(const std::function<bool()> &condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Sets an environment variable for the life of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name), m_old(qgetenv(name))
    {
        m_had = qEnvironmentVariableIsSet(name);
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    QByteArray m_old;
    bool m_had = false;
};

// The scheduler over the real library, whose device is SDL's disk driver writing to a file.
class PreparedCapture : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(tdm.DataModuleCreate()) << tdm.lastError().toStdString();
        ASSERT_TRUE(lib.Init());
        // A square wave that starts at full level: its first frame is the bell's first sound.
        bell = dir.filePath("bell.wav");
        ASSERT_TRUE(testsupport::writeStereoWav(
            bell, kRate / 4, [](int f) { return int16_t((f / 50) % 2 ? -kLevel : kLevel); }));
        scheduler.dayPlan().getsgrid2data(records({{"08:00:00", "08:00:30", bell}}));
    }
    void TearDown() override { engine.shutdown(); }

    void tickAt(int h, int m, int s, int ms)
    {
        clock.set(QDateTime(QDate(2026, 1, 5), QTime(h, m, s, ms)));
        scheduler.playmp3Timer();
    }
    QString capturePath() const { return dir.filePath("capture.raw"); }
    qint64 capturedFrames() const { return QFileInfo(capturePath()).size() / 4; }
    // The device has played on for `seconds` past the steady clock `ns`.
    bool playedPast(int64_t ns, double seconds)
    {
        if (!waitUntil([&] { return steadyNowNs() > ns; }))
            return false;
        const qint64 target = capturedFrames() + qint64(seconds * kRate);
        return waitUntil([&] { return capturedFrames() >= target; });
    }
    std::vector<int16_t> capture() const
    {
        const QByteArray bytes = testsupport::readFile(capturePath());
        std::vector<int16_t> left(size_t(bytes.size()) / 4);
        for (size_t i = 0; i < left.size(); ++i)
            std::memcpy(&left[i], bytes.constData() + 4 * i, 2);
        return left;
    }
    static int firstLoud(const std::vector<int16_t> &left)
    {
        for (size_t i = 0; i < left.size(); ++i)
            if (std::abs(int(left[i])) > 64)
                return int(i);
        return -1;
    }

    QTemporaryDir dir;
    ScopedEnv driver{"SDL_AUDIODRIVER", "disk"};
    ScopedEnv file{"SDL_DISKAUDIOFILE", dir.filePath("capture.raw").toUtf8()};
    FakeDialogs dialogs;
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(7, 0, 0))};
    TDM tdm{dir.path()};
    Settings settings{dir.path()};
    SdlAudioLibrary lib;
    StatusBarModel status;
    PlaybackFlags flags;
    PlayerEngine engine{lib, clock, status, flags};
    Sequencer sequencer{engine, clock, status};
    FakeSpeechVoice voice{{{QStringLiteral("cmn"), QStringLiteral("Chinese (Mandarin)")}}};
    TextReader reader{engine, voice, status, flags};
    Scheduler scheduler{tdm, settings, clock, dialogs, engine, sequencer, reader, status, flags};
    QString bell;
};

TEST_F(PreparedCapture, TheBellsFirstSampleIsTheBoundarysSample)
{
    tickAt(8, 0, 0, 702);
    const StreamHandle h = engine.preparedStream();
    ASSERT_GE(h, 45u);
    const int64_t boundaryNs = engine.preparedStartNs();
    SoundEvent onset;
    ASSERT_TRUE(waitUntil([&] {
        SoundEvent e;
        while (lib.takeSoundEvent(e))
            if (e.kind == SoundEvent::Kind::FirstSound && e.source == h) {
                onset = e;
                return true;
            }
        return false;
    })) << "the prepared bell never sounded";
    tickAt(8, 0, 1, 2); // the launch, after the boundary as always
    EXPECT_EQ(engine.currentStream(), h);
    EXPECT_EQ(scheduler.dayPlan().cell(1, DayPlan::Mark), DayPlan::kDone);
    ASSERT_TRUE(waitUntil([&] { return lib.ChannelIsActive(h) == 0; }));
    ASSERT_TRUE(playedPast(steadyNowNs(), 0.05));

    // Never before the boundary; on its own frame by the callback's clock, or at the first
    // frame of a buffer whose callback came after the boundary had passed.
    EXPECT_GE(onset.steadyNs, boundaryNs);
    const bool onItsFrame = onset.steadyNs - boundaryNs <= SoundWatch::framesToNs(1);
    EXPECT_TRUE(onItsFrame || onset.deviceFrame % SdlAudioLibrary::kBufferFrames == 0)
        << (onset.steadyNs - boundaryNs) / 1000 << " us after the boundary";
    // In what the device got: silence, then the bell from its very first sample.
    const std::vector<int16_t> left = capture();
    const int first = firstLoud(left);
    // The device is opened paused and then started: the driver may write a few buffers of
    // silence before the first callback, which the callback's frame count does not hold.
    const int64_t before = first - onset.deviceFrame;
    ASSERT_GE(before, 0);
    ASSERT_EQ(before % SdlAudioLibrary::kBufferFrames, 0) << before << " frames";
    ASSERT_LE(before, 4 * SdlAudioLibrary::kBufferFrames);
    // The player's volume (90) applies.
    EXPECT_NEAR(left[size_t(first)], kLevel * 0.9, 8);
    EXPECT_NEAR(left[size_t(first) + 50], -kLevel * 0.9, 8);
}

// Changes between the preparation and the boundary that stop the row from launching.
struct DropCase {
    const char *name;
    void (*change)(PreparedCapture &);
};

void PrintTo(const DropCase &c, std::ostream *os)
{
    *os << c.name;
}

class PreparedCaptureDropped : public PreparedCapture,
                               public ::testing::WithParamInterface<DropCase>
{
};

TEST_P(PreparedCaptureDropped, LeavesSilenceAndFreesTheStream)
{
    tickAt(8, 0, 0, 702);
    const StreamHandle h = engine.preparedStream();
    ASSERT_GE(h, 45u);
    const int64_t boundaryNs = engine.preparedStartNs();
    GetParam().change(*this);
    if (steadyNowNs() >= boundaryNs)
        GTEST_SKIP() << "the machine stalled past the boundary before the change was made";
    EXPECT_EQ(lib.ChannelGetLength(h), -1) << "the prepared stream is still open";
    ASSERT_TRUE(playedPast(boundaryNs, 0.2));
    tickAt(8, 0, 1, 2);
    ASSERT_TRUE(playedPast(steadyNowNs(), 0.2));
    EXPECT_EQ(firstLoud(capture()), -1) << "something sounded";
    EXPECT_EQ(engine.preparedStream(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreparedCaptureDropped,
    ::testing::Values(
        DropCase{"paused", [](PreparedCapture &t) { t.scheduler.setBellSystemOn(false); }},
        DropCase{"deleted",
                 [](PreparedCapture &t) {
                     ASSERT_TRUE(QFile::remove(t.bell));
                     t.tickAt(8, 0, 0, 902);
                 }},
        DropCase{"replanned", [](PreparedCapture &t) { t.scheduler.getsgrid2data(); }}),
    [](const ::testing::TestParamInfo<DropCase> &info) { return std::string(info.param.name); });

} // namespace
