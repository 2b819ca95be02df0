// A bell that did not sound, as the operator sees it: the warning tray icon with its tip and
// one message, the last status panel in red, until the play log window is opened; the window's
// table, summary, filters and CSV export.
#include "app/program.h"
#include "base/statusbarmodel.h"
#include "core/core.h"
#include "gui/main/tfplayer.h"
#include "gui/main/trayicon.h"
#include "gui/services/playlogwindow.h"
#include "programrig.h"
#include "scheduler/planrows.h"
#include "scheduler/scheduler.h"
#include "services/playlog.h"
#include "services/soundproof.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace
{

// A reader of RFC 4180 CSV, independent of the writer: quoted fields, doubled quotes, commas
// and line breaks inside quotes.
QList<QStringList> readCsv(const QString &text)
{
    // A row is stored only at a line feed outside quotes, so the text must end with one for its
    // last row to be counted.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one: "a""b" gives a"b. The extra ++i steps
            // over the second quote, which would otherwise be taken for the closing one, and the
            // bound check covers a quote that is the last character.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            // An empty field is added too, so a,,b gives three fields and the column numbers used
            // by the tests hold.
            row << field;
            field.clear();
        } else if (c == '\r') {
        } else if (c == '\n') {
            // No comma follows the last field of a row, so it is added here. The carriage return
            // before the line feed was skipped above, so CRLF and a bare LF end a row alike.
            row << field;
            field.clear();
            rows << row;
            row.clear();
        } else {
            field += c;
        }
    }
    return rows;
}

void save(QWidget *w, const QString &name)
{
    // Pictures are written only when this variable names a directory; the result of the saving is
    // not checked, so a picture that cannot be written fails no test.
    const QString dir = qEnvironmentVariable("TOLVANE_SCREENSHOTS");
    if (!dir.isEmpty())
        w->grab().save(dir + "/" + name);
}

TEST(PlayLogWindow, MissingBellWarnsUntilTheLogIsOpened)
{
    ProgramRig rig;
    ASSERT_EQ(rig.start(), Program::StartResult::Running);
    Core &core = *rig.program->core();
    ASSERT_NE(core.soundProof(), nullptr);
    TrayIcon &tray = *rig.program->trayIcon();
    QLabel *panel = testsupport::child<QLabel>(rig.program->window(), "statusPanel3");
    // The file is never created in the rig's private directory, so both rows below must fail to
    // play, ten minutes apart.
    const QString gone = rig.path("gone.mp3");
    core.scheduler().dayPlan().getsgrid2data(
        records({{"08:00:00", "08:05:00", gone}, {"08:10:00", "08:15:00", gone}}));

    // The rig's clock moves only when told: it is put one second past the first row's start, and
    // the timer's method is called by hand instead of waiting for a tick.
    rig.clock->set(QDateTime(QDate(2026, 1, 5), QTime(8, 0, 1)));
    core.scheduler().playmp3Timer();
    // The failure is noticed later, from the event loop, which qWaitFor keeps running. Without the
    // warning the checks below mean nothing, hence the ASSERT.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray.soundWarning(); }, 30000));
    EXPECT_TRUE(tray.toolTip().contains(QStringLiteral("文件不存在")))
        << tray.toolTip().toStdString();
    EXPECT_EQ(tray.messagesShown(), 1);
    EXPECT_TRUE(panel->styleSheet().contains("#c00000"));
    EXPECT_TRUE(panel->text().contains(QStringLiteral("铃声未响")));

    // A second failure while flagged: no second message.
    rig.clock->set(QDateTime(QDate(2026, 1, 5), QTime(8, 10, 1)));
    core.scheduler().playmp3Timer();
    // The tray is still flagged from the first bell, so waiting for soundWarning() would return at
    // once. That the second bell has been dealt with shows in following() turning false.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !core.soundProof()->following(); }, 30000));
    EXPECT_EQ(tray.messagesShown(), 1);
    {
        QImage icon = tray.icon().pixmap(64, 64).toImage();
        const QString dir = qEnvironmentVariable("TOLVANE_SCREENSHOTS");
        if (!dir.isEmpty())
            icon.save(dir + "/tray-warning.png");
    }

    // Rows count from 0, so this is the 08:10 bell: it is marked as failed although it brought no
    // message of its own.
    EXPECT_EQ(core.scheduler().dayPlan().outcome(1), DayPlan::Outcome::Failed);
    save(rig.program->window(), "mainwindow-warning.png");

    // Opening the log is what acknowledges the failures: tray, flag and panel colour must all be
    // back to normal afterwards.
    rig.program->openPlayLog();
    PlayLogWindow *window = rig.program->playLogWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(tray.soundWarning());
    EXPECT_FALSE(core.soundProof()->flagged());
    EXPECT_TRUE(panel->styleSheet().isEmpty());
    auto *table = testsupport::child<QTableWidget>(window, "LogTable");
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 6)->text(), QStringLiteral("文件不存在"));
    // The part about failures is there because two bells failed; the summary expected in
    // FiltersAndCsvExportRoundTrip, with no failure, ends after the missed ones.
    EXPECT_EQ(testsupport::child<QLabel>(window, "Summary")->text(),
              QStringLiteral("今天: 0 次成功, 0 次无声, 0 次错过, 2 次失败"));
    save(window, "playlog-window.png");
}

// The log opens from the status bar: its "播放记录" button at any time, and a click on the red
// warning, which lowers the warning. The day plan shows beside each row why it stays silent
// today: a sign and a tooltip for the other weather and for another weekday.
TEST(PlayLogWindow, StatusBarOpensTheLogAndTheDayPlanShowsWhyRowsStaySilent)
{
    ProgramRig rig;
    ASSERT_EQ(rig.start(), Program::StartResult::Running);
    Core &core = *rig.program->core();
    Tfplayer *w = rig.program->window();
    testsupport::child<QToolButton>(w, "PlayLogButton")->click();
    ASSERT_NE(rig.program->playLogWindow(), nullptr);
    EXPECT_TRUE(rig.program->playLogWindow()->isVisible());
    // Hidden again, so that the later visibility check can only be met by the click on the panel.
    rig.program->playLogWindow()->hide();

    const QString bell = rig.path("bell.mp3");
    {
        // An empty file is enough: it has to exist on disk, while the scripted audio library is
        // told about it separately by addFile.
        QFile f(bell);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    rig.audio->addFile(bell, 2);
    // 2026-01-05 is a Monday; the program starts sunny.
    core.scheduler().dayPlan().getsgrid2data(
        records({{"08:00:00", "08:05:00", rig.path("gone.mp3")},
                 {"09:00:00", "09:05:00", bell, "单曲播放", "1234567", "仅雨天"},
                 {"10:00:00", "10:05:00", bell, "单曲播放", "23456"},
                 {"11:00:00", "11:05:00", bell}}));
    // The signs are read through the view's own model. Row 1 is for rain only on a sunny day, row
    // 2 has the weekdays 23456 without Monday's 1, and row 3 has no limit.
    QAbstractItemModel *grid = testsupport::child<QTableView>(w, "SGrid2")->model();
    auto subject = [&](int row, int role) { return grid->index(row, DayPlan::Subject).data(role); };
    // Row 0 has no sign although its file is missing: weather and weekday let it ring, and it has
    // not been tried yet.
    EXPECT_FALSE(subject(0, Qt::DecorationRole).isValid());
    EXPECT_FALSE(subject(3, Qt::DecorationRole).isValid());
    EXPECT_FALSE(subject(1, Qt::DecorationRole).value<QPixmap>().isNull());
    EXPECT_FALSE(subject(2, Qt::DecorationRole).value<QPixmap>().isNull());
    EXPECT_TRUE(subject(1, Qt::ToolTipRole).toString().contains(QStringLiteral("雨天")));
    EXPECT_TRUE(subject(2, Qt::ToolTipRole).toString().contains(QStringLiteral("星期一")));
    EXPECT_NE(subject(2, Qt::ForegroundRole), subject(3, Qt::ForegroundRole));

    rig.clock->set(QDateTime(QDate(2026, 1, 5), QTime(8, 0, 1)));
    core.scheduler().playmp3Timer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.program->trayIcon()->soundWarning(); }, 30000));
    w->resize(1100, 600);
    save(w, "mainwindow-dayplan-signs.png");
    QLabel *panel = testsupport::child<QLabel>(w, "statusPanel3");
    // The panel has to be red before the click, since a click on an ordinary message opens
    // nothing.
    ASSERT_TRUE(panel->styleSheet().contains("#c00000"));
    QTest::mouseClick(panel, Qt::LeftButton);
    EXPECT_TRUE(rig.program->playLogWindow()->isVisible());
    EXPECT_FALSE(core.soundProof()->flagged());
    EXPECT_FALSE(rig.program->trayIcon()->soundWarning());
    EXPECT_TRUE(panel->styleSheet().isEmpty());

    // A click on an ordinary message only clears it, as before.
    rig.program->playLogWindow()->hide();
    // The text speaks of a missing file, but the flag was lowered above, so the click must not
    // open the log again.
    core.status().setPanel(3, QStringLiteral("文件：x 不存在"));
    QTest::mouseClick(panel, Qt::LeftButton);
    EXPECT_FALSE(rig.program->playLogWindow()->isVisible());
}

TEST(PlayLogWindow, FiltersAndCsvExportRoundTrip)
{
    ProgramRig rig;
    ASSERT_EQ(rig.start(), Program::StartResult::Running);
    PlayLog &log = *rig.program->core()->playLog();
    // Ten minutes before the rig's starting time of 08:00 on the same date, so the record belongs
    // to today.
    const QDateTime at(QDate(2026, 1, 5), QTime(7, 50));
    playlog::Record a;
    a.key = "a";
    a.launched = at;
    a.timetable = QStringLiteral("夏季");
    a.entryId = 4;
    // A comma, quotes and a line break in one field: each of them forces the CSV writer to quote.
    a.subject = QStringLiteral("早操, \"第一套\"\n广播");
    a.source = "/srv/a.mp3";
    a.delayMs = 12;
    a.peak = 20000;
    // The copy differs from a in key, timetable, subject and outcome only. The outcome of a stays
    // at its default, which the summary counts as a success.
    playlog::Record b = a;
    b.key = "b";
    b.timetable = QStringLiteral("冬季");
    b.subject = QStringLiteral("下课");
    b.outcome = playlog::Outcome::Silent;
    log.add(a);
    log.add(b);
    // Three days old, to be kept out by the window's view of today; if it were not, the table
    // would start with three rows.
    log.add([&] {
        playlog::Record old = a;
        old.key = "old";
        old.launched = at.addDays(-3);
        return old;
    }());

    rig.program->openPlayLog();
    PlayLogWindow *window = rig.program->playLogWindow();
    auto *table = testsupport::child<QTableWidget>(window, "LogTable");
    EXPECT_EQ(table->rowCount(), 2) << "today only";
    EXPECT_EQ(testsupport::child<QLabel>(window, "Summary")->text(),
              QStringLiteral("今天: 1 次成功, 1 次无声, 0 次错过"));
    auto *outcome = testsupport::child<QComboBox>(window, "OutcomeFilter");
    outcome->setCurrentIndex(outcome->findText(QStringLiteral("无声")));
    EXPECT_EQ(table->rowCount(), 1);
    // Lifts the outcome filter. Left on 无声, it would shut out a, and 夏季 would then leave no row at
    // all.
    outcome->setCurrentIndex(0);
    auto *timetable = testsupport::child<QComboBox>(window, "TimetableFilter");
    timetable->setCurrentIndex(timetable->findText(QStringLiteral("夏季")));
    // QComboBox emits activated only when a user makes the choice, not for setCurrentIndex, so the
    // test emits it itself.
    emit timetable->activated(timetable->currentIndex());
    ASSERT_EQ(table->rowCount(), 1);

    const QString csv = rig.path("export.csv");
    QString error;
    ASSERT_TRUE(window->exportCsv(csv, &error)) << error.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file starts with the three-byte UTF-8 byte order mark. It is cut off by mid(3) below, or
    // it would stick to the first heading and spoil the comparison.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QStringList> rows = readCsv(QString::fromUtf8(bytes.mid(3)));
    // The headings and one record: the export holds what the filters leave in the table, not the
    // whole log.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], playlog::csvHeadings());
    EXPECT_EQ(rows[1][3], a.subject);
    EXPECT_EQ(rows[1][1], QStringLiteral("夏季"));
    EXPECT_EQ(rows[1][6], QStringLiteral("已播放"));
    EXPECT_EQ(rows[1][7], "12");
    // The parent directory does not exist, so the file cannot be opened: the export must return
    // false and give a reason.
    EXPECT_FALSE(window->exportCsv(rig.path("no/such/dir/x.csv"), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
