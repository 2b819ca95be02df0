/*
 * Tests how the platform services are chosen and what the fakes record. The mode comes from
 * TOLVANE_PLATFORM or from an explicit argument to create(), and decides whether the four services
 * are real or fake. Fakes write their calls to platform.log in the data directory, which the tests
 * read back as a list of lines. Each test has its own temporary directory, so the logs don't mix.
 */
#include "platform/platformservices.h"
#include "common/testsupport.h"
#include "platform/alsaoutputmixer.h"
#include "platform/pulseoutputmixer.h"

#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace
{

// Drops empty parts because the newline that ends the last line would otherwise add an empty entry
// to the list.
QStringList logLines(const QString &dataDir)
{
    return QString::fromUtf8(testsupport::readFile(dataDir + "/platform.log"))
        .split(u'\n', Qt::SkipEmptyParts);
}

// Sets TOLVANE_PLATFORM for one test and puts the test main's value back afterwards.
class PlatformEnv
{
public:
    explicit PlatformEnv(const char *value) : m_saved(qgetenv("TOLVANE_PLATFORM"))
    {
        // A null pointer removes the variable, while "" sets it to an empty value; the mode test
        // needs both cases.
        if (value)
            qputenv("TOLVANE_PLATFORM", value);
        else
            qunsetenv("TOLVANE_PLATFORM");
    }
    ~PlatformEnv() { qputenv("TOLVANE_PLATFORM", m_saved); }

private:
    QByteArray m_saved;
};

} // namespace

TEST(PlatformServices, ModeFollowsTheEnvironment)
{
    struct Case {
        const char *value;
        PlatformServices::Mode mode;
    };
    // Letter case is ignored, and unset or empty means Real. A misspelt value such as "fkae" gives
    // Fake, so a typo in a test setup can't reach the real power-off or clock.
    const Case cases[] = {
        {"fake", PlatformServices::Mode::Fake},  {"FAKE", PlatformServices::Mode::Fake},
        {nullptr, PlatformServices::Mode::Real}, {"", PlatformServices::Mode::Real},
        {"real", PlatformServices::Mode::Real},  {"fkae", PlatformServices::Mode::Fake},
    };
    for (const Case &c : cases) {
        // Lives for one pass of the loop, so the saved value is back before the next case saves it
        // again.
        PlatformEnv env(c.value);
        EXPECT_EQ(PlatformServices::modeFromEnvironment(), c.mode)
            << "TOLVANE_PLATFORM=" << (c.value ? c.value : "(unset)");
    }
}

TEST(PlatformServices, FakeModeGivesOnlyFakes)
{
    QTemporaryDir dir;
    PlatformEnv env("fake");
    auto services = PlatformServices::create(dir.path());
    EXPECT_EQ(services->mode(), PlatformServices::Mode::Fake);
    EXPECT_TRUE(services->isFake());
    // A dynamic_cast of a pointer gives null on a mismatch, so this checks the object's actual
    // class behind the interface.
    EXPECT_NE(dynamic_cast<FakePowerControl *>(&services->powerControl()), nullptr);
    EXPECT_NE(dynamic_cast<FakeSystemTimeSetter *>(&services->systemTimeSetter()), nullptr);
    EXPECT_NE(dynamic_cast<FakeOutputMixer *>(&services->outputMixer()), nullptr);
    EXPECT_NE(dynamic_cast<FakeAutostart *>(&services->autostart()), nullptr);
}

// Only the types are looked at: nothing here may call the real services.
TEST(PlatformServices, RealModeGivesTheRealImplementations)
{
    QTemporaryDir dir;
    // The mode is passed explicitly here, so the test does not depend on the environment it runs
    // in.
    auto services = PlatformServices::create(dir.path(), PlatformServices::Mode::Real);
    EXPECT_FALSE(services->isFake());
    EXPECT_NE(dynamic_cast<LogindPowerControl *>(&services->powerControl()), nullptr);
    EXPECT_NE(dynamic_cast<TimedatedTimeSetter *>(&services->systemTimeSetter()), nullptr);
    EXPECT_NE(dynamic_cast<PulseOutputMixer *>(&services->outputMixer()), nullptr);
    EXPECT_NE(dynamic_cast<XdgAutostart *>(&services->autostart()), nullptr);
}

TEST(PlatformServices, EachFakeCallAppendsOneLine)
{
    QTemporaryDir dir;
    auto services = PlatformServices::create(dir.path(), PlatformServices::Mode::Fake);
    ASSERT_TRUE(services->isFake());

    // Levels are logged in decimal: 0xE400 is 14 * 4096 + 4 * 256 = 58368.
    EXPECT_TRUE(services->outputMixer().setVolumeLevel(0xE400));
    EXPECT_TRUE(services->outputMixer().setSpeakerMute(false));
    EXPECT_TRUE(services->systemTimeSetter().setSystemTime(
        QDateTime(QDate(2026, 12, 20), QTime(8, 0), Qt::UTC)));
    // A local time of UTC+8 is logged as the same instant in UTC, milliseconds kept.
    EXPECT_TRUE(services->systemTimeSetter().setSystemTime(
        QDateTime(QDate(2026, 12, 20), QTime(16, 0, 0, 250), QTimeZone(8 * 3600))));
    EXPECT_TRUE(services->autostart().enable("/opt/Tolvane Apps/tolvane"));
    // Queries are logged too, with their result, so this call adds "autostart isEnabled 1" between
    // the enable and disable lines.
    EXPECT_TRUE(services->autostart().isEnabled());
    EXPECT_TRUE(services->autostart().disable());
    EXPECT_FALSE(services->autostart().isEnabled());
    EXPECT_TRUE(services->powerControl().powerOff());

    // The whole list is compared, so a missing, extra or reordered line fails. 16:00:00.250 at
    // UTC+8 appears as 08:00:00.250Z, and a time with zero milliseconds has no fraction.
    EXPECT_EQ(logLines(dir.path()), (QStringList{
                                        "setVolumeLevel 58368",
                                        "setSpeakerMute 0",
                                        "setSystemTime 2026-12-20T08:00:00Z",
                                        "setSystemTime 2026-12-20T08:00:00.250Z",
                                        "autostart enable /opt/Tolvane Apps/tolvane",
                                        "autostart isEnabled 1",
                                        "autostart disable",
                                        "autostart isEnabled 0",
                                        "powerOff",
                                    }));
}

TEST(PlatformServices, FakeMixerCanPlayAMachineWithoutSound)
{
    QTemporaryDir dir;
    FakeOutputMixer mixer(dir.path());
    mixer.setAvailable(false);
    // The call fails but is still logged, so the log shows what was attempted, not what succeeded:
    // 0xFE00 appears as 65024.
    EXPECT_FALSE(mixer.setVolumeLevel(0xFE00));
    EXPECT_FALSE(mixer.setSpeakerMute(true));
    EXPECT_EQ(logLines(dir.path()), (QStringList{"setVolumeLevel 65024", "setSpeakerMute 1"}));
}
