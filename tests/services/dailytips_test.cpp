/*
 * Checks which tip DailyTips shows at start, how paging and editing move through the tips, and how
 * the show-at-start choice is kept. The fixture fills the reminder table of a fresh database, and
 * DailyTips works on the shared Q_reminder query, so a test can place that query before FormShow.
 * Random draws come from a function the fixture supplies, which makes each choice predictable and
 * shows whether a draw took place.
 */
#include "services/dailytips.h"

#include "base/settings.h"
#include "store/sqlstatement.h"
#include "store/tdm.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace
{

// Tips over a fresh database, holding the tips `remarks` with ids 1..n unless told otherwise.
class DailyTipsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        tdm = std::make_unique<TDM>(dir.path());
        ASSERT_TRUE(tdm->DataModuleCreate()) << tdm->lastError().toStdString();
    }

    // Replaces the whole table and then opens the query, so that it reads the new rows. Call it
    // before FormShow.
    void setTips(const QList<std::pair<int, QString>> &rows)
    {
        SqlStatement::exec(tdm->Conn1(), QStringLiteral("delete from reminder"));
        for (const auto &[id, remark] : rows)
            SqlStatement::exec(tdm->Conn1(),
                               QStringLiteral("insert into reminder (id, remark) values (:id, :r)"),
                               {{QStringLiteral(":id"), id}, {QStringLiteral(":r"), remark}});
        tdm->Q_reminder().open();
    }

    // The callback keeps the range it was asked for and answers nextRandom, read at the time of
    // the draw. It captures the fixture, which outlives the object.
    DailyTips tips(bool firstRun)
    {
        return DailyTips(tdm->Q_reminder(), settings, firstRun, [this](int n) {
            lastRange = n;
            return nextRandom;
        });
    }

    QTemporaryDir dir;
    Settings settings{dir.path()};
    std::unique_ptr<TDM> tdm;
    // Zero-based: a draw of 0 stands for tip number 1.
    int nextRandom = 0;
    // -1 means that no draw was made.
    int lastRange = -1;
};

TEST_F(DailyTipsTest, FirstRunShowsTheFirstTipWithoutDrawing)
{
    setTips({{1, "一"}, {2, "二"}, {3, "三"}});
    // Moves the query off the first row, so the test fails if FormShow merely keeps the current
    // position.
    tdm->Q_reminder().locate(3); // wherever the query stood
    nextRandom = 2;
    DailyTips first = tips(true);
    first.FormShow();
    EXPECT_EQ(first.text(), "一");
    EXPECT_EQ(first.positionText(), "当前记录：1  总条数：3");
    EXPECT_EQ(lastRange, -1); // no number drawn
}

TEST_F(DailyTipsTest, LaterRunsCanChooseEveryTipNumber)
{
    setTips({{1, "一"}, {2, "二"}, {3, "三"}, {4, "四"}});
    const QStringList expected = {"一", "二", "三", "四"};
    for (int draw = 0; draw < 4; ++draw) {
        nextRandom = draw;
        DailyTips later = tips(false);
        later.FormShow();
        EXPECT_EQ(lastRange, 4);
        EXPECT_EQ(later.chosenNumber(), draw + 1);
        EXPECT_EQ(later.text(), expected.at(draw));
        EXPECT_EQ(later.positionText(), QStringLiteral("当前记录：%1  总条数：4").arg(draw + 1));
    }
}

TEST_F(DailyTipsTest, ANumberWithoutATipLeavesTheCurrentOne)
{
    // Ids 1, 5, 7: numbers are drawn from 1..3, and 2 and 3 have no tip.
    setTips({{1, "a"}, {5, "b"}, {7, "c"}});
    tdm->Q_reminder().locate(7);
    // A draw of 1 means number 2, an id that is absent. The query stays on id 7, the third row, so
    // the position shown is 3: it counts rows and not ids.
    nextRandom = 1;
    DailyTips later = tips(false);
    later.FormShow();
    EXPECT_EQ(later.text(), "c");
    EXPECT_EQ(later.positionText(), "当前记录：3  总条数：3");
}

TEST_F(DailyTipsTest, PagingStopsAtBothEnds)
{
    setTips({{1, "一"}, {2, "二"}});
    DailyTips t = tips(true);
    t.FormShow();
    // The buttons return whether they moved: BitBtn1 goes back, BitBtn2 forward. At an end the
    // text and position stay as they were.
    EXPECT_FALSE(t.BitBtn1Click());
    EXPECT_EQ(t.text(), "一");
    EXPECT_EQ(t.positionText(), "当前记录：1  总条数：2");
    EXPECT_TRUE(t.BitBtn2Click());
    EXPECT_EQ(t.text(), "二");
    EXPECT_FALSE(t.BitBtn2Click());
    EXPECT_EQ(t.text(), "二");
    EXPECT_EQ(t.positionText(), "当前记录：2  总条数：2");
}

TEST_F(DailyTipsTest, EmptyTableShowsNothingAndPagesNowhere)
{
    setTips({});
    // Would give number 6 if it were drawn; with no rows the draw must be skipped.
    nextRandom = 5;
    DailyTips t = tips(false);
    t.FormShow();
    EXPECT_EQ(t.text(), "");
    EXPECT_EQ(t.positionText(), "当前记录：0  总条数：0");
    EXPECT_EQ(lastRange, -1); // nothing to draw from
    EXPECT_FALSE(t.BitBtn1Click());
    EXPECT_FALSE(t.BitBtn2Click());
    EXPECT_EQ(t.text(), "");
}

TEST_F(DailyTipsTest, RemindIsTrueByDefaultAndWrittenAtOnce)
{
    setTips({{1, "一"}});
    DailyTips t = tips(true);
    EXPECT_TRUE(DailyTips::showAtStart(settings));
    t.FormShow();
    EXPECT_TRUE(t.remindChecked());

    t.CheckBox1Click(false);
    // Reads the raw file while `settings` is still open, which proves that the click wrote through
    // at once.
    QFile ini(settings.path());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("remind=0"));
    EXPECT_FALSE(DailyTips::showAtStart(settings));
    DailyTips reopened = tips(false);
    reopened.FormShow();
    EXPECT_FALSE(reopened.remindChecked());

    reopened.CheckBox1Click(true);
    EXPECT_TRUE(DailyTips::showAtStart(settings));
}

TEST_F(DailyTipsTest, MaintenanceIgnoresBlankText)
{
    setTips({{1, "一"}});
    DailyTips t = tips(true);
    t.FormShow();
    // Button1 adds a tip and Button2 rewrites the current one. Blank text must do neither, so the
    // count and the text are compared before the real edits follow.
    t.Button1Click(QStringLiteral(" \t\n"));
    t.Button2Click(QStringLiteral("  "));
    EXPECT_EQ(tdm->Q_reminder().count(), 1);
    EXPECT_EQ(t.text(), "一");
    t.Button2Click(QStringLiteral("改过"));
    EXPECT_EQ(t.text(), "改过");
    t.Button1Click(QStringLiteral("新的"));
    // Adding moves on to the new tip, hence position 2 of 2.
    EXPECT_EQ(t.positionText(), "当前记录：2  总条数：2");
}

} // namespace
