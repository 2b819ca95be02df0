// A timetable of three zones rung by the scheduler through the real audio library on SDL's disk
// driver, where every zone's output is a file of its own: each entry's pitch tells where it
// sounded.
#include "audio/playerengine.h"
#include "audio/sdlaudiolibrary.h"
#include "audio/sequencer.h"
#include "audio/zoneplayer.h"
#include "audio/zonerouter.h"
#include "base/playbackflags.h"
#include "base/settings.h"
#include "base/statusbarmodel.h"
#include "common/testsupport.h"
#include "planrows.h"
#include "platform/clock.h"
#include "scheduler/scheduler.h"
#include "speech/textreader.h"
#include "store/tdm.h"
#include "store/zonetables.h"
#include "testing/fakedialogs.h"
#include "testing/fakespeechvoice.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace
{

constexpr int kRate = 44100;
constexpr int kGenerousMs = 30000;
constexpr int kLevel = 12000;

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

template <int Hz> int16_t sine(int frame)
{
    return int16_t(std::lround(kLevel * std::sin(2.0 * M_PI * Hz * frame / kRate)));
}

// The left channel of a capture file.
std::vector<int16_t> leftOf(const QString &path)
{
    const QByteArray bytes = testsupport::readFile(path);
    std::vector<int16_t> left(size_t(bytes.size()) / 4);
    for (size_t i = 0; i < left.size(); ++i)
        std::memcpy(&left[i], bytes.constData() + 4 * i, 2);
    return left;
}

constexpr int kWindow = 2205; // 50 ms: every tone below has a whole number of periods in it

// The amplitude of the tone `hz` in the window of `left` from `from` (Goertzel).
double toneLevel(const std::vector<int16_t> &left, size_t from, double hz)
{
    const double w = 2.0 * M_PI * hz / kRate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + kWindow && i < left.size(); ++i) {
        const double s0 = left[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / kWindow;
}

// The windows of a capture in which `hz` sounds (above a quarter of the level played).
std::vector<size_t> windowsWith(const std::vector<int16_t> &left, double hz)
{
    std::vector<size_t> out;
    for (size_t from = 0; from + kWindow <= left.size(); from += kWindow)
        if (toneLevel(left, from, hz) > kLevel / 4.0)
            out.push_back(from / kWindow);
    return out;
}

class ZoneCapture : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(tdm.DataModuleCreate()) << tdm.lastError().toStdString();
        ASSERT_TRUE(lib.Init());
        ASSERT_TRUE(testsupport::writeStereoWav(file(440), kRate * 4, &sine<440>));
        ASSERT_TRUE(testsupport::writeStereoWav(file(660), kRate, &sine<660>));
        ASSERT_TRUE(testsupport::writeStereoWav(file(880), kRate / 2, &sine<880>));
        ASSERT_TRUE(testsupport::writeStereoWav(file(990), kRate, &sine<990>));
        ASSERT_TRUE(testsupport::writeStereoWav(file(1320), kRate / 2, &sine<1320>));

        ZoneSetup setup;
        setup.zones = {{1, QStringLiteral("东楼"), QStringLiteral("east"), 100},
                       {2, QStringLiteral("西楼"), QStringLiteral("west"), 100},
                       {3, QStringLiteral("操场"), QStringLiteral("field"), 100}};
        setup.groups = {{10, QStringLiteral("教学楼"), {1, 2}}};
        using K = ZoneTarget::Kind;
        setup.entryTargets[1] = {{K::Zone, 2}};   // music in 西楼
        setup.entryTargets[2] = {{K::Zone, 1}};   // a bell in 东楼, due with the music
        setup.entryTargets[3] = {{K::Zone, 1}};   // another bell in 东楼 while the music plays
        setup.entryTargets[5] = {{K::All, 0}};    // the all-zone bell
        setup.entryTargets[6] = {{K::Group, 10}}; // the group's bell
        // Entry 4 has no zones: the default output, as always.
        engine.zones().setSetup(setup);
        scheduler.dayPlan().getsgrid2data(records({
            {"08:00:00", "08:00:30", file(440)},
            {"08:00:00", "08:00:30", file(660)},
            {"08:00:02", "08:00:30", file(880)},
            {"08:00:02", "08:00:30", file(990)},
            {"08:00:04", "08:00:30", file(1320)},
        }));
    }
    void TearDown() override { engine.shutdown(); }

    QString file(int hz) const { return dir.filePath(QStringLiteral("tone%1.wav").arg(hz)); }
    QString capture(const QString &sink) const
    {
        return sink.isEmpty() ? dir.filePath("capture.raw") : dir.filePath("capture.raw.") + sink;
    }
    qint64 frames(const QString &sink) const { return QFileInfo(capture(sink)).size() / 4; }
    // Every output has played on for `seconds` more than it has now.
    bool playOn(double seconds)
    {
        std::map<QString, qint64> target;
        for (const QString &sink : kSinks)
            target[sink] = frames(sink) + qint64(seconds * kRate);
        return waitUntil([&] {
            for (const QString &sink : kSinks)
                if (frames(sink) < target[sink])
                    return false;
            return true;
        });
    }
    void tickAt(int h, int m, int s, int ms)
    {
        clock.set(QDateTime(QDate(2026, 1, 5), QTime(h, m, s, ms)));
        scheduler.playmp3Timer();
    }

    const QStringList kSinks{QString(), QStringLiteral("east"), QStringLiteral("west"),
                             QStringLiteral("field")};
    QTemporaryDir dir;
    ScopedEnv driver{"SDL_AUDIODRIVER", "disk"};
    ScopedEnv diskFile{"SDL_DISKAUDIOFILE", dir.filePath("capture.raw").toUtf8()};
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
};

TEST_F(ZoneCapture, EachEntrySoundsInItsZonesAloneAndALaunchReplacesOnlyItsOwnZones)
{
    ASSERT_EQ(lib.outputAvailableOn(engine.zones().player(1)->output()), true);
    tickAt(8, 0, 0, 702); // the look-ahead prepares the first row in its zone
    const qint64 musicFrom = frames("west");
    tickAt(8, 0, 1, 2); // the music (西楼) and the first bell (东楼) are due together
    ASSERT_NE(engine.zones().player(2)->currentStream(), 0u);
    ASSERT_NE(engine.zones().player(1)->currentStream(), 0u);
    EXPECT_FALSE(engine.streamPresent()) << "the default output took a zone's launch";
    ASSERT_TRUE(playOn(1.5));
    tickAt(8, 0, 3, 2); // a bell in 东楼 and one in the default output; 西楼's music plays on
    EXPECT_TRUE(engine.zones().player(2)->playing()) << "a launch in 东楼 stopped 西楼's music";
    EXPECT_TRUE(engine.streamPresent());
    ASSERT_TRUE(playOn(1.2));
    const qint64 musicTo = frames("west");
    tickAt(8, 0, 5, 2); // the all-zone bell replaces what every zone plays
    ASSERT_TRUE(playOn(1.0));
    engine.shutdown();

    const std::vector<int16_t> main = leftOf(capture(QString()));
    const std::vector<int16_t> east = leftOf(capture("east"));
    const std::vector<int16_t> west = leftOf(capture("west"));
    const std::vector<int16_t> field = leftOf(capture("field"));
    struct Expect {
        const char *name;
        const std::vector<int16_t> &left;
        std::vector<int> heard;
        std::vector<int> silent;
    };
    const Expect expects[] = {
        {"default", main, {990}, {440, 660, 880, 1320}},
        {"东楼", east, {660, 880, 1320}, {440, 990}},
        {"西楼", west, {440, 1320}, {660, 880, 990}},
        {"操场", field, {1320}, {440, 660, 880, 990}},
    };
    for (const Expect &e : expects) {
        for (int hz : e.heard)
            EXPECT_FALSE(windowsWith(e.left, hz).empty()) << e.name << " never heard " << hz;
        for (int hz : e.silent)
            EXPECT_TRUE(windowsWith(e.left, hz).empty()) << e.name << " heard " << hz;
    }
    // 西楼's music ran on unbroken through 东楼's second bell, from its launch to the all-zone
    // bell's (a fifth of a second left at either end for the device's buffers).
    const std::vector<size_t> music = windowsWith(west, 440);
    for (qint64 f = musicFrom + kRate / 5; f + kWindow < musicTo - kRate / 5; f += kWindow)
        EXPECT_TRUE(std::binary_search(music.begin(), music.end(), size_t(f / kWindow)))
            << "西楼's music broke off at " << double(f) / kRate << " s";
    // And the all-zone bell cut it: the music's four seconds were not all heard.
    EXPECT_LT(windowsWith(west, 440).size() * kWindow, size_t(kRate * 4 - kWindow));
}

TEST_F(ZoneCapture, AGroupSoundsInItsMembersAndAZoneThatIsGoneLeavesTheOthersRinging)
{
    ZoneSetup setup = engine.zones().setup();
    // Under the disk driver a sink is a file: a directory in its place cannot be opened.
    ASSERT_TRUE(QDir().mkpath(capture("gone")));
    setup.zones[1].sink = QStringLiteral("gone");
    engine.zones().setSetup(setup);
    EXPECT_FALSE(engine.zones().player(2)->outputPresent());
    EXPECT_EQ(status.panel(3), ZoneRouter::lostText(QStringLiteral("西楼")));
    QList<int> failed;
    EXPECT_TRUE(
        engine.zones().launchFile(QStringLiteral("6"), file(880), false, QString(), &failed));
    EXPECT_EQ(failed, QList<int>{2});
    ASSERT_TRUE(waitUntil([&] { return frames("east") > kRate; }));
    ASSERT_TRUE(waitUntil([&] { return !engine.zones().player(1)->playing(); }));
    engine.shutdown();
    EXPECT_FALSE(windowsWith(leftOf(capture("east")), 880).empty());
    EXPECT_TRUE(windowsWith(leftOf(capture("field")), 880).empty());
    EXPECT_TRUE(windowsWith(leftOf(capture(QString())), 880).empty());
}

} // namespace
