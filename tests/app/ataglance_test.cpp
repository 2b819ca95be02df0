// What the main window tells at a glance: what sounds (the now line and the highlighted row),
// what rings next and when, whether the bell system is paused (button, status bar, tray),
// what failed last (a panel that keeps it); and the window reachable from the tray.
#include "programrig.h"

#include "audio/playerengine.h"
#include "audio/sequencer.h"
#include "base/statusbarmodel.h"
#include "core/core.h"
#include "gui/main/dayplanview.h"
#include "gui/main/tfplayer.h"
#include "gui/main/trayicon.h"
#include "namedchild.h"
#include "remote/remoteacts.h"
#include "scheduler/emergency.h"
#include "scheduler/nextentry.h"
#include "scheduler/scheduler.h"
#include "speech/textreader.h"
#include "store/calendartables.h"
#include "store/tdm.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThread>
#include <atomic>

using testsupport::child;

namespace
{

const QDate kMonday(2026, 1, 5);

QDateTime at(int h, int m, int s)
{
    return QDateTime(kMonday, QTime(h, m, s));
}

// Pixels of a clear red, as the pause badge has and no other picture of the button.
int redPixels(const QIcon &icon, QIcon::Mode mode)
{
    const QImage image = icon.pixmap(QSize(32, 32), mode).toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.alpha() > 100 && c.red() > 150 && c.green() < 90 && c.blue() < 90;
        }
    return n;
}

// A Monday of the timetable "夏季": a bell, a rainy-only exercise, a notice and a bell whose
// file is missing.
class AtAGlanceTest : public ::testing::Test
{
protected:
    ProgramRig rig;
    Tfplayer *w = nullptr;
    QString bell;

    void SetUp() override
    {
        bell = rig.path("bell.wav");
        testsupport::writeFile(bell, "RIFF");
        {
            TDM tdm(rig.dir.path());
            ASSERT_TRUE(tdm.DataModuleCreate());
            tdm.addTimetable(QStringLiteral("夏季"));
            tdm.getgriddata(QStringLiteral("夏季"));
            const struct {
                const char *start, *end, *name, *weather;
                QString file;
            } rows[] = {
                {"08:00:00", "08:45:00", "第一节上课", "全天侯", bell},
                {"10:00:00", "10:05:00", "雨天操", "仅雨天", bell},
                {"10:20:00", "10:25:00", "眼保健操通知", "全天侯", bell},
                {"11:00:00", "11:05:00", "午间铃", "", rig.path("missing.wav")},
            };
            for (const auto &r : rows) {
                EntryRecord e;
                e.playtime = r.start;
                e.endtime = r.end;
                e.name = QString::fromUtf8(r.name);
                e.filepath = r.file;
                e.weekdays = {true, true, true, true, true, true, true};
                e.playmodel = QStringLiteral("单曲播放");
                e.scheduling = QStringLiteral("夏季");
                e.weather = QString::fromUtf8(r.weather);
                ASSERT_TRUE(tdm.appendEntry(e));
            }
        }
        ASSERT_EQ(rig.start(at(7, 59, 50)), Program::Running);
        rig.audio->addFile(bell, 20);
        w = rig.program->window();
    }

    // The clock moves to h:m:s, the tick runs, then the window's clock.
    void to(int h, int m, int s)
    {
        rig.clock->set(at(h, m, s));
        rig.program->scheduler()->playmp3Timer();
        w->Timer1Timer();
    }

    QString line() { return child<QLabel>(w, "NowNext")->text(); }
    QLabel *panel(int i) { return child<QLabel>(w, QStringLiteral("statusPanel%1").arg(i)); }
    // Day plan rows (1..N) that the grid shows in the sounding colours.
    QList<int> highlighted()
    {
        QList<int> out;
        QAbstractItemModel *m = child<QTableView>(w, "SGrid2")->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 3).data(Qt::BackgroundRole).value<QColor>() ==
                DayPlanView::kSoundingBackground)
                out << r + 1;
        return out;
    }
};

TEST_F(AtAGlanceTest, NowAndNextFollowTheDay)
{
    Scheduler *scheduler = rig.program->scheduler();
    to(7, 59, 50);
    EXPECT_EQ(line(), QStringLiteral("下一个: 08:00:00 第一节上课 (还有 10 秒)"));
    EXPECT_TRUE(highlighted().isEmpty());

    to(8, 0, 1);
    ASSERT_EQ(rig.program->status().panel(2), bell);
    EXPECT_EQ(line(), QStringLiteral("正在播放: 08:00:00 第一节上课"));
    EXPECT_EQ(highlighted(), QList<int>{1});

    // The window closes, the tick stops the bell; in sunny mode the rainy-only row is passed
    // over for the notice.
    to(8, 45, 0);
    to(9, 58, 8);
    EXPECT_EQ(line(), QStringLiteral("下一个: 10:20:00 眼保健操通知 (还有 21 分 52 秒)"));
    EXPECT_TRUE(highlighted().isEmpty());
    scheduler->setSunnyMode(false);
    w->Timer1Timer();
    EXPECT_EQ(line(), QStringLiteral("下一个: 10:00:00 雨天操 (还有 1 分 52 秒)"));
    scheduler->setSunnyMode(true);

    // Paused over the notice's window: nothing rings, and after the resume its row is over.
    scheduler->setBellSystemOn(false);
    EXPECT_EQ(line(), QStringLiteral("打铃已暂停"));
    to(10, 20, 1);
    EXPECT_EQ(line(), QStringLiteral("打铃已暂停"));
    EXPECT_EQ(scheduler->dayPlan().cell(3, DayPlan::Mark), QString()); // not launched
    to(10, 30, 0);
    scheduler->setBellSystemOn(true);
    EXPECT_EQ(line(), QStringLiteral("下一个: 11:00:00 午间铃 (还有 30 分 0 秒)"));

    // A no-broadcast day names itself.
    scheduler->modes().setNoMusicToday(true);
    EXPECT_EQ(line(), QStringLiteral("今日不播放"));
    scheduler->modes().setNoMusicToday(false);

    // The last bell fails: nothing sounds, nothing is left for today.
    to(11, 0, 1);
    EXPECT_EQ(line(), QStringLiteral("今日已无后续铃声"));
    EXPECT_TRUE(highlighted().isEmpty());
}

// Music the user starts by hand is not the entry: the row loses its colour.
TEST_F(AtAGlanceTest, ManualMusicIsNotTheEntry)
{
    const QString song = rig.path("song.mp3");
    testsupport::writeFile(song, "x");
    rig.audio->addFile(song, 100);
    to(8, 0, 1);
    ASSERT_EQ(highlighted(), QList<int>{1});
    rig.program->engine()->setManualPlayOn(true);
    rig.program->engine()->bassplay(song);
    w->Timer1Timer();
    EXPECT_TRUE(highlighted().isEmpty());
    EXPECT_EQ(line(), QStringLiteral("下一个: 10:20:00 眼保健操通知 (还有 2 小时 19 分 59 秒)"));
}

TEST_F(AtAGlanceTest, PausedIsUnmistakable)
{
    QToolButton *button = child<QToolButton>(w, "ToolButton5");
    TrayIcon *tray = rig.program->trayIcon();
    ASSERT_FALSE(button->isEnabled()); // locked, as at every start
    const QString runningMode = panel(1)->text();
    EXPECT_EQ(redPixels(button->icon(), QIcon::Disabled), 0);
    EXPECT_EQ(tray->toolTip(), QStringLiteral("Tolvane"));
    EXPECT_EQ(redPixels(tray->icon(), QIcon::Normal), 0);

    rig.program->scheduler()->setBellSystemOn(false);
    EXPECT_FALSE(button->isEnabled());
    // The locked button still shows the red pause badge, not only a greyed bell.
    EXPECT_GT(redPixels(button->icon(), QIcon::Disabled), 40);
    EXPECT_EQ(panel(1)->text(), QStringLiteral("打铃已暂停"));
    EXPECT_EQ(tray->toolTip(), QStringLiteral("Tolvane - 打铃已暂停"));
    EXPECT_GT(redPixels(tray->icon(), QIcon::Normal), 40);

    rig.program->scheduler()->setBellSystemOn(true);
    EXPECT_EQ(redPixels(button->icon(), QIcon::Disabled), 0);
    EXPECT_EQ(panel(1)->text(), runningMode);
    EXPECT_EQ(tray->toolTip(), QStringLiteral("Tolvane"));
}

// An emergency stops the bell that sounds: the line says the bells are held, no row is lit,
// and the status bar names the emergency, not the tone file it plays. After the all-clear
// has been read, the line tells the next bell again and nothing says a reading goes on.
TEST_F(AtAGlanceTest, DuringAnEmergencyTheLineSaysTheBellsAreHeld)
{
    Emergency &emergency = rig.program->core()->emergency();
    rig.audio->addFile(emergency.tonePath(), Emergency::kToneSeconds);
    to(8, 0, 1);
    ASSERT_EQ(line(), QStringLiteral("正在播放: 08:00:00 第一节上课"));

    // No voice yet: the alarm falls back to its tone.
    ASSERT_TRUE(emergency.start(QStringLiteral("封闭校园"), false, QStringLiteral("窗口")).ok);
    ASSERT_EQ(rig.audio->pathOf(rig.program->engine()->currentStream()), emergency.tonePath());
    w->Timer1Timer();
    EXPECT_EQ(line(), nextentry::kHeld);
    EXPECT_TRUE(highlighted().isEmpty());
    EXPECT_EQ(panel(2)->text(), QStringLiteral("紧急广播“封闭校园”"));

    rig.voice->setVoices({{QStringLiteral("cmn"), QStringLiteral("Chinese")}});
    ASSERT_TRUE(emergency.allClear(QStringLiteral("窗口")).ok);
    ASSERT_TRUE(rig.voice->waitForUtterances(1, std::chrono::seconds(10)));
    EXPECT_EQ(line(), nextentry::kHeld) << "held until the all-clear has sounded";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !emergency.active(); }, 10000));
    w->Timer1Timer();
    EXPECT_EQ(line(), QStringLiteral("下一个: 10:20:00 眼保健操通知 (还有 2 小时 19 分 59 秒)"));
    EXPECT_TRUE(highlighted().isEmpty());
    EXPECT_TRUE(panel(2)->text().isEmpty()) << qPrintable(panel(2)->text());
}

// The last failure stays until the next failure or a click on it, with its whole text as a
// tooltip and room for a whole path at the window's size.
TEST_F(AtAGlanceTest, LastFailureStaysUntilTheNextOrAClick)
{
    w->show();
    QApplication::processEvents();
    PlayerEngine *engine = rig.program->engine();
    const QString missing = rig.path("铃声/2027 春季学期/第一节上课.mp3");
    engine->bassplay(missing);
    const QString failure = QStringLiteral("文件：") + missing + QStringLiteral(" 不存在");
    ASSERT_EQ(rig.program->status().panel(3), failure);
    EXPECT_EQ(panel(3)->text(), failure);
    EXPECT_EQ(panel(3)->toolTip(), failure);
    const QString typical =
        QStringLiteral("文件：/home/caretaker/铃声/2027春季/第一节上课.mp3 不存在");
    EXPECT_LE(panel(3)->fontMetrics().horizontalAdvance(typical), panel(3)->contentsRect().width());

    engine->bassplay(bell); // clears the model's panel
    ASSERT_TRUE(rig.program->status().panel(3).isEmpty());
    EXPECT_EQ(panel(3)->text(), failure);

    const QString other = rig.path("other.mp3");
    engine->bassplay(other);
    EXPECT_EQ(panel(3)->text(), QStringLiteral("文件：") + other + QStringLiteral(" 不存在"));

    QTest::mouseClick(panel(3), Qt::LeftButton);
    EXPECT_TRUE(panel(3)->text().isEmpty());
    EXPECT_TRUE(panel(3)->toolTip().isEmpty());
}

// Deleting the whole music list asks with No as the default; the mode switches, which delete
// nothing, keep Yes.
TEST_F(AtAGlanceTest, DeletingQuestionsDefaultToNo)
{
    QMenu *menu = child<QMenu>(w, "PopupMenu8");
    w->chooseSongs = [] { return QStringList({"/music/b.mp3"}); };
    menu->findChild<QAction *>("N38")->trigger();
    rig.dialogs.clear();
    menu->findChild<QAction *>("N50")->trigger();
    ASSERT_EQ(rig.dialogs.shown().size(), 1);
    EXPECT_EQ(rig.dialogs.shown()[0].text, QStringLiteral("真的要删除全部列表?"));
    EXPECT_TRUE(rig.dialogs.shown()[0].defaultNo);

    rig.program->scheduler()->unlock();
    rig.dialogs.clear();
    child<QToolButton>(w, "ToolButton5")->click();
    ASSERT_EQ(rig.dialogs.shown().size(), 1);
    EXPECT_FALSE(rig.dialogs.shown()[0].defaultNo);
}

TEST_F(AtAGlanceTest, AllWeatherReadsRightAndIsStoredAsBefore)
{
    QAbstractItemModel *m = child<QTableView>(w, "SGrid2")->model();
    EXPECT_EQ(m->index(0, 14).data().toString(), QStringLiteral("全天候"));
    EXPECT_EQ(m->index(1, 14).data().toString(), QStringLiteral("仅雨天"));
    EXPECT_EQ(m->index(3, 14).data().toString(), QString());
    EXPECT_EQ(rig.program->scheduler()->dayPlan().cell(1, 14), QStringLiteral("全天侯"));
}

// A broadcast-station entry makes no sound of its own, but while it is on it is what the
// loudspeakers carry: it is shown as playing until the Stop command ends it.
TEST(AtAGlanceStation, AStationEntryIsShownWhileItIsOn)
{
    ProgramRig rig;
    {
        TDM tdm(rig.dir.path());
        ASSERT_TRUE(tdm.DataModuleCreate());
        tdm.addTimetable(QStringLiteral("夏季"));
        tdm.getgriddata(QStringLiteral("夏季"));
        EntryRecord e;
        e.playtime = "12:00:00";
        e.endtime = "12:30:00";
        e.name = QStringLiteral("午间广播");
        e.filepath = QStringLiteral("电台http://example.invalid/fm");
        e.weekdays = {true, true, true, true, true, true, true};
        e.playmodel = QStringLiteral("单曲播放");
        e.scheduling = QStringLiteral("夏季");
        ASSERT_TRUE(tdm.appendEntry(e));
    }
    ASSERT_EQ(rig.start(at(12, 0, 1)), Program::Running);
    Tfplayer *w = rig.program->window();
    rig.program->scheduler()->playmp3Timer();
    w->Timer1Timer();
    EXPECT_EQ(child<QLabel>(w, "NowNext")->text(), QStringLiteral("正在播放: 12:00:00 午间广播"));
    rig.clock->set(at(12, 30, 0));
    rig.program->scheduler()->playmp3Timer(); // no window open: Stop
    w->Timer1Timer();
    EXPECT_EQ(child<QLabel>(w, "NowNext")->text(), QStringLiteral("今日已无后续铃声"));
}

// A text entry is shown as playing while it is read aloud, and no longer once the reading
// has ended.
TEST(AtAGlanceReading, ATextEntryIsShownWhileItIsRead)
{
    ProgramRig rig;
    ASSERT_TRUE(QDir().mkpath(rig.dir.path()));
    ASSERT_TRUE(testsupport::writeFile(rig.path("setinfo.ini"), "[Speaker]\nSpeaker=cmn\n"));
    ASSERT_TRUE(testsupport::writeFile(rig.path("notice.txt"), "Assembly at ten."));
    {
        TDM tdm(rig.dir.path());
        ASSERT_TRUE(tdm.DataModuleCreate());
        tdm.addTimetable(QStringLiteral("夏季"));
        tdm.getgriddata(QStringLiteral("夏季"));
        EntryRecord e;
        e.playtime = "09:00:00";
        e.endtime = "09:10:00";
        e.name = QStringLiteral("集会通知");
        e.filepath = QStringLiteral("文件") + rig.path("notice.txt");
        e.weekdays = {true, true, true, true, true, true, true};
        e.playmodel = QStringLiteral("单曲播放");
        e.scheduling = QStringLiteral("夏季");
        ASSERT_TRUE(tdm.appendEntry(e));
    }
    ASSERT_EQ(rig.start(at(9, 0, 1)), Program::Running);
    rig.voice->setVoices({{QStringLiteral("cmn"), QStringLiteral("cmn")}});
    rig.program->core()->reader().setSpeechSettings(0, 0, 100);
    // The reading holds in its first sentence until the test lets it go.
    std::atomic<bool> speaking{false};
    std::atomic<bool> release{false};
    rig.voice->setSpeakHook([&](const QString &) {
        speaking = true;
        QDeadlineTimer bound(30000);
        while (!release && !bound.hasExpired())
            QThread::msleep(5);
    });
    Tfplayer *w = rig.program->window();
    QLabel *line = child<QLabel>(w, "NowNext");
    rig.program->scheduler()->playmp3Timer();
    QDeadlineTimer started(30000);
    while (!speaking && !started.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(speaking) << rig.dialogs.texts().join("|").toStdString();
    w->Timer1Timer();
    EXPECT_EQ(line->text(), QStringLiteral("正在播放: 09:00:00 集会通知"));

    release = true;
    QDeadlineTimer ended(30000);
    while (line->text() != QStringLiteral("今日已无后续铃声") && !ended.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        w->Timer1Timer();
    }
    EXPECT_EQ(line->text(), QStringLiteral("今日已无后续铃声"));
}

// A make-up Saturday that runs as Monday: the now/next line, the day plan's signs and what
// rings all follow the calendar's weekday, not the date's own.
TEST(AtAGlanceMakeUpDay, TheWindowAndTheTickAgreeOnTheWeekdayTheDayRunsAs)
{
    ProgramRig rig;
    const QDate saturday(2026, 1, 10);
    const QString bell = rig.path("bell.wav");
    testsupport::writeFile(bell, "RIFF");
    {
        TDM tdm(rig.dir.path());
        ASSERT_TRUE(tdm.DataModuleCreate());
        tdm.addTimetable(QStringLiteral("夏季"));
        EntryRecord e;
        e.playtime = QStringLiteral("08:00:00");
        e.endtime = QStringLiteral("08:45:00");
        e.name = QStringLiteral("第一节上课");
        e.filepath = bell;
        e.weekdays = {true, true, true, true, true, false, false};
        e.playmodel = QStringLiteral("单曲播放");
        e.scheduling = QStringLiteral("夏季");
        e.weather = QStringLiteral("全天侯");
        ASSERT_TRUE(tdm.appendEntry(e));
        calendartables::putMakeupDay(tdm.Conn1(), {saturday, 1, QStringLiteral("调休")});
    }
    ASSERT_EQ(rig.start(QDateTime(saturday, QTime(7, 59, 50))), Program::Running);
    rig.audio->addFile(bell, 20);
    Tfplayer *w = rig.program->window();
    Scheduler *scheduler = rig.program->scheduler();
    auto to = [&](int h, int m, int s) {
        rig.clock->set(QDateTime(saturday, QTime(h, m, s)));
        scheduler->playmp3Timer();
        w->Timer1Timer();
    };
    to(7, 59, 50);
    EXPECT_EQ(scheduler->today().weekdayColumn, DayPlan::Monday);
    EXPECT_EQ(child<QLabel>(w, "NowNext")->text(),
              QStringLiteral("下一个: 08:00:00 第一节上课 (还有 10 秒)"));
    const DayPlan &plan = scheduler->dayPlan();
    ASSERT_EQ(plan.entryCount(), 1);
    EXPECT_EQ(plan.note(1), DayPlan::Note::None) << "the row sounds today: no 今日不响 sign";
    // The web page reads the same day: the row is due, and it is the next launch.
    RemoteActs page(*rig.program->core());
    QJsonObject state = page.state();
    EXPECT_EQ(state["plan"].toArray().at(0)["state"].toString(), QStringLiteral("pending"));
    EXPECT_EQ(state["next"].toObject()["row"].toInt(), 1);
    EXPECT_EQ(state["next"].toObject()["seconds"].toInt(), 10);
    to(8, 0, 1);
    EXPECT_EQ(rig.program->status().panel(2), bell);
    EXPECT_EQ(child<QLabel>(w, "NowNext")->text(), QStringLiteral("正在播放: 08:00:00 第一节上课"));
    state = page.state();
    EXPECT_EQ(state["plan"].toArray().at(0)["state"].toString(), QStringLiteral("playing"));
}

} // namespace
