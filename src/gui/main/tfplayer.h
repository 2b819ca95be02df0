#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include <functional>

class Clock;
class Commands;
class DayPlanView;
class EmergencyBanner;
class ModeButtons;
class MusicListController;
class PlayerEngine;
class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QSlider;
class QSplitter;
class QTabWidget;
class QTableView;
class QToolButton;
class QTreeWidget;
class Scheduler;
class Sequencer;
class StatusBarModel;
class TLEDFontNum;
class VisualiserPanel;

// The main window "Tolvane V<version>": the toolbar with the mode buttons, the timetable list and
// the clock, the day plan grid in the centre, the player and its lists on the right and the
// status bar. It lays the controls out, shows the values of the logic classes it is bound to
// and forwards the user's actions to them; the decisions are theirs.
class Tfplayer : public QMainWindow
{
    Q_OBJECT
public:
    static inline const QString kCaption = QStringLiteral("Tolvane V" TOLVANE_VERSION);

    explicit Tfplayer(const Clock &clock, QWidget *parent = nullptr);
    ~Tfplayer() override;

    // Bindings, made once by the program as the subsystems are created.
    void bindStatusBar(StatusBarModel &status);
    // The group of bell PCs this one belongs to: 主机 / 备机 and the others; empty hides it.
    void showStandby(const QString &text);
    // The last status panel in red while a bell that did not sound is unacknowledged.
    void setStatusWarning(bool on);
    void bindScheduler(Scheduler &scheduler);
    void bindPlayer(PlayerEngine &engine);
    void bindSequencer(Sequencer &sequencer);
    void bindMusicList(MusicListController &controller);
    // The player's and the mode buttons' clicks: the player's go straight to the commands,
    // the mode buttons' through their handler, which asks first.
    void bindCommands(Commands &commands, ModeButtons &modeButtons);

    // The day plan's 17 headings and widths (start-up step 8).
    void applyDayPlanColumns();
    // Starts Timer1, which runs until exit (TimerRender waits for the visualisers).
    void startTimers();
    static constexpr int kClockSecondMs = 1000;
    static constexpr int kPresenceAwakeMs = 20000;
    // Visualiser frames: 30 a second, three in each tick's tenth of the clock's second. A frame
    // due within kFrameShareMs of a tick is drawn with it; two are never kFrameMinGapMs apart.
    static constexpr int kFrameShareMs = 3;
    static constexpr int kFrameMinGapMs = 10;
    // Milliseconds from the clock's millisecond `msec` to the next frame's slot.
    static int msToNextFrame(int msec);

    void Timer1Timer();      // the clock
    void TimerRenderTimer(); // one visualiser frame
    void FormShow();

    // Set by the program: what the commands of this window lead to outside it.
    std::function<void()> onExit;           // N7 and SB_close
    std::function<void()> onHelp;           // N3 and N11
    std::function<void()> onTips;           // NTips "每日提示"
    std::function<void()> onSettings;       // ToolButton7
    std::function<void()> onEditTimetables; // ToolButton9
    std::function<void()> onAddBell;        // N22 "增加铃声"
    std::function<void()> onCalendar;       // ToolButton10
    std::function<void()> onCheckFiles;     // mp3_check
    std::function<void()> onTemporaryShift; // N24
    std::function<void()> onPreview;        // N25 "预览": the days ahead
    std::function<void()> onPlayLog;        // PlayLogButton, or a click on the red warning
    std::function<void()> onClockTick;      // after the clock, once per Timer1 tick
    std::function<void()> onEmergency;      // EmergencyButton "紧急广播"
    // The choosers of the list menus; file dialogs unless a test puts its answer in.
    std::function<QStringList()> chooseSongs; // "添加歌曲"
    std::function<QString()> chooseDirectory; // "选择目录"

    // Timers of this window; the tick and the rollover live in the scheduler, the sequencer's
    // Timer2 in the sequencer, the progress and loop timers in the player engine.
    const QTimer &timer1() const { return Timer1; }
    const QTimer &timerRender() const { return TimerRender; }
    // The visualiser panel, which the program gives its settings and its visualisers.
    VisualiserPanel *visualiserPanel() { return Panel4; }
    // The red strip under the toolbar that names a running emergency.
    EmergencyBanner *emergencyBanner() { return m_emergencyBanner; }

private:
    // The controls, menus and actions carry their member names as object names; that is how
    // they are found from outside (findChild), so a name here is not changed lightly.

    // Top bar
    QWidget *Panel1;
    QToolButton *ToolButton2;  // lock
    QToolButton *ToolButton3;  // weather
    QToolButton *ToolButton5;  // bell system
    QToolButton *ToolButton7;  // settings
    QToolButton *ToolButton9;  // edit timetables
    QToolButton *ToolButton10; // the calendar
    QToolButton *ToolButton1;  // help menu
    QMenu *PopupMenu2;
    QAction *N11;
    QAction *NTips; // "每日提示": the tips, also once they no longer open at start
    QComboBox *Comb1;
    TLEDFontNum *LED1;
    TLEDFontNum *LED2;
    TLEDFontNum *LED3;
    QLabel *colon1;
    QLabel *colon2;
    QLabel *StaticText12;
    QToolButton *SB_close;
    QToolButton *EmergencyButton; // red, "紧急广播"
    EmergencyBanner *m_emergencyBanner;

    // Right panel
    QSplitter *splitter;
    QWidget *Panel2;
    QSlider *TrackBar4; // playback volume
    QSlider *TrackBar3; // progress
    QToolButton *mp3_player;
    QToolButton *mp3_stop;
    QToolButton *mp3_pause;
    QToolButton *mp3_check;
    QLabel *Label31;
    QTabWidget *PageControl;
    QTreeWidget *ListView1;
    QListWidget *DefaultListBox1;
    QListWidget *Listbox1;
    VisualiserPanel *Panel4; // with the paint box PaintFrame and its menu PopupMenu1
    QMenu *PopupMenu8;       // music list
    QMenu *PopupMenu11;      // default directory
    QMenu *PopupMenu10;      // timed directory

    // Centre
    QTableView *SGrid2;
    QMenu *PopupMenu3;
    QAction *N22;
    QAction *N21;
    QAction *N24;
    QAction *N25;

    // Status bar: statusPanel0 .. statusPanel3, then the "播放记录" button
    QLabel *statusPanels[4];
    QToolButton *PlayLogButton;
    QLabel *StandbyPanel;
    bool m_statusWarning = false; // statusPanel3 shows a bell that did not sound

    // The line under the top bar: what sounds now, or what rings next and when.
    QLabel *NowNext;
    QLabel *SchoolYear;

    QTimer Timer1;
    QTimer TimerRender;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    // Someone at the window may play by hand: a resting audio output is opened and kept so
    // long, so that the sound is not held up by the output's waking.
    void userPresent();
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildTopBar();
    QWidget *buildRightPanel();
    void buildCentre();
    void buildStatusBar();
    QAction *addMenuItem(QMenu *menu, const QString &caption, const char *name);
    void refreshToolbar();
    void refreshPlayer();
    void refreshLists();
    void refreshNowNext();
    void refreshStatusPanels();
    void clearProblem();
    // TimerRender runs only while the current stream plays, the visualiser panel is shown
    // and the window is not minimised.
    bool renderWanted();
    void updateRenderTimer();
    void armRender();

    const Clock &m_clock;
    Scheduler *m_scheduler = nullptr;
    PlayerEngine *m_engine = nullptr;
    Sequencer *m_sequencer = nullptr;
    bool m_shown = false;
    // The steady time of the last tick (-1: none yet), which the frames are placed from.
    QElapsedTimer m_frameClock;
    qint64 m_lastTickMs = -1;
    bool m_refreshing = false; // set while values are copied into widgets
    StatusBarModel *m_status = nullptr;
    DayPlanView *m_planView = nullptr;
    // The day-plan row the scheduler launched last, 0 once the user took over or nothing
    // was launched; its id, to tell it from another row after a rebuild of the plan.
    QString m_problem; // the last failure, shown until the next one or a click on it
};
