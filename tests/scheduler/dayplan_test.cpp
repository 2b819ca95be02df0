/*
 * Checks the table of the day's entries and the marks it carries. Plan rows count from 1 because
 * row 0 holds the headings, while Qt model rows count from 0, so cell(1, c) and index(0, c) are
 * the same cell. The tests load rows with getsgrid2data, which starts afresh, or with reload,
 * which carries some marks over by entry id; setToday and setZoneTexts supply what decides the
 * notes and zones. chkhaveplayed then marks the rows whose end has gone by. Where a change must
 * reach the view, the tests listen for dataChanged.
 */
#include "planrows.h"
#include "scheduler/dayplan.h"
#include "scheduler/passedrows.h"

#include <QColor>
#include <QFont>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace
{

// What DayPlan::kDone looks like in the mark column; the weekday and loop columns use the same
// sign for yes.
const QString kYes = QStringLiteral("√");

TEST(DayPlan, HeadingsWidthsAndHiddenColumns)
{
    // Column 0 holds the mark and has no heading. Columns 5 to 11 are the weekdays, Monday first.
    const QStringList headings{"",         "开始时间", "结束时间", "主题", "歌曲或列表", "一",
                               "二",       "三",       "四",       "五",   "六",         "日",
                               "播放方式", "循环",     "环境",     "id",   "区域"};
    // The -1 widths belong to columns 15 and 16, the two that isColumnHidden must report below.
    const QList<int> widths{20, 64, 64, 140, 238, 20, 20, 20, 20, 20, 20, 20, 66, 32, 48, -1, -1};
    DayPlan plan;
    ASSERT_EQ(plan.columnCount(), 17);
    for (int c = 0; c < 17; ++c) {
        EXPECT_EQ(DayPlan::heading(c), headings[c]) << c;
        EXPECT_EQ(plan.cell(0, c), headings[c]) << c;
        EXPECT_EQ(plan.headerData(c, Qt::Horizontal).toString(), headings[c]) << c;
        EXPECT_EQ(DayPlan::columnWidth(c), widths[c]) << c;
        EXPECT_EQ(DayPlan::isColumnHidden(c), c >= 15) << c;
    }
    EXPECT_EQ(plan.headerData(3, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(),
              QColor(0xC0, 0xDC, 0xC0));
    EXPECT_EQ(plan.headerData(3, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::Alignment(Qt::AlignCenter));
}

TEST(DayPlan, FillsCellsByTheRulesOfEachColumn)
{
    EntryRecord e;
    e.id = 42;
    e.name = QStringLiteral("课间操");
    e.playtime = QStringLiteral("09:30:00");
    e.endtime = QStringLiteral("09:50:00");
    e.filepath = QStringLiteral("目录/srv/music");
    // Monday comes first: true at positions 0, 2, 4 and 6 puts the sign under 一, 三, 五 and 日.
    e.weekdays = {true, false, true, false, true, false, true};
    e.playmodel = QStringLiteral("顺序播放");
    e.dumpplay = true;
    e.weather = QStringLiteral("仅晴天");
    // No column shows txtplay or stoptime, so the expected row below has no trace of either.
    e.txtplay = true;
    e.stoptime = 5;

    DayPlan plan;
    plan.getsgrid2data({e});
    ASSERT_EQ(plan.entryCount(), 1);
    ASSERT_EQ(plan.rowCount(), 1);
    // The mark is empty after a load, and the last cell is empty because no zone texts were given.
    const QStringList expected{
        "", "09:30:00", "09:50:00", "课间操", "目录/srv/music", kYes, "", kYes, "", kYes,
        "", kYes,       "顺序播放", kYes,     "仅晴天",         "42", ""};
    for (int c = 0; c < 17; ++c) {
        EXPECT_EQ(plan.cell(1, c), expected[c]) << c;
        EXPECT_EQ(plan.data(plan.index(0, c)).toString(), expected[c]) << c;
    }

    // An empty loop column and a null weather stay empty.
    e.dumpplay = false;
    e.weather = QVariant();
    plan.getsgrid2data({e});
    EXPECT_EQ(plan.cell(1, DayPlan::Loop), "");
    EXPECT_EQ(plan.cell(1, DayPlan::Weather), "");
}

TEST(DayPlan, BodyColoursAndFont)
{
    DayPlan plan;
    plan.getsgrid2data(records({{"08:00:00", "08:45:00"}}));
    const QModelIndex at = plan.index(0, 3);
    EXPECT_EQ(plan.data(at, Qt::BackgroundRole).value<QColor>(), QColor(0x00, 0x80, 0x80));
    EXPECT_EQ(plan.data(at, Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
    const QFont font = plan.data(at, Qt::FontRole).value<QFont>();
    EXPECT_EQ(font.family(), QStringLiteral("宋体"));
    // QFont gives -1 here for a font sized in points, so this also pins that the size is set in
    // pixels.
    EXPECT_EQ(font.pixelSize(), 14);
}

TEST(DayPlan, RebuildKeepsOrderClearsMarksAndEmptyListGivesNoRows)
{
    DayPlan plan;
    // Two entries share the start 08:00:00 and must stay in the order given, a.mp3 before b.mp3.
    plan.getsgrid2data(records({{"08:00:00", "08:10:00", "a.mp3"},
                                {"08:00:00", "08:20:00", "b.mp3"},
                                {"09:00:00", "09:10:00", "c.mp3"}}));
    EXPECT_EQ(plan.cell(1, DayPlan::Source), "a.mp3");
    EXPECT_EQ(plan.cell(2, DayPlan::Source), "b.mp3");
    plan.setMark(1, DayPlan::kDone);
    plan.setMark(3, DayPlan::kSkipped);
    EXPECT_EQ(marks(plan), QStringList({kYes, "", "×"}));

    // Row 1 has the same times as before, yet its √ is gone: getsgrid2data does not match new rows
    // against old ones.
    plan.getsgrid2data(records({{"08:00:00", "08:10:00"}, {"09:00:00", "09:10:00"}}));
    EXPECT_EQ(marks(plan), QStringList({"", ""}));

    plan.getsgrid2data({});
    EXPECT_EQ(plan.entryCount(), 0);
    EXPECT_EQ(plan.rowCount(), 0);
    // Row 1 does not exist now; reading it gives an empty string instead of failing.
    EXPECT_EQ(plan.cell(1, DayPlan::Start), "");
    plan.setMark(1, DayPlan::kDone); // nothing to mark, and no crash
    EXPECT_EQ(plan.cell(0, DayPlan::Start), "开始时间");
}

// A reload within the day keeps, matched by entry id, what was launched and what was skipped for
// the weather. A moved start (as stored, not as a temporary shift moved it) and a "×" whose
// weather changed are judged anew, and a "√" for a passed end is left to be given again.
TEST(DayPlan, ReloadKeepsWhatWasLaunchedOrSkipped)
{
    // Launched and Passed show the same √, but the first is set by markLaunched and the second by
    // a plain setMark. The reload must tell them apart, since only the launched one is kept.
    enum Mark { Launched, Passed, Skipped };
    // edit changes the entry between the first load and the reload. With shiftedFirst the start
    // cell is moved before the mark is given, while the entry itself stays as it was.
    struct Case {
        const char *what;
        Mark mark;
        std::function<void(PlanRow &)> edit;
        bool shiftedFirst;
        QString expected;
    };
    const auto same = [](PlanRow &) {};
    const QList<Case> cases{
        {"launched", Launched, same, false, kYes},
        {"passed", Passed, same, false, ""},
        {"skipped", Skipped, same, false, "×"},
        {"launched, end moved", Launched, [](PlanRow &r) { r.end = "09:00:00"; }, false, kYes},
        {"launched, source changed", Launched, [](PlanRow &r) { r.source = "/b.mp3"; }, false,
         kYes},
        {"launched, start moved", Launched, [](PlanRow &r) { r.start = "08:10:00"; }, false, ""},
        {"skipped, start moved", Skipped, [](PlanRow &r) { r.start = "08:10:00"; }, false, ""},
        {"skipped, weather changed", Skipped, [](PlanRow &r) { r.weather = "全天侯"; }, false, ""},
        {"launched, weather changed", Launched, [](PlanRow &r) { r.weather = "全天侯"; }, false,
         kYes},
        {"launched while shifted", Launched, same, true, kYes},
        {"another entry in its place", Launched, [](PlanRow &r) { r.id = 9; }, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The id set below is what the reload matches on; the last case changes it to 9, so the
        // old mark finds no owner.
        PlanRow row{"08:00:00", "08:45:00", "/a.mp3", "单曲播放", "1234567", "仅雨天"};
        row.id = 5;
        DayPlan plan;
        plan.getsgrid2data(records({row, {"12:00:00", "12:05:00"}}));
        // The cell now says 08:05:00 but the stored start is still 08:00:00. The reload brings
        // 08:00:00 again, so the √ stays; a comparison with the cell would wrongly see a moved
        // start.
        if (c.shiftedFirst)
            plan.setCell(1, DayPlan::Start, QStringLiteral("08:05:00"));
        if (c.mark == Launched)
            plan.markLaunched(1);
        else
            plan.setMark(1, c.mark == Passed ? DayPlan::kDone : DayPlan::kSkipped);
        c.edit(row);
        // The new entry comes first, so the marked one moves from row 1 to row 2. A mark kept by
        // position would land on /new.mp3 and break the expected empty first mark.
        plan.reload(records({{"07:00:00", "07:05:00", "/new.mp3"}, row}));
        EXPECT_EQ(marks(plan), QStringList({"", c.expected}));
        // The start shown is the one just loaded, so a temporary shift of the cell does not
        // survive the reload.
        EXPECT_EQ(plan.cell(2, DayPlan::Start), row.start);
    }
}

// The rows that do not sound today: another weekday, or the other weather; none before the
// day is known. The note follows a weather switch and a new day, and tells the view.
TEST(DayPlan, NotesTheRowsThatDoNotSoundToday)
{
    DayPlan plan;
    // In the weekday digits 1 is Monday, so 23456 leaves Monday out. Row 5 is built to fail twice
    // on a sunny Monday, by its day and by its weather.
    plan.getsgrid2data(records({{"08:00:00", "08:05:00"},
                                {"09:00:00", "09:05:00", "/a.mp3", "单曲播放", "23456"},
                                {"10:00:00", "10:05:00", "/a.mp3", "单曲播放", "1234567", "仅雨天"},
                                {"11:00:00", "11:05:00", "/a.mp3", "单曲播放", "1234567", "仅晴天"},
                                {"12:00:00", "12:05:00", "/a.mp3", "单曲播放", "23", "仅雨天"}}));
    using N = DayPlan::Note;
    auto notes = [&] {
        QList<N> out;
        for (int r = 1; r <= plan.entryCount(); ++r)
            out << plan.note(r);
        return out;
    };
    EXPECT_EQ(notes(), QList<N>(5, N::None)) << "the day is not known yet";
    QSignalSpy changed(&plan, &QAbstractItemModel::dataChanged);
    plan.setToday(DayPlan::Monday, true);
    // Three notes change here, but the view gets a single signal.
    EXPECT_EQ(changed.count(), 1);
    // Row 5 gets OtherDay although its weather is wrong too: the weekday takes precedence over the
    // weather.
    EXPECT_EQ(notes(), (QList<N>{N::None, N::OtherDay, N::Weather, N::None, N::OtherDay}));
    EXPECT_EQ(plan.noteTip(2), QStringLiteral("此项今天(星期一)不播放"));
    EXPECT_EQ(plan.noteTip(3), QStringLiteral("今天是晴天模式，此项只在雨天播放"));
    EXPECT_EQ(plan.data(plan.index(2, DayPlan::Subject), DayPlan::kNoteRole).toInt(),
              int(N::Weather));
    EXPECT_EQ(plan.data(plan.index(1, DayPlan::Subject), Qt::ToolTipRole).toString(),
              plan.noteTip(2));
    // Row 1 sounds today, so its tooltip is an invalid variant, not an empty string.
    EXPECT_FALSE(plan.data(plan.index(0, DayPlan::Subject), Qt::ToolTipRole).isValid());
    // The weather note repeats the entry's own weather text, while the note for another weekday is
    // a fixed text that needs no weather.
    EXPECT_EQ(DayPlan::noteText(N::Weather, QStringLiteral("仅雨天")), QStringLiteral("仅雨天"));
    EXPECT_EQ(DayPlan::noteText(N::Weather, QStringLiteral("仅晴天")), QStringLiteral("仅晴天"));
    EXPECT_EQ(DayPlan::noteText(N::OtherDay, QString()), QStringLiteral("今日不响"));

    // Leaving sunny mode swaps rows 3 and 4: the rain entry now sounds and the sun entry does not.
    // Rows 2 and 5 stay out because it is still Monday.
    plan.setToday(DayPlan::Monday, false);
    EXPECT_EQ(notes(), (QList<N>{N::None, N::OtherDay, N::None, N::Weather, N::OtherDay}));
    plan.setToday(DayPlan::Monday + 1, false); // Tuesday
    // On Tuesday rows 2 and 5 are within their weekdays, and row 5 also has its rain, so the sun
    // entry is the one left with a note.
    EXPECT_EQ(notes(), (QList<N>{N::None, N::None, N::None, N::Weather, N::None}));
    EXPECT_EQ(plan.cell(3, DayPlan::Mark), QString()) << "the marks stay the tick's";
}

TEST(DayPlan, SetMarkTellsTheView)
{
    DayPlan plan;
    plan.getsgrid2data(records({{"08:00:00", "08:10:00"}, {"09:00:00", "09:10:00"}}));
    QList<QModelIndex> changed;
    // The first index is enough here, as it must name the mark cell of plan row 2, which is model
    // row 1.
    QObject::connect(&plan, &DayPlan::dataChanged,
                     [&](const QModelIndex &a, const QModelIndex &) { changed << a; });
    plan.setMark(2, DayPlan::kDone);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0].row(), 1);
    EXPECT_EQ(changed[0].column(), 0);
}

// chkhaveplayed over one fixture of rows, in each state of the modes.
struct PassedCase {
    const char *name;
    // Either bellSystemOn being false or noMusicToday being true keeps chkhaveplayed from adding
    // marks; sunny decides between √ and × for entries tied to a weather.
    bool bellSystemOn;
    bool noMusicToday;
    bool sunny;
    QStringList expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PassedCase; a failure then prints the case name instead of raw bytes.
void PrintTo(const PassedCase &c, std::ostream *os)
{
    *os << c.name;
}

class PassedRows : public ::testing::TestWithParam<PassedCase>
{
};

TEST_P(PassedRows, MarksOnlyRowsWhoseEndHasPassed)
{
    const PassedCase &c = GetParam();
    DayPlan plan;
    // Rows 1 to 4 ended at 07:30:00, before the 08:00:00 passed in below. Row 4 still gets a √ in
    // the running modes: its missing weekdays do not exclude it, and a null weather fits both sun
    // and rain.
    plan.getsgrid2data(records({
        {"07:00:00", "07:30:00", "a.mp3", "单曲播放", "1234567", "全天侯"},
        {"07:00:00", "07:30:00", "b.mp3", "单曲播放", "1234567", "仅雨天"},
        {"07:00:00", "07:30:00", "c.mp3", "单曲播放", "1234567", "仅晴天"},
        {"07:00:00", "07:30:00", "d.mp3", "单曲播放", "", QString()}, // no weekday, null weather
        {"07:00:00", "08:00:00"},                                     // ends this second
        {"07:00:00", "08:00:01"},                                     // still open
        {"07:00:00", "07:30:00"},                                     // already skipped
    }));
    // This row ended at 07:30:00 and would otherwise get a √; a mark that is already there must
    // not be overwritten.
    plan.setMark(7, DayPlan::kSkipped);
    chkhaveplayed(plan, QStringLiteral("08:00:00"), c.bellSystemOn, c.noMusicToday, c.sunny);
    EXPECT_EQ(marks(plan), c.expected);
}

// Sunny and rainy differ in rows 2 and 3, which trade √ and ×. In the other two cases the × of row
// 7 is the mark set beforehand.
INSTANTIATE_TEST_SUITE_P(
    Modes, PassedRows,
    ::testing::Values(PassedCase{"sunny", true, false, true, {kYes, "×", kYes, kYes, "", "", "×"}},
                      PassedCase{"rainy", true, false, false, {kYes, kYes, "×", kYes, "", "", "×"}},
                      PassedCase{"paused", false, false, true, {"", "", "", "", "", "", "×"}},
                      PassedCase{"noMusicToday", true, true, true, {"", "", "", "", "", "", "×"}}),
    [](const auto &info) { return std::string(info.param.name); });

// One row is checked twice, a second apart. At 08:00:00 the clock equals the end, so the row stays
// open; at 08:00:01 it is later and the row is marked.
TEST(PassedRowsEdge, EndSecondItselfIsNotYetPassed)
{
    DayPlan plan;
    plan.getsgrid2data(records({{"07:00:00", "08:00:00"}}));
    chkhaveplayed(plan, QStringLiteral("08:00:00"), true, false, true);
    EXPECT_EQ(plan.cell(1, DayPlan::Mark), "");
    chkhaveplayed(plan, QStringLiteral("08:00:01"), true, false, true);
    EXPECT_EQ(plan.cell(1, DayPlan::Mark), kYes);
}

} // namespace

namespace
{

// The zones are not in the entry rows: they are given by entry id, before or after the rows
// are loaded, and stay for the rows loaded later.
TEST(DayPlan, ShowsEachRowsZonesGivenByEntryId)
{
    EntryRecord a, b;
    a.id = 7;
    a.playtime = QStringLiteral("08:00:00");
    b.id = 8;
    b.playtime = QStringLiteral("09:00:00");
    DayPlan plan;
    // No row has id 8 yet, so the text has to be kept until the rows are loaded.
    plan.setZoneTexts({{8, QStringLiteral("东楼、操场")}});
    plan.getsgrid2data({a, b});
    EXPECT_EQ(plan.cell(1, DayPlan::Zones), QString());
    EXPECT_EQ(plan.cell(2, DayPlan::Zones), QStringLiteral("东楼、操场"));
    // Without zones there is no tooltip at all; no day has been set either, so no note can supply
    // one.
    EXPECT_FALSE(plan.data(plan.index(0, DayPlan::Start), Qt::ToolTipRole).isValid());
    EXPECT_EQ(plan.data(plan.index(1, DayPlan::Start), Qt::ToolTipRole).toString(),
              QStringLiteral("播放区域：东楼、操场"));

    QSignalSpy changed(&plan, &QAbstractItemModel::dataChanged);
    // The new set replaces the old one instead of adding to it, so id 8 loses its text while id 7
    // gains one.
    plan.setZoneTexts({{7, QStringLiteral("全部")}});
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(plan.cell(1, DayPlan::Zones), QStringLiteral("全部"));
    EXPECT_EQ(plan.cell(2, DayPlan::Zones), QString());
    // The rows trade places, and the text follows id 7 from row 1 to row 2.
    plan.reload({b, a});
    EXPECT_EQ(plan.cell(2, DayPlan::Zones), QStringLiteral("全部"));
}

} // namespace
