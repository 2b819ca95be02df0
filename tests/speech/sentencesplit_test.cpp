// The cutting of a text into spoken pieces, through the whole reading loop of the worker.
#include "readerrig.h"
#include "speech/sentencesplit.h"
#include "speech/textbuffer.h"
#include "speech/tts.h"

namespace
{

QString repeated(const QString &piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Reads `text` to its end on this thread and returns what was spoken.
QStringList readAloud(const QString &text)
{
    TextBuffer memo;
    memo.setText(text);
    FakeSpeechVoice voice(threeVoices());
    PlaybackFlags flags;
    flags.ReadingAloud = true;
    Tts(memo, voice, flags).run();
    EXPECT_FALSE(flags.ReadingAloud);
    return voice.spokenTexts();
}

struct ReadingCase {
    const char *name;
    QString text;
    QStringList spoken;
};

const QString k600 = repeated(QStringLiteral("中"), 600);
// After "甲。" a window of exactly 500 blank bytes (a line break inside) whose end lies on the
// last line: the reading ends there, before "乙".
const QString kBlankToLastLine =
    QStringLiteral("甲。") + QString(250, ' ') + "\n" + QString(249, ' ') + QStringLiteral("乙");

class ReadingTable : public ::testing::TestWithParam<ReadingCase>
{
};

TEST_P(ReadingTable, SpeaksTheseSentences)
{
    EXPECT_EQ(readAloud(GetParam().text), GetParam().spoken);
}

INSTANTIATE_TEST_SUITE_P(
    Sentences, ReadingTable,
    ::testing::Values(
        ReadingCase{"TwoChineseSentences",
                    QStringLiteral("今天天气很好。我们去公园！"),
                    {QStringLiteral("今天天气很好。"), QStringLiteral("我们去公园！")}},
        // Each blank ends a sentence; the ASCII comma is no delimiter and stays with its word.
        ReadingCase{"EnglishWordByWord", "one two, three", {"one ", "two, ", "three"}},
        ReadingCase{"LineBreakIsNoDelimiter",
                    QStringLiteral("第一行\n第二行。"),
                    {QStringLiteral("第一行\n第二行。")}},
        ReadingCase{"SixHundredChineseCharacters",
                    k600,
                    {k600.left(250), k600.mid(250, 250), k600.mid(500)}},
        ReadingCase{"BlankWindowEndingOnTheLastLine", kBlankToLastLine, {QStringLiteral("甲。")}},
        // The same blank window, but a line follows: the reading goes on.
        ReadingCase{"BlankWindowBeforeTheLastLine",
                    kBlankToLastLine + QStringLiteral("\n丙"),
                    {QStringLiteral("甲。"), QStringLiteral("乙\n丙")}},
        ReadingCase{"EmptyText", "", {}},
        ReadingCase{"BlanksAndLineBreaksOnly", "  \n\t \r\n   \n", {}},
        // DEL and the C1 controls are control characters too: a window of them is skipped.
        ReadingCase{"OtherControlCharactersOnly", QStringLiteral("a \u007f\u0085\u009f"), {"a "}},
        // A blank-only sentence between two blanks is selected and skipped unspoken.
        ReadingCase{"DoubleBlank", "a  b", {"a ", "b"}},
        ReadingCase{"AllDelimiters",
                    QStringLiteral("一。二；三：四？五！六，七;八:九?十!"),
                    {QStringLiteral("一。"), QStringLiteral("二；"), QStringLiteral("三："),
                     QStringLiteral("四？"), QStringLiteral("五！"), QStringLiteral("六，"),
                     QStringLiteral("七;"), QStringLiteral("八:"), QStringLiteral("九?"),
                     QStringLiteral("十!")}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(NextSentence, WindowNeverSplitsATwoByteCharacter)
{
    // 1 + 249 * 2 = 499 bytes; the next character would make 501.
    const QString text = "x" + repeated(QStringLiteral("中"), 300);
    const SentenceStep step = nextSentence(text, 0);
    EXPECT_FALSE(step.blankWindow);
    EXPECT_EQ(step.length, 250);

    // 499 blanks and a two-byte character: the blank window stops before the character, so
    // the cursor moves over the blanks only and the character is read next (a line follows,
    // so the blank window does not end the reading).
    const QString blanks = QString(499, ' ') + QStringLiteral("中。\n乙");
    const SentenceStep skip = nextSentence(blanks, 0);
    EXPECT_TRUE(skip.blankWindow);
    EXPECT_EQ(skip.length, 499);
    EXPECT_EQ(readAloud(blanks), (QStringList{QStringLiteral("中。"), QStringLiteral("\n乙")}));
}

TEST(NextSentence, CharactersOutsideGbkCountOneByteAndStayWhole)
{
    // An emoji has no GBK form and counts as its "?": 500 of them fill a window, each two
    // UTF-16 units long.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString text = repeated(emoji, 600);
    const SentenceStep step = nextSentence(text, 0);
    EXPECT_EQ(step.length, 1000);
    EXPECT_TRUE(text.at(step.length).isHighSurrogate());
}

TEST(NextSentence, BlankWindowsAndCursorsOutsideTheText)
{
    const QString text = QString(600, ' ') + "a";
    struct {
        int cursor;
        bool blank;
        int start;
        int length;
    } cases[] = {
        {0, true, 0, 500},    // a full window of blanks
        {200, false, 200, 1}, // blanks then text: the first blank is a sentence
        {-5, true, 0, 500},   // before the text counts as its start
        {600, false, 600, 1}, // the last character
        {9999, true, 601, 0}, // past the end: the empty window at the end
    };
    for (const auto &c : cases) {
        const SentenceStep step = nextSentence(text, c.cursor);
        EXPECT_EQ(step.blankWindow, c.blank) << "cursor " << c.cursor;
        EXPECT_EQ(step.start, c.start) << "cursor " << c.cursor;
        EXPECT_EQ(step.length, c.length) << "cursor " << c.cursor;
    }
}

TEST(TextBuffer, LineArithmetic)
{
    TextBuffer memo;
    struct {
        QString text;
        int lines;
        int lineOfEnd;
    } cases[] = {
        {"", 0, 0}, {"a", 1, 0}, {"a\nb", 2, 1}, {"a\nb\n", 2, 2}, {"a\r\nb\r\n\r\n", 3, 3},
    };
    for (const auto &c : cases) {
        memo.setText(c.text);
        EXPECT_EQ(memo.lineCount(), c.lines) << qPrintable(c.text);
        EXPECT_EQ(memo.lineOf(c.text.size()), c.lineOfEnd) << qPrintable(c.text);
    }
    memo.setText("ab\ncd");
    EXPECT_EQ(memo.lineOf(2), 0); // the break belongs to its line
    EXPECT_EQ(memo.lineOf(3), 1);
    memo.select(3, 99);
    EXPECT_EQ(memo.cursor(), 3);
    EXPECT_EQ(memo.selectionLength(), 2);
}

} // namespace
