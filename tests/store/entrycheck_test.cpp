#include "base/textrules.h"
#include "store/entrycheck.h"

#include <gtest/gtest.h>

namespace
{

struct CheckCase {
    const char *label;
    QString playtime;
    QString endtime;
    bool txtplay;
    bool dumpplay;
    QVariant stoptime;
    QString message;  // empty: the save goes on
    EntryField field; // the field pointed at; None with an empty message
};

void PrintTo(const CheckCase &c, std::ostream *os)
{
    *os << c.label << " [" << c.playtime.toStdString() << "-" << c.endtime.toStdString() << "]";
}

class EntryCheckTable : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(EntryCheckTable, RefusesWithOneMessageAndFieldOrLetsTheSaveGoOn)
{
    const CheckCase &c = GetParam();
    EntryRecord row;
    row.playtime = c.playtime;
    row.endtime = c.endtime;
    row.txtplay = c.txtplay;
    row.dumpplay = c.dumpplay;
    row.stoptime = c.stoptime;
    row.isstop = false;

    const EntryVerdict verdict = Q_mp3BeforePost(row);

    EXPECT_EQ(verdict.message, c.message);
    EXPECT_EQ(verdict.field, c.field);
    EXPECT_EQ(bool(verdict), c.message.isEmpty());
    EXPECT_EQ(verdict.accepted(), c.message.isEmpty());
    EXPECT_EQ(verdict.row.playtime, row.playtime);
    EXPECT_EQ(verdict.row.endtime, row.endtime);
    EXPECT_EQ(verdict.row.stoptime, row.stoptime);
    if (c.message.isEmpty())
        EXPECT_EQ(verdict.row.isstop, c.dumpplay); // a looped entry is always stoppable
    else
        EXPECT_FALSE(verdict.row.isstop); // a refused row comes back as typed
}

const QString kFormat = EntryCheck::kFormatMessage;
const QString kOrder = EntryCheck::kOrderMessage;
const QString kInterval = EntryCheck::kIntervalMessage;
constexpr EntryField kNone = EntryField::None;
constexpr EntryField kStart = EntryField::Playtime;
constexpr EntryField kEnd = EntryField::Endtime;
constexpr EntryField kStop = EntryField::Stoptime;

INSTANTIATE_TEST_SUITE_P(
    Cases, EntryCheckTable,
    ::testing::Values(
        CheckCase{"ordinary", "07:30:00", "08:00:00", false, false, {}, {}, kNone},
        CheckCase{"sevenChars", "7:30:00", "08:00:00", false, false, {}, kFormat, kStart},
        CheckCase{"noColons", "07.30.00", "08:00:00", false, false, {}, kFormat, kStart},
        CheckCase{"hour24", "24:00:00", "24:00:00", false, false, {}, kFormat, kStart},
        CheckCase{"lastSecond", "23:59:59", "23:59:59", false, false, {}, {}, kNone},
        CheckCase{"minute60", "07:60:00", "08:00:00", false, false, {}, kFormat, kStart},
        CheckCase{"second60End", "07:00:00", "08:00:60", false, false, {}, kFormat, kEnd},
        CheckCase{"hour24End", "07:00:00", "24:00:00", false, false, {}, kFormat, kEnd},
        CheckCase{"equalTimes", "08:00:00", "08:00:00", false, false, {}, {}, kNone},
        CheckCase{"reversed", "09:00:00", "08:00:00", false, false, {}, kOrder, kStart},
        CheckCase{"emptyStart", "", "08:00:00", false, false, {}, kFormat, kStart},
        CheckCase{"emptyEnd", "08:00:00", "", false, false, {}, kFormat, kEnd},
        CheckCase{"nullStart", QString(), "08:00:00", false, false, {}, kFormat, kStart},
        // Both bad: the start is named.
        CheckCase{"bothBad", "7:30", "8:00", false, false, {}, kFormat, kStart},
        // Only eight characters are examined; the tail then takes part in the order test.
        CheckCase{"tailPasses", "08:00:00xyz", "09:00:00", false, false, {}, {}, kNone},
        CheckCase{"tailOrdersAfter", "08:00:00xyz", "08:00:00", false, false, {}, kOrder, kStart},
        // Only the upper bounds are tested.
        CheckCase{"signedHour", "-1:00:00", "08:00:00", false, false, {}, {}, kNone},
        // Blanks around the times are removed for the format test but not for the order test.
        CheckCase{"blanksTrimmedForFormat", " 07:30:00 ", "08:00:00", false, false, {}, {}, kNone},
        CheckCase{"blankOrdersBefore", " 09:00:00", "08:00:00", false, false, {}, {}, kNone},
        CheckCase{"leadingBlankField", "07: 5:00", "08:00:00", false, false, {}, {}, kNone},
        CheckCase{
            "trailingBlankInField", "7 :30:00", "08:00:00", false, false, {}, kFormat, kStart},
        CheckCase{"hexHour", "$A:00:00", "$A:30:00", false, false, {}, {}, kNone},
        CheckCase{"fullWidthDigit", "０7:00:00", "08:00:00", false, false, {}, kFormat, kStart},
        CheckCase{"dumpplaySetsIsstop", "07:30:00", "08:00:00", false, true, {}, {}, kNone},
        CheckCase{"repeatNoInterval", "07:30:00", "08:00:00", true, true, {}, kInterval, kStop},
        CheckCase{"repeatZero", "07:30:00", "08:00:00", true, true, 0, kInterval, kStop},
        CheckCase{"repeatNegative", "07:30:00", "08:00:00", true, true, -3, kInterval, kStop},
        CheckCase{"repeatNotANumber", "07:30:00", "08:00:00", true, true, "5s", kInterval, kStop},
        CheckCase{"repeatFive", "07:30:00", "08:00:00", true, true, 5, {}, kNone},
        CheckCase{"repeatFiveAsText", "07:30:00", "08:00:00", true, true, "5", {}, kNone},
        CheckCase{"textWithoutLoop", "07:30:00", "08:00:00", true, false, {}, {}, kNone},
        // The format refusal comes before the order one, and the order one before the interval.
        CheckCase{"formatFirst", "7:30", "08:00:00", true, true, {}, kFormat, kStart},
        CheckCase{"orderBeforeInterval", "09:00:00", "08:00:00", true, true, 0, kOrder, kStart}),
    [](const ::testing::TestParamInfo<CheckCase> &info) { return std::string(info.param.label); });

TEST(EntryTimesWellFormed, ChecksBothTimesInFieldOrder)
{
    EXPECT_TRUE(entryTimesWellFormed("00:00:00", "23:59:59"));
    EXPECT_FALSE(entryTimesWellFormed("00:00:00", "23:59"));
    EXPECT_FALSE(entryTimesWellFormed("00:00:00", "23-59-59"));
    EXPECT_FALSE(entryTimesWellFormed("00:00:0a", "00:00:00"));
    EXPECT_FALSE(entryTimesWellFormed("00:00:00", "00:0x:00"));
    EXPECT_FALSE(entryTimesWellFormed("中文:00:00", "00:00:00"));
}

TEST(ParseIntegerField, ReadsLikeThePlatformParser)
{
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
    EXPECT_EQ(parseIntegerField(QStringLiteral("１２")), std::nullopt);
}

TEST(TrimBlanks, RemovesControlCharactersAndBlanksOnly)
{
    EXPECT_EQ(trimBlanks(QStringLiteral(" \t\r\n作息表 \x01")), QStringLiteral("作息表"));
    EXPECT_EQ(trimBlanks(QStringLiteral("　作息表")), QStringLiteral("　作息表"));
    EXPECT_EQ(trimBlanks(QStringLiteral("a b")), QStringLiteral("a b"));
    EXPECT_EQ(trimBlanks(QStringLiteral("   ")), QString());
}

} // namespace
