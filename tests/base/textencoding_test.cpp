/*
 * Checks the conversions between bytes in UTF-8 or GBK and QString, and the byte counting by which
 * a text is cut to a GBK length. Decoding takes well-formed UTF-8 as such and anything else as
 * GBK, and reports the encoding and the byte order mark, the two things encode needs to write the
 * same form again. The counting and cutting functions must agree with encodeGbk, also for
 * characters that GBK cannot hold.
 */
#include "base/textencoding.h"

#include <gtest/gtest.h>

using textencoding::Encoding;

namespace
{

const QString kZhongWen = QStringLiteral("中文");
// Two bytes for each character: D6 D0 and CE C4.
const QByteArray kZhongWenGbk("\xD6\xD0\xCE\xC4", 4);
const QString kEmoji = QString::fromUtf8("\xF0\x9F\x94\x94"); // bell, outside GBK

TEST(TextEncoding, RecognisesWellFormedUtf8Only)
{
    struct Case {
        QByteArray bytes;
        bool valid;
    };
    // Empty input counts as valid. The GBK row fails because D6 announces a two-byte sequence and
    // D0 is not a continuation byte (80 to BF). In the last row the literal is split after \xFF,
    // since a hex escape would otherwise swallow the following b as another digit.
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {kZhongWen.toUtf8(), true},
        {kEmoji.toUtf8(), true},
        {kZhongWenGbk, false},
        {QByteArray("\xC0\x80", 2), false},         // overlong NUL
        {QByteArray("\xED\xA0\x80", 3), false},     // surrogate
        {QByteArray("\xF4\x90\x80\x80", 4), false}, // above U+10FFFF
        {QByteArray("\xE4\xB8", 2), false},         // cut off
        {QByteArray("a\xFF"
                    "b",
                    3),
         false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(textencoding::isValidUtf8(c.bytes), c.valid) << c.bytes.toHex().constData();
}

TEST(TextEncoding, DecodesUtf8AndFallsBackToGbk)
{
    const textencoding::DecodedText utf8 = textencoding::decode(kZhongWen.toUtf8());
    EXPECT_EQ(utf8.encoding, Encoding::Utf8);
    EXPECT_EQ(utf8.text, kZhongWen);
    EXPECT_FALSE(utf8.hadBom);

    const textencoding::DecodedText gbk = textencoding::decode("x=" + kZhongWenGbk);
    EXPECT_EQ(gbk.encoding, Encoding::Gbk);
    EXPECT_EQ(gbk.text, QStringLiteral("x=中文"));

    // The mark is reported through hadBom and removed from the text, which therefore equals the
    // plain string.
    const textencoding::DecodedText bom = textencoding::decode("\xEF\xBB\xBF" + kZhongWen.toUtf8());
    EXPECT_TRUE(bom.hadBom);
    EXPECT_EQ(bom.encoding, Encoding::Utf8);
    EXPECT_EQ(bom.text, kZhongWen);
}

TEST(TextEncoding, InvalidGbkBytesBecomeReplacementCharacters)
{
    // 0x81 0x20 is a lead byte with an impossible trail; a final 0xD6 has lost its trail.
    const QString text = textencoding::decodeGbk(QByteArray("a\x81 b", 4) + kZhongWenGbk + "\xD6");
    // Only the lead byte is replaced; the blank after it survives as a character of its own.
    EXPECT_EQ(text, QStringLiteral("a\uFFFD b中文\uFFFD"));
    // Decoding has no failure result: whatever is not UTF-8 is reported as GBK. The explicit
    // length keeps the NUL byte in the array.
    EXPECT_EQ(textencoding::decode(QByteArray("\xFF\xFE\x00\x81", 4)).encoding, Encoding::Gbk);
}

TEST(TextEncoding, EncodesBackToTheEncodingItWasReadIn)
{
    EXPECT_EQ(textencoding::encode(kZhongWen, Encoding::Gbk), kZhongWenGbk);
    EXPECT_EQ(textencoding::encode(kZhongWen, Encoding::Utf8), kZhongWen.toUtf8());
    EXPECT_EQ(textencoding::encode(kZhongWen, Encoding::Utf8, true),
              "\xEF\xBB\xBF" + kZhongWen.toUtf8());
    EXPECT_EQ(textencoding::decodeGbk(textencoding::encodeGbk(QStringLiteral("广播地址 ok"))),
              QStringLiteral("广播地址 ok"));
    // The emoji is two UTF-16 units but one character, so it must become one question mark, not
    // two.
    EXPECT_EQ(textencoding::encodeGbk("a" + kEmoji + "b"), QByteArray("a?b"));
    EXPECT_TRUE(textencoding::canEncodeGbk(kZhongWen));
    EXPECT_FALSE(textencoding::canEncodeGbk(kEmoji));
}

TEST(TextEncoding, CountsBytesOfTheGbkForm)
{
    EXPECT_EQ(textencoding::gbkByteLength(QString()), 0);
    EXPECT_EQ(textencoding::gbkByteLength(QStringLiteral("abc")), 3);
    // 1 + 2 + 2 + 2 = 7: the full-width comma takes two bytes like the other Chinese characters.
    EXPECT_EQ(textencoding::gbkByteLength(QStringLiteral("a中文，")), 7);
    // Counted as the single question mark that encodeGbk would write for it.
    EXPECT_EQ(textencoding::gbkByteLength(kEmoji), 1);
}

TEST(TextEncoding, PrefixNeverSplitsACharacter)
{
    struct Case {
        QString text;
        int maxBytes;
        QString prefix;
    };
    // With 3 bytes, the first character of the first row takes 2 and the next would reach 4, so
    // one is kept and a byte stays unused. A negative limit acts like 0. The emoji costs 1 byte,
    // and both its UTF-16 units are kept together.
    const Case cases[] = {
        {QStringLiteral("中文abc"), 3, QStringLiteral("中")},
        {QStringLiteral("中文abc"), 4, QStringLiteral("中文")},
        {QStringLiteral("a中"), 2, QStringLiteral("a")},
        {QStringLiteral("a中"), 3, QStringLiteral("a中")},
        {QStringLiteral("short"), 500, QStringLiteral("short")},
        {QStringLiteral("abc"), 0, QString()},
        {QStringLiteral("abc"), -1, QString()},
        {kEmoji + "x", 1, kEmoji},
        {kEmoji + "x", 0, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(textencoding::gbkPrefix(c.text, c.maxBytes), c.prefix)
            << c.text.toStdString() << " / " << c.maxBytes;
}

TEST(TextEncoding, PrefixFillsAWindowOfMixedText)
{
    QString text;
    // One repeat is 2 + 2 + 1 = 5 bytes, so the text has 1000 bytes and the limit of 500 really
    // cuts it.
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("上课a");
    const QString window = textencoding::gbkPrefix(text, 500);
    const int length = textencoding::gbkByteLength(window);
    EXPECT_LE(length, 500);
    // One character more would exceed the limit, which proves the window is the longest that fits
    // and not merely short enough.
    EXPECT_GT(textencoding::gbkByteLength(text.left(window.size() + 1)), 500);
    EXPECT_TRUE(text.startsWith(window));
}

} // namespace
