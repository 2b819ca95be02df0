/*
 * Runs the music list, the holiday table and the reminder tips through the data module, on SQLite
 * and on PostgreSQL. The shared fixture gives each test a new store behind m_dm, so ids and counts
 * start afresh. Rows and table shapes that m_dm is not used to make are arranged with raw(), a
 * second connection to the same store. The reminder tests work through one cursor, so their calls
 * build on the position the call before left.
 */
#include "storefixture.h"

#include "store/storeerror.h"

#include <QDate>

namespace
{

// An empty fixture for each subject keeps the suites apart by name; the macro after it runs the
// suite's tests once per engine.
class MusicListTest : public BothEngines
{
};
TOLVANE_ON_BOTH_ENGINES(MusicListTest);
class HolidayTest : public BothEngines
{
};
TOLVANE_ON_BOTH_ENGINES(HolidayTest);
class ReminderTest : public BothEngines
{
};
TOLVANE_ON_BOTH_ENGINES(ReminderTest);

TEST_P(MusicListTest, RowsInFileNameOrderAddedAndDeletedById)
{
    // Added as b, a, c so that neither insertion order nor path order gives the expected result:
    // by path, /music/b.mp3 would come before /music/x/a.mp3.
    const int b = m_dm->addMusicRow("b.mp3", "/music/b.mp3");
    const int a = m_dm->addMusicRow("a.mp3", "/music/x/a.mp3");
    // This name comes back whole, with the table still there, only if it reaches the database as a
    // value and not as SQL text.
    const int quote = m_dm->addMusicRow("c'; delete from filelist; --.mp3", "/music/c'.mp3");
    EXPECT_EQ(m_dm->musicCount(), 3);

    QList<MusicRow> rows = m_dm->musicRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).id, a);
    EXPECT_EQ(rows.at(0).filepath, "/music/x/a.mp3");
    EXPECT_EQ(rows.at(1).id, b);
    EXPECT_EQ(rows.at(2).id, quote);
    EXPECT_EQ(rows.at(2).filename, "c'; delete from filelist; --.mp3");

    m_dm->deleteMusicRow(b);
    rows = m_dm->musicRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).id, a);
    EXPECT_EQ(rows.at(1).id, quote);

    m_dm->deleteMusicRow(9999); // no such row: nothing happens
    EXPECT_EQ(m_dm->musicCount(), 2);
    m_dm->deleteAllMusic();
    EXPECT_EQ(m_dm->musicCount(), 0);
    EXPECT_TRUE(m_dm->musicRows().isEmpty());
}

TEST_P(MusicListTest, OrderedAsTheDirectoryListsAreIgnoringCase)
{
    // Added out of order; two rows of one name keep the order they were added in.
    const QStringList added = {"b.mp3",  "Zebra.mp3", "甲.mp3", "a.mp3",
                               "乙.mp3", "B.mp3",     "c.mp3",  "b.mp3"};
    // ids[i] belongs to added[i], which is what later tells the two rows named b.mp3 apart.
    QList<int> ids;
    for (const QString &name : added)
        ids << m_dm->addMusicRow(name, "/music/" + name);
    QStringList names;
    QList<int> order;
    for (const MusicRow &r : m_dm->musicRows()) {
        names << r.filename;
        order << r.id;
    }
    // Names equal but for case fall back to an exact comparison, so "B" (0x42) stands before "b"
    // (0x62). The Chinese names follow code points, 乙 (U+4E59) before 甲 (U+7532), where pinyin
    // order would put 甲 first.
    EXPECT_EQ(names, QStringList({"a.mp3", "B.mp3", "b.mp3", "b.mp3", "c.mp3", "Zebra.mp3",
                                  "乙.mp3", "甲.mp3"}));
    EXPECT_EQ(order.mid(2, 2), QList<int>({ids[0], ids[7]}));
}

TEST_P(MusicListTest, AFailingStatementThrows)
{
    raw("drop table filelist");
    EXPECT_THROW(m_dm->musicRows(), StoreError);
    EXPECT_THROW(m_dm->addMusicRow("a", "b"), StoreError);
    EXPECT_THROW(m_dm->deleteAllMusic(), StoreError);
}

TEST_P(HolidayTest, TodaysRowByExactDate)
{
    if (onServer())
        GTEST_SKIP() << "the date forms of old draft.dat files cannot stand in a server's date "
                        "column";
    // Three answers must stay distinct: no row gives an empty optional, a null mp3 gives an
    // optional holding a null QVariant, and a number gives true unless it is 0, so both -1 and 5
    // are true.
    EXPECT_FALSE(m_dm->holidayMp3(QDate(2026, 10, 1)).has_value());
    // Made elsewhere: further columns and an mp3 that may be null.
    raw("drop table holiday");
    // SQLite keeps text that is no number as it is in a column declared date, so the differing
    // forms below can stand side by side.
    raw("create table holiday (id integer primary key, date date, mp3 integer, remark text)");
    const QVariantList rows[] = {
        {QDate(2026, 10, 1), -1},
        {QDate(2026, 10, 2), 0},
        {QStringLiteral("2026-10-03 00:00:00"), 5},
        {QStringLiteral("2026-10-04 08:00:00"), -1},
        {QDate(2026, 10, 5), QVariant(QMetaType(QMetaType::Int))},
        // The forms people type or import: slashes, one-digit month and day, a time part.
        {QStringLiteral("2026/10/6"), -1},
        {QStringLiteral("2026/1/7 0:00:00"), -1},
        {QStringLiteral("2026-01-08T00:00"), -1},
        {QStringLiteral("2026/1/9 12:00"), -1},
        {QStringLiteral("2026/1-10"), -1},
        {QStringLiteral("26/1/11"), -1},
    };
    for (const QVariantList &row : rows)
        raw("insert into holiday (date, mp3, remark) values (?, ?, '国庆')", row);
    reopen();
    // The count takes in rows that no date finds: of the 11, the lookups below reach seven.
    EXPECT_EQ(m_dm->holidayCount(), 11);

    EXPECT_EQ(m_dm->holidayMp3(QDate(2026, 10, 1)), QVariant(true));
    EXPECT_EQ(m_dm->holidayMp3(QDate(2026, 10, 2)), QVariant(false));
    EXPECT_EQ(m_dm->holidayMp3(QDate(2026, 10, 3)), QVariant(true));
    EXPECT_FALSE(m_dm->holidayMp3(QDate(2026, 10, 4)).has_value()); // not at midnight
    const std::optional<QVariant> nullMp3 = m_dm->holidayMp3(QDate(2026, 10, 5));
    ASSERT_TRUE(nullMp3.has_value());
    EXPECT_TRUE(nullMp3->isNull());
    EXPECT_FALSE(m_dm->holidayMp3(QDate(2026, 9, 30)).has_value());
    EXPECT_EQ(m_dm->holidayMp3(QDate(2026, 10, 6)), QVariant(true));
    EXPECT_EQ(m_dm->holidayMp3(QDate(2026, 1, 7)), QVariant(true));
    EXPECT_EQ(m_dm->holidayMp3(QDate(2026, 1, 8)), QVariant(true));
    EXPECT_FALSE(m_dm->holidayMp3(QDate(2026, 1, 9)).has_value());  // not at midnight
    EXPECT_FALSE(m_dm->holidayMp3(QDate(2026, 1, 10)).has_value()); // mixed separators
    EXPECT_FALSE(m_dm->holidayMp3(QDate(2026, 1, 11)).has_value()); // two-digit year
}

TEST_P(ReminderTest, PagesWithoutWrapping)
{
    ReminderQuery &tips = m_dm->Q_reminder();
    const int m = tips.count();
    ASSERT_GE(m, 2);
    EXPECT_FALSE(tips.prior());
    EXPECT_EQ(tips.position(), 1);
    EXPECT_TRUE(tips.next());
    EXPECT_EQ(tips.position(), 2);
    // locate() takes an id, not a position; the untouched tips are numbered from 1, so here id m
    // is also position m.
    EXPECT_TRUE(tips.locate(m));
    EXPECT_EQ(tips.position(), m);
    EXPECT_FALSE(tips.next());
    EXPECT_EQ(tips.position(), m);
    EXPECT_FALSE(tips.locate(m + 100)); // no such id: stays
    EXPECT_EQ(tips.position(), m);
    EXPECT_TRUE(tips.first());
    EXPECT_EQ(tips.current().id, 1);
}

TEST_P(ReminderTest, AppendAndEditAreStored)
{
    ReminderQuery &tips = m_dm->Q_reminder();
    const int m = tips.count();
    tips.append("新提示 'quoted'; --");
    EXPECT_EQ(tips.count(), m + 1);
    EXPECT_EQ(tips.current().id, m + 1);
    EXPECT_EQ(tips.remark(), "新提示 'quoted'; --");

    // edit() changes the row under the cursor, hence locate() first.
    tips.locate(2);
    tips.edit("改过的第二条");
    EXPECT_EQ(tips.current().id, 2);

    // Closed before the second module opens, so the texts below come from the store and not from
    // the cursor's memory.
    m_dm.reset();
    TDM again(m_dir.path());
    ASSERT_TRUE(again.DataModuleCreate());
    ASSERT_TRUE(again.Q_reminder().locate(2));
    EXPECT_EQ(again.Q_reminder().remark(), "改过的第二条");
    ASSERT_TRUE(again.Q_reminder().locate(m + 1));
    EXPECT_EQ(again.Q_reminder().remark(), "新提示 'quoted'; --");
}

TEST_P(ReminderTest, EmptyTableGivesNoTip)
{
    raw("delete from reminder");
    ReminderQuery &tips = m_dm->Q_reminder();
    // The rows went through the other connection, so the cursor has to be opened again to notice.
    tips.open();
    EXPECT_TRUE(tips.isEmpty());
    EXPECT_EQ(tips.position(), 0);
    EXPECT_TRUE(tips.remark().isEmpty());
    EXPECT_FALSE(tips.next());
    EXPECT_FALSE(tips.locate(1));
    // With no current row edit() must store nothing; the append after it still gets id 1 at
    // position 1.
    tips.edit("ignored");
    tips.append("第一条");
    EXPECT_EQ(tips.current().id, 1);
    EXPECT_EQ(tips.position(), 1);
}

} // namespace
