/*
 * Runs the store's timetable operations (add, find, copy, delete) on both database engines through
 * one parameterised fixture. Entries are read back by loading a timetable with getgriddata and
 * then calling entryRows or entryCount, which answer for the timetable loaded last. The copy calls
 * take no source name: they copy from that loaded timetable, so getgriddata has to come first.
 * refuseRows makes chosen statements fail, to show that an operation is undone as a whole.
 */
#include "storefixture.h"

#include "store/storeerror.h"

namespace
{

class TimetablesTest : public BothEngines
{
};
TOLVANE_ON_BOTH_ENGINES(TimetablesTest);

TEST_P(TimetablesTest, NamesInCreationOrderAndFoundByExactName)
{
    const int summer = m_dm->addTimetable("夏季");
    const int winter = m_dm->addTimetable("冬季");
    m_dm->addTimetable(" 考试周 ");
    // The quote would end an SQL string early, so this name survives only if it is passed as data
    // and not spliced into the statement.
    m_dm->addTimetable("x'; drop table sch_det; --");
    EXPECT_EQ(m_dm->timetableNames(),
              (QStringList{"夏季", "冬季", " 考试周 ", "x'; drop table sch_det; --"}));
    EXPECT_EQ(m_dm->findTimetable("夏季"), summer);
    EXPECT_EQ(m_dm->findTimetable("冬季"), winter);
    EXPECT_TRUE(m_dm->findTimetable(" 考试周 ").has_value());
    // Lookup neither trims nor matches prefixes: the stored name has a blank on each side, so the
    // bare form misses.
    EXPECT_FALSE(m_dm->findTimetable("考试周").has_value());
    EXPECT_FALSE(m_dm->findTimetable("夏").has_value());
    EXPECT_TRUE(m_dm->findTimetable("x'; drop table sch_det; --").has_value());
}

TEST_P(TimetablesTest, CopyWritesTxtplayFalseAndTheTrimmedName)
{
    m_dm->addTimetable("源");
    const int id = addEntry("源", "08:00:00", "08:45:00", "上课");
    // Added second but starting earlier, so the copy lists it at index 0 and the altered entry at
    // index 1.
    addEntry("源", "07:00:00", "07:10:00", "早读");
    raw("update sch_det set txtplay=-1, weather=null, isstop=0, dumpplay=-1, stoptime=9 where id=?",
        {id});
    m_dm->getgriddata("源");

    m_dm->addTimetableCopy("  副本  ");
    EXPECT_EQ(m_dm->timetableNames(), (QStringList{"源", "  副本  "}));
    // The timetable row keeps its blanks, but the copied entries are filed under the trimmed name.
    m_dm->getgriddata("副本");
    const QList<EntryRecord> copies = m_dm->entryRows();
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(copies.at(0).name, "早读");
    const EntryRecord &c = copies.at(1);
    EXPECT_EQ(c.name, "上课");
    EXPECT_EQ(c.scheduling, "副本");
    // The source holds -1 here, so the copy writes false instead of carrying the value over.
    EXPECT_FALSE(c.txtplay);
    EXPECT_TRUE(c.weather.isNull());
    EXPECT_FALSE(c.isstop); // copied as it was, the check does not run
    EXPECT_TRUE(c.dumpplay);
    EXPECT_TRUE(c.stoptime.isNull()); // not copied
    EXPECT_EQ(c.playtime, "08:00:00");
    EXPECT_EQ(c.weekdays, (std::array<bool, 7>{true, true, true, true, true, false, false}));

    // The source is untouched.
    m_dm->getgriddata("源");
    EXPECT_TRUE(m_dm->entryRows().at(1).txtplay);
}

TEST_P(TimetablesTest, CopyOfAnEmptyTimetableMakesAnEmptyOne)
{
    m_dm->addTimetable("空");
    m_dm->getgriddata("空");
    m_dm->addTimetableCopy("空副本");
    EXPECT_EQ(m_dm->timetableNames(), (QStringList{"空", "空副本"}));
    m_dm->getgriddata("空副本");
    EXPECT_EQ(m_dm->entryCount(), 0);
}

TEST_P(TimetablesTest, AFailedCopyLeavesNothingBehind)
{
    m_dm->addTimetable("源");
    addEntry("源", "07:00:00", "07:45:00", "好");
    addEntry("源", "08:00:00", "08:45:00", "坏");
    // Only the second entry is refused, so a copy without rollback could leave the first one
    // behind, along with the new name.
    refuseRows("insert", "sch_det", "new.name = '坏'");
    m_dm->getgriddata("源");

    EXPECT_THROW(m_dm->addTimetableCopy("新"), StoreError);
    EXPECT_EQ(m_dm->timetableNames(), QStringList{"源"});
    EXPECT_THROW(m_dm->copyEntriesTo("新"), StoreError);
    m_dm->getgriddata("新");
    EXPECT_EQ(m_dm->entryCount(), 0);
}

TEST_P(TimetablesTest, DeleteRemovesTheEntriesAndTheRow)
{
    m_dm->addTimetable("甲");
    m_dm->addTimetable("乙");
    addEntry("甲", "07:00:00", "07:45:00");
    addEntry("甲", "08:00:00", "08:45:00");
    addEntry("乙", "09:00:00", "09:45:00");
    m_dm->getgriddata("甲");

    EXPECT_TRUE(m_dm->deleteTimetable("甲"));
    EXPECT_FALSE(m_dm->Q_mp3().isOpen());
    EXPECT_EQ(m_dm->timetableNames(), QStringList{"乙"});
    m_dm->getgriddata("甲");
    EXPECT_EQ(m_dm->entryCount(), 0);
    m_dm->getgriddata("乙");
    EXPECT_EQ(m_dm->entryCount(), 1);

    EXPECT_TRUE(m_dm->deleteTimetable("乙"));
    EXPECT_TRUE(m_dm->timetableNames().isEmpty());
}

TEST_P(TimetablesTest, DeleteFindsANameStoredWithBlanksByItsTrimmedForm)
{
    m_dm->addTimetable(" 考试周 ");
    // The entry is filed under the trimmed name while the timetable row has blanks; one delete has
    // to match both.
    addEntry("考试周", "07:00:00", "07:45:00");
    EXPECT_TRUE(m_dm->deleteTimetable("考试周"));
    EXPECT_TRUE(m_dm->timetableNames().isEmpty());
    EXPECT_FALSE(m_dm->deleteTimetable("考试周"));
}

TEST_P(TimetablesTest, AFailedDeleteKeepsTheEntries)
{
    m_dm->addTimetable("甲");
    addEntry("甲", "07:00:00", "07:45:00");
    // The refusal hits the timetable row, not its entries, so any entries already removed must
    // come back.
    refuseRows("delete", "scheduling");
    EXPECT_THROW(m_dm->deleteTimetable("甲"), StoreError);
    m_dm->getgriddata("甲");
    EXPECT_EQ(m_dm->entryCount(), 1);
    EXPECT_EQ(m_dm->timetableNames(), QStringList{"甲"});
}

TEST_P(TimetablesTest, DeletingTheFirstShiftsThePositions)
{
    for (const char *name : {"一", "二", "三"})
        m_dm->addTimetable(name);
    m_dm->deleteTimetable("一");
    // Index 1 held 二 before the delete; now 二 is at 0 and 三 at 1.
    EXPECT_EQ(m_dm->timetableNames().value(1), "三");
}

} // namespace
