// The calendar window over the real store and scheduler: dates and ranges are set and cleared
// through its controls, bad input is refused with a message and writes nothing, and a change
// for today reaches today's day plan at once.
#include "gui/scheduler/calendarwindow.h"
#include "namedchild.h"

#include "base/settings.h"
#include "calendar/calendaredit.h"
#include "core/core.h"
#include "platform/clock.h"
#include "scheduler/scheduler.h"
#include "store/calendartables.h"
#include "store/sqlstatement.h"
#include "store/tdm.h"
#include "testing/fakeaudiolibrary.h"
#include "testing/fakedialogs.h"
#include "testing/fakespeechvoice.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using testsupport::child;
namespace ct = calendartables;

// Audio and both voices are replaced by fakes, so the real scheduler can run in these tests
// without sound or speech devices.
CoreParts fakes()
{
    CoreParts parts;
    parts.audio = std::make_unique<FakeAudioLibrary>();
    parts.voice = std::make_unique<FakeSpeechVoice>();
    parts.setupVoice = std::make_unique<FakeSpeechVoice>();
    return parts;
}

// Each test gets a fresh store with two timetables, a scheduler already started at 07:00 on a
// Monday, and the window shown over both. Tests work the window's controls and then read the
// store, the list or the day plan to see what came of it.
class CalendarWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(tdm.DataModuleCreate());
        // The two timetables hold the same entry except for its start, 08:00 in the everyday one
        // and 09:00 in the exam one. The start time in the day plan therefore tells which
        // timetable today runs.
        for (const char *name : {"作息时间", "考试日"}) {
            tdm.addTimetable(QString::fromUtf8(name));
            EntryRecord e;
            e.scheduling = QString::fromUtf8(name);
            e.name = QStringLiteral("上课");
            // One side is a std::string so that the text is compared; two plain char pointers
            // would compare addresses.
            e.playtime = name == std::string("考试日") ? QStringLiteral("09:00:00")
                                                       : QStringLiteral("08:00:00");
            e.endtime = QStringLiteral("23:00:00");
            e.filepath = QStringLiteral("/srv/bells/ring.mp3");
            e.playmodel = QStringLiteral("单曲播放");
            // The entry rings on every weekday, so a changed start in the plan comes from the
            // choice of timetable and not from the day of the week.
            e.weekdays.fill(true);
            ASSERT_TRUE(tdm.appendEntry(e));
        }
        // The entries have to be in the store before the scheduler starts, because tests expect
        // today's plan to be there from their first line.
        core.scheduler().startup(0, true, true);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    // Fills the controls shared by all kinds without pressing anything. Kind 0 is a no-broadcast
    // date, 1 a special timetable and 2 a make-up day. The timetable or weekday that kinds 1 and 2
    // need is chosen by the test itself, between this call and add().
    void set(const QDate &from, const QDate &to, int kind, const QString &note = {})
    {
        child<QDateEdit>(&dialog, "StartDate")->setDate(from);
        child<QDateEdit>(&dialog, "EndDate")->setDate(to);
        child<QComboBox>(&dialog, "KindBox")->setCurrentIndex(kind);
        child<QLineEdit>(&dialog, "NoteEdit")->setText(note);
    }
    void add() { QTest::mouseClick(child<QPushButton>(&dialog, "AddButton"), Qt::LeftButton); }
    // Clicks "从 ICS 文件导入" and waits until the import has ended, however it ended.
    void importAndWait()
    {
        // The spy exists before the click, so an import that ends quickly is still noticed.
        // Waiting runs the event loop, in which the question and the result are shown, so answers
        // must be prepared before this call.
        QSignalSpy finished(&dialog, &CalendarWindow::importFinished);
        QTest::mouseClick(child<QPushButton>(&dialog, "ImportButton"), Qt::LeftButton);
        ASSERT_TRUE(finished.wait(60000));
    }
    QTableWidget *list() { return child<QTableWidget>(&dialog, "YearList"); }
    // Gives the start time in row 1 of today's plan, or an empty string when the plan has no
    // entries, so an empty plan fails a comparison instead of reading a missing row.
    QString planStart() const
    {
        const DayPlan &p = const_cast<Core &>(core).scheduler().dayPlan();
        return p.entryCount() ? p.cell(1, DayPlan::Start) : QString();
    }

    // Members are built in this order and destroyed in reverse. The store needs the directory, the
    // core needs the store, settings, clock and dialogs, and the window needs the core's
    // scheduler, so moving a declaration can leave a reference to something not yet built.
    QTemporaryDir dir;
    FakeDialogs dialogs;
    ManualClock clock{QDateTime(QDate(2026, 9, 28), QTime(7, 0, 0))}; // a Monday
    TDM tdm{dir.path()};
    Settings settings{dir.path()};
    Core core{tdm, settings, clock, dialogs, fakes()};
    CalendarWindow dialog{tdm, core.scheduler(), clock, dialogs};
};

TEST_F(CalendarWindowTest, ARangeOfNoBroadcastDatesIsWrittenListedAndColoured)
{
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("校历"));
    set(QDate(2026, 10, 1), QDate(2026, 10, 7), 0, QStringLiteral("国庆节"));
    add();
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.texts().join("|").toStdString();
    const auto quiet = ct::noBroadcastDays(tdm.Conn1(), QDate(2026, 1, 1), QDate(2026, 12, 31));
    // Both ends of the range count: 1 to 7 October gives seven dates.
    ASSERT_EQ(quiet.size(), 7);
    EXPECT_EQ(quiet.first().note, QStringLiteral("国庆节"));
    ASSERT_EQ(list()->rowCount(), 7);
    EXPECT_EQ(list()->item(0, 0)->text(), QStringLiteral("2026-10-01"));
    EXPECT_EQ(list()->item(0, 4)->text(), QStringLiteral("国庆节"));

    auto *calendar = child<QCalendarWidget>(&dialog, "Calendar1");
    calendar->setCurrentPage(2026, 10);
    // 3 October lies inside the range and 8 October just after it, so differing backgrounds show
    // that the marking follows the stored dates.
    EXPECT_NE(calendar->dateTextFormat(QDate(2026, 10, 3)).background(),
              calendar->dateTextFormat(QDate(2026, 10, 8)).background());

    // A special day and a make-up Saturday beside them.
    set(QDate(2026, 10, 10), QDate(2026, 10, 10), 2, QStringLiteral("国庆调休"));
    child<QComboBox>(&dialog, "WeekdayBox")->setCurrentIndex(4); // runs as Friday
    add();
    set(QDate(2026, 10, 12), QDate(2026, 10, 12), 1, QStringLiteral("期中考试"));
    child<QComboBox>(&dialog, "TimetableBox")->setCurrentIndex(1);
    add();
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.texts().join("|").toStdString();
    // Seven no-broadcast dates plus the make-up day and the special day make nine rows. In date
    // order, row 7 is 10 October and row 8 is 12 October.
    ASSERT_EQ(list()->rowCount(), 9);
    EXPECT_EQ(list()->item(7, 3)->text(), QStringLiteral("按星期五上课"));
    EXPECT_EQ(list()->item(8, 3)->text(), QStringLiteral("作息表：考试日"));

    // A look at the window: with TOLVANE_SCREENSHOTS set, it is saved there.
    if (qEnvironmentVariableIsSet("TOLVANE_SCREENSHOTS")) {
        calendar->setSelectedDate(QDate(2026, 10, 10));
        calendar->setCurrentPage(2026, 10);
        QTest::mouseClick(list(), Qt::LeftButton); // nothing selected: the day line stays
        dialog.grab().save(qEnvironmentVariable("TOLVANE_SCREENSHOTS") + "/calendar.png");
    }

    // Deleting a range clears every kind in it, after a question.
    set(QDate(2026, 10, 5), QDate(2026, 10, 10), 0);
    dialogs.answer(true);
    QTest::mouseClick(child<QPushButton>(&dialog, "DeleteButton"), Qt::LeftButton);
    // The range 5 to 10 October takes out the no-broadcast dates 5, 6 and 7 and the make-up day on
    // the 10th. Of nine rows five remain: 1 to 4 October and the special day on the 12th, outside
    // the range.
    EXPECT_EQ(list()->rowCount(), 5);
    EXPECT_FALSE(ct::makeupDay(tdm.Conn1(), QDate(2026, 10, 10)));
}

TEST_F(CalendarWindowTest, BadInputIsRefusedWithAMessageAndWritesNothing)
{
    // These two dates are written straight to the tables, so the clashes below do not depend on
    // the window having saved them.
    ct::putNoBroadcast(tdm.Conn1(), {QDate(2026, 10, 1), QStringLiteral("国庆节")});
    ct::putSpecialDay(tdm.Conn1(), {QDate(2026, 11, 2), QStringLiteral("考试日"), {}});
    // Each case breaks one rule and names a piece of the message it must bring. The long range
    // runs from 1 January 2026 to 2 January 2027, which is 367 dates counting both ends.
    struct Case {
        const char *name;
        QDate from, to;
        int kind;
        const char *says;
    } cases[] = {
        {"end before start", QDate(2026, 10, 9), QDate(2026, 10, 8), 0, "早于开始日期"},
        {"more than a year", QDate(2026, 1, 1), QDate(2027, 1, 2), 0, "一年"},
        {"special on a no-broadcast date", QDate(2026, 9, 30), QDate(2026, 10, 2), 1,
         "不播音日优先"},
        {"make-up on a no-broadcast date", QDate(2026, 10, 1), QDate(2026, 10, 1), 2,
         "不播音日优先"},
        {"no-broadcast on a special day", QDate(2026, 11, 1), QDate(2026, 11, 3), 0,
         "不播音日优先于特殊作息日"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The messages of the case before are dropped, so the count of one below belongs to this
        // case alone.
        dialogs.clear();
        set(c.from, c.to, c.kind);
        add();
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.shown().first().kind, QStringLiteral("warning"));
        EXPECT_TRUE(dialogs.shown().first().text.contains(QString::fromUtf8(c.says)))
            << dialogs.shown().first().text.toStdString();
        EXPECT_EQ(calendar::yearList(tdm.Conn1(), 2026).size(), 2);
        // 30 September is the free first day of the range that runs into the no-broadcast date 1
        // October. It must stay unset too: a range with one clash is refused whole, not written up
        // to the clash.
        EXPECT_FALSE(ct::specialDay(tdm.Conn1(), QDate(2026, 9, 30)));
    }
}

TEST_F(CalendarWindowTest, AChangeForTodayReachesTodaysPlanAtOnce)
{
    ASSERT_EQ(planStart(), QStringLiteral("08:00:00"));
    set(clock.now().date(), clock.now().date(), 1);
    child<QComboBox>(&dialog, "TimetableBox")->setCurrentIndex(1);
    add();
    // Nothing refreshes the plan or moves the clock between the click and this check, so the
    // window's own save has to bring the scheduler up to date.
    EXPECT_EQ(planStart(), QStringLiteral("09:00:00"));
    EXPECT_TRUE(child<QLabel>(&dialog, "DayInfo")->text().contains(QStringLiteral("考试日")));

    // The special day has to go first, since a no-broadcast date on top of a special day is
    // refused.
    dialogs.answer(true);
    QTest::mouseClick(child<QPushButton>(&dialog, "DeleteButton"), Qt::LeftButton);
    set(clock.now().date(), clock.now().date(), 0, QStringLiteral("停电"));
    add();
    EXPECT_TRUE(core.scheduler().modes().noMusicToday());
    // A no-broadcast date silences the day through the mode and does not empty the plan, which is
    // back on the everyday timetable now that the special day is gone.
    EXPECT_EQ(planStart(), QStringLiteral("08:00:00"));
    EXPECT_TRUE(child<QLabel>(&dialog, "DayInfo")->text().contains(QStringLiteral("不播音")));
}
TEST_F(CalendarWindowTest, AnIcsFileIsShownFirstAndWrittenOnlyOnYes)
{
    const QString ics = dir.filePath("holidays.ics");
    {
        QFile f(ics);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The first event takes Friday 25 September off and the second makes Saturday 26 September
        // a working day. The file names no weekday for the Saturday, so the import has to work out
        // that it stands in for the Friday.
        f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//CN\r\n"
                "BEGIN:VEVENT\r\nUID:1@t\r\nSUMMARY:中秋节\r\nDTSTART;VALUE=DATE:20260925\r\n"
                "END:VEVENT\r\n"
                "BEGIN:VEVENT\r\nUID:2@t\r\nSUMMARY:补班\r\nDTSTART;VALUE=DATE:20260926\r\n"
                "END:VEVENT\r\nEND:VCALENDAR\r\n");
    }
    const QString bad = dir.filePath("bad.ics");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("just some text\n");
    }
    QString chosen = ics;
    // The window asks this function for the file instead of opening a file dialog. It captures the
    // variable by reference, so giving it another path steers the next import.
    dialog.chooseIcsFile = [&] { return chosen; };
    auto *button = child<QPushButton>(&dialog, "ImportButton");

    dialogs.answer(false);
    importAndWait();
    // After a No, the question is the only message: no result is announced.
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown().first().kind, QStringLiteral("question"));
    EXPECT_TRUE(dialogs.shown().first().text.contains(QStringLiteral("2026-09-25")));
    EXPECT_TRUE(dialogs.shown().first().text.contains(QStringLiteral("按星期五的课表打铃")));
    EXPECT_TRUE(calendar::yearList(tdm.Conn1(), 2026).isEmpty()) << "No writes nothing";

    dialogs.answer(true);
    importAndWait();
    EXPECT_EQ(list()->rowCount(), 2);
    EXPECT_TRUE(dialogs.texts().last().contains(QStringLiteral("新写入 2 天")));

    dialogs.clear();
    chosen = bad;
    importAndWait();
    // An unreadable file brings a single warning and no question, although a Yes was the last
    // answer given, and the two dates already stored stay.
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown().first().kind, QStringLiteral("warning"));
    EXPECT_EQ(list()->rowCount(), 2);

    // A store that refuses a write: the reason is shown and nothing of the file stays.
    SqlStatement::exec(tdm.Conn1(), "drop table holiday_note");
    // The rebuilt table refuses the note of the first event, so the import fails while writing,
    // after the file has been read and the question answered.
    SqlStatement::exec(tdm.Conn1(), "create table holiday_note (date varchar(10) primary key, "
                                    "note text check (note <> '中秋节'))");
    // The dates of the earlier import are removed, so anything listed afterwards could only come
    // from the failed one.
    SqlStatement::exec(tdm.Conn1(), "delete from holiday");
    SqlStatement::exec(tdm.Conn1(), "delete from makeup_day");
    dialogs.clear();
    dialogs.answer(true);
    chosen = ics;
    importAndWait();
    // Two messages are expected: the question, answered with Yes, and then the error.
    ASSERT_EQ(dialogs.shown().size(), 2) << dialogs.texts().join("|").toStdString();
    EXPECT_EQ(dialogs.shown().last().kind, QStringLiteral("error"));
    EXPECT_TRUE(dialogs.shown().last().text.contains(QStringLiteral("什么也没有写入")));
    EXPECT_TRUE(calendar::yearList(tdm.Conn1(), 2026).isEmpty());
    // A failed import must also give the button back, or no further try would be possible.
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(CalendarWindowTest, AnIcsFileIsReadAndWrittenByAWorkerWhileTheWindowShowsProgress)
{
    // 3,000 dates from 1 January 2026 on, today among them.
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//t//CN\r\n";
    // Dates follow each other without a gap: number 270 is 28 September 2026, the clock's today,
    // and the last, number 2999, is 19 March 2034, inside the range counted below.
    for (int i = 0; i < 3000; ++i)
        text +=
            "BEGIN:VEVENT\r\nUID:" + QByteArray::number(i) + "@t\r\nSUMMARY:假日\r\n" +
            "DTSTART;VALUE=DATE:" + QDate(2026, 1, 1).addDays(i).toString("yyyyMMdd").toLatin1() +
            "\r\nEND:VEVENT\r\n";
    text += "END:VCALENDAR\r\n";
    const QString ics = dir.filePath("many.ics");
    {
        QFile f(ics);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    dialog.chooseIcsFile = [&] { return ics; };
    auto *bar = child<QProgressBar>(&dialog, "ImportProgress");
    QList<int> values;
    // Each value the bar takes is recorded, because looking at it after the import would show only
    // where it ended.
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) { values << v; });
    QSignalSpy finished(&dialog, &CalendarWindow::importFinished);
    EXPECT_FALSE(bar->isVisible());

    dialogs.answer(true);
    dialog.ImportButtonClick(); // as the click does, without running the event loop
    // The click returns at once: the file is being read elsewhere, nothing asked or written yet.
    EXPECT_TRUE(dialogs.shown().isEmpty()) << dialogs.texts().join("|").toStdString();
    // These states are checked before the event loop runs again, so they show what the click
    // itself sets: the bar appears and the buttons that could start another change are locked.
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(child<QPushButton>(&dialog, "AddButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(&dialog, "ImportButton")->isEnabled());

    ASSERT_TRUE(finished.wait(60000));
    ASSERT_EQ(dialogs.shown().size(), 2) << dialogs.texts().join("|").toStdString();
    EXPECT_EQ(dialogs.shown().at(0).kind, QStringLiteral("question"));
    EXPECT_TRUE(dialogs.shown().at(1).text.contains(QStringLiteral("新写入 3000 天")))
        << dialogs.shown().at(1).text.toStdString();
    EXPECT_EQ(ct::noBroadcastDays(tdm.Conn1(), QDate(2026, 1, 1), QDate(2034, 12, 31)).size(),
              3000);
    ASSERT_FALSE(values.isEmpty());
    // The bar counts dates, so it ends at 3000. A value strictly between 0 and 3000 must also have
    // occurred, which a single jump at the end would not give.
    EXPECT_EQ(values.last(), 3000);
    EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](int v) { return v > 0 && v < 3000; }))
        << "the bar moved on while the dates were written";
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(child<QPushButton>(&dialog, "AddButton")->isEnabled());
    // The scheduler learns of imported dates as it does of dates set by hand, without a restart.
    EXPECT_TRUE(core.scheduler().modes().noMusicToday()) << "today is among the dates";
}

} // namespace

namespace
{
// Terms and rotations set through the window's second page: today follows them at once, the
// month view marks the days, and bad rules are refused with the reason and write nothing.
TEST_F(CalendarWindowTest, TermsAndRotationsSetInTheWindowRunTodayAndBadOnesAreRefused)
{
    const auto click = [this](const char *button) {
        QTest::mouseClick(child<QPushButton>(&dialog, button), Qt::LeftButton);
    };
    // The warning shown since the last clear, after the question asked first, if any.
    const auto warned = [this]() {
        // Only the last message counts, so a question shown before the warning does not hide it.
        // Without a warning the result is empty, and the contains checks below then fail.
        return !dialogs.shown().isEmpty() &&
                       dialogs.shown().last().kind == QStringLiteral("warning")
                   ? dialogs.shown().last().text
                   : QString();
    };
    child<QLineEdit>(&dialog, "TermName")->setText(QStringLiteral("秋季"));
    child<QDateEdit>(&dialog, "TermFirst")->setDate(QDate(2026, 9, 1));
    child<QDateEdit>(&dialog, "TermLast")->setDate(QDate(2027, 1, 31));
    auto *termTimetable = child<QComboBox>(&dialog, "TermTimetable");
    termTimetable->setCurrentIndex(termTimetable->findText(QStringLiteral("考试日")));
    click("SaveTermButton");
    ASSERT_TRUE(dialogs.shown().isEmpty()) << dialogs.shown().first().text.toStdString();
    // 28 September lies within the term and has no special day, so the start moves from 08:00 to
    // 09:00.
    EXPECT_EQ(planStart(), QStringLiteral("09:00:00")) << "today runs the term's timetable";
    EXPECT_TRUE(child<QCalendarWidget>(&dialog, "Calendar1")
                    ->dateTextFormat(QDate(2026, 9, 30))
                    .toolTip()
                    .contains(QStringLiteral("作息期：秋季")));

    // A second term overlapping it.
    child<QTableWidget>(&dialog, "TermList")->clearSelection();
    child<QLineEdit>(&dialog, "TermName")->setText(QStringLiteral("冬季"));
    // The first term ends on 31 January 2027 and this one starts on that same day. Both ends
    // belong to a term, so one shared day is enough for a refusal.
    child<QDateEdit>(&dialog, "TermFirst")->setDate(QDate(2027, 1, 31));
    child<QDateEdit>(&dialog, "TermLast")->setDate(QDate(2027, 4, 30));
    click("SaveTermButton");
    EXPECT_TRUE(warned().contains(QStringLiteral("重叠"))) << warned().toStdString();
    EXPECT_EQ(ct::terms(tdm.Conn1()).size(), 1);

    // An A/B rotation of the term whose week B (today's) runs the everyday timetable.
    dialogs.clear();
    child<QLineEdit>(&dialog, "RotationName")->setText(QStringLiteral("单双周"));
    child<QDateEdit>(&dialog, "RotationAnchor")->setDate(QDate(2026, 9, 22)); // a Tuesday
    auto *term = child<QComboBox>(&dialog, "RotationTerm");
    term->setCurrentIndex(term->findText(QStringLiteral("秋季")));
    child<QSpinBox>(&dialog, "RotationWeeks")->setValue(2);
    // Only week B is given a timetable. Week A is left alone and is stored as an empty name, which
    // the check of the saved weeks expects in first place.
    auto *weekB = child<QComboBox>(&dialog, "WeekB");
    weekB->setCurrentIndex(weekB->findText(QStringLiteral("作息时间")));
    click("SaveRotationButton");
    EXPECT_TRUE(warned().contains(QStringLiteral("不是星期一"))) << warned().toStdString();
    EXPECT_TRUE(ct::rotations(tdm.Conn1()).isEmpty());

    dialogs.clear();
    // Only the anchor is corrected, to the Monday; the other rotation fields still hold what was
    // entered before the refusal.
    child<QDateEdit>(&dialog, "RotationAnchor")->setDate(QDate(2026, 9, 21));
    click("SaveRotationButton");
    ASSERT_TRUE(dialogs.shown().isEmpty()) << dialogs.shown().first().text.toStdString();
    const QList<ct::Rotation> saved = ct::rotations(tdm.Conn1());
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first().weeks, QStringList({QString(), QStringLiteral("作息时间")}));
    EXPECT_EQ(saved.first().term, QStringLiteral("秋季"));
    // Week A begins at the anchor and covers 21 to 27 September, so 28 September opens week B. Its
    // timetable goes before the term's, which moves the start from 09:00 back to 08:00.
    EXPECT_EQ(planStart(), QStringLiteral("08:00:00")) << "today is week B";
    // Weeks are counted from zero, so 1 means week B.
    EXPECT_EQ(core.scheduler().today().day.rotationWeek, 1);
    dialog.refresh();
    EXPECT_TRUE(child<QLabel>(&dialog, "DayInfo")->text().contains(QStringLiteral("本周：B 周")))
        << child<QLabel>(&dialog, "DayInfo")->text().toStdString();

    // The term keeps its rotation: deleting it is refused while the rotation is tied to it.
    dialogs.clear();
    // Yes is prepared, so the term survives because of the rotation tied to it and not because a
    // question was declined.
    dialogs.answer(true);
    child<QTableWidget>(&dialog, "TermList")->selectRow(0);
    click("DeleteTermButton");
    EXPECT_TRUE(warned().contains(QStringLiteral("请先删除"))) << warned().toStdString();
    EXPECT_EQ(ct::terms(tdm.Conn1()).size(), 1);
}
} // namespace
