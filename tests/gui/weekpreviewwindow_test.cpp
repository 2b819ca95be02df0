// The preview window and its timeline picture: blocks where their times are, in their kind's
// colour, a no-broadcast day shaded, and the week written as a PDF.
#include "gui/scheduler/timelinepicture.h"
#include "gui/scheduler/weekpreviewwindow.h"
#include "namedchild.h"

#include "audio/playerengine.h"
#include "base/settings.h"
#include "core/core.h"
#include "platform/clock.h"
#include "scheduler/scheduler.h"
#include "scheduler/timetableshift.h"
#include "store/calendartables.h"
#include "store/tdm.h"
#include "store/zonetables.h"
#include "testing/fakeaudiolibrary.h"
#include "testing/fakedialogs.h"
#include "testing/fakespeechvoice.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace
{
using testsupport::child;

// Samples single pixels at the vertical middle of a row, so a colour matches only if the block's
// time, day and kind all come out right.
TEST(TimelinePicture, BlocksLieAtTheirTimesInTheirColours)
{
    preview::Day plain;
    plain.run.date = QDate(2026, 1, 5);
    preview::Block bell;
    bell.entry.playtime = QStringLiteral("08:00:00");
    bell.entry.endtime = QStringLiteral("08:30:00");
    bell.kind = preview::Kind::Bell;
    // The copy gets its own times and kind below, so the two blocks differ in everything the
    // picture is checked for.
    preview::Block music = bell;
    music.entry.playtime = QStringLiteral("12:00:00");
    music.entry.endtime = QStringLiteral("13:00:00");
    music.kind = preview::Kind::Music;
    plain.blocks = {bell, music};
    preview::Day quiet;
    quiet.run.date = QDate(2026, 1, 6);
    quiet.run.noBroadcast = true;

    const QList<preview::Day> days = {plain, quiet};
    // The same list goes to layoutFor and to draw, so that row 0 is the plain day and row 1 the
    // quiet one in both.
    const timeline::Layout layout = timeline::layoutFor(days, 900);
    const QImage image = timeline::draw(days, layout);
    const int y0 = layout.rowRect(0).center().y();
    const int y1 = layout.rowRect(1).center().y();
    // 08:15 is the middle of 08:00 to 08:30, as 12:30 is of 12:00 to 13:00, so rounding at a
    // block's edge cannot change the result.
    EXPECT_EQ(image.pixelColor(layout.x("08:15:00"), y0), timeline::colourOf(preview::Kind::Bell));
    EXPECT_EQ(image.pixelColor(layout.x("12:30:00"), y0), timeline::colourOf(preview::Kind::Music));
    // No block lies between 08:30 and 12:00. The three pixels keep the sample off anything drawn
    // exactly on the hour.
    EXPECT_EQ(image.pixelColor(layout.x("10:00:00") + 3, y0), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(layout.x("20:00:00") + 3, y1), timeline::kNoBroadcastShade);
    // Blocks before the usual hours widen the picture's hours instead of falling off.
    preview::Day early = plain;
    // Only the bell moves. It starts at 05:10, so the first hour is rounded down to 5, and 05:25
    // is the middle of the moved block.
    early.blocks[0].entry.playtime = QStringLiteral("05:10:00");
    early.blocks[0].entry.endtime = QStringLiteral("05:40:00");
    const timeline::Layout wide = timeline::layoutFor({early}, 900);
    EXPECT_EQ(wide.firstHour, 5);
    // y0 comes from the two-day layout, so it must still fall inside the first row of this one-day
    // picture.
    EXPECT_EQ(timeline::draw({early}, wide).pixelColor(wide.x("05:25:00"), y0),
              timeline::colourOf(preview::Kind::Bell));
}

// Stands in for the audio and both voices. The test later casts core.audio() to FakeAudioLibrary,
// which holds only because that type is put in here.
CoreParts fakes()
{
    CoreParts parts;
    parts.audio = std::make_unique<FakeAudioLibrary>();
    parts.voice = std::make_unique<FakeSpeechVoice>();
    parts.setupVoice = std::make_unique<FakeSpeechVoice>();
    return parts;
}

// Fills the database first, then starts the scheduler, then opens the window on both. The days are
// counted from Monday 28 September, so index 3 is Thursday 1 October and index 5 is Saturday 3
// October.
TEST(WeekPreviewWindowTest, ShowsTheWeekAndWritesItAsAPdf)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FakeDialogs dialogs;
    // 07:00 is before the first entry at 08:00, so the whole of today's timetable is still ahead.
    ManualClock clock{QDateTime(QDate(2026, 9, 28), QTime(7, 0))}; // a Monday
    TDM tdm{dir.path()};
    ASSERT_TRUE(tdm.DataModuleCreate());
    Settings settings{dir.path()};
    // Core is declared after all that it is given and so is destroyed before them; the temporary
    // folder goes last.
    Core core{tdm, settings, clock, dialogs, fakes()};
    tdm.addTimetable(QStringLiteral("作息时间"));
    const QString ring = dir.filePath("ring.wav");
    // Leaves an empty file behind, enough for the path to exist. The fake library is told about
    // the sound separately, before the audition.
    QFile(ring).open(QIODevice::WriteOnly);
    // The first element names std::tuple and so fixes the type of the others, whose last part
    // becomes a QString. The ring file and the folder exist; the text file and gone.wav are never
    // created, which makes the two problems expected in Monday's line.
    for (const auto &[name, start, end, source] :
         {std::tuple{"第一节上课", "08:00:00", "08:00:30", ring},
          {"课间操", "09:40:00", "10:00:00", QStringLiteral("目录") + dir.path()},
          {"午间广播", "12:00:00", "12:10:00", QStringLiteral("文件") + dir.filePath("无.txt")},
          {"放学", "16:30:00", "16:31:00", dir.filePath("gone.wav")}}) {
        EntryRecord e;
        e.scheduling = QStringLiteral("作息时间");
        e.name = QString::fromUtf8(name);
        e.playtime = start;
        e.endtime = end;
        e.filepath = source;
        e.playmodel = QStringLiteral("单曲播放");
        // Monday comes first, so the entries run from Monday to Friday and the weekend has none of
        // its own.
        e.weekdays = {true, true, true, true, true, false, false};
        ASSERT_TRUE(tdm.appendEntry(e));
    }
    {
        // The first bell sounds in one zone: the list says where.
        QSqlDatabase db = tdm.Conn1();
        // The zone goes in with id 0. The targets below use east.id, so addZone has to write the
        // new id back into this row.
        ZoneRow east{0, QStringLiteral("东楼"), QStringLiteral("east"), 100};
        ZoneTables::addZone(db, east);
        ZoneTables::setEntryTargets(db, tdm.entriesOf(QStringLiteral("作息时间")).first().id,
                                    {{ZoneTarget::Kind::Zone, east.id}});
    }
    calendartables::putNoBroadcast(tdm.Conn1(), {QDate(2026, 10, 1), QStringLiteral("国庆节")});
    // The 4 is Thursday: this Saturday takes over Thursday's timetable, though the entries leave
    // Saturday out.
    calendartables::putMakeupDay(tdm.Conn1(), {QDate(2026, 10, 3), 4, QStringLiteral("调休")});
    core.scheduler().startup(0, true, true);

    WeekPreviewWindow window{tdm, core.scheduler(), clock, dialogs};
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("预览"));
    // Today and the seven days after it, from Monday 28 September to Monday 5 October.
    ASSERT_EQ(window.days().size(), 8);
    auto *tree = child<QTreeWidget>(&window, "DayTree");
    ASSERT_EQ(tree->topLevelItemCount(), 8);
    EXPECT_TRUE(tree->topLevelItem(3)->text(0).contains(QStringLiteral("不播音")));
    EXPECT_TRUE(tree->topLevelItem(5)->text(0).contains(QStringLiteral("调休按星期四上课")));
    EXPECT_TRUE(tree->topLevelItem(0)->text(0).contains(QStringLiteral("2 个问题")));
    // Tuesday's line is read here. The entry with a zone carries its name in brackets, and the
    // next one, without targets, shows its bare name.
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(2), QStringLiteral("第一节上课 〔东楼〕"));
    EXPECT_EQ(tree->topLevelItem(1)->child(1)->text(2), QStringLiteral("课间操"));
    // Saves a picture only when the variable names a folder; no check depends on it.
    if (qEnvironmentVariableIsSet("TOLVANE_SCREENSHOTS"))
        window.grab().save(qEnvironmentVariable("TOLVANE_SCREENSHOTS") + "/preview.png");

    // An entry of the list is auditioned by hand: the bell file plays at once.
    auto *audition = child<QPushButton>(&window, "AuditionButton");
    EXPECT_FALSE(audition->isEnabled()) << "a day line is no entry";
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    ASSERT_TRUE(audition->isEnabled());
    auto &audio = static_cast<FakeAudioLibrary &>(core.audio());
    // The fake has to know the file before the click, because the audition starts playing at once.
    audio.addFile(ring, 5);
    QTest::mouseClick(audition, Qt::LeftButton);
    EXPECT_TRUE(core.engine().manualPlayOn());
    EXPECT_TRUE(audio.isPlaying(core.engine().currentStream()));
    EXPECT_EQ(audio.pathOf(core.engine().currentStream()), ring);

    // A temporary shift of today shows in today's line and times, and only today's.
    TimetableShift shift(core.scheduler(), clock);
    // Ten minutes later turns 08:00 into 08:10 for today, while tomorrow keeps 08:00. The window
    // is already open, so it is refreshed before it is read again.
    shift.apply(TimetableShift::Postpone, 10, false);
    window.refresh();
    EXPECT_TRUE(tree->topLevelItem(0)->text(0).contains(QStringLiteral("临时变更")));
    EXPECT_EQ(window.days().first().blocks.first().entry.playtime, QStringLiteral("08:10:00"));
    EXPECT_EQ(window.days().at(1).blocks.first().entry.playtime, QStringLiteral("08:00:00"));
    EXPECT_FALSE(window.days().at(1).shifted);

    const QString pdf = dir.filePath("week.pdf");
    // Takes the place of the file dialog, which would wait for a user. The path is captured by
    // reference and must live until the click below.
    window.choosePdfFile = [&] { return pdf; };
    QTest::mouseClick(child<QPushButton>(&window, "ExportButton"), Qt::LeftButton);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF")) << "a PDF file";
    EXPECT_GT(f.size(), 2000);
    // The last dialog is a plain notice, so the export ended by reporting success and not an
    // error.
    EXPECT_EQ(dialogs.shown().last().kind, QStringLiteral("info"));
}
} // namespace
