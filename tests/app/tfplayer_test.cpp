#include "programrig.h"

#include <QEnterEvent>

#include "audio/playerengine.h"
#include "audio/sequencer.h"
#include "base/clocktexts.h"
#include "base/statusbarmodel.h"
#include "gui/main/ledfontnum.h"
#include "gui/main/tfplayer.h"
#include "gui/main/trayicon.h"
#include "namedchild.h"
#include "scheduler/scheduler.h"
#include "store/tdm.h"
#include "testsupport.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using testsupport::child;

namespace
{

QStringList captions(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions())
        out << a->text();
    return out;
}

class TfplayerTest : public ::testing::Test
{
protected:
    ProgramRig rig;
    Tfplayer *w = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(rig.start(), Program::Running);
        w = rig.program->window();
    }
};

TEST_F(TfplayerTest, LayoutAndStartStateOfTheControls)
{
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tolvane V3.30"));
    EXPECT_EQ(w->size(), QSize(1068, 641));
    w->show();
    QApplication::processEvents();

    EXPECT_EQ(child<QWidget>(w, "Panel1")->height(), 44);
    EXPECT_EQ(child<QWidget>(w, "Panel4")->height(), 103);
    EXPECT_EQ(child<QWidget>(w, "PaintFrame")->size(), QSize(193, 101));
    // All of the paint box shows: nothing of it is cut off by the panel around it.
    const QWidget *paintFrame = child<QWidget>(w, "PaintFrame");
    const QWidget *panel4 = child<QWidget>(w, "Panel4");
    EXPECT_TRUE(panel4->rect().contains(
        QRect(paintFrame->mapTo(panel4, QPoint(0, 0)), paintFrame->size())));
    EXPECT_EQ(child<QWidget>(w, "Panel2")->width(), 197);
    EXPECT_EQ(child<QComboBox>(w, "Comb1")->width(), 201);
    EXPECT_EQ(child<QComboBox>(w, "Comb1")->font().pixelSize(), 16);
    EXPECT_EQ(child<QComboBox>(w, "Comb1")->font().family(), QStringLiteral("宋体"));
    for (TLEDFontNum *led : {child<TLEDFontNum>(w, "LED1"), child<TLEDFontNum>(w, "LED2"),
                             child<TLEDFontNum>(w, "LED3")}) {
        EXPECT_EQ(led->size(), QSize(46, 37));
        EXPECT_EQ(led->Thick(), 3);
        EXPECT_EQ(led->DarkColor(), led->BGColor());
    }
    EXPECT_EQ(child<QLabel>(w, "colon1")->font().pixelSize(), 32);
    EXPECT_TRUE(child<QLabel>(w, "colon1")->font().bold());

    struct Hint {
        QWidget *control;
        const char *hint;
    };
    const Hint hints[] = {
        {child<QToolButton>(w, "ToolButton2"), "已锁定"},
        {child<QToolButton>(w, "ToolButton3"), "天气状况，锁定状态下不能更改"},
        {child<QToolButton>(w, "ToolButton5"), "锁定状况下不能更改"},
        {child<QToolButton>(w, "ToolButton7"), "系统设置"},
        {child<QToolButton>(w, "ToolButton9"), "编辑作息时间表"},
        {child<QComboBox>(w, "Comb1"), "解锁后选择相关时间表"},
        {child<QToolButton>(w, "SB_close"), "关闭"},
        {child<QSlider>(w, "TrackBar4"), "播放音量"},
        {child<QSlider>(w, "TrackBar3"), "播放进度"},
        {child<QToolButton>(w, "mp3_player"), "播放"},
        {child<QToolButton>(w, "mp3_stop"), "停止"},
        {child<QToolButton>(w, "mp3_pause"), "暂停"},
        {child<QToolButton>(w, "mp3_check"), "检查不能播放的音乐文件"},
        {child<QTreeWidget>(w, "ListView1"), "双击或右键操作"},
        {child<QTableView>(w, "SGrid2"), "点右键操作"},
    };
    for (const Hint &h : hints)
        EXPECT_EQ(h.control->toolTip(), QString::fromUtf8(h.hint)) << h.hint;

    // Locked at start: the list and the two mode buttons wait for the password.
    EXPECT_FALSE(child<QComboBox>(w, "Comb1")->isEnabled());
    EXPECT_FALSE(child<QToolButton>(w, "ToolButton3")->isEnabled());
    EXPECT_FALSE(child<QToolButton>(w, "ToolButton5")->isEnabled());
    EXPECT_TRUE(child<QToolButton>(w, "ToolButton2")->isEnabled());
    for (QToolButton *b : {child<QToolButton>(w, "mp3_player"), child<QToolButton>(w, "mp3_stop"),
                           child<QToolButton>(w, "mp3_pause")})
        EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(child<QLabel>(w, "Label31")->isVisible());
    EXPECT_EQ(child<QSlider>(w, "TrackBar4")->minimum(), 0);
    EXPECT_EQ(child<QSlider>(w, "TrackBar4")->maximum(), 100);

    ASSERT_EQ(child<QTabWidget>(w, "PageControl")->count(), 3);
    EXPECT_EQ(child<QTabWidget>(w, "PageControl")->tabText(0), QStringLiteral("列表框"));
    EXPECT_EQ(child<QTabWidget>(w, "PageControl")->tabText(1), QStringLiteral("默认目录"));
    EXPECT_EQ(child<QTabWidget>(w, "PageControl")->tabText(2), QStringLiteral("定时目录"));
    EXPECT_EQ(child<QTabWidget>(w, "PageControl")->currentIndex(), 1);
    EXPECT_EQ(child<QTreeWidget>(w, "ListView1")->headerItem()->text(0), QStringLiteral("歌名"));
    EXPECT_EQ(child<QTreeWidget>(w, "ListView1")->headerItem()->text(1), QStringLiteral("路径"));
    EXPECT_EQ(child<QTreeWidget>(w, "ListView1")->headerItem()->text(2), QStringLiteral("No"));
    EXPECT_EQ(child<QTreeWidget>(w, "ListView1")->columnWidth(0), 150);
    EXPECT_EQ(child<QTreeWidget>(w, "ListView1")->columnWidth(1), 100);
    EXPECT_TRUE(child<QTreeWidget>(w, "ListView1")->isColumnHidden(2));

    // The day plan grid: 17 columns, id and the spare column hidden.
    ASSERT_EQ(child<QTableView>(w, "SGrid2")->model()->columnCount(), 17);
    EXPECT_EQ(child<QTableView>(w, "SGrid2")->columnWidth(4), 238);
    EXPECT_TRUE(child<QTableView>(w, "SGrid2")->isColumnHidden(15));
    EXPECT_TRUE(child<QTableView>(w, "SGrid2")->isColumnHidden(16));

    // The stated widths are minimums where the window has room for them; the path of what
    // sounds gives way to the last failure up to its 500 pixels.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(child<QLabel>(w, QStringLiteral("statusPanel%1").arg(i))->minimumWidth(),
                  StatusBarModel::kWidths[i])
            << i;
    EXPECT_EQ(child<QLabel>(w, QStringLiteral("statusPanel%1").arg(2))->maximumWidth(),
              StatusBarModel::kWidths[2]);
    EXPECT_EQ(w->focusWidget(), child<QTableView>(w, "SGrid2"));
}

TEST_F(TfplayerTest, MenusCarryTheirCaptions)
{
    EXPECT_EQ(captions(child<QMenu>(w, "PopupMenu4")),
              QStringList({"紧急广播 (&E)", "", "显示Tolvane (&S)", "隐藏Tolvane (&H)", "帮助 (&P)",
                           "播放记录 (&L)", "退出 (&C)"}));
    EXPECT_EQ(captions(child<QMenu>(w, "PopupMenu2")), QStringList({"帮助主题", "每日提示"}));
    EXPECT_EQ(captions(child<QMenu>(w, "PopupMenu3")),
              QStringList({"增加铃声", "手动试听", "临时变更作息时间", "预览"}));
    EXPECT_EQ(captions(child<QMenu>(w, "PopupMenu8")),
              QStringList({"添加歌曲", "单曲播放", "单曲循环", "顺序播放", "随机播放", "删除歌曲",
                           "删除全部"}));
    EXPECT_EQ(captions(child<QMenu>(w, "PopupMenu11")),
              QStringList({"单曲播放", "单曲循环", "顺序播放", "随机播放", "上 一 首", "下 一 首",
                           "选择目录"}));
    EXPECT_EQ(captions(child<QMenu>(w, "PopupMenu10")),
              QStringList({"顺序播放", "随机播放", "上 一 首", "下 一 首", "选择目录"}));
    EXPECT_FALSE(child<QMenu>(w, "PopupMenu10")->actions().last()->isVisible()); // N55 is hidden
    EXPECT_EQ(captions(child<QMenu>(w, "PopupMenu1")),
              QStringList({"形状", "模式", "颜色", "隐藏"}));
}

// Someone at the window may play by hand next: a resting output is woken and kept awake.
TEST_F(TfplayerTest, TheMouseOverTheWindowKeepsTheOutputAwake)
{
    const size_t before = rig.audio->keptAwake().size();
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(w, &enter);
    ASSERT_EQ(rig.audio->keptAwake().size(), before + 1);
    EXPECT_EQ(rig.audio->keptAwake().back(), Tfplayer::kPresenceAwakeMs);
}

TEST_F(TfplayerTest, TimersOfTheWindow)
{
    // The clock's timer runs just after each second of the clock.
    EXPECT_TRUE(w->timer1().isActive());
    EXPECT_TRUE(w->timer1().isSingleShot());
    EXPECT_LE(w->timer1().interval(), Tfplayer::kClockSecondMs + Scheduler::kTickLeadMs);
    EXPECT_TRUE(w->timerRender().isSingleShot());
    EXPECT_FALSE(w->timerRender().isActive()); // nothing plays
    // The once-a-second timers are due on one of the tick's own moments: no wake-up of their
    // own. The rig's clock stands still, so all were armed from the same reading.
    const QTimer &tick = rig.program->scheduler()->tickTimer();
    for (const QTimer *t :
         {&w->timer1(), static_cast<const QTimer *>(&rig.program->sequencer()->secondTimer())}) {
        ASSERT_TRUE(t->isActive());
        EXPECT_EQ((t->interval() - tick.interval()) % Scheduler::kTickMs, 0) << t->interval();
    }
}

TEST(TfplayerFrames, FramesFallOnThirtiethsOfTheSecondTheFirstOfEachTenthWithTheTick)
{
    const int lead = Scheduler::kTickLeadMs;
    struct Case {
        int msec, wait;
    } cases[] = {
        {lead, 33},       // on the tick: the next slot of its tenth
        {lead + 33, 34},  // a third in: the last slot of the tenth
        {lead + 67, 33},  // ... and then the next tick
        {lead + 40, 27},  // late by 7 ms: back on the slot
        {lead + 98, 35},  // drawn with the tick just ahead of its slot: not again at once
        {lead + 95, 38},  // too close to the tick's own slot: the one after it
        {lead + 899, 34}, // on the tick of 900, read a millisecond early
        {0, 35},          // before the lead of the second's first tick
        {999, 36},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.msec);
        EXPECT_EQ(Tfplayer::msToNextFrame(c.msec), c.wait);
    }
}

TEST(TfplayerClock, AcrossMidnightTheClockMovesAndPanelZeroKeepsTheStartDate)
{
    ProgramRig rig;
    ASSERT_EQ(rig.start(QDateTime(QDate(2026, 1, 5), QTime(23, 59, 59, 800))), Program::Running);
    Tfplayer *w = rig.program->window();
    const QString startPanel = QStringLiteral("2026-01-05 星期一");
    EXPECT_EQ(rig.program->status().panel(0), startPanel);

    w->Timer1Timer();
    EXPECT_EQ(child<TLEDFontNum>(w, "LED1")->Text() + ":" + child<TLEDFontNum>(w, "LED2")->Text() +
                  ":" + child<TLEDFontNum>(w, "LED3")->Text(),
              QStringLiteral("23:59:59"));
    EXPECT_EQ(child<QLabel>(w, "StaticText12")->text(), QStringLiteral("2026-01-05\n星期一"));

    rig.clock->advanceMs(200);
    w->Timer1Timer();
    EXPECT_EQ(child<TLEDFontNum>(w, "LED1")->Text() + ":" + child<TLEDFontNum>(w, "LED2")->Text() +
                  ":" + child<TLEDFontNum>(w, "LED3")->Text(),
              QStringLiteral("00:00:00"));
    EXPECT_EQ(child<QLabel>(w, "StaticText12")->text(), QStringLiteral("2026-01-06\n星期二"));
    EXPECT_EQ(child<QLabel>(w, QStringLiteral("statusPanel%1").arg(0))->text(), startPanel);
}

TEST(ClockTexts, WeekdayNamesStartOnSunday)
{
    const char *names[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    const QDate sunday(2026, 1, 4);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(clocktexts::weekdayName(sunday.addDays(i)), QString::fromUtf8(names[i])) << i;
}

TEST_F(TfplayerTest, CloseBoxMinimisesAndTheProgramRuns)
{
    w->show();
    EXPECT_FALSE(w->close());
    QApplication::processEvents();
    EXPECT_TRUE(w->isMinimized());
    EXPECT_FALSE(rig.program->hasEnded());
    EXPECT_TRUE(rig.program->trayIcon()->isAdded());
}

TEST_F(TfplayerTest, TrayShowsAndHidesTheWindow)
{
    TrayIcon *tray = rig.program->trayIcon();
    w->show();
    EXPECT_TRUE(child<QAction>(w, "N5")->isChecked());
    EXPECT_FALSE(child<QAction>(w, "N18")->isChecked());

    child<QAction>(w, "N18")->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(child<QAction>(w, "N5")->isChecked());
    EXPECT_TRUE(child<QAction>(w, "N18")->isChecked());
    child<QAction>(w, "N5")->trigger();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(child<QAction>(w, "N5")->isChecked());
    EXPECT_FALSE(child<QAction>(w, "N18")->isChecked());

    // A left click toggles.
    tray->iconclick(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(w->isVisible());
    tray->iconclick(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(TfplayerTest, UnlockThroughThePasswordEnablesTheModeControls)
{
    rig.program->settings().writePwd(QStringLiteral("open sesame"));
    rig.withPassword("wrong", [&] { child<QToolButton>(w, "ToolButton2")->click(); });
    EXPECT_FALSE(child<QComboBox>(w, "Comb1")->isEnabled());
    EXPECT_EQ(child<QToolButton>(w, "ToolButton2")->toolTip(), QStringLiteral("已锁定"));

    rig.withPassword("open sesame", [&] { child<QToolButton>(w, "ToolButton2")->click(); });
    EXPECT_TRUE(child<QComboBox>(w, "Comb1")->isEnabled());
    EXPECT_TRUE(child<QToolButton>(w, "ToolButton3")->isEnabled());
    EXPECT_TRUE(child<QToolButton>(w, "ToolButton5")->isEnabled());
    EXPECT_EQ(child<QToolButton>(w, "ToolButton2")->toolTip(), QStringLiteral("解锁状态"));
}

// The weather and bell-system buttons ask first and act on Yes only; while locked a click
// (even one that reaches the disabled button) asks nothing and changes nothing.
TEST_F(TfplayerTest, ModeButtonsAskThenAct)
{
    const OperatingModes &modes = rig.program->scheduler()->modes();
    emit child<QToolButton>(w, "ToolButton3")->clicked();
    emit child<QToolButton>(w, "ToolButton5")->clicked();
    EXPECT_TRUE(rig.dialogs.shown().isEmpty());
    EXPECT_TRUE(modes.sunnyMode());
    EXPECT_TRUE(modes.bellSystemOn());

    rig.withPassword("", [&] { child<QToolButton>(w, "ToolButton2")->click(); });
    ASSERT_FALSE(modes.locked());
    struct Step {
        QToolButton *button;
        bool yes;
        const char *asked;
        bool sunny, running;
    } steps[] = {
        {child<QToolButton>(w, "ToolButton3"), false, "您确定要切换到雨天模式？", true, true},
        {child<QToolButton>(w, "ToolButton3"), true, "您确定要切换到雨天模式？", false, true},
        {child<QToolButton>(w, "ToolButton3"), true, "您确定要切换到晴天模式？", true, true},
        {child<QToolButton>(w, "ToolButton5"), false,
         "您确认要暂停打铃系统，确认后将不会自动打铃？", true, true},
        {child<QToolButton>(w, "ToolButton5"), true, "您确认要暂停打铃系统，确认后将不会自动打铃？",
         true, false},
        {child<QToolButton>(w, "ToolButton5"), true, "您确定要运行打铃系统？", true, true},
    };
    int i = 0;
    for (const Step &s : steps) {
        rig.dialogs.clear();
        rig.dialogs.answer(s.yes);
        s.button->click();
        ASSERT_EQ(rig.dialogs.shown().size(), 1) << i;
        EXPECT_EQ(rig.dialogs.shown()[0].kind, "question") << i;
        EXPECT_EQ(rig.dialogs.shown()[0].text, QString::fromUtf8(s.asked)) << i;
        EXPECT_EQ(modes.sunnyMode(), s.sunny) << i;
        EXPECT_EQ(modes.bellSystemOn(), s.running) << i;
        ++i;
    }
}

TEST_F(TfplayerTest, VolumeBarDrivesTheEngine)
{
    child<QSlider>(w, "TrackBar4")->setValue(35);
    EXPECT_EQ(rig.program->engine()->volume(), 35);
}

TEST_F(TfplayerTest, ProgressBarFollowsTheTrackAndSeeksOnRelease)
{
    const QString song = rig.path("song.mp3");
    testsupport::writeFile(song, "x");
    rig.audio->addFile(song, 185.6);
    PlayerEngine *engine = rig.program->engine();
    engine->bassplay(song);
    rig.audio->advance(7.2);
    engine->Cycle_timerTimer();
    EXPECT_EQ(child<QSlider>(w, "TrackBar3")->maximum(), 185);
    EXPECT_EQ(child<QSlider>(w, "TrackBar3")->value(), 7);
    EXPECT_EQ(child<QLabel>(w, "Label31")->text(), QStringLiteral(" 07 / 185 "));

    // The user drags the bar to 100 s: nothing moves until the button is let go.
    child<QSlider>(w, "TrackBar3")->setSliderDown(true);
    child<QSlider>(w, "TrackBar3")->setValue(100);
    EXPECT_NEAR(rig.audio->positionSeconds(engine->currentStream()), 7.2, 0.01);
    child<QSlider>(w, "TrackBar3")->setSliderDown(false);
    EXPECT_NEAR(rig.audio->positionSeconds(engine->currentStream()), 100, 0.01);
}

// A click on the progress bar's groove puts the handle at the point clicked and seeks there
// when the button is let go, not before; keys move the bar without seeking (the next
// progress tick puts it back).
TEST_F(TfplayerTest, GrooveClickSeeksToThePointOnReleaseAndKeysDoNot)
{
    const QString song = rig.path("song.mp3");
    testsupport::writeFile(song, "x");
    rig.audio->addFile(song, 185.6);
    PlayerEngine *engine = rig.program->engine();
    engine->bassplay(song);
    rig.audio->advance(7.2);
    engine->Cycle_timerTimer();
    w->show();
    QApplication::processEvents();
    QSlider *bar = child<QSlider>(w, "TrackBar3");
    ASSERT_EQ(bar->value(), 7);
    auto heard = [&] { return rig.audio->positionSeconds(engine->currentStream()); };

    for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Right, Qt::Key_End}) {
        QTest::keyClick(bar, key);
        QApplication::processEvents();
        EXPECT_NEAR(heard(), 7.2, 0.01) << key;
    }
    engine->Cycle_timerTimer();
    ASSERT_EQ(bar->value(), 7);

    // The groove at three quarters of its length, where the track is at about 139 s.
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    const QRect groove =
        bar->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, bar);
    const QPoint point(groove.left() + groove.width() * 3 / 4, groove.center().y());
    QTest::mousePress(bar, Qt::LeftButton, {}, point);
    QApplication::processEvents();
    EXPECT_NEAR(bar->value(), 185 * 3 / 4, 185 / 10); // the bar went to the point clicked
    EXPECT_NEAR(heard(), 7.2, 0.01);                  // the sound did not, yet
    QTest::mouseRelease(bar, Qt::LeftButton, {}, point);
    EXPECT_NEAR(heard(), bar->value(), 0.01);
    EXPECT_NEAR(heard(), 185 * 3 / 4, 185 / 10);
}

TEST(TfplayerTimetables, PickingATimetableLoadsItsPlan)
{
    ProgramRig rig;
    {
        TDM tdm(rig.dir.path());
        ASSERT_TRUE(tdm.DataModuleCreate());
        for (const char *name : {"冬季", "夏季"}) {
            tdm.addTimetable(QString::fromUtf8(name));
            tdm.getgriddata(QString::fromUtf8(name));
            EntryRecord e;
            e.playtime = "09:00:00";
            e.endtime = "09:00:10";
            e.name = QString::fromUtf8(name) + "铃";
            e.filepath = rig.path("bell.wav");
            e.playmodel = QStringLiteral("单曲播放");
            e.scheduling = QString::fromUtf8(name);
            testsupport::writeFile(e.filepath, "RIFF");
            ASSERT_TRUE(tdm.appendEntry(e));
        }
    }
    ASSERT_EQ(rig.start(), Program::Running);
    Tfplayer *w = rig.program->window();
    ASSERT_EQ(child<QComboBox>(w, "Comb1")->count(), 2);
    EXPECT_EQ(child<QTableView>(w, "SGrid2")->model()->index(0, 3).data().toString(),
              QStringLiteral("冬季铃"));

    rig.withPassword("", [&] { child<QToolButton>(w, "ToolButton2")->click(); });
    ASSERT_TRUE(child<QComboBox>(w, "Comb1")->isEnabled());
    child<QComboBox>(w, "Comb1")->setCurrentIndex(1);
    emit child<QComboBox>(w, "Comb1")->activated(1); // what a pick by the user sends
    EXPECT_EQ(child<QTableView>(w, "SGrid2")->model()->index(0, 3).data().toString(),
              QStringLiteral("夏季铃"));
    EXPECT_EQ(rig.program->scheduler()->activeTimetableIndex(), 1);
}

TEST_F(TfplayerTest, MusicListMenuAddsAndDeletesSongs)
{
    w->chooseSongs = [] { return QStringList({"/music/b.mp3", "/music/a.wav"}); };
    QAction *add = child<QMenu>(w, "PopupMenu8")->findChild<QAction *>("N38");
    ASSERT_NE(add, nullptr);
    add->trigger();
    ASSERT_EQ(child<QTreeWidget>(w, "ListView1")->topLevelItemCount(), 2);
    EXPECT_EQ(child<QTreeWidget>(w, "ListView1")->topLevelItem(0)->text(0),
              QStringLiteral("a.wav")); // by name
    EXPECT_EQ(child<QTreeWidget>(w, "ListView1")->topLevelItem(0)->text(1),
              QStringLiteral("/music/a.wav"));

    child<QTreeWidget>(w, "ListView1")->topLevelItem(1)->setSelected(true);
    child<QMenu>(w, "PopupMenu8")->findChild<QAction *>("N40")->trigger();
    ASSERT_EQ(child<QTreeWidget>(w, "ListView1")->topLevelItemCount(), 1);
    EXPECT_EQ(child<QTreeWidget>(w, "ListView1")->topLevelItem(0)->text(0),
              QStringLiteral("a.wav"));
}

// Renders the window over a small timetable as a user would see it, keeps the picture for a
// look by eye, and checks that the plan is shown and the clock's digits are lit on green.
TEST(TfplayerPicture, TheRenderedWindowShowsThePlanAndTheClock)
{
    ProgramRig rig;
    {
        TDM tdm(rig.dir.path());
        ASSERT_TRUE(tdm.DataModuleCreate());
        tdm.addTimetable(QStringLiteral("夏季作息"));
        tdm.getgriddata(QStringLiteral("夏季作息"));
        const char *rows[][3] = {{"07:50:00", "07:51:00", "起床铃"},
                                 {"08:00:00", "08:00:30", "上课"}};
        for (const auto &r : rows) {
            EntryRecord e;
            e.playtime = r[0];
            e.endtime = r[1];
            e.name = QString::fromUtf8(r[2]);
            e.filepath = rig.path("bell.wav");
            e.weekdays = {true, true, true, true, true, false, false};
            e.playmodel = QStringLiteral("单曲播放");
            e.scheduling = QStringLiteral("夏季作息");
            e.weather = QStringLiteral("全天侯");
            testsupport::writeFile(e.filepath, "RIFF");
            ASSERT_TRUE(tdm.appendEntry(e));
        }
    }
    ASSERT_EQ(rig.start(QDateTime(QDate(2026, 1, 5), QTime(18, 8, 38))), Program::Running);
    Tfplayer *w = rig.program->window();
    w->show();
    w->Timer1Timer();
    QApplication::processEvents();
    const QImage img = w->grab().toImage();
    img.save(QDir::tempPath() + "/tolvane-window.png");

    EXPECT_EQ(child<QComboBox>(w, "Comb1")->currentText(), QStringLiteral("夏季作息"));
    ASSERT_EQ(child<QTableView>(w, "SGrid2")->model()->rowCount(), 2);
    EXPECT_EQ(child<QTableView>(w, "SGrid2")->model()->index(1, 3).data().toString(),
              QStringLiteral("上课"));
    // Both rows are over at 18:08 and were marked when the window was first shown.
    EXPECT_EQ(child<QTableView>(w, "SGrid2")->model()->index(0, 0).data().toString(),
              QStringLiteral("√"));

    const QPoint led = child<TLEDFontNum>(w, "LED1")->mapTo(w, QPoint(0, 0));
    int lit = 0;
    int ground = 0;
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 46; ++x) {
            const QColor c = img.pixelColor(led + QPoint(x, y));
            lit += c == child<TLEDFontNum>(w, "LED1")->LightColor();
            ground += c == QColor(0, 128, 0);
        }
    EXPECT_GT(lit, 50);
    EXPECT_GT(ground, 46 * 37 / 2);
}

} // namespace

namespace
{

// A program over three music sources of three files each: the music list in the database, a
// default directory and a timed directory, every file known to the scripted audio library.
class TfplayerSourcesTest : public ::testing::Test
{
protected:
    ProgramRig rig;
    Tfplayer *w = nullptr;
    const QStringList names = {"a.mp3", "b.mp3", "c.wav"};

    QString song(const QString &source, int i) const { return rig.path(source + "/" + names[i]); }

    void SetUp() override
    {
        for (const char *source : {"list", "default", "timed"}) {
            ASSERT_TRUE(QDir().mkpath(rig.path(source)));
            for (int i = 0; i < names.size(); ++i)
                testsupport::writeFile(song(source, i), "x");
        }
        testsupport::writeFile(rig.path("setinfo.ini"),
                               ("[System]\nMusicPath=" + rig.path("timed") +
                                "\nDefaultMusicPath=" + rig.path("default") + "\n")
                                   .toUtf8());
        {
            TDM tdm(rig.dir.path());
            ASSERT_TRUE(tdm.DataModuleCreate());
            for (int i = 0; i < names.size(); ++i)
                tdm.addMusicRow(names[i], song("list", i));
        }
        ASSERT_EQ(rig.start(), Program::Running);
        for (const char *source : {"list", "default", "timed"})
            for (int i = 0; i < names.size(); ++i)
                rig.audio->addFile(song(source, i), 60);
        w = rig.program->window();
        ASSERT_EQ(child<QTreeWidget>(w, "ListView1")->topLevelItemCount(), 3);
        ASSERT_EQ(child<QListWidget>(w, "DefaultListBox1")->count(), 3);
        ASSERT_EQ(child<QListWidget>(w, "Listbox1")->count(), 3);
    }

    // The user picks row `row` of the list on page `page`, as a click would.
    void pick(int page, int row)
    {
        if (page == 0)
            child<QTreeWidget>(w, "ListView1")
                ->setCurrentItem(child<QTreeWidget>(w, "ListView1")->topLevelItem(row));
        else
            (page == 1 ? child<QListWidget>(w, "DefaultListBox1")
                       : child<QListWidget>(w, "Listbox1"))
                ->setCurrentRow(row);
    }

    QString mode() { return rig.program->status().panel(1); }
    QString playing() { return rig.program->status().panel(2); }
};

} // namespace

// Every item of the three list menus runs its own command: the play mode it names, on its own
// list, from the picked row (or a step from the current one).
TEST_F(TfplayerSourcesTest, EachListMenuItemRunsItsOwnCommand)
{
    struct Step {
        QMenu *menu;
        const char *item;
        int page;         // the list that is picked from
        int row;          // the row picked before the command, -1 to leave the pick alone
        const char *mode; // panel 1 afterwards
        const char *source;
        int playedRow; // -1: a random row of `source`
    };
    const Step steps[] = {
        {child<QMenu>(w, "PopupMenu8"), "N42", 0, 1, "单曲播放-列表框", "list", 1},
        {child<QMenu>(w, "PopupMenu8"), "N43", 0, 2, "单曲循环-列表框", "list", 2},
        {child<QMenu>(w, "PopupMenu8"), "N44", 0, 1, "顺序播放-列表框", "list", 1},
        {child<QMenu>(w, "PopupMenu8"), "N45", 0, -1, "随机播放-列表框", "list", -1},
        {child<QMenu>(w, "PopupMenu11"), "N1", 1, 2, "单曲播放-默认目录", "default", 2},
        {child<QMenu>(w, "PopupMenu11"), "N2", 1, 0, "单曲循环-默认目录", "default", 0},
        {child<QMenu>(w, "PopupMenu11"), "MenuItem1", 1, 1, "顺序播放-默认目录", "default", 1},
        {child<QMenu>(w, "PopupMenu11"), "MenuItem4", 1, -1, "顺序播放-默认目录", "default", 2},
        {child<QMenu>(w, "PopupMenu11"), "MenuItem3", 1, -1, "顺序播放-默认目录", "default", 1},
        {child<QMenu>(w, "PopupMenu11"), "MenuItem2", 1, -1, "随机播放-默认目录", "default", -1},
        {child<QMenu>(w, "PopupMenu10"), "N56", 2, 1, "顺序播放-指定目录", "timed", 1},
        {child<QMenu>(w, "PopupMenu10"), "N59", 2, -1, "顺序播放-指定目录", "timed", 2},
        {child<QMenu>(w, "PopupMenu10"), "N58", 2, -1, "顺序播放-指定目录", "timed", 1},
        {child<QMenu>(w, "PopupMenu10"), "N57", 2, -1, "随机播放-指定目录", "timed", -1},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.item);
        QAction *a = s.menu->findChild<QAction *>(QString::fromLatin1(s.item));
        ASSERT_NE(a, nullptr);
        if (s.row >= 0)
            pick(s.page, s.row);
        a->trigger();
        EXPECT_EQ(mode(), QString::fromUtf8(s.mode));
        if (s.playedRow >= 0) {
            EXPECT_EQ(playing(), song(s.source, s.playedRow));
        } else {
            EXPECT_TRUE(playing().startsWith(rig.path(s.source) + "/")) << playing().toStdString();
        }
        EXPECT_TRUE(child<QToolButton>(w, "mp3_stop")->isEnabled());
        EXPECT_TRUE(child<QToolButton>(w, "mp3_pause")->isEnabled());
        EXPECT_FALSE(child<QToolButton>(w, "mp3_player")->isEnabled());
    }
}

// A double-click on a row of any of the three lists plays that list in order from the row.
TEST_F(TfplayerSourcesTest, DoubleClickPlaysEachListInOrder)
{
    struct Case {
        int page;
        const char *mode;
        const char *source;
    };
    const Case cases[] = {{0, "顺序播放-列表框", "list"},
                          {1, "顺序播放-默认目录", "default"},
                          {2, "顺序播放-指定目录", "timed"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        child<QTabWidget>(w, "PageControl")->setCurrentIndex(c.page);
        w->show();
        QApplication::processEvents();
        QAbstractItemView *view =
            c.page == 0 ? static_cast<QAbstractItemView *>(child<QTreeWidget>(w, "ListView1"))
            : c.page == 1
                ? static_cast<QAbstractItemView *>(child<QListWidget>(w, "DefaultListBox1"))
                : static_cast<QAbstractItemView *>(child<QListWidget>(w, "Listbox1"));
        const QModelIndex row = view->model()->index(2, 0);
        const QPoint at = view->visualRect(row).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(mode(), QString::fromUtf8(c.mode));
        EXPECT_EQ(playing(), song(c.source, 2));
    }
}

// The buttons follow the engine after each step, whether the user or the tick took it: a
// bell that the tick starts enables stop and pause; pause enables only play; play resumes;
// stop disables all three.
TEST(TfplayerButtons, PlayerButtonsFollowTheTickAndTheUser)
{
    ProgramRig rig;
    const QString bell = rig.path("bell.wav");
    testsupport::writeFile(bell, "RIFF");
    {
        TDM tdm(rig.dir.path());
        ASSERT_TRUE(tdm.DataModuleCreate());
        tdm.addTimetable(QStringLiteral("夏季"));
        tdm.getgriddata(QStringLiteral("夏季"));
        EntryRecord e;
        e.playtime = "08:00:05";
        e.endtime = "08:00:30";
        e.name = QStringLiteral("上课");
        e.filepath = bell;
        e.weekdays = {true, true, true, true, true, true, true};
        e.playmodel = QStringLiteral("单曲播放");
        e.scheduling = QStringLiteral("夏季");
        e.weather = QStringLiteral("全天侯");
        ASSERT_TRUE(tdm.appendEntry(e));
    }
    ASSERT_EQ(rig.start(QDateTime(QDate(2026, 1, 5), QTime(8, 0, 0))), Program::Running);
    rig.audio->addFile(bell, 20);
    Tfplayer *w = rig.program->window();
    auto enabled = [w] {
        return QString("%1%2%3")
            .arg(child<QToolButton>(w, "mp3_player")->isEnabled() ? "P" : "-")
            .arg(child<QToolButton>(w, "mp3_stop")->isEnabled() ? "S" : "-")
            .arg(child<QToolButton>(w, "mp3_pause")->isEnabled() ? "A" : "-");
    };
    EXPECT_EQ(enabled(), "---");
    EXPECT_FALSE(child<QLabel>(w, "Label31")->isVisibleTo(w));

    rig.clock->set(QDateTime(QDate(2026, 1, 5), QTime(8, 0, 6)));
    rig.program->scheduler()->playmp3Timer();
    ASSERT_EQ(rig.program->status().panel(2), bell);
    EXPECT_EQ(enabled(), "-SA");
    EXPECT_TRUE(child<QLabel>(w, "Label31")->isVisibleTo(w));

    child<QToolButton>(w, "mp3_pause")->click();
    EXPECT_EQ(enabled(), "P--");
    child<QToolButton>(w, "mp3_player")->click();
    EXPECT_EQ(enabled(), "-SA");
    child<QToolButton>(w, "mp3_stop")->click();
    EXPECT_EQ(enabled(), "---");
}

// Locking again after an unlock disables the timetable list and both mode buttons at once.
TEST_F(TfplayerTest, LockingAgainDisablesTheModeControls)
{
    rig.withPassword("", [&] { child<QToolButton>(w, "ToolButton2")->click(); });
    ASSERT_TRUE(child<QComboBox>(w, "Comb1")->isEnabled());
    child<QToolButton>(w, "ToolButton2")->click();
    EXPECT_FALSE(child<QComboBox>(w, "Comb1")->isEnabled());
    EXPECT_FALSE(child<QToolButton>(w, "ToolButton3")->isEnabled());
    EXPECT_FALSE(child<QToolButton>(w, "ToolButton5")->isEnabled());
    EXPECT_EQ(child<QToolButton>(w, "ToolButton2")->toolTip(), QStringLiteral("已锁定"));
}

// The four panels stand side by side whatever they show: the last one, which shrinks to what
// is left of the window, never slides over the path in the one before it.
TEST_F(TfplayerTest, StatusPanelsDoNotOverlap)
{
    w->show();
    QApplication::processEvents();
    const QString texts[] = {QString(), QStringLiteral("不能播放:/music/a.mp3")};
    for (const QString &problem : texts) {
        SCOPED_TRACE(problem.toStdString());
        rig.program->status().setPanel(3, problem);
        QApplication::processEvents();
        for (int i = 0; i < 3; ++i)
            EXPECT_GT(
                child<QLabel>(w, QStringLiteral("statusPanel%1").arg(i + 1))->geometry().left(),
                child<QLabel>(w, QStringLiteral("statusPanel%1").arg(i))->geometry().right())
                << i;
        EXPECT_LE(child<QLabel>(w, QStringLiteral("statusPanel%1").arg(2))->width(), 500);
        // The last panel reaches to the "播放记录" button at the end of the bar.
        const QRect last = child<QLabel>(w, QStringLiteral("statusPanel%1").arg(3))->geometry();
        const QRect button = child<QToolButton>(w, "PlayLogButton")->geometry();
        EXPECT_LT(last.right(), button.left());
        EXPECT_GE(last.right(), button.left() - 12);
        EXPECT_LE(button.right(), w->statusBar()->width());
    }
}

// The directory chooser opens in the directory of the list it is for.
TEST_F(TfplayerTest, DirectoryChooserOpensInTheListsDirectory)
{
    const QString music = rig.path("music");
    ASSERT_TRUE(QDir().mkpath(music));
    rig.program->sequencer()->defaultList().setDirectory(music);
    QString openedIn;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            openedIn = dialog->directory().absolutePath();
            dialog->reject();
        }
    });
    poll.start();
    child<QMenu>(w, "PopupMenu11")->findChild<QAction *>("MenuItem5")->trigger();
    EXPECT_EQ(openedIn, QDir(music).absolutePath());
}

// A left click on the tray icon brings a minimised or hidden window back and hides a
// visible one; the menu's checks follow.
TEST_F(TfplayerTest, TrayLeftClickBringsTheWindowBackOrHidesIt)
{
    TrayIcon *tray = rig.program->trayIcon();
    const struct {
        const char *from;
        std::function<void()> put;
        bool shownAfter;
    } cases[] = {
        {"minimised (close box)",
         [&] {
             w->show();
             w->close();
             QApplication::processEvents();
             ASSERT_TRUE(w->isMinimized());
         },
         true},
        {"hidden (tray menu)",
         [&] {
             w->show();
             child<QAction>(w, "N18")->trigger();
         },
         true},
        {"visible",
         [&] {
             w->showNormal();
             QApplication::processEvents();
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from);
        c.put();
        tray->iconclick(QSystemTrayIcon::Trigger);
        QApplication::processEvents();
        EXPECT_EQ(w->isVisible(), c.shownAfter);
        EXPECT_EQ(w->isVisible() && !w->isMinimized(), c.shownAfter);
        EXPECT_EQ(child<QAction>(w, "N5")->isChecked(), c.shownAfter);
        EXPECT_EQ(child<QAction>(w, "N18")->isChecked(), !c.shownAfter);
    }
}
