/*
 * Runs the entry list of a timetable through the data module m_dm on two engines: binding a
 * timetable, reading its rows, appending, posting edits and deleting. The usual path is addEntry
 * or appendEntry to write, getgriddata to bind a timetable by name, entryRows for the rows, and
 * Q_mp3 for the open state and the current row. Where a test needs a state the module would not
 * produce itself, raw runs SQL directly, and a later requeryEntries, reopen or getgriddata makes
 * the module read the table again.
 */
#include "storefixture.h"

#include "store/entrycheck.h"
#include "store/storeerror.h"

#include <QSignalSpy>

namespace
{

class EntryQueryTest : public BothEngines
{
};
TOLVANE_ON_BOTH_ENGINES(EntryQueryTest);

QStringList startTimes(const QList<EntryRecord> &rows)
{
    QStringList out;
    for (const EntryRecord &r : rows)
        out << r.playtime;
    return out;
}

TEST_P(EntryQueryTest, RowsOfExactlyTheBoundTimetableInStartOrder)
{
    addEntry("冬季", "14:00:00", "14:45:00", "下午");
    const int firstTie = addEntry("冬季", "08:00:00", "08:45:00", "同时一");
    const int secondTie = addEntry("冬季", "08:00:00", "08:10:00", "同时二");
    addEntry("冬季 ", "09:00:00", "09:45:00"); // filed under a name with a trailing blank
    addEntry("冬", "10:00:00", "10:45:00");
    addEntry("冬季X", "11:00:00", "11:45:00");

    // Six rows went in and three may come out. The blanks round the argument are dropped before
    // the comparison, but the stored name must then match exactly: "冬季 " with its trailing blank,
    // the shorter "冬" and the longer "冬季X" stay outside.
    m_dm->getgriddata("  冬季  ");
    EXPECT_EQ(m_dm->boundTimetable(), "冬季");
    const QList<EntryRecord> rows = m_dm->entryRows();
    EXPECT_EQ(startTimes(rows), (QStringList{"08:00:00", "08:00:00", "14:00:00"}));
    // Two rows share the start 08:00:00 and keep the order in which they were added, although the
    // second ends earlier (08:10:00 against 08:45:00).
    EXPECT_EQ(rows.at(0).id, firstTie);
    EXPECT_EQ(rows.at(1).id, secondTie);
    EXPECT_EQ(m_dm->entryCount(), 3);
}

TEST_P(EntryQueryTest, TimetableWithoutEntriesGivesNoRows)
{
    m_dm->addTimetable("空表");
    m_dm->getgriddata("空表");
    EXPECT_TRUE(m_dm->Q_mp3().isOpen());
    EXPECT_TRUE(m_dm->entryRows().isEmpty());
    EXPECT_EQ(m_dm->Q_mp3().currentIndex(), -1);
    EXPECT_FALSE(m_dm->Q_mp3().current().has_value());
}

TEST_P(EntryQueryTest, AppendedEntryReadsBackAsWritten)
{
    m_dm->getgriddata("夏季");
    EntryRecord e = entry("夏季", "07:30:00", "08:00:00", "朗读");
    e.filepath = "文件/home/school/通知.txt";
    // Index 0 is Monday and index 6 is Sunday, so this ticks Tuesday, Thursday, Saturday and
    // Sunday. The uneven pattern would show up a shifted or reversed mapping to the columns.
    e.weekdays = {false, true, false, true, false, true, true};
    e.playmodel = "随机播放";
    e.dumpplay = true;
    e.isstop = false; // the check sets it because dumpplay is set
    e.weather = QVariant();
    // On success appendEntry changes the caller's record, filling in the new id and the normalised
    // isstop, so that e can be compared with the row read back.
    const EntryVerdict verdict = m_dm->appendEntry(e);
    ASSERT_TRUE(verdict) << verdict.message.toStdString();
    EXPECT_GT(e.id, 0);
    EXPECT_TRUE(e.isstop);
    EXPECT_EQ(verdict.row.id, e.id); // the verdict carries the row as written
    EXPECT_TRUE(verdict.row.isstop);

    ASSERT_EQ(m_dm->entryCount(), 1);
    const EntryRecord back = m_dm->entryRows().first();
    EXPECT_EQ(back.id, e.id);
    EXPECT_EQ(back.name, "朗读");
    EXPECT_EQ(back.filepath, "文件/home/school/通知.txt");
    EXPECT_EQ(back.weekdays, e.weekdays);
    EXPECT_EQ(back.playmodel, "随机播放");
    EXPECT_TRUE(back.dumpplay);
    EXPECT_TRUE(back.isstop);
    EXPECT_FALSE(back.txtplay);
    EXPECT_TRUE(back.weather.isNull());
    EXPECT_EQ(back.scheduling, "夏季");
    EXPECT_EQ(m_dm->Q_mp3().current()->id, e.id);
}

TEST_P(EntryQueryTest, RefusedPostWritesNothingAndKeepsTheTypedRow)
{
    m_dm->getgriddata("T");
    EntryRecord e = entry("T", "09:00:00", "08:00:00");
    e.dumpplay = true;
    e.isstop = false;
    const EntryVerdict order = m_dm->appendEntry(e);
    EXPECT_FALSE(order);
    EXPECT_EQ(order.message, EntryCheck::kOrderMessage);
    EXPECT_EQ(order.field, EntryField::Playtime);
    EXPECT_EQ(e.id, 0);
    EXPECT_EQ(e.playtime, "09:00:00");
    EXPECT_FALSE(e.isstop); // not normalised: the caller keeps exactly what was typed
    EXPECT_EQ(m_dm->entryCount(), 0);

    // An existing row whose edit is refused keeps its stored values; the edit keeps its own.
    const int id = addEntry("T", "07:00:00", "07:45:00");
    EntryRecord edit = m_dm->entryRows().first();
    edit.endtime = "7:45";
    const EntryVerdict format = m_dm->postEntry(edit);
    EXPECT_FALSE(format);
    EXPECT_EQ(format.message, EntryCheck::kFormatMessage);
    EXPECT_EQ(format.field, EntryField::Endtime);
    EXPECT_EQ(edit.endtime, "7:45");
    EXPECT_EQ(m_dm->entryRows().first().endtime, "07:45:00");
    EXPECT_EQ(m_dm->entryRows().first().id, id);

    // A repeated text without a usable interval, through the store as through the check.
    EntryRecord text = entry("T", "10:00:00", "10:30:00");
    // The interval matters for a text that is repeated, hence both flags together with a stoptime
    // of 0. The times are in order here, which leaves the interval as the one thing to refuse.
    text.txtplay = true;
    text.dumpplay = true;
    text.stoptime = 0;
    const EntryVerdict interval = m_dm->appendEntry(text);
    EXPECT_EQ(interval.message, EntryCheck::kIntervalMessage);
    EXPECT_EQ(interval.field, EntryField::Stoptime);
    EXPECT_EQ(m_dm->entryCount(), 1);
}

TEST_P(EntryQueryTest, PostUpdatesTheRowAndDeleteRemovesIt)
{
    const int a = addEntry("T", "07:00:00", "07:45:00", "早读");
    const int b = addEntry("T", "08:00:00", "08:45:00", "第一节");
    // Relies on addEntry leaving "T" bound, since this test does not call getgriddata. The record
    // is a copy: changing it touches nothing until postEntry.
    EntryRecord edit = m_dm->entryRows().first();
    edit.playtime = "09:00:00";
    edit.endtime = "09:45:00";
    edit.weather = QStringLiteral("仅雨天");
    ASSERT_TRUE(m_dm->postEntry(edit));
    EXPECT_EQ(edit.id, a);
    QList<EntryRecord> rows = m_dm->entryRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).id, b); // the edited row now sorts last
    EXPECT_EQ(rows.at(1).playtime, "09:00:00");
    EXPECT_EQ(rows.at(1).weather.toString(), "仅雨天");
    // The current row follows the edited id, not its place: row a moves from index 0 to index 1
    // when its start changes from 07:00:00 to 09:00:00.
    EXPECT_EQ(m_dm->Q_mp3().current()->id, a);

    m_dm->deleteEntry(b);
    rows = m_dm->entryRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().id, a);
}

TEST_P(EntryQueryTest, UpdatingARowThatIsGoneIsAnError)
{
    const int id = addEntry("T", "07:00:00", "07:45:00");
    EntryRecord edit = m_dm->entryRows().first();
    // The row goes behind the module's back while edit still carries its id. The update then
    // matches no row, which has to surface as an exception, or the caller would take the edit as
    // saved.
    raw("delete from sch_det where id=?", {id});
    EXPECT_THROW(m_dm->postEntry(edit), StoreError);
}

TEST_P(EntryQueryTest, EntryDataChangedOnRunMoveAndSave)
{
    addEntry("T", "07:00:00", "07:45:00");
    addEntry("T", "08:00:00", "08:45:00");
    // Created after the two inserts so that they stay out of the count of 3 below: one signal each
    // for the query, the move to row 1 and the requery. The flag stays set until it is cleared, so
    // a clear comes before a step lest an earlier change answer for it.
    QSignalSpy spy(m_dm.get(), &TDM::entryDataChanged);

    m_dm->clearEntryDataChanged();
    m_dm->getgriddata("T");
    EXPECT_TRUE(m_dm->entryDataHasChanged());

    m_dm->clearEntryDataChanged();
    m_dm->Q_mp3().setCurrentIndex(1);
    EXPECT_TRUE(m_dm->entryDataHasChanged());

    m_dm->clearEntryDataChanged();
    m_dm->Q_mp3().setCurrentIndex(1); // no move
    EXPECT_FALSE(m_dm->entryDataHasChanged());

    m_dm->requeryEntries();
    EXPECT_TRUE(m_dm->entryDataHasChanged());

    m_dm->clearEntryDataChanged();
    EntryRecord refused = entry("T", "bad", "08:00:00");
    EXPECT_FALSE(m_dm->appendEntry(refused));
    EXPECT_FALSE(m_dm->entryDataHasChanged());

    EXPECT_EQ(spy.count(), 3);
}

TEST_P(EntryQueryTest, YesNoColumnsHoldMinusOneAndReadAnyNonZeroAsTrue)
{
    const int id = addEntry("T", "07:00:00", "07:45:00");
    {
        // Reads the columns directly, since an EntryRecord shows only true or false and would hide
        // whether -1 was written. The inner block ends this query before the update below runs on
        // the same table.
        QSqlDatabase db = QSqlDatabase::database(m_dm->Conn1().connectionName());
        QSqlQuery q(db);
        ASSERT_TRUE(
            q.exec(QStringLiteral("select Monday, Saturday, txtplay, isstop from sch_det")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), -1);
        EXPECT_EQ(q.value(1).toInt(), 0);
        EXPECT_EQ(q.value(2).toInt(), 0);
        EXPECT_EQ(q.value(3).toInt(), -1);
    }
    // A reader that compared with -1 would take Monday=1 and Saturday=7 for unticked days.
    raw("update sch_det set Monday=1, Tuesday=0, Saturday=7, dumpplay=-1, isstop=0 where id=?",
        {id});
    m_dm->requeryEntries();
    const EntryRecord e = m_dm->entryRows().first();
    EXPECT_TRUE(e.weekdays[0]);
    EXPECT_FALSE(e.weekdays[1]);
    EXPECT_TRUE(e.weekdays[5]);
    EXPECT_TRUE(e.dumpplay);
    EXPECT_FALSE(e.isstop);
}

TEST_P(EntryQueryTest, ColumnNamesAreReadWithoutRegardToCase)
{
    // A table made elsewhere with lower-case weekday columns and no stoptime column.
    raw("drop table sch_det");
    raw("create table sch_det (" + autoNumberKey() +
        ", name text, playtime text, endtime text, filepath text, monday integer, tuesday integer, "
        "wednesday integer, "
        "thursday integer, friday integer, saturday integer, sunday integer, txtplay integer, "
        "playmodel text, dumpplay integer, isstop integer, SCHEDULING text, weather text)");
    raw("insert into sch_det (name, playtime, endtime, filepath, monday, tuesday, wednesday, "
        "thursday, friday, saturday, sunday, txtplay, playmodel, dumpplay, isstop, SCHEDULING) "
        "values ('x', '08:00:00', '08:45:00', 'p', -1, 0, 0, 0, -1, 0, -1, 0, '顺序播放', 0, -1, "
        "'T')");
    reopen();
    m_dm->getgriddata("T");
    ASSERT_EQ(m_dm->entryCount(), 1);
    const EntryRecord e = m_dm->entryRows().first();
    EXPECT_EQ(e.weekdays, (std::array<bool, 7>{true, false, false, false, true, false, true}));
    EXPECT_EQ(e.scheduling, "T");
    EXPECT_TRUE(e.weather.isNull());
    // A column the table lacks reads as null, not as 0, and does not make the query fail.
    EXPECT_TRUE(e.stoptime.isNull());
}

// Names and texts that would change the statement if they were spliced into the SQL.
const char *const kAwkward[] = {
    "x'; drop table sch_det; --",
    "O'Brien",
    "\"quoted\"",
    "a;b",
    "select * from scheduling",
    "%_",
    "\\",
    "名字' or '1'='1",
    ":aa",
};

TEST_P(EntryQueryTest, AwkwardTextsAreStoredAndFoundAsTyped)
{
    for (const char *item : kAwkward) {
        const QString text = QString::fromUtf8(item);
        m_dm->getgriddata(text);
        EntryRecord e = entry(text, "07:00:00", "07:45:00", text);
        e.filepath = "目录" + text;
        ASSERT_TRUE(m_dm->appendEntry(e)) << item;
    }
    // The second pass starts only when all nine are stored. A name taken as a pattern, such as
    // "%_", or as a condition, such as the one with or '1'='1, would then find more than its one
    // row.
    for (const char *item : kAwkward) {
        const QString text = QString::fromUtf8(item);
        m_dm->getgriddata(text);
        ASSERT_EQ(m_dm->entryCount(), 1) << item;
        const EntryRecord e = m_dm->entryRows().first();
        EXPECT_EQ(e.name, text);
        EXPECT_EQ(e.filepath, "目录" + text);
        EXPECT_EQ(e.scheduling, text);
    }
}

TEST_P(EntryQueryTest, AFailingStatementThrowsWithTheEnginesMessage)
{
    raw("drop table sch_det");
    try {
        m_dm->getgriddata("T");
        FAIL() << "no error";
    } catch (const StoreError &e) {
        EXPECT_TRUE(e.message().contains("sch_det")) << e.what();
        // Shown in a box as it stands: the user reads Chinese first, the engine's words after.
        EXPECT_EQ(e.message().at(0).script(), QChar::Script_Han) << e.what();
    }
    // A failed query is left closed, which tells it apart from the open but empty result of a
    // timetable without entries.
    EXPECT_FALSE(m_dm->Q_mp3().isOpen());
}

} // namespace
