/*
 * Pins down what an entry must satisfy before it is saved, and how the text helpers behind those
 * rules read their input. A table of cases goes through Q_mp3BeforePost with a FakeDialogs that
 * records each message, and the expected message of a case decides whether a silent success or a
 * single refusal is checked. The remaining tests call entryTimesWellFormed, parseIntegerField and
 * trimBlanks directly. No state is shared: each case builds its own row and dialogs.
 */
#include "base/textrules.h"
#include "store/entrycheck.h"
#include "testing/fakedialogs.h"

#include <gtest/gtest.h>

namespace
{

struct CheckCase {
    // Becomes the end of the test's name, so it must be unique in the table and hold only
    // characters that GoogleTest accepts in a name, hence "sevenChars" and not "seven chars".
    const char *label;
    QString playtime;
    QString endtime;
    bool txtplay;
    bool dumpplay;
    // A null value means that no interval was given, which is a separate case from 0.
    QVariant stoptime;
    QString message; // empty: the save goes on
};

// GoogleTest finds this overload by argument lookup and uses it in failure output; without it the
// struct would be printed as raw bytes.
void PrintTo(const CheckCase &c, std::ostream *os)
{
    *os << c.label << " [" << c.playtime.toStdString() << "-" << c.endtime.toStdString() << "]";
}

class EntryCheckTable : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(EntryCheckTable, RefusesWithOneMessageOrLetsTheSaveGoOn)
{
    const CheckCase &c = GetParam();
    EntryRecord row;
    row.playtime = c.playtime;
    row.endtime = c.endtime;
    row.txtplay = c.txtplay;
    row.dumpplay = c.dumpplay;
    row.stoptime = c.stoptime;
    // Starts out false so that a change by the check can be seen: after a successful save it must
    // be true exactly when dumpplay is.
    row.isstop = false;
    // The check works on the row in place, so the typed values have to be copied before the call.
    const EntryRecord before = row;

    FakeDialogs dialogs;
    const bool saved = Q_mp3BeforePost(row, dialogs);

    if (c.message.isEmpty()) {
        EXPECT_TRUE(saved);
        EXPECT_TRUE(dialogs.shown().isEmpty());
        EXPECT_EQ(row.isstop, c.dumpplay);
    } else {
        EXPECT_FALSE(saved);
        // An ASSERT, because first() below must not be called on an empty list.
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.shown().first().kind, QStringLiteral("warning"));
        EXPECT_EQ(dialogs.shown().first().text, c.message);
        // A refused row keeps what was typed.
        EXPECT_EQ(row.playtime, before.playtime);
        EXPECT_EQ(row.endtime, before.endtime);
        // Matters for cases such as "repeatZero", where dumpplay is set: isstop may be switched on
        // only once the row has passed.
        EXPECT_EQ(row.isstop, before.isstop);
    }
}

const QString kFormat = EntryCheck::kFormatMessage;
const QString kOrder = EntryCheck::kOrderMessage;
const QString kInterval = EntryCheck::kIntervalMessage;

// Times are ordered as text, which explains the odd cases. "08:00:00xyz" sorts after "08:00:00"
// and is refused, but before "09:00:00" and passes. "-1:00:00" passes because its hour reads as
// -1, under the upper bound, and "-" sorts before "0". "$A" is hexadecimal 10, a valid hour. The
// interval counts only when txtplay and dumpplay are both set, so "textWithoutLoop" passes without
// one.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryCheckTable,
    ::testing::Values(
        CheckCase{"ordinary", "07:30:00", "08:00:00", false, false, {}, {}},
        CheckCase{"sevenChars", "7:30:00", "08:00:00", false, false, {}, kFormat},
        CheckCase{"noColons", "07.30.00", "08:00:00", false, false, {}, kFormat},
        CheckCase{"hour24", "24:00:00", "24:00:00", false, false, {}, kFormat},
        CheckCase{"lastSecond", "23:59:59", "23:59:59", false, false, {}, {}},
        CheckCase{"minute60", "07:60:00", "08:00:00", false, false, {}, kFormat},
        CheckCase{"second60End", "07:00:00", "08:00:60", false, false, {}, kFormat},
        CheckCase{"equalTimes", "08:00:00", "08:00:00", false, false, {}, {}},
        CheckCase{"reversed", "09:00:00", "08:00:00", false, false, {}, kOrder},
        CheckCase{"emptyStart", "", "08:00:00", false, false, {}, kFormat},
        CheckCase{"emptyEnd", "08:00:00", "", false, false, {}, kFormat},
        CheckCase{"nullStart", QString(), "08:00:00", false, false, {}, kFormat},
        // Only eight characters are examined; the tail then takes part in the order test.
        CheckCase{"tailPasses", "08:00:00xyz", "09:00:00", false, false, {}, {}},
        CheckCase{"tailOrdersAfter", "08:00:00xyz", "08:00:00", false, false, {}, kOrder},
        // Only the upper bounds are tested.
        CheckCase{"signedHour", "-1:00:00", "08:00:00", false, false, {}, {}},
        // Blanks around the times are removed for the format test but not for the order test.
        CheckCase{"blanksTrimmedForFormat", " 07:30:00 ", "08:00:00", false, false, {}, {}},
        CheckCase{"leadingBlankField", "07: 5:00", "08:00:00", false, false, {}, {}},
        CheckCase{"trailingBlankInField", "7 :30:00", "08:00:00", false, false, {}, kFormat},
        CheckCase{"hexHour", "$A:00:00", "$A:30:00", false, false, {}, {}},
        CheckCase{"fullWidthDigit", "０7:00:00", "08:00:00", false, false, {}, kFormat},
        CheckCase{"dumpplaySetsIsstop", "07:30:00", "08:00:00", false, true, {}, {}},
        CheckCase{"repeatNoInterval", "07:30:00", "08:00:00", true, true, {}, kInterval},
        CheckCase{"repeatZero", "07:30:00", "08:00:00", true, true, 0, kInterval},
        CheckCase{"repeatNegative", "07:30:00", "08:00:00", true, true, -3, kInterval},
        CheckCase{"repeatFive", "07:30:00", "08:00:00", true, true, 5, {}},
        CheckCase{"textWithoutLoop", "07:30:00", "08:00:00", true, false, {}, {}},
        // The format refusal comes before the interval one.
        CheckCase{"formatFirst", "7:30", "08:00:00", true, true, {}, kFormat}),
    [](const ::testing::TestParamInfo<CheckCase> &info) { return std::string(info.param.label); });

TEST(EntryTimesWellFormed, ChecksBothTimesInFieldOrder)
{
    EXPECT_TRUE(entryTimesWellFormed("00:00:00", "23:59:59"));
    EXPECT_FALSE(entryTimesWellFormed("00:00:00", "23:59"));
    EXPECT_FALSE(entryTimesWellFormed("00:00:00", "23-59-59"));
    EXPECT_FALSE(entryTimesWellFormed("00:00:0a", "00:00:00"));
    EXPECT_FALSE(entryTimesWellFormed("00:00:00", "00:0x:00"));
    // Two CJK characters and ":00:00" make eight characters with the colons in place, so only
    // reading the hour as a number can refuse this one.
    EXPECT_FALSE(entryTimesWellFormed("中文:00:00", "00:00:00"));
}

TEST(ParseIntegerField, ReadsLikeThePlatformParser)
{
    // A "$" marks hexadecimal, and its digits may fill all 32 bits: "$FFFFFFFF" wraps to -1, while
    // "$100000000" needs a 33rd bit and is refused. Decimal gets no such wrap, so 2147483648, one
    // past the largest int, gives no value. Blanks may lead but not follow, and a tab does not
    // count as a blank.
    struct {
        const char *text;
        std::optional<int> value;
    } cases[] = {
        {"07", 7},
        {" 7", 7},
        {"  12", 12},
        {"-1", -1},
        {"+5", 5},
        {"$1F", 31},
        {"$a", 10},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"2147483648", std::nullopt},
        {"$100000000", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"7 ", std::nullopt},
        {"1a", std::nullopt},
        {"a1", std::nullopt},
        {"+-1", std::nullopt},
        {"0x1F", std::nullopt},
        {"$G", std::nullopt},
        {"\t7", std::nullopt},
        {"- 1", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseIntegerField(QString::fromUtf8(c.text)), c.value) << c.text;
    // These full-width characters are digits to Unicode, so a parser built on QChar::isDigit()
    // would let them in.
    EXPECT_EQ(parseIntegerField(QStringLiteral("１２")), std::nullopt);
}

TEST(TrimBlanks, RemovesControlCharactersAndBlanksOnly)
{
    EXPECT_EQ(trimBlanks(QStringLiteral(" \t\r\n作息表 \x01")), QStringLiteral("作息表"));
    // The ideographic space stays, whereas QString::trimmed() would remove it; replacing
    // trimBlanks with that call would change results.
    EXPECT_EQ(trimBlanks(QStringLiteral("　作息表")), QStringLiteral("　作息表"));
    EXPECT_EQ(trimBlanks(QStringLiteral("a b")), QStringLiteral("a b"));
    // Qt treats null and empty strings as equal, so this accepts either as the result for a text
    // of blanks.
    EXPECT_EQ(trimBlanks(QStringLiteral("   ")), QString());
}

} // namespace
