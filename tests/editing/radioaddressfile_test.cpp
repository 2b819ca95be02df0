/*
 * Checks that a list of radio stations kept in a text file survives loading and saving, byte for
 * byte where its lines are unchanged. The tests lay down raw bytes, load them, save a full list of
 * lines and compare the raw bytes again, so encoding and line breaks count as much as the text.
 * Loading comes before saving in every test, because a save builds on what the load found: the
 * encoding, the original bytes, or that the file could not be read. The last test needs no file
 * and covers how a station's address is taken from its line.
 */
#include "editing/radioaddressfile.h"

#include "base/textencoding.h"
#include "common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// A file that cannot be opened gives a marker text, so it never compares equal to an empty file.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

class RadioAddressFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Initialised from the directory above it, so it has to stay declared after it.
    QString path = dir.filePath(RadioAddressFile::kFileName);
};

struct ReadCase {
    const char *name;
    QByteArray bytes;
    QStringList lines;
    textencoding::Encoding encoding;
};

// Every file reads as its lines and, saved with the lines unchanged, gives back its bytes.
TEST_F(RadioAddressFileTest, ReadsEveryLineAndSavesTheSameBytes)
{
    using E = textencoding::Encoding;
    const QByteArray gbkStation = textencoding::encodeGbk(QStringLiteral("中国之声 mms://a/b"));
    const QString longLine = QString(200000, QLatin1Char('x'));
    // A final break ends the last line and opens no new one, so "a\nb" and "a\nb\n" would both be
    // two lines, while a lone "\r\n" is one blank line and an empty file has none. Bytes that form
    // no character read as U+FFFD but must be saved as they were, which encoding the lines again
    // could not do.
    const QList<ReadCase> cases = {
        {"UTF-8, CR LF, final break",
         "CRI mms://x\r\nBBC mms://y\r\n",
         {"CRI mms://x", "BBC mms://y"},
         E::Utf8},
        {"LF, no final break", "a\nb", {"a", "b"}, E::Utf8},
        {"lone CR", "a\rb\r", {"a", "b"}, E::Utf8},
        {"mixed breaks, empty lines kept", "a\r\n\nb\rc\n\n", {"a", "", "b", "c", ""}, E::Utf8},
        {"UTF-8 with BOM",
         "\xEF\xBB\xBF"
         "电台 mms://z\r\n",
         {QStringLiteral("电台 mms://z")},
         E::Utf8},
        {"GBK", gbkStation + "\r\n", {QStringLiteral("中国之声 mms://a/b")}, E::Gbk},
        {"GBK with bytes of no character",
         gbkStation + "\r\n\xFF\xFF mms://c\r\n",
         {QStringLiteral("中国之声 mms://a/b"), QStringLiteral("\uFFFD\uFFFD mms://c")},
         E::Gbk},
        {"empty file", "", {}, E::Utf8},
        {"one blank line", "\r\n", {""}, E::Utf8},
        {"a very long line", longLine.toLatin1() + "\nend", {longLine, "end"}, E::Utf8},
    };
    for (const ReadCase &c : cases) {
        ASSERT_TRUE(writeBytes(path, c.bytes)) << c.name;
        // A new object for each case, so nothing remembered from the file before can help this
        // one.
        RadioAddressFile file(path);
        ASSERT_TRUE(file.load()) << c.name;
        EXPECT_EQ(file.lines(), c.lines) << c.name;
        EXPECT_EQ(file.encoding(), c.encoding) << c.name;
        QString error;
        ASSERT_TRUE(file.save(file.lines(), &error)) << c.name << error.toStdString();
        EXPECT_EQ(readBytes(path), c.bytes) << c.name;
    }
}

TEST_F(RadioAddressFileTest, EditedGbkFileStaysGbkAndKeepsTheOtherLinesBytes)
{
    // The length of 8 counts the two odd bytes, a blank, three letters, CR and LF.
    const QByteArray odd("\x81\x30 odd\r\n", 8); // a truncated four-byte form: no character
    ASSERT_TRUE(writeBytes(path, odd + textencoding::encodeGbk(QStringLiteral("旧电台 mms://old")) +
                                     "\r\n"));
    RadioAddressFile file(path);
    ASSERT_TRUE(file.load());
    QStringList lines = file.lines();
    ASSERT_EQ(lines.size(), 2);
    // The first line is left alone, the second replaced and a third added. Only the last two are
    // encoded anew; the first keeps its odd bytes, and the added line ends in CR LF like the
    // others.
    lines[1] = QStringLiteral("新电台 mms://new");
    lines << QStringLiteral("第三个");
    ASSERT_TRUE(file.save(lines, nullptr));
    EXPECT_EQ(readBytes(path), odd + textencoding::encodeGbk(QStringLiteral("新电台 mms://new")) +
                                   "\r\n" + textencoding::encodeGbk(QStringLiteral("第三个")) +
                                   "\r\n");
    RadioAddressFile again(path);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.encoding(), textencoding::Encoding::Gbk);
    EXPECT_EQ(again.lines().mid(1), lines.mid(1));
}

TEST_F(RadioAddressFileTest, GbkFileGivenTextGbkCannotHoldBecomesUtf8)
{
    ASSERT_TRUE(writeBytes(path, textencoding::encodeGbk(QStringLiteral("电台")) + "\r\n"));
    RadioAddressFile file(path);
    ASSERT_TRUE(file.load());
    // GBK has no code for the note sign, so the whole file changes to UTF-8, the untouched first
    // line included. Otherwise one file would mix two encodings.
    const QStringList lines = {QStringLiteral("电台"), QStringLiteral("Rádio 🎵 mms://r")};
    ASSERT_TRUE(file.save(lines, nullptr));
    EXPECT_EQ(readBytes(path), lines.join("\r\n").toUtf8() + "\r\n");
    RadioAddressFile again(path);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.lines(), lines);
}

TEST_F(RadioAddressFileTest, MissingFileHasNoLinesAndSaveCreatesItWithCrLf)
{
    RadioAddressFile file(path);
    // A file that does not exist is an empty list, not a failure.
    EXPECT_TRUE(file.load());
    EXPECT_TRUE(file.lines().isEmpty());
    ASSERT_TRUE(file.save({QStringLiteral("电台一 mms://1"), QStringLiteral("mms://2")}, nullptr));
    EXPECT_EQ(readBytes(path), QStringLiteral("电台一 mms://1\r\nmms://2\r\n").toUtf8());
    // No temporary file may be left beside the saved one, hidden ones included.
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(RadioAddressFileTest, RefusedSaveNamesTheFileAndLeavesTheOldOneWhole)
{
    // A path under a regular file cannot be written, whoever runs the test.
    ASSERT_TRUE(writeBytes(dir.filePath("notadir"), "x"));
    const QString blocked = dir.filePath("notadir/" + RadioAddressFile::kFileName);
    RadioAddressFile file(blocked);
    file.load();
    QString error;
    EXPECT_FALSE(file.save({"a"}, &error));
    EXPECT_TRUE(error.contains(blocked)) << error.toStdString();
    // The message must hold no English words apart from the path itself, which is passed in as an
    // exception.
    EXPECT_EQ(testsupport::englishWords(error, {blocked}), QStringList()) << error.toStdString();
    EXPECT_EQ(readBytes(dir.filePath("notadir")), "x");

    // A file that exists but could not be read is not overwritten with an empty list.
    ASSERT_TRUE(QDir(dir.path()).mkdir(RadioAddressFile::kFileName));
    RadioAddressFile unreadable(path);
    EXPECT_FALSE(unreadable.load());
    EXPECT_FALSE(unreadable.save({"a"}, &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_EQ(testsupport::englishWords(error, {path}), QStringList()) << error.toStdString();
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(StationAddressOf, TakesTheTextFromTheFirstMmsOrTheWholeTrimmedLine)
{
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("中国之声  mms://live.cnr.cn/voa "),
         QStringLiteral("mms://live.cnr.cn/voa")},
        {QStringLiteral("mms://a"), QStringLiteral("mms://a")},
        {QStringLiteral("台 mms://a mms://b"), QStringLiteral("mms://a mms://b")},
        {QStringLiteral("  http://radio.example/x  "), QStringLiteral("http://radio.example/x")},
        {QStringLiteral("MMS://upper"), QStringLiteral("MMS://upper")}, // "mms" is matched as typed
        {QStringLiteral("commsat 台"), QStringLiteral("mmsat 台")},     // inside a word, too
        {QStringLiteral("\t \t"), QString()},
        {QString(), QString()},
    };
    for (const auto &[line, address] : cases)
        EXPECT_EQ(stationAddressOf(line), address) << line.toStdString();
}

} // namespace
