/*
 * Checks the typed settings that sit on top of setinfo.ini: the value each key has before anything
 * is stored, how odd stored texts are read, and the exact line a write leaves behind. The tests go
 * round the class by writing or reading the file directly, so key names, sections and formats are
 * compared with the real text and not just with the class's own reading of it. One Settings object
 * lives through each fixture test while the file changes beneath it, so its reads must reflect the
 * file as it is now.
 */
#include "base/settings.h"

#include "common/testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace
{

// m_dir has to be declared before m_settings, since members are built in that order and the
// settings take their path from the directory.
class SettingsTest : public ::testing::Test
{
protected:
    void writeIni(const QByteArray &bytes)
    {
        // A fatal assertion leaves this helper but not the test that called it, so the test goes
        // on after a failed write and its own checks fail as well.
        ASSERT_TRUE(testsupport::writeFile(m_settings.path(), bytes));
    }

    QTemporaryDir m_dir;
    Settings m_settings{m_dir.path()};
};

TEST_F(SettingsTest, PathIsSetinfoIniInTheDataDirectory)
{
    EXPECT_EQ(m_settings.path(), m_dir.path() + "/setinfo.ini");
    // A closing slash on the directory is not doubled.
    EXPECT_EQ(Settings(m_dir.path() + "/").path(), m_dir.path() + "/setinfo.ini");
}

TEST_F(SettingsTest, WithoutAFileEveryKeyHasItsStartValue)
{
    // Reading through a const reference, and then finding no file, shows that the defaults are
    // handed out without being stored.
    const Settings &s = m_settings;
    EXPECT_EQ(s.readPwd(), QString());
    EXPECT_FALSE(s.readAutoshut());
    EXPECT_FALSE(s.readAlltimes());
    EXPECT_EQ(s.readShuttime(), QStringLiteral("22:00"));
    EXPECT_FALSE(s.readBeforetime());
    EXPECT_EQ(s.readPanelcolor(), 0x000080FFu);
    EXPECT_EQ(s.readMusicPath(), QString());
    EXPECT_EQ(s.readDefaultMusicPath(), QString());
    EXPECT_EQ(s.readOpendate(), QString());
    EXPECT_TRUE(s.readRemind());
    EXPECT_EQ(s.readScheduling(), 0);
    EXPECT_TRUE(s.readWeather());
    EXPECT_TRUE(s.readRunplaymp3());
    EXPECT_EQ(s.readPlayVoice(), 90);
    EXPECT_EQ(s.readVoice(), 90);
    EXPECT_EQ(s.readTimeServer(), QString());
    EXPECT_EQ(s.readSpeaker(), QString());
    EXPECT_EQ(s.readSpeakerIndex(), 0);
    EXPECT_EQ(s.readRate(), 0);
    EXPECT_EQ(s.readVolume(), 95);
    EXPECT_FALSE(QFile::exists(s.path()));

    // The first write stores its own key and nothing else; the other keys keep coming from their
    // defaults.
    m_settings.writeOpendate(QStringLiteral("2026-01-05"));
    EXPECT_EQ(testsupport::readFile(s.path()), QByteArray("[System]\nOpendate=2026-01-05\n"));
}

TEST_F(SettingsTest, StoredValuesAndTheirReadings)
{
    // Play_Voice=250 is cut to 100 and Voice=-5 passes through, as there is an upper bound but no
    // lower one. Volume=$64 is hexadecimal and reads as 100. The Speaker text is read in two ways:
    // as the stored description, and as an index, which falls back to 0 because the text is no
    // number.
    writeIni("[System]\n"
             "Weather=0\n"
             "Runplaymp3=abc\n"
             "Play_Voice=250\n"
             "Voice=-5\n"
             "alltimes=1\n"
             "Scheduling=-1\n"
             "Panelcolor=clLime\n"
             "shuttime=7:05\n"
             "[Speaker]\n"
             "Speaker=Chinese (Mandarin)\n"
             "Volume=$64\n");
    EXPECT_FALSE(m_settings.readWeather()) << "0 is rainy";
    EXPECT_TRUE(m_settings.readRunplaymp3()) << "text that is no number gives the default";
    EXPECT_EQ(m_settings.readPlayVoice(), 100);
    EXPECT_EQ(m_settings.readVoice(), -5) << "only values above 100 are changed";
    EXPECT_TRUE(m_settings.readAlltimes());
    EXPECT_EQ(m_settings.readScheduling(), -1);
    EXPECT_EQ(m_settings.readPanelcolor(), 0x0000FF00u);
    EXPECT_EQ(m_settings.readShuttime(), QStringLiteral("7:05")) << "the text as stored";
    EXPECT_EQ(m_settings.readSpeaker(), QStringLiteral("Chinese (Mandarin)"));
    EXPECT_EQ(m_settings.readSpeakerIndex(), 0) << "a description read as a number is the default";
    EXPECT_EQ(m_settings.readVolume(), 100);

    // The same object must see the replaced file. 101 and 100 stand on either side of the upper
    // bound and both read as 100, and a Speaker that is a number now gives the index 2.
    writeIni("[System]\nVoice=101\nPlay_Voice=100\n[Speaker]\nSpeaker=2\n");
    EXPECT_EQ(m_settings.readVoice(), 100);
    EXPECT_EQ(m_settings.readPlayVoice(), 100);
    EXPECT_EQ(m_settings.readSpeakerIndex(), 2);
}

TEST_F(SettingsTest, EveryWriteIsReadBackUnderItsKey)
{
    struct Case {
        const char *line; // as it must appear in the file
        std::function<void(Settings &)> write;
        std::function<bool(const Settings &)> readBack;
    };
    // Each value differs from the default of its key, for instance 35 where Play_Voice starts at
    // 90, so a reader that ignored the file would be caught. The TimeServer case has colons and
    // brackets in its value, which must not be taken for a section header.
    const Case cases[] = {
        {"Pwd=$argon2id$v=19$x", [](Settings &s) { s.writePwd("$argon2id$v=19$x"); },
         [](const Settings &s) { return s.readPwd() == "$argon2id$v=19$x"; }},
        {"autoshut=1", [](Settings &s) { s.writeAutoshut(true); },
         [](const Settings &s) { return s.readAutoshut(); }},
        {"alltimes=1", [](Settings &s) { s.writeAlltimes(true); },
         [](const Settings &s) { return s.readAlltimes(); }},
        {"shuttime=06:30", [](Settings &s) { s.writeShuttime("06:30"); },
         [](const Settings &s) { return s.readShuttime() == "06:30"; }},
        {"beforetime=1", [](Settings &s) { s.writeBeforetime(true); },
         [](const Settings &s) { return s.readBeforetime(); }},
        {"Panelcolor=clRed", [](Settings &s) { s.writePanelcolor(0x0000FF); },
         [](const Settings &s) { return s.readPanelcolor() == 0x0000FF; }},
        {"DefaultMusicPath=/srv/音乐/", [](Settings &s) { s.writeDefaultMusicPath("/srv/音乐/"); },
         [](const Settings &s) { return s.readDefaultMusicPath() == "/srv/音乐/"; }},
        {"Opendate=2026-03-01", [](Settings &s) { s.writeOpendate("2026-03-01"); },
         [](const Settings &s) { return s.readOpendate() == "2026-03-01"; }},
        {"remind=0", [](Settings &s) { s.writeRemind(false); },
         [](const Settings &s) { return !s.readRemind(); }},
        {"Scheduling=-1", [](Settings &s) { s.writeScheduling(-1); },
         [](const Settings &s) { return s.readScheduling() == -1; }},
        {"Weather=0", [](Settings &s) { s.writeWeather(false); },
         [](const Settings &s) { return !s.readWeather(); }},
        {"Runplaymp3=0", [](Settings &s) { s.writeRunplaymp3(false); },
         [](const Settings &s) { return !s.readRunplaymp3(); }},
        {"Play_Voice=35", [](Settings &s) { s.writePlayVoice(35); },
         [](const Settings &s) { return s.readPlayVoice() == 35; }},
        {"Voice=70", [](Settings &s) { s.writeVoice(70); },
         [](const Settings &s) { return s.readVoice() == 70; }},
        {"TimeServer=[2001:db8::7]:1123",
         [](Settings &s) { s.writeTimeServer("[2001:db8::7]:1123"); },
         [](const Settings &s) { return s.readTimeServer() == "[2001:db8::7]:1123"; }},
        {"Speaker=Mandarin", [](Settings &s) { s.writeSpeaker("Mandarin"); },
         [](const Settings &s) { return s.readSpeaker() == "Mandarin"; }},
        {"Rate=-3", [](Settings &s) { s.writeRate(-3); },
         [](const Settings &s) { return s.readRate() == -3; }},
        {"Volume=80", [](Settings &s) { s.writeVolume(80); },
         [](const Settings &s) { return s.readVolume() == 80; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Removing the file lets each case start from nothing, so a line left by an earlier case
        // cannot satisfy the check.
        QFile::remove(m_settings.path());
        c.write(m_settings);
        const QByteArray file = testsupport::readFile(m_settings.path());
        // The line breaks on both sides demand a whole line. Without the first one, "Voice=70"
        // would also be found inside "Play_Voice=70". It is there even for the first key, because
        // a section header stands above it.
        EXPECT_TRUE(file.contains(QByteArray("\n") + QString::fromUtf8(c.line).toUtf8() + "\n"));
        EXPECT_TRUE(c.readBack(m_settings));
    }
}

TEST_F(SettingsTest, SpeakerKeysLiveInTheirOwnSection)
{
    // Keys and sections appear in the order they are first written: Volume creates [Speaker], the
    // next two writes join it, and Voice, written last, puts [System] below.
    m_settings.writeVolume(80);
    m_settings.writeSpeaker(QStringLiteral("v"));
    m_settings.writeRate(1);
    m_settings.writeVoice(60);
    EXPECT_EQ(testsupport::readFile(m_settings.path()),
              QByteArray("[Speaker]\nVolume=80\nSpeaker=v\nRate=1\n[System]\nVoice=60\n"));
}

TEST_F(SettingsTest, RefusedWriteNamesTheFile)
{
    ASSERT_TRUE(testsupport::writeFile(m_dir.path() + "/file", "x"));
    // The data directory is a regular file here, so setinfo.ini cannot be created beneath it
    // whoever runs the test.
    Settings blocked(m_dir.path() + "/file");
    try {
        blocked.writeScheduling(1);
        FAIL() << "the write must be refused";
    } catch (const SettingsWriteError &e) {
        // In Chinese, naming the file.
        const QString path = m_dir.path() + "/file/setinfo.ini";
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.contains(path)) << e.what();
        // The path is handed over as an exception, since its own Latin letters are not part of the
        // wording being checked.
        EXPECT_EQ(testsupport::englishWords(message, {path}), QStringList()) << e.what();
    }
    // After the refusal the value is still the default 0, so the 1 that could not be stored is not
    // kept in memory either.
    EXPECT_EQ(blocked.readScheduling(), 0);
}

} // namespace
