/*
 * Pins down, byte for byte, how an INI file is read and rewritten. Parsing of integers and colours
 * is checked on bare strings; the other tests put bytes on disk, work through a ProfileFile, and
 * compare either the raw bytes or what a freshly made ProfileFile reads. Reads are forgiving and
 * fall back to the caller's default, while a write either changes its one line and keeps the rest
 * or throws SettingsWriteError with the old content left in place. Text encoding, line endings and
 * file permissions are part of what a write has to respect.
 */
#include "base/profilefile.h"
#include "base/settings.h"

#include "common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

const QString S = QStringLiteral("System");

// Each test has a temporary directory of its own. path() merely names the file in it, so a test
// that never calls write() starts without a file.
class ProfileFileTest : public ::testing::Test
{
protected:
    QString path() const { return m_dir.path() + QStringLiteral("/setinfo.ini"); }
    QString write(const QByteArray &bytes) const
    {
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and would not
        // compile in a function that returns a QString.
        EXPECT_TRUE(testsupport::writeFile(path(), bytes));
        return path();
    }
    QByteArray contents() const { return testsupport::readFile(path()); }

    QTemporaryDir m_dir;
};

TEST(ProfileFileParse, IntegerForms)
{
    struct Case {
        const char *text;
        bool ok;
        int value;
    };
    // Hex digits may fill all 32 bits and are taken as a signed pattern, so $FFFFFFFF is -1, while
    // decimal text must fit the signed range and 2147483648 fails. Leading blanks are accepted and
    // trailing ones are not. The lowest value is written as -2147483647 - 1 because 2147483648
    // does not fit an int literal.
    const Case cases[] = {
        {"12", true, 12},
        {"  12", true, 12},
        {"-5", true, -5},
        {"+7", true, 7},
        {"007", true, 7},
        {"$1F", true, 31},
        {"$1f", true, 31},
        {"0x1f", true, 31},
        {"0X10", true, 16},
        {"-$10", true, -16},
        {"$000080FF", true, 0x80FF},
        {"$FFFFFFFF", true, -1},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"$100000000", false, 0},
        {"99999999999999999999999", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"abc", false, 0},
        {"12abc", false, 0},
        {"12 ", false, 0},
        {"1.5", false, 0},
        {"- 5", false, 0},
        {"$G1", false, 0},
        {"x10", false, 0},
        {"\xEF\xBC\x91\xEF\xBC\x92", false, 0}, // full-width digits
    };
    for (const Case &c : cases) {
        // No case has 4242 as its value, so a parse that fails but still stores something is
        // noticed, and so is one that succeeds without storing.
        int value = 4242;
        const bool ok = ProfileFile::parseInteger(QString::fromUtf8(c.text), &value);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(value, c.value) << c.text;
        else
            EXPECT_EQ(value, 4242) << c.text << ": a failed parse must leave the value alone";
    }
}

TEST(ProfileFileParse, ColourNamesAndHexForm)
{
    struct Case {
        quint32 bgr;
        const char *text;
    };
    // The low byte is red and the high byte is blue, so 0x0000FF is clRed and 0xFF0000 is clBlue.
    // A colour without a name is written as $ and eight hex digits, and each text must lead back
    // to the same number.
    const Case cases[] = {
        {0x000000, "clBlack"}, {0x000080, "clMaroon"},    {0x008000, "clGreen"},
        {0x008080, "clOlive"}, {0x800000, "clNavy"},      {0x800080, "clPurple"},
        {0x808000, "clTeal"},  {0x808080, "clGray"},      {0xC0C0C0, "clSilver"},
        {0x0000FF, "clRed"},   {0x00FF00, "clLime"},      {0x00FFFF, "clYellow"},
        {0xFF0000, "clBlue"},  {0xFF00FF, "clFuchsia"},   {0xFFFF00, "clAqua"},
        {0xFFFFFF, "clWhite"}, {0x000080FF, "$000080FF"}, {0x00123ABC, "$00123ABC"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ProfileFile::colourToText(c.bgr), QLatin1String(c.text));
        // Starts at 1, which is none of the colours in the table, so that even black (0) shows
        // whether it was really stored.
        quint32 back = 1;
        ASSERT_TRUE(ProfileFile::parseColour(QLatin1String(c.text), &back)) << c.text;
        EXPECT_EQ(back, c.bgr) << c.text;
    }
    quint32 value = 0;
    // Names match in any letter case, and a plain decimal number is accepted as well as the $
    // form. An unknown name or an empty text is refused.
    EXPECT_TRUE(ProfileFile::parseColour(QStringLiteral("CLRED"), &value));
    EXPECT_EQ(value, 0x0000FFu);
    EXPECT_TRUE(ProfileFile::parseColour(QStringLiteral("255"), &value));
    EXPECT_EQ(value, 255u);
    EXPECT_FALSE(ProfileFile::parseColour(QStringLiteral("clOrange"), &value));
    EXPECT_FALSE(ProfileFile::parseColour(QString(), &value));
}

TEST_F(ProfileFileTest, ReadsWithProfileSemantics)
{
    // The text packs one oddity into each line: a key before any section, a comment, blanks around
    // names and values, matched and unmatched quotes, a repeated key, lines that are no key, and a
    // section that appears twice. Number is $10 first and 99 later, so the expected 16 proves that
    // the first one wins.
    write("top=before any section\n"
          "; Pwd=commented out\n"
          "[system]\n"
          "  PWD = secret \n"
          "Number = $10\n"
          "Quoted=\"  two words  \"\n"
          "Single='x'\n"
          "Half=\"open\n"
          "empty=\n"
          "Number=99\n"
          "no equals sign here\n"
          "=novalue\n"
          "[ Speaker ]\n"
          "Speaker=Voice A\n"
          "[System]\n"
          "Late=from the duplicate section\n");
    const ProfileFile file(path());
    EXPECT_EQ(file.readString(S, QStringLiteral("Pwd"), QStringLiteral("d")),
              QStringLiteral("secret"));
    EXPECT_EQ(file.readInteger(S, QStringLiteral("number"), 0), 16)
        << "the first duplicate key counts";
    // A matching pair of quotes is removed and the blanks inside it survive. Half has an opening
    // quote alone, so its quote stays part of the value.
    EXPECT_EQ(file.readString(S, QStringLiteral("Quoted"), QString()),
              QStringLiteral("  two words  "));
    EXPECT_EQ(file.readString(S, QStringLiteral("Single"), QString()), QStringLiteral("x"));
    EXPECT_EQ(file.readString(S, QStringLiteral("Half"), QString()), QStringLiteral("\"open"));
    EXPECT_TRUE(file.hasKey(S, QStringLiteral("empty")));
    // A key that is present but empty counts as a value for a string, so the default "d" is not
    // used. For an integer the same empty text is no number, and the default 7 comes back.
    EXPECT_EQ(file.readString(S, QStringLiteral("empty"), QStringLiteral("d")), QString());
    EXPECT_EQ(file.readInteger(S, QStringLiteral("empty"), 7), 7);
    EXPECT_EQ(file.readString(QStringLiteral("SPEAKER"), QStringLiteral("speaker"), QString()),
              QStringLiteral("Voice A"));
    EXPECT_FALSE(file.hasKey(S, QStringLiteral("top")));
    EXPECT_FALSE(file.hasKey(S, QStringLiteral("; Pwd")));
    EXPECT_FALSE(file.hasKey(S, QStringLiteral("Late")))
        << "only the first section of a name counts";
    EXPECT_EQ(
        file.readString(QStringLiteral("Missing"), QStringLiteral("Pwd"), QStringLiteral("d")),
        QStringLiteral("d"));
}

TEST_F(ProfileFileTest, TypedReadsFallBackToTheirDefault)
{
    // D holds text that is no number and E holds nothing, so both give whatever default the caller
    // passes; D is read with both defaults to show it. H is in a form the colour parser does not
    // take, and so yields its default too.
    write("[System]\nA=1\nB=0\nC=-3\nD=abc\nE=\nF=$FF\nG=clRed\nH=#FF0000\n");
    const ProfileFile file(path());
    EXPECT_TRUE(file.readBool(S, QStringLiteral("A"), false));
    EXPECT_FALSE(file.readBool(S, QStringLiteral("B"), true));
    EXPECT_TRUE(file.readBool(S, QStringLiteral("C"), false)) << "any non-zero value is true";
    EXPECT_TRUE(file.readBool(S, QStringLiteral("D"), true));
    EXPECT_FALSE(file.readBool(S, QStringLiteral("D"), false));
    EXPECT_TRUE(file.readBool(S, QStringLiteral("E"), true));
    EXPECT_TRUE(file.readBool(S, QStringLiteral("Missing"), true));
    EXPECT_EQ(file.readInteger(S, QStringLiteral("F"), 0), 255);
    EXPECT_EQ(file.readColour(S, QStringLiteral("G"), 1), 0x0000FFu);
    EXPECT_EQ(file.readColour(S, QStringLiteral("H"), 0x80FF), 0x80FFu);
    EXPECT_EQ(file.readColour(S, QStringLiteral("Missing"), 0x80FF), 0x80FFu);
}

TEST_F(ProfileFileTest, MissingFileReadsDefaultsAndFirstWriteCreatesIt)
{
    ProfileFile file(path());
    EXPECT_EQ(file.readInteger(S, QStringLiteral("Scheduling"), 5), 5);
    EXPECT_FALSE(QFile::exists(path())) << "reading must not create the file";
    // The writes alternate between sections on purpose. Weather and Panelcolor come after
    // [Speaker] exists, yet must land at the end of [System] and not at the end of the file.
    file.writeString(S, QStringLiteral("Opendate"), QStringLiteral("2026-01-05"));
    file.writeInteger(QStringLiteral("Speaker"), QStringLiteral("Rate"), -2);
    file.writeBool(S, QStringLiteral("Weather"), false);
    file.writeColour(S, QStringLiteral("Panelcolor"), 0x000080FF);
    EXPECT_EQ(contents(),
              QByteArray("[System]\nOpendate=2026-01-05\nWeather=0\nPanelcolor=$000080FF\n"
                         "[Speaker]\nRate=-2\n"));
    EXPECT_EQ(file.encoding(), textencoding::Encoding::Utf8);
}

TEST_F(ProfileFileTest, WriteChangesOnlyItsLine)
{
    // The awkward parts are deliberate: blanks around an equals sign, the same key twice in
    // different case, one LF among CRLF endings, a blank line between sections, and a last line
    // without a line break.
    const QByteArray before = "; settings of the bell\r\n"
                              "[System]\r\n"
                              "Unknown=keep me\r\n"
                              "weather = 1\r\n"
                              "Weather=1\n"
                              "\r\n"
                              "[Other]\r\n"
                              "x=y";
    write(before);
    ProfileFile file(path());
    // The first matching key is the one changed, and of that line just the value: the lower-case
    // name, the blanks around "=" and the CRLF stay. The second Weather keeps its 1, which no read
    // would return anyway.
    file.writeBool(S, QStringLiteral("Weather"), false);
    EXPECT_EQ(contents(), QByteArray("; settings of the bell\r\n"
                                     "[System]\r\n"
                                     "Unknown=keep me\r\n"
                                     "weather = 0\r\n"
                                     "Weather=1\n"
                                     "\r\n"
                                     "[Other]\r\n"
                                     "x=y"));
    // A new key goes after the last non-blank line of its section, so Opendate lands before the
    // blank line. It ends in CRLF although the line above it ends in LF. Adding z first gives
    // "x=y" the line break it lacked; otherwise the two would run together. "other" finds [Other],
    // and the unknown section Speaker is added at the end.
    file.writeString(S, QStringLiteral("Opendate"), QStringLiteral("2026-01-05"));
    file.writeString(QStringLiteral("other"), QStringLiteral("z"), QStringLiteral("1"));
    file.writeString(QStringLiteral("Speaker"), QStringLiteral("Rate"), QStringLiteral("3"));
    EXPECT_EQ(contents(), QByteArray("; settings of the bell\r\n"
                                     "[System]\r\n"
                                     "Unknown=keep me\r\n"
                                     "weather = 0\r\n"
                                     "Weather=1\n"
                                     "Opendate=2026-01-05\r\n"
                                     "\r\n"
                                     "[Other]\r\n"
                                     "x=y\r\n"
                                     "z=1\r\n"
                                     "[Speaker]\r\n"
                                     "Rate=3\r\n"));
    const ProfileFile reread(path());
    EXPECT_FALSE(reread.readBool(S, QStringLiteral("Weather"), true));
    EXPECT_EQ(reread.readString(QStringLiteral("Speaker"), QStringLiteral("Rate"), QString()),
              QStringLiteral("3"));
}

TEST_F(ProfileFileTest, WriteRereadsTheFileSoOtherWritersKeepTheirKeys)
{
    ProfileFile first(path());
    // Both objects exist before either one writes. If the second wrote back what it knew when it
    // was made, Scheduling=2 would vanish from the file.
    ProfileFile second(path());
    first.writeInteger(S, QStringLiteral("Scheduling"), 2);
    second.writeInteger(S, QStringLiteral("Play_Voice"), 40);
    const ProfileFile reread(path());
    EXPECT_EQ(reread.readInteger(S, QStringLiteral("Scheduling"), 0), 2);
    EXPECT_EQ(reread.readInteger(S, QStringLiteral("Play_Voice"), 0), 40);
}

TEST_F(ProfileFileTest, LineBreakInAValueCannotAddAKey)
{
    ProfileFile file(path());
    // Written as it is, this value would break into three lines and plant a Pwd key in [System].
    // The LF and the CR LF pair each become one blank, which leaves a single line.
    file.writeString(S, QStringLiteral("DefaultMusicPath"),
                     QStringLiteral("/m/a\n[System]\r\nPwd=x"));
    const ProfileFile reread(path());
    EXPECT_EQ(reread.readString(S, QStringLiteral("DefaultMusicPath"), QString()),
              QStringLiteral("/m/a [System] Pwd=x"));
    EXPECT_FALSE(reread.hasKey(S, QStringLiteral("Pwd")));
}

TEST_F(ProfileFileTest, BadInputGivesDefaultsAndSurvivesARewrite)
{
    // Bytes of every value but CR and "[", in lines, so that where the new line goes is known.
    QByteArray garbage;
    // 7919 is odd, so any 256 steps in a row visit each byte value once, and 4096 steps do so 16
    // times. CR and "[" are swapped for x, because a stray "[" could open a section and move the
    // place where the new key belongs.
    for (int i = 0; i < 4096; ++i) {
        const char c = static_cast<char>((i * 7919 + 13) % 256);
        garbage.append(c == '\r' || c == '[' ? 'x' : c);
    }
    // Ends the garbage with a whole, non-blank line: a section header put after it starts on its
    // own line, and a key added after it follows directly.
    garbage.append("x\n");
    const QByteArray longLine = "Long=" + QByteArray(1 << 20, '9') + "\n";
    // Each case gives the bytes before and after one write of Play_Voice=55. Scheduling is missing
    // or holds something that is no integer, and Play_Voice is missing or, with its 5000 sevens,
    // far out of range. The NUL case passes its lengths, 24 and then 38 with the 14 new bytes,
    // because a C string would end at the NUL; an octal escape takes at most three digits, so the
    // 2 after \000 is a character of its own.
    const struct {
        const char *name;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"binary garbage", garbage, garbage + "[System]\nPlay_Voice=55\n"},
        {"garbage around a section", garbage + "[System]\nScheduling=$\x01\n" + garbage,
         garbage + "[System]\nScheduling=$\x01\n" + garbage + "Play_Voice=55\n"},
        {"UTF-8 BOM", "\xEF\xBB\xBF[System]\r\nScheduling=abc\r\n",
         "\xEF\xBB\xBF[System]\r\nScheduling=abc\r\nPlay_Voice=55\r\n"},
        {"mixed line endings", "[System]\r\nA=1\nScheduling=1.0\r\n\r\n\n",
         "[System]\r\nA=1\nScheduling=1.0\r\nPlay_Voice=55\r\n\r\n\n"},
        {"very long lines", "[System]\n" + longLine + "Play_Voice=" + QByteArray(5000, '7') + "\n",
         "[System]\n" + longLine + "Play_Voice=55\n"},
        {"NUL bytes", QByteArray("[System]\nScheduling=1\0002\n", 24),
         QByteArray("[System]\nScheduling=1\0002\nPlay_Voice=55\n", 38)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write(c.before);
        ProfileFile file(path());
        EXPECT_EQ(file.readInteger(S, QStringLiteral("Scheduling"), 11), 11);
        EXPECT_EQ(file.readInteger(S, QStringLiteral("Play_Voice"), 90), 90);
        EXPECT_TRUE(file.readBool(S, QStringLiteral("Weather"), true));
        file.writeInteger(S, QStringLiteral("Play_Voice"), 55);
        // Compared inside EXPECT_TRUE, so a mismatch does not print the contents, which exceed a
        // megabyte in the long-line case.
        EXPECT_TRUE(contents() == c.after) << "every other byte of the file is kept";
        EXPECT_EQ(ProfileFile(path()).readInteger(S, QStringLiteral("Play_Voice"), 0), 55);
    }
}

TEST_F(ProfileFileTest, GbkFileStaysGbkAfterAWrite)
{
    // These bytes cannot be UTF-8: D2 announces a two-byte character, but F4 is no continuation
    // byte. That is what lets the file be told apart as GBK.
    const QByteArray gbkPath("/\xD2\xF4\xC0\xD6", 5); // "/音乐" in GBK
    write("[System]\r\nMusicPath=" + gbkPath + "\r\n");
    ProfileFile file(path());
    EXPECT_EQ(file.encoding(), textencoding::Encoding::Gbk);
    EXPECT_EQ(file.readString(S, QStringLiteral("MusicPath"), QString()), QStringLiteral("/音乐"));
    // The added section must be encoded like the rest. UTF-8 bytes here would leave a file in two
    // encodings, which no single decoding could read.
    file.writeString(QStringLiteral("Speaker"), QStringLiteral("Speaker"),
                     QStringLiteral("中文女声"));
    EXPECT_EQ(contents(), "[System]\r\nMusicPath=" + gbkPath + "\r\n[Speaker]\r\nSpeaker=" +
                              textencoding::encodeGbk(QStringLiteral("中文女声")) + "\r\n");
    const ProfileFile reread(path());
    EXPECT_EQ(reread.encoding(), textencoding::Encoding::Gbk);
    EXPECT_EQ(reread.readString(QStringLiteral("Speaker"), QStringLiteral("Speaker"), QString()),
              QStringLiteral("中文女声"));
}

TEST_F(ProfileFileTest, Utf8FileWithBomKeepsItsBom)
{
    write("\xEF\xBB\xBF[System]\nMusicPath=" + QStringLiteral("/音乐").toUtf8() + "\n");
    ProfileFile file(path());
    file.writeString(S, QStringLiteral("DefaultMusicPath"), QStringLiteral("/铃声"));
    EXPECT_EQ(contents(), "\xEF\xBB\xBF[System]\nMusicPath=" + QStringLiteral("/音乐").toUtf8() +
                              "\nDefaultMusicPath=" + QStringLiteral("/铃声").toUtf8() + "\n");
}

TEST_F(ProfileFileTest, GbkFileTakingATextGbkCannotHoldBecomesUtf8)
{
    write("[System]\nMusicPath=" + textencoding::encodeGbk(QStringLiteral("/音乐")) + "\n");
    ProfileFile file(path());
    // The bell character lies outside the Basic Multilingual Plane and has no GBK code. The write
    // therefore converts the whole file, and the older MusicPath has to come through as the same
    // text although its bytes change.
    const QString bell = QString::fromUtf8("/\xF0\x9F\x94\x94");
    file.writeString(S, QStringLiteral("DefaultMusicPath"), bell);
    const ProfileFile reread(path());
    EXPECT_EQ(reread.encoding(), textencoding::Encoding::Utf8);
    EXPECT_EQ(reread.readString(S, QStringLiteral("MusicPath"), QString()),
              QStringLiteral("/音乐"));
    EXPECT_EQ(reread.readString(S, QStringLiteral("DefaultMusicPath"), QString()), bell);
}

TEST_F(ProfileFileTest, RefusedWriteWhereNoOneCanWrite)
{
    // A regular file where the directory should be: no user, root included, can create it.
    ASSERT_TRUE(testsupport::writeFile(m_dir.path() + "/notadir", "x"));
    const QString target = m_dir.path() + "/notadir/setinfo.ini";
    // Making the object on an impossible path does not throw; the refusal comes with the write.
    ProfileFile file(target);
    try {
        file.writeBool(S, QStringLiteral("Weather"), true);
        FAIL() << "the write must be refused";
    } catch (const SettingsWriteError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), SettingsWriteError::messageFor(target));
        EXPECT_EQ(e.path(), target);
    }
}

TEST_F(ProfileFileTest, PathThatCannotBeReadIsNotReplaced)
{
    // A directory in the file's place reads as no keys; replacing it would lose what it holds.
    ASSERT_TRUE(testsupport::writeFile(path() + "/inside", "kept"));
    ProfileFile file(path());
    // Reading cannot tell this path from a file without keys and gives the default. The write must
    // tell them apart, and it throws.
    EXPECT_EQ(file.readInteger(S, QStringLiteral("Scheduling"), 4), 4);
    EXPECT_THROW(file.writeInteger(S, QStringLiteral("Scheduling"), 1), SettingsWriteError);
    EXPECT_EQ(testsupport::readFile(path() + "/inside"), QByteArray("kept"));
}

// Lowering the file-size limit makes the write of the temporary file fail, also for root.
class FileSizeLimit
{
public:
    // Lowers the limit for the lifetime of the object. The limit and the signal handler belong to
    // the whole process, so the destructor has to put both back or later tests could not write
    // their files.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // By default SIGXFSZ ends the process. With the signal ignored, a write past the limit
        // fails with an error instead, which the code under test can report.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // The soft limit alone is lowered. A process without privileges may raise it again up to
        // the hard limit, but could not undo a lowered hard limit.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

TEST_F(ProfileFileTest, FailedWriteLeavesTheOldFileWhole)
{
    const QByteArray before = "[System]\nPwd=old\nScheduling=3\n";
    write(before);
    ProfileFile file(path());
    {
        // The old text is 30 bytes and the new line needs 47 more, so the new content of 77 bytes
        // cannot be written under a limit of 30. The block ends before the checks, so they run
        // with the normal limit.
        FileSizeLimit limit(static_cast<rlim_t>(before.size()));
        EXPECT_THROW(file.writeString(S, QStringLiteral("DefaultMusicPath"),
                                      QStringLiteral("/a/rather/long/directory/name")),
                     SettingsWriteError);
    }
    EXPECT_EQ(contents(), before);
    // Hidden files are listed too, since a leftover whose name starts with a dot would otherwise
    // go unnoticed.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"setinfo.ini"})
        << "no temporary file is left behind";
}

TEST_F(ProfileFileTest, ReadOnlyFileOrDirectoryRefusesTheWrite)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes through file permissions; the cases above cover root";
    const QByteArray before = "[System]\nScheduling=3\n";
    write(before);
    // The directory is still writable, so a new file could be renamed over this one regardless of
    // its mode. The missing write permission on the file itself has to be enough to refuse.
    QFile::setPermissions(path(), QFile::ReadOwner);
    EXPECT_THROW(ProfileFile(path()).writeInteger(S, QStringLiteral("Scheduling"), 1),
                 SettingsWriteError);
    EXPECT_EQ(contents(), before);

    // Now the file may be written but not read. A read gives the default 0 and not the stored 3,
    // and a write has to refuse, as it cannot know which lines to keep.
    QFile::setPermissions(path(), QFile::WriteOwner);
    EXPECT_EQ(ProfileFile(path()).readInteger(S, QStringLiteral("Scheduling"), 0), 0);
    EXPECT_THROW(ProfileFile(path()).writeInteger(S, QStringLiteral("Scheduling"), 1),
                 SettingsWriteError)
        << "a file that cannot be read is not replaced by its one new key";

    QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
    // Here the file itself allows everything needed and the directory does not: without write
    // permission no temporary file can be created in it.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_THROW(ProfileFile(path()).writeInteger(S, QStringLiteral("Scheduling"), 1),
                 SettingsWriteError);
    // Restored before the test ends, because the temporary directory could not delete its contents
    // without write permission.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(contents(), before);
}

} // namespace

namespace
{

// The file holds the password's hash: only its owner reads it, whatever the umask, and an
// older file that others could read is closed to them at its next write.
TEST_F(ProfileFileTest, FileIsReadableByItsOwnerOnly)
{
    // With a umask of 0 nothing is masked away, so 0600 has to come from the code that writes the
    // file and not from the environment of the test run.
    const testsupport::ScopedUmask noMask(0);
    ProfileFile(path()).writeString(S, QStringLiteral("Pwd"), QStringLiteral("$argon2id$x"));
    EXPECT_EQ(testsupport::permissionsOf(path()), 0600) << "a new file";

    ASSERT_TRUE(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::ReadOther));
    ProfileFile(path()).writeInteger(S, QStringLiteral("Scheduling"), 2);
    EXPECT_EQ(testsupport::permissionsOf(path()), 0600) << "a file others could read";
    EXPECT_EQ(ProfileFile(path()).readString(S, QStringLiteral("Pwd"), QString()), "$argon2id$x");
    EXPECT_EQ(ProfileFile(path()).readInteger(S, QStringLiteral("Scheduling"), 0), 2);
}

} // namespace
