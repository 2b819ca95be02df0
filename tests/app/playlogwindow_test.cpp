// A bell that did not sound, as the operator sees it: the warning tray icon with its tip and
// one message, the last status panel in red, until the play log window is opened; the window's
// table, summary, filters and CSV export.
#include "app/program.h"
#include "core/core.h"
#include "gui/main/tfplayer.h"
#include "gui/main/trayicon.h"
#include "gui/services/tfplaylog.h"
#include "programrig.h"
#include "scheduler/planrows.h"
#include "scheduler/scheduler.h"
#include "services/playlog.h"
#include "services/soundproof.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

// A reader of RFC 4180 CSV, independent of the writer: quoted fields, doubled quotes, commas
// and line breaks inside quotes.
QList<QStringList> readCsv(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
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
            row << field;
            field.clear();
        } else if (c == '\r') {
        } else if (c == '\n') {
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
    const QString gone = rig.path("gone.mp3");
    core.scheduler().dayPlan().getsgrid2data(
        records({{"08:00:00", "08:05:00", gone}, {"08:10:00", "08:15:00", gone}}));

    rig.clock->set(QDateTime(QDate(2026, 1, 5), QTime(8, 0, 1)));
    core.scheduler().playmp3Timer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray.soundWarning(); }, 30000));
    EXPECT_TRUE(tray.toolTip().contains(QStringLiteral("文件不存在")))
        << tray.toolTip().toStdString();
    EXPECT_EQ(tray.messagesShown(), 1);
    EXPECT_TRUE(panel->styleSheet().contains("#c00000"));
    EXPECT_TRUE(panel->text().contains(QStringLiteral("铃声未响")));

    // A second failure while flagged: no second message.
    rig.clock->set(QDateTime(QDate(2026, 1, 5), QTime(8, 10, 1)));
    core.scheduler().playmp3Timer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !core.soundProof()->following(); }, 30000));
    EXPECT_EQ(tray.messagesShown(), 1);
    {
        QImage icon = tray.icon().pixmap(64, 64).toImage();
        const QString dir = qEnvironmentVariable("TOLVANE_SCREENSHOTS");
        if (!dir.isEmpty())
            icon.save(dir + "/tray-warning.png");
    }

    EXPECT_EQ(core.scheduler().dayPlan().outcome(1), DayPlan::Outcome::Failed);
    save(rig.program->window(), "mainwindow-warning.png");

    rig.program->openPlayLog();
    TfPlayLog *window = rig.program->playLogWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(tray.soundWarning());
    EXPECT_FALSE(core.soundProof()->flagged());
    EXPECT_TRUE(panel->styleSheet().isEmpty());
    auto *table = testsupport::child<QTableWidget>(window, "LogTable");
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 6)->text(), QStringLiteral("文件不存在"));
    EXPECT_EQ(testsupport::child<QLabel>(window, "Summary")->text(),
              QStringLiteral("今天: 0 次成功, 0 次无声, 0 次错过, 2 次失败"));
    save(window, "playlog-window.png");
}

TEST(PlayLogWindow, FiltersAndCsvExportRoundTrip)
{
    ProgramRig rig;
    ASSERT_EQ(rig.start(), Program::StartResult::Running);
    PlayLog &log = *rig.program->core()->playLog();
    const QDateTime at(QDate(2026, 1, 5), QTime(7, 50));
    playlog::Record a;
    a.key = "a";
    a.launched = at;
    a.timetable = QStringLiteral("夏季");
    a.entryId = 4;
    a.subject = QStringLiteral("早操, \"第一套\"\n广播");
    a.source = "/srv/a.mp3";
    a.delayMs = 12;
    a.peak = 20000;
    playlog::Record b = a;
    b.key = "b";
    b.timetable = QStringLiteral("冬季");
    b.subject = QStringLiteral("下课");
    b.outcome = playlog::Outcome::Silent;
    log.add(a);
    log.add(b);
    log.add([&] {
        playlog::Record old = a;
        old.key = "old";
        old.launched = at.addDays(-3);
        return old;
    }());

    rig.program->openPlayLog();
    TfPlayLog *window = rig.program->playLogWindow();
    auto *table = testsupport::child<QTableWidget>(window, "LogTable");
    EXPECT_EQ(table->rowCount(), 2) << "today only";
    EXPECT_EQ(testsupport::child<QLabel>(window, "Summary")->text(),
              QStringLiteral("今天: 1 次成功, 1 次无声, 0 次错过"));
    auto *outcome = testsupport::child<QComboBox>(window, "OutcomeFilter");
    outcome->setCurrentIndex(outcome->findText(QStringLiteral("无声")));
    EXPECT_EQ(table->rowCount(), 1);
    outcome->setCurrentIndex(0);
    auto *timetable = testsupport::child<QComboBox>(window, "TimetableFilter");
    timetable->setCurrentIndex(timetable->findText(QStringLiteral("夏季")));
    emit timetable->activated(timetable->currentIndex());
    ASSERT_EQ(table->rowCount(), 1);

    const QString csv = rig.path("export.csv");
    QString error;
    ASSERT_TRUE(window->exportCsv(csv, &error)) << error.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QStringList> rows = readCsv(QString::fromUtf8(bytes.mid(3)));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], playlog::csvHeadings());
    EXPECT_EQ(rows[1][3], a.subject);
    EXPECT_EQ(rows[1][1], QStringLiteral("夏季"));
    EXPECT_EQ(rows[1][6], QStringLiteral("已播放"));
    EXPECT_EQ(rows[1][7], "12");
    EXPECT_FALSE(window->exportCsv(rig.path("no/such/dir/x.csv"), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
