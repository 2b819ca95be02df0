#include "gui/main/tfplayer.h"

#include "audio/musiclistcontroller.h"
#include "audio/playerengine.h"
#include "audio/sequencer.h"
#include "base/clocktexts.h"
#include "base/statusbarmodel.h"
#include "core/commands.h"
#include "gui/audio/visualiserpanel.h"
#include "gui/main/dayplanview.h"
#include "gui/main/emergencycontrol.h"
#include "gui/main/ledfontnum.h"
#include "gui/main/modebuttons.h"
#include "gui/main/pictures.h"
#include "platform/clock.h"
#include "scheduler/dayplan.h"
#include "scheduler/emergency.h"
#include "scheduler/nextentry.h"
#include "scheduler/scheduler.h"
#include "scheduler/tickdecision.h"
#include "store/values.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace
{

const QColor kPaleGreen(192, 220, 192); // the toolbar and right panel, clMoneyGreen
const QColor kClockGreen(0, 128, 0);    // the clock's background
const QColor kGridTeal(0, 128, 128);    // the day plan's body

void paint(QWidget *w, const QColor &background)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, background);
    w->setPalette(pal);
    // A plain child widget lets its parent show through; the palette's Window colour is painted
    // only with this switched on.
    w->setAutoFillBackground(true);
}

QToolButton *pictureButton(QWidget *parent, const QIcon &icon, const QString &hint, int size)
{
    auto *b = new QToolButton(parent);
    b->setIcon(icon);
    b->setIconSize(QSize(size, size));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

TLEDFontNum *clockDigits(QWidget *parent)
{
    auto *led = new TLEDFontNum(parent);
    // A thickness of 3 fits the default cell of 17 x 29: the width exceeds 2 x 3, the height is at
    // least 4 x 3, and 29 - 12 + 1 = 18 is even, so the two halves are equal.
    led->setThick(3);
    led->setSpace(4);
    led->setBGColor(kClockGreen);
    led->setDarkColor(kClockGreen); // unlit segments vanish into the background
    led->setText(QStringLiteral("00"));
    return led;
}

QLabel *clockColon(QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral(":"), parent);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(32);
    f.setBold(true);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(255, 255, 0));
    label->setPalette(pal);
    // paint() starts from the label's current palette, so the yellow text colour set just above
    // survives.
    paint(label, kClockGreen);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedHeight(37);
    return label;
}

QListWidget *fileList(QWidget *parent)
{
    auto *list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // With this policy a right click only emits customContextMenuRequested; buildRightPanel()
    // connects that signal to the menu of each list.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    return list;
}

// The layout's 宋体. Where it is not installed, the stand-in's digits are wider, so a time
// of day would not fit the grid's 64-pixel columns; a slightly narrowed face does.
QFont songti(int pixelSize)
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(pixelSize);
    // exactMatch() is false when the system had to substitute another font. A stretch of 90 means
    // 90 percent of the normal width.
    if (!QFontInfo(f).exactMatch())
        f.setStretch(90);
    return f;
}

// A click on a slider's groove puts the handle where the click was, as in every media
// player, instead of moving it by a page.
class ClickToPointStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        // Both hints are button masks. The one above gives the jump to the left button; this one
        // leaves no button that moves the handle by a page.
        if (hint == QStyle::SH_Slider_PageSetButtons)
            return Qt::NoButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The now-and-next line's colours by what it says.
QString nowNextStyle(nextentry::State state)
{
    switch (state) {
    case nextentry::State::Playing:
        return QStringLiteral("background: rgb(255,200,0); color: black;");
    case nextentry::State::Paused:
    case nextentry::State::Held:
        return QStringLiteral("background: rgb(200,20,20); color: white;");
    case nextentry::State::NoMusicToday:
        return QStringLiteral("background: rgb(120,120,120); color: white;");
    case nextentry::State::Next:
    case nextentry::State::NothingLeft:
        break;
    }
    return QStringLiteral("background: white; color: rgb(0,64,64);");
}

// Gives each object its member name as object name.
void nameObjects(std::initializer_list<std::pair<QObject *, const char *>> objects)
{
    // The pointers are used unchecked, so the call has to come after all the listed objects have
    // been created.
    for (const auto &[object, name] : objects)
        object->setObjectName(QString::fromLatin1(name));
}

} // namespace

Tfplayer::Tfplayer(const Clock &clock, QWidget *parent) : QMainWindow(parent), m_clock(clock)
{
    setObjectName(QStringLiteral("fplayer"));
    setWindowTitle(kCaption);
    setWindowIcon(pictures::application());
    resize(1068, 641);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    column->addWidget(buildTopBar());
    m_emergencyBanner = new EmergencyBanner(central);
    column->addWidget(m_emergencyBanner);
    NowNext = new QLabel(central);
    NowNext->setObjectName(QStringLiteral("NowNext"));
    QFont nowNextFont = NowNext->font();
    nowNextFont.setPixelSize(18);
    nowNextFont.setBold(true);
    NowNext->setFont(nowNextFont);
    NowNext->setContentsMargins(8, 2, 8, 2);
    NowNext->setStyleSheet(nowNextStyle(nextentry::State::NothingLeft));
    column->addWidget(NowNext);
    // The school year's week and term ("本周：A 周　作息期：冬季"), hidden when it has neither.
    SchoolYear = new QLabel(central);
    SchoolYear->setObjectName(QStringLiteral("SchoolYear"));
    SchoolYear->setContentsMargins(8, 0, 8, 0);
    SchoolYear->hide();
    column->addWidget(SchoolYear);

    buildCentre();
    splitter = new QSplitter(Qt::Horizontal, central);
    splitter->addWidget(SGrid2);
    splitter->addWidget(buildRightPanel());
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setChildrenCollapsible(false);
    splitter->setSizes({1068 - 197 - 10, 197});
    splitter->setObjectName(QStringLiteral("splitter"));
    column->addWidget(splitter, 1);
    setCentralWidget(central);
    buildStatusBar();

    // The clock shows seconds: Timer1 runs just after each second of the clock (a wake-up a
    // second instead of five), with the tick.
    runEachSecond(Timer1, m_clock, this, [this] { Timer1Timer(); });
    // Frames fall on the clock's thirtieths of a second, three to each tick: the first shares
    // the tick's wake-up (see bindScheduler) instead of waking the program on its own.
    TimerRender.setSingleShot(true);
    TimerRender.setTimerType(Qt::PreciseTimer);
    m_frameClock.start();
    connect(&TimerRender, &QTimer::timeout, this, [this] {
        TimerRenderTimer();
        if (renderWanted())
            armRender();
    });
    connect(Panel4, &VisualiserPanel::renderConditionsChanged, this, &Tfplayer::updateRenderTimer);

    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// The object name is the key by which bindSequencer() and bindMusicList() later find the item in
// its menu. A name changed at a call of this method has to change there too.
QAction *Tfplayer::addMenuItem(QMenu *menu, const QString &caption, const char *name)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

QWidget *Tfplayer::buildTopBar()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(44);
    paint(Panel1, kPaleGreen);
    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);

    ToolButton2 = pictureButton(Panel1, pictures::lock(0), tr("已锁定"), 32);
    ToolButton3 =
        pictureButton(Panel1, pictures::toolbar(0), tr("天气状况，锁定状态下不能更改"), 32);
    ToolButton5 = pictureButton(Panel1, pictures::toolbar(2), tr("锁定状况下不能更改"), 32);
    ToolButton7 = pictureButton(Panel1, pictures::settings(), tr("系统设置"), 32);
    ToolButton9 = pictureButton(Panel1, pictures::timetable(), tr("编辑作息时间表"), 32);
    ToolButton10 = pictureButton(Panel1, pictures::calendar(), tr("校历"), 32);
    ToolButton1 = pictureButton(Panel1, pictures::help(), tr("帮助"), 32);
    ToolButton3->setEnabled(false);
    ToolButton5->setEnabled(false);
    PopupMenu2 = new QMenu(this);
    N11 = addMenuItem(PopupMenu2, tr("帮助主题"), "N11");
    NTips = addMenuItem(PopupMenu2, tr("每日提示"), "NTips");

    Comb1 = new QComboBox(Panel1);
    Comb1->setFixedWidth(201);
    Comb1->setFont(songti(16));
    Comb1->setToolTip(tr("解锁后选择相关时间表"));
    Comb1->setEnabled(false);

    auto *clockBox = new QWidget(Panel1);
    paint(clockBox, kClockGreen);
    auto *clockRow = new QHBoxLayout(clockBox);
    clockRow->setContentsMargins(2, 0, 2, 0);
    clockRow->setSpacing(0);
    LED1 = clockDigits(clockBox);
    LED2 = clockDigits(clockBox);
    LED3 = clockDigits(clockBox);
    colon1 = clockColon(clockBox);
    colon2 = clockColon(clockBox);
    for (QWidget *w : {static_cast<QWidget *>(LED1), static_cast<QWidget *>(colon1),
                       static_cast<QWidget *>(LED2), static_cast<QWidget *>(colon2),
                       static_cast<QWidget *>(LED3)})
        clockRow->addWidget(w);

    StaticText12 = new QLabel(Panel1);
    QFont bold = StaticText12->font();
    bold.setBold(true);
    StaticText12->setFont(bold);

    SB_close = pictureButton(Panel1, pictures::close(), tr("关闭"), 28);
    nameObjects({{ToolButton2, "ToolButton2"},
                 {ToolButton3, "ToolButton3"},
                 {ToolButton5, "ToolButton5"},
                 {ToolButton7, "ToolButton7"},
                 {ToolButton9, "ToolButton9"},
                 {ToolButton10, "ToolButton10"},
                 {ToolButton1, "ToolButton1"},
                 {PopupMenu2, "PopupMenu2"},
                 {Comb1, "Comb1"},
                 {LED1, "LED1"},
                 {LED2, "LED2"},
                 {LED3, "LED3"},
                 {colon1, "colon1"},
                 {colon2, "colon2"},
                 {StaticText12, "StaticText12"},
                 {SB_close, "SB_close"}});

    for (QWidget *w : {ToolButton2, ToolButton3, ToolButton5, ToolButton7, ToolButton9,
                       ToolButton10, ToolButton1})
        row->addWidget(w);
    row->addSpacing(8);
    row->addWidget(Comb1);
    row->addSpacing(12);
    row->addWidget(clockBox);
    row->addSpacing(8);
    row->addWidget(StaticText12);
    row->addStretch(1);
    EmergencyButton = new QToolButton(Panel1);
    EmergencyButton->setObjectName(QStringLiteral("EmergencyButton"));
    EmergencyButton->setText(tr("紧急广播"));
    EmergencyButton->setToolTip(tr("紧急广播：封闭校园、火警、地震疏散及演练"));
    EmergencyButton->setStyleSheet(
        QStringLiteral("QToolButton { background: #d00000; color: white; font-weight: bold; "
                       "font-size: 16px; padding: 4px 12px; border: 2px solid #800000; }"));
    connect(EmergencyButton, &QToolButton::clicked, this, [this] {
        if (onEmergency)
            onEmergency();
    });
    row->addWidget(EmergencyButton);
    row->addSpacing(8);
    row->addWidget(SB_close);

    connect(ToolButton1, &QToolButton::clicked, this,
            [this] { PopupMenu2->popup(QCursor::pos()); });
    connect(N11, &QAction::triggered, this, [this] {
        if (onHelp)
            onHelp();
    });
    connect(NTips, &QAction::triggered, this, [this] {
        if (onTips)
            onTips();
    });
    connect(ToolButton7, &QToolButton::clicked, this, [this] {
        if (onSettings)
            onSettings();
    });
    connect(ToolButton9, &QToolButton::clicked, this, [this] {
        if (onEditTimetables)
            onEditTimetables();
    });
    connect(ToolButton10, &QToolButton::clicked, this, [this] {
        if (onCalendar)
            onCalendar();
    });
    connect(SB_close, &QToolButton::clicked, this, [this] {
        if (onExit)
            onExit();
    });
    return Panel1;
}

QWidget *Tfplayer::buildRightPanel()
{
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setMinimumWidth(150);
    paint(Panel2, kPaleGreen);
    auto *col = new QVBoxLayout(Panel2);
    col->setContentsMargins(2, 2, 2, 2);
    col->setSpacing(2);

    TrackBar4 = new QSlider(Qt::Horizontal, Panel2);
    TrackBar4->setRange(0, 100);
    TrackBar4->setTickPosition(QSlider::NoTicks);
    TrackBar4->setToolTip(tr("播放音量"));
    TrackBar3 = new QSlider(Qt::Horizontal, Panel2);
    TrackBar3->setRange(0, 10);
    TrackBar3->setTickPosition(QSlider::NoTicks);
    TrackBar3->setToolTip(tr("播放进度"));
    auto *clickToPoint = new ClickToPointStyle;
    clickToPoint->setParent(TrackBar3);
    TrackBar3->setStyle(clickToPoint);

    mp3_player = pictureButton(Panel2, pictures::play(), tr("播放"), 22);
    mp3_stop = pictureButton(Panel2, pictures::stop(), tr("停止"), 22);
    mp3_pause = pictureButton(Panel2, pictures::pause(), tr("暂停"), 22);
    mp3_check = pictureButton(Panel2, pictures::check(), tr("检查不能播放的音乐文件"), 22);
    for (QToolButton *b : {mp3_player, mp3_stop, mp3_pause})
        b->setEnabled(false);
    Label31 = new QLabel(Panel2);
    Label31->hide();

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    for (QToolButton *b : {mp3_player, mp3_stop, mp3_pause, mp3_check})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(Label31);

    auto *volumeRow = new QHBoxLayout;
    volumeRow->addWidget(new QLabel(tr("音量"), Panel2));
    volumeRow->addWidget(TrackBar4, 1);
    col->addLayout(volumeRow);
    col->addWidget(TrackBar3);
    col->addLayout(buttons);

    PageControl = new QTabWidget(Panel2);
    ListView1 = new QTreeWidget(PageControl);
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels({tr("歌名"), tr("路径"), QStringLiteral("No")});
    ListView1->setColumnWidth(0, 150);
    ListView1->setColumnWidth(1, 100);
    ListView1->setColumnHidden(2, true); // width 0 in the layout: the id is carried, not shown
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setToolTip(tr("双击或右键操作"));
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    DefaultListBox1 = fileList(PageControl);
    Listbox1 = fileList(PageControl);
    PageControl->addTab(ListView1, tr("列表框"));
    PageControl->addTab(DefaultListBox1, tr("默认目录"));
    PageControl->addTab(Listbox1, tr("定时目录"));
    PageControl->setCurrentIndex(1);
    // Three captions of four characters must fit the narrow panel without scroll arrows.
    PageControl->setUsesScrollButtons(false);
    PageControl->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 6px; }"));
    col->addWidget(PageControl, 1);

    Panel4 = new VisualiserPanel(Panel2);
    col->addWidget(Panel4);
    // Once the panel is hidden, a right click where it was (or on the tab bar) brings it back.
    for (QWidget *w :
         {static_cast<QWidget *>(Panel2), static_cast<QWidget *>(PageControl->tabBar())}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint &p) {
            if (Panel4->isHidden())
                Panel4->showMenu()->popup(w->mapToGlobal(p));
        });
    }

    PopupMenu8 = new QMenu(this);
    addMenuItem(PopupMenu8, tr("添加歌曲"), "N38");
    addMenuItem(PopupMenu8, tr("单曲播放"), "N42");
    addMenuItem(PopupMenu8, tr("单曲循环"), "N43");
    addMenuItem(PopupMenu8, tr("顺序播放"), "N44");
    addMenuItem(PopupMenu8, tr("随机播放"), "N45");
    addMenuItem(PopupMenu8, tr("删除歌曲"), "N40");
    addMenuItem(PopupMenu8, tr("删除全部"), "N50");

    PopupMenu11 = new QMenu(this);
    addMenuItem(PopupMenu11, tr("单曲播放"), "N1");
    addMenuItem(PopupMenu11, tr("单曲循环"), "N2");
    addMenuItem(PopupMenu11, tr("顺序播放"), "MenuItem1");
    addMenuItem(PopupMenu11, tr("随机播放"), "MenuItem2");
    addMenuItem(PopupMenu11, tr("上 一 首"), "MenuItem3");
    addMenuItem(PopupMenu11, tr("下 一 首"), "MenuItem4");
    addMenuItem(PopupMenu11, tr("选择目录"), "MenuItem5");

    PopupMenu10 = new QMenu(this);
    addMenuItem(PopupMenu10, tr("顺序播放"), "N56");
    addMenuItem(PopupMenu10, tr("随机播放"), "N57");
    addMenuItem(PopupMenu10, tr("上 一 首"), "N58");
    addMenuItem(PopupMenu10, tr("下 一 首"), "N59");
    addMenuItem(PopupMenu10, tr("选择目录"), "N55")->setVisible(false);

    nameObjects({{TrackBar4, "TrackBar4"},
                 {TrackBar3, "TrackBar3"},
                 {mp3_player, "mp3_player"},
                 {mp3_stop, "mp3_stop"},
                 {mp3_pause, "mp3_pause"},
                 {mp3_check, "mp3_check"},
                 {Label31, "Label31"},
                 {PageControl, "PageControl"},
                 {ListView1, "ListView1"},
                 {DefaultListBox1, "DefaultListBox1"},
                 {Listbox1, "Listbox1"},
                 {PopupMenu8, "PopupMenu8"},
                 {PopupMenu11, "PopupMenu11"},
                 {PopupMenu10, "PopupMenu10"}});

    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu8->popup(ListView1->viewport()->mapToGlobal(p)); });
    connect(DefaultListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        PopupMenu11->popup(DefaultListBox1->viewport()->mapToGlobal(p));
    });
    connect(Listbox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu10->popup(Listbox1->viewport()->mapToGlobal(p)); });
    connect(mp3_check, &QToolButton::clicked, this, [this] {
        if (onCheckFiles)
            onCheckFiles();
    });
    return Panel2;
}

void Tfplayer::buildCentre()
{
    SGrid2 = new QTableView(this);
    SGrid2->setObjectName(QStringLiteral("SGrid2"));
    SGrid2->setToolTip(DayPlan::tr(DayPlan::kHint.toUtf8().constData()));
    SGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    SGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    SGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SGrid2->setShowGrid(true);
    // The stated widths are tight for a time of day; a clipped text reads better than "...".
    SGrid2->setTextElideMode(Qt::ElideNone);
    SGrid2->setWordWrap(false);
    SGrid2->verticalHeader()->hide();
    SGrid2->verticalHeader()->setDefaultSectionSize(20);
    SGrid2->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    SGrid2->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    SGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
    SGrid2->setFont(songti(14));
    SGrid2->setStyleSheet(QStringLiteral(
        "QTableView { background-color: rgb(0,128,128); color: white; gridline-color: "
        "rgb(192,192,192); selection-background-color: rgb(0,0,128); }"
        "QTableView::item { padding: 0px 1px; }"
        "QHeaderView::section { background-color: rgb(192,220,192); color: black; "
        "border: 1px solid rgb(128,128,128); padding: 1px; }"));

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    N22 = addMenuItem(PopupMenu3, tr("增加铃声"), "N22");
    N21 = addMenuItem(PopupMenu3, tr("手动试听"), "N21");
    N24 = addMenuItem(PopupMenu3, tr("临时变更作息时间"), "N24");
    N25 = addMenuItem(PopupMenu3, tr("预览"), "N25");
    connect(N22, &QAction::triggered, this, [this] {
        if (onAddBell)
            onAddBell();
    });
    connect(SGrid2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu3->popup(SGrid2->viewport()->mapToGlobal(p)); });
    // The audition tries out the selected row (entry rows count from 1); with none selected
    // there is nothing to try.
    connect(N21, &QAction::triggered, this, [this] {
        if (!m_scheduler || !SGrid2->selectionModel())
            return;
        const QModelIndexList rows = SGrid2->selectionModel()->selectedRows();
        if (!rows.isEmpty())
            m_scheduler->N21Click(rows.first().row() + 1);
    });
    connect(N24, &QAction::triggered, this, [this] {
        if (onTemporaryShift)
            onTemporaryShift();
    });
    connect(N25, &QAction::triggered, this, [this] {
        if (onPreview)
            onPreview();
    });
}

void Tfplayer::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setSizeGripEnabled(false);
    for (int i = 0; i < StatusBarModel::kPanels; ++i) {
        statusPanels[i] = new QLabel(bar);
        statusPanels[i]->setObjectName(QStringLiteral("statusPanel%1").arg(i));
        statusPanels[i]->setFrameShape(QFrame::StyledPanel);
        statusPanels[i]->setMinimumWidth(StatusBarModel::kWidths[i]);
    }
    // The date and the play mode take their width. The four widths add up to more than the
    // window's, so the path of what sounds and the last failure share what is left: the
    // path up to its 500 pixels, the failure all the rest, so that at the window's size
    // both are as wide as the failure's 400 and a whole path fits. Their own size hints stay
    // out of the layout: a long text must not widen the window.
    for (int i : {2, 3}) {
        statusPanels[i]->setMinimumWidth(150);
        statusPanels[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    statusPanels[2]->setMaximumWidth(StatusBarModel::kWidths[2]);
    for (int i = 0; i < StatusBarModel::kPanels; ++i)
        bar->addWidget(statusPanels[i], i >= 2 ? 1 : 0);
    statusPanels[3]->installEventFilter(this);
    StandbyPanel = new QLabel(bar);
    StandbyPanel->setObjectName(QStringLiteral("StandbyPanel"));
    StandbyPanel->setFrameShape(QFrame::StyledPanel);
    StandbyPanel->hide();
    bar->addPermanentWidget(StandbyPanel);
    PlayLogButton = new QToolButton(bar);
    PlayLogButton->setObjectName(QStringLiteral("PlayLogButton"));
    PlayLogButton->setText(tr("播放记录"));
    PlayLogButton->setToolTip(tr("打开播放记录：每次播放的时间和结果"));
    bar->addPermanentWidget(PlayLogButton);
    connect(PlayLogButton, &QToolButton::clicked, this, [this] {
        if (onPlayLog)
            onPlayLog();
    });
}

void Tfplayer::showStandby(const QString &text)
{
    StandbyPanel->setText(text);
    StandbyPanel->setVisible(!text.isEmpty());
}

// Keeps the model's address, so the model has to live as long as the window refreshes from it. The
// texts of panels 0 to 2 are read from it at each refresh, while panel 3 is held as a copy in
// m_problem.
void Tfplayer::bindStatusBar(StatusBarModel &status)
{
    m_status = &status;
    // Takes over a failure that was reported before the window was bound, as the signal below
    // announces only later ones.
    m_problem = status.panel(3);
    connect(&status, &StatusBarModel::panelChanged, this, [this](int i, const QString &text) {
        // A failure stays until the next one or a click on it; starting the next file,
        // which clears the model's panel, does not hide it.
        if (i == 3 && !text.isEmpty())
            m_problem = text;
        refreshStatusPanels();
    });
    refreshStatusPanels();
}

void Tfplayer::refreshStatusPanels()
{
    if (!m_status)
        return;
    // These two panels copy the model. The tooltip repeats the text so that one cut off by the
    // panel's width can still be read.
    for (int i : {0, 2}) {
        statusPanels[i]->setText(m_status->panel(i));
        statusPanels[i]->setToolTip(m_status->panel(i));
    }
    // Without a scheduler the bells do not count as paused. When they are, the notice takes the
    // place of the play mode, whose own text comes back at the refresh that follows the end of the
    // pause.
    const bool paused = m_scheduler && !m_scheduler->modes().bellSystemOn();
    statusPanels[1]->setText(paused ? nextentry::kPaused : m_status->panel(1));
    statusPanels[1]->setStyleSheet(
        paused ? QStringLiteral("color: rgb(200,20,20); font-weight: bold;") : QString());
    // Shows the window's own copy, not the model's panel 3, which may already be empty again.
    statusPanels[3]->setText(m_problem);
    statusPanels[3]->setToolTip(m_problem);
    statusPanels[3]->setStyleSheet(
        m_problem.isEmpty() ? QString()
                            : QStringLiteral("background: rgb(200,20,20); color: white;"));
}

// Empties only the window's copy and leaves the model as it is. The next text for panel 3 that is
// not empty fills it again through the handler in bindStatusBar().
void Tfplayer::clearProblem()
{
    m_problem.clear();
    refreshStatusPanels();
}

void Tfplayer::setStatusWarning(bool on)
{
    m_statusWarning = on;
    statusPanels[3]->setToolTip(on ? tr("点击查看播放记录") : QString());
    statusPanels[3]->setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    statusPanels[3]->setStyleSheet(
        on ? QStringLiteral("QLabel { color: white; background: #c00000; }") : QString());
}

void Tfplayer::applyDayPlanColumns()
{
    // The widths are made for the Chinese texts. A column whose heading, or whose shown play
    // modes or weathers, are wider in the interface's language grows to hold them; the source
    // column, whose long paths are cut in any language, gives the room back down to a floor, so
    // that the columns still fit the grid.
    constexpr int kSourceFloor = 150;
    const QHeaderView *header = SGrid2->horizontalHeader();
    const QFontMetrics headings(header->font());
    const int headingMargins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin);
    const QFontMetrics rows(DayPlan::rowFont());
    // A cell's text keeps the item view's margin on either side.
    const int cellMargins = 2 * (SGrid2->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    auto widest = [&](std::initializer_list<QString> stored) {
        int w = 0;
        for (const QString &s : stored)
            w = std::max(w, rows.horizontalAdvance(Values::shown(s)) + cellMargins);
        return w;
    };
    int grown = 0;
    std::array<int, DayPlan::kColumns> widths{};
    for (int c = 0; c < DayPlan::kColumns; ++c) {
        widths[c] = DayPlan::columnWidth(c);
        if (DayPlan::isColumnHidden(c) || c == DayPlan::Source)
            continue;
        int wanted = std::max(
            widths[c],
            headings.horizontalAdvance(SGrid2->model()->headerData(c, Qt::Horizontal).toString()) +
                headingMargins);
        if (c == DayPlan::PlayMode)
            wanted = std::max(wanted, widest({Values::kModeSingle, Values::kModeSequential,
                                              Values::kModeRandom}));
        if (c == DayPlan::Weather)
            wanted = std::max(wanted, widest({Values::kWeatherAll, Values::kWeatherSunnyOnly,
                                              Values::kWeatherRainyOnly}));
        grown += wanted - widths[c];
        widths[c] = wanted;
    }
    widths[DayPlan::Source] = std::max(kSourceFloor, DayPlan::columnWidth(DayPlan::Source) - grown);
    for (int c = 0; c < DayPlan::kColumns; ++c) {
        if (DayPlan::isColumnHidden(c)) {
            SGrid2->setColumnHidden(c, true);
        } else {
            SGrid2->setColumnHidden(c, false);
            SGrid2->setColumnWidth(c, widths[c]);
        }
    }
}

void Tfplayer::bindScheduler(Scheduler &scheduler)
{
    m_scheduler = &scheduler;
    m_planView = new DayPlanView(this);
    m_planView->setSourceModel(&scheduler.dayPlan());
    SGrid2->setModel(m_planView);
    connect(&scheduler, &Scheduler::changed, this, &Tfplayer::refreshToolbar);
    connect(&scheduler, &Scheduler::ticked, this, [this] {
        // The tick falls on a frame's slot: the next frames are placed from it on the steady
        // clock, without reading the program's clock for every one.
        m_lastTickMs = m_frameClock.elapsed();
        // A frame due within a few milliseconds is drawn in the tick's wake-up.
        if (!TimerRender.isActive() || TimerRender.remainingTime() > kFrameShareMs)
            return;
        TimerRender.stop();
        TimerRenderTimer();
        if (renderWanted())
            armRender();
    });
    const OperatingModes &modes = scheduler.modes();
    for (auto signal : {&OperatingModes::bellSystemChanged, &OperatingModes::weatherChanged,
                        &OperatingModes::noMusicTodayChanged})
        connect(&modes, signal, this, [this] {
            refreshStatusPanels();
            refreshNowNext();
        });
    connect(&scheduler, &Scheduler::todayChanged, this, &Tfplayer::refreshNowNext);
    connect(&scheduler.dayPlan(), &QAbstractItemModel::modelReset, this, &Tfplayer::refreshNowNext);
    connect(&scheduler.dayPlan(), &QAbstractItemModel::dataChanged, this,
            &Tfplayer::refreshNowNext);
    connect(Comb1, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        m_scheduler->Comb1().select(index);
        m_scheduler->Comb1Change();
    });
    refreshToolbar();
    refreshStatusPanels();
    refreshNowNext();
}

void Tfplayer::refreshToolbar()
{
    if (!m_scheduler)
        return;
    const OperatingModes &modes = m_scheduler->modes();
    ToolButton2->setIcon(pictures::lock(modes.lockButton().picture));
    ToolButton2->setToolTip(QCoreApplication::translate(
        "OperatingModes", modes.lockButton().hint.toUtf8().constData()));
    ToolButton3->setIcon(pictures::toolbar(modes.weatherButton().picture));
    ToolButton3->setToolTip(QCoreApplication::translate(
        "OperatingModes", modes.weatherButton().hint.toUtf8().constData()));
    ToolButton3->setEnabled(modes.weatherButton().enabled);
    ToolButton5->setIcon(pictures::toolbar(modes.bellSystemButton().picture));
    ToolButton5->setToolTip(QCoreApplication::translate(
        "OperatingModes", modes.bellSystemButton().hint.toUtf8().constData()));
    ToolButton5->setEnabled(modes.bellSystemButton().enabled);

    const TimetableList &list = m_scheduler->Comb1();
    m_refreshing = true;
    QStringList shown;
    for (int i = 0; i < Comb1->count(); ++i)
        shown << Comb1->itemText(i);
    if (shown != list.items) {
        Comb1->clear();
        Comb1->addItems(list.items);
    }
    Comb1->setCurrentIndex(list.selectedIndex);
    Comb1->setEnabled(list.enabled);
    m_refreshing = false;
}

// Joins the volume and progress bars to the engine. The volume is sent on while the bar moves, a
// seek only on release. The engine is kept by address and has to outlive the window's use of it.
void Tfplayer::bindPlayer(PlayerEngine &engine)
{
    m_engine = &engine;
    connect(&engine, &PlayerEngine::changed, this, &Tfplayer::refreshPlayer);
    // Whether the current stream plays can change with any of these.
    connect(&engine, &PlayerEngine::changed, this, &Tfplayer::updateRenderTimer);
    connect(&engine, &PlayerEngine::streamChanged, this, &Tfplayer::updateRenderTimer);
    connect(&engine, &PlayerEngine::pausedChanged, this, &Tfplayer::updateRenderTimer);
    // valueChanged also comes when refreshPlayer() writes the engine's volume into the bar.
    // Without the check on m_refreshing that value would be sent straight back to the engine.
    connect(TrackBar4, &QSlider::valueChanged, this, [this](int v) {
        if (m_refreshing)
            return;
        // While an emergency holds the player, its sound stays at the volume it set.
        if (m_engine->refuseByHand()) {
            // The bar has already moved by now; the refresh puts its handle back to the engine's
            // volume.
            refreshPlayer();
            return;
        }
        m_engine->TrackBar4Change(v);
    });
    // A seek happens when the user lets go of the bar, not while dragging it. A click on the
    // groove puts the handle at the point clicked and holds it there like a drag, so the
    // seek to that point waits for the release too. Keys and the wheel move the bar without
    // seeking.
    connect(TrackBar3, &QSlider::sliderReleased, this,
            [this] { m_engine->TrackBar3MouseUp(TrackBar3->value()); });
    refreshPlayer();
}

// The handlers hold references, so both objects have to live for as long as the buttons can be
// clicked. The player buttons go straight to the commands; the three mode buttons pass through
// ModeButtons, which may ask something first.
void Tfplayer::bindCommands(Commands &commands, ModeButtons &modeButtons)
{
    connect(mp3_player, &QToolButton::clicked, this, [&commands] { commands.play(); });
    connect(mp3_stop, &QToolButton::clicked, this, [&commands] { commands.stop(); });
    connect(mp3_pause, &QToolButton::clicked, this, [&commands] { commands.pause(); });
    connect(ToolButton2, &QToolButton::clicked, this,
            [&modeButtons] { modeButtons.lockClicked(); });
    connect(ToolButton3, &QToolButton::clicked, this,
            [&modeButtons] { modeButtons.weatherClicked(); });
    connect(ToolButton5, &QToolButton::clicked, this,
            [&modeButtons] { modeButtons.bellSystemClicked(); });
}

void Tfplayer::refreshNowNext()
{
    if (!m_scheduler)
        return;
    const TodayState &today = m_scheduler->today();
    const nextentry::Result &r = today.next;
    if (NowNext->text() != r.text)
        NowNext->setText(r.text);
    const QString style = nowNextStyle(r.state);
    if (NowNext->styleSheet() != style)
        NowNext->setStyleSheet(style);
    if (m_planView)
        m_planView->setSoundingRow(r.state == nextentry::State::Playing ? r.row : 0);
    const QString schoolYear = calendar::schoolYearCaption(today.day);
    if (SchoolYear->text() != schoolYear) {
        SchoolYear->setText(schoolYear);
        SchoolYear->setVisible(!schoolYear.isEmpty());
    }
}

// Sees the events of the objects it was installed on, here the status bar's failure panel. Other
// buttons than the left one are left alone.
bool Tfplayer::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the last failure clears it; on a bell that did not sound it opens the log.
    if (watched == statusPanels[3] && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (m_statusWarning && onPlayLog)
            onPlayLog();
        // The failure is cleared only after the callback has returned, so it is still held while
        // the log is being opened.
        clearProblem();
    }
    // The base class decides whether the event goes on, so the label still gets its mouse release.
    return QMainWindow::eventFilter(watched, event);
}

// Copies the engine's state into the buttons, both bars and Label31. It does nothing before
// bindPlayer() and runs at each change the engine reports.
void Tfplayer::refreshPlayer()
{
    if (!m_engine)
        return;
    // The setters below emit valueChanged; the flag keeps the volume handler from answering them.
    m_refreshing = true;
    const PlayerButtons buttons = m_engine->buttons();
    mp3_player->setEnabled(buttons.play);
    mp3_stop->setEnabled(buttons.stop);
    mp3_pause->setEnabled(buttons.pause);
    TrackBar4->setValue(m_engine->volume());
    const ProgressBarModel &progress = m_engine->progress();
    // The range has to come before the value, because a slider clips its value to the range it
    // has. With a range still at 0 to 10, a position of 180 would end up as 10.
    TrackBar3->setRange(progress.min(), progress.max());
    // While the user holds the handle, playback must not pull it away; the value it has on release
    // is the one sought.
    if (!TrackBar3->isSliderDown())
        TrackBar3->setValue(progress.position());
    Label31->setText(m_engine->label31Text());
    Label31->setVisible(m_engine->label31Shown());
    m_refreshing = false;
}

// Connects the playing commands of the three list menus, the double clicks and the selections to
// the sequencer, then fills the lists. Adding, deleting and directory items are missing from the
// table below because bindMusicList() connects them.
void Tfplayer::bindSequencer(Sequencer &sequencer)
{
    m_sequencer = &sequencer;
    connect(&sequencer, &Sequencer::changed, this, &Tfplayer::refreshLists);

    // The menu commands, by the names the menus carry.
    const QList<QPair<QMenu *, QList<QPair<const char *, void (Sequencer::*)()>>>> commands = {
        {PopupMenu8,
         {{"N42", &Sequencer::N42Click},
          {"N43", &Sequencer::N43Click},
          {"N44", &Sequencer::N44Click},
          {"N45", &Sequencer::N45Click}}},
        {PopupMenu11,
         {{"N1", &Sequencer::N1Click},
          {"N2", &Sequencer::N2Click},
          {"MenuItem1", &Sequencer::MenuItem1Click},
          {"MenuItem2", &Sequencer::MenuItem2Click},
          {"MenuItem3", &Sequencer::MenuItem3Click},
          {"MenuItem4", &Sequencer::MenuItem4Click}}},
        {PopupMenu10,
         {{"N56", &Sequencer::N56Click},
          {"N57", &Sequencer::N57Click},
          {"N58", &Sequencer::N58Click},
          {"N59", &Sequencer::N59Click}}},
    };
    // The second half of each pair is a pointer to a Sequencer method, called through seq. An item
    // not found under its name is passed over without a message, so the names here must match
    // those given in buildRightPanel().
    for (const auto &menu : commands)
        for (const auto &item : menu.second)
            if (QAction *a = menu.first->findChild<QAction *>(QString::fromLatin1(item.first)))
                connect(a, &QAction::triggered, this,
                        [seq = m_sequencer, handler = item.second] { (seq->*handler)(); });

    // Double-click means sequential play on all three lists.
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { m_sequencer->N44Click(); });
    // The first press of a double click has already selected the row, so selectedIndex is up to
    // date when the handler runs.
    connect(DefaultListBox1, &QListWidget::itemDoubleClicked, this,
            [this] { m_sequencer->MenuItem1Click(); });
    connect(Listbox1, &QListWidget::itemDoubleClicked, this, [this] { m_sequencer->N56Click(); });

    // The selection is a value of the lists; the widgets report the user's choice.
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, [this] {
        // refreshLists() clears and sets the selection itself; those changes must not be written
        // back as choices of the user.
        if (m_refreshing)
            return;
        const QList<QTreeWidgetItem *> sel = ListView1->selectedItems();
        // -1 stands for no selection. refreshLists() reads the same value back to mark the row.
        m_sequencer->musicList().selectedIndex =
            sel.isEmpty() ? -1 : ListView1->indexOfTopLevelItem(sel.first());
    });
    // Qt reports -1 here when the list has no current row, the same value that selectedIndex uses
    // for none.
    connect(DefaultListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_refreshing)
            m_sequencer->defaultList().selectedIndex = row;
    });
    connect(Listbox1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_refreshing)
            m_sequencer->timedList().selectedIndex = row;
    });
    refreshLists();
}

// Connects the menu items that change the lists' contents. chooseSongs and chooseDirectory may be
// set from outside to replace the dialogs; otherwise Qt's file dialogs are used.
void Tfplayer::bindMusicList(MusicListController &controller)
{
    connect(&controller, &MusicListController::changed, this, &Tfplayer::refreshLists);
    // The choosers open where the list stands: the directory lists in their own directory,
    // the music list in the default directory, where the music usually is.
    if (!chooseSongs)
        chooseSongs = [this] {
            // A cancelled dialog gives an empty list, which goes to N38Click() as it is.
            return QFileDialog::getOpenFileNames(
                this, QString(), m_sequencer ? m_sequencer->defaultList().directory() : QString(),
                MusicListController::kAddSongsQtFilter);
        };
    // A chooser set from outside is looked up at each use and goes before the dialog. A cancelled
    // dialog gives an empty path, which is passed on. The handlers below copy this local lambda,
    // since they outlive the method.
    auto pickDirectory = [this](const DirectoryList &list) {
        return chooseDirectory
                   ? chooseDirectory()
                   : QFileDialog::getExistingDirectory(this, QString(), list.directory());
    };
    // Gives null for an unknown name, and the connects below do not check for that, so the names
    // have to match the menus built in buildRightPanel().
    auto action = [](QMenu *menu, const char *name) {
        return menu->findChild<QAction *>(QString::fromLatin1(name));
    };
    connect(action(PopupMenu8, "N38"), &QAction::triggered, this,
            [this, &controller] { controller.N38Click(chooseSongs()); });
    connect(action(PopupMenu8, "N40"), &QAction::triggered, this,
            [&controller] { controller.N40Click(); });
    connect(action(PopupMenu8, "N50"), &QAction::triggered, this,
            [&controller] { controller.N50Click(); });
    connect(action(PopupMenu11, "MenuItem5"), &QAction::triggered, this,
            [this, &controller, pickDirectory] {
                // The list whose directory the dialog opens in belongs to the sequencer; before
                // bindSequencer() the item does nothing.
                if (m_sequencer)
                    controller.MenuItem5Click(pickDirectory(m_sequencer->defaultList()));
            });
    connect(action(PopupMenu10, "N55"), &QAction::triggered, this,
            [this, &controller, pickDirectory] {
                if (m_sequencer)
                    controller.N55Click(pickDirectory(m_sequencer->timedList()));
            });
}

// Brings the song list and both directory lists in line with the sequencer. Contents are replaced
// only when they differ, which spares the scroll position; selections and tooltips are set each
// time.
void Tfplayer::refreshLists()
{
    if (!m_sequencer)
        return;
    // Emptying a list reports row -1. Without this flag the handlers would store it in
    // selectedIndex before that value is read below to restore the selection.
    m_refreshing = true;
    const MusicList &music = m_sequencer->musicList();
    // Lists of equal length are compared row by row, by path and id, and the loop ends at the
    // first difference.
    bool same = ListView1->topLevelItemCount() == music.count();
    for (int i = 0; same && i < music.count(); ++i) {
        const QTreeWidgetItem *item = ListView1->topLevelItem(i);
        same = item->text(1) == music.row(i).filepath &&
               item->text(2) == QString::number(music.row(i).id);
    }
    if (!same) {
        ListView1->clear();
        for (int i = 0; i < music.count(); ++i) {
            const MusicList::Row &r = music.row(i);
            ListView1->addTopLevelItem(
                new QTreeWidgetItem({r.filename, r.filepath, QString::number(r.id)}));
        }
    }
    ListView1->clearSelection();
    // topLevelItem() gives null for an index out of range, so -1 leaves nothing selected.
    if (QTreeWidgetItem *item = ListView1->topLevelItem(music.selectedIndex))
        item->setSelected(true);

    const std::pair<QListWidget *, DirectoryList *> lists[] = {
        {DefaultListBox1, &m_sequencer->defaultList()}, {Listbox1, &m_sequencer->timedList()}};
    // Both directory lists have the same shape, so one pass serves each pair of widget and model.
    for (const auto &[widget, list] : lists) {
        QStringList shown;
        for (int i = 0; i < widget->count(); ++i)
            shown << widget->item(i)->text();
        if (shown != list->names()) {
            widget->clear();
            widget->addItems(list->names());
        }
        widget->setCurrentRow(list->selectedIndex);
        widget->setToolTip(list->hint);
    }
    m_refreshing = false;
}

// Called from outside once the window is set up. Timer1 is started in step with the clock's
// seconds; the frame timer starts only if a frame is wanted already.
void Tfplayer::startTimers()
{
    startOnNextSecond(Timer1, m_clock);
    updateRenderTimer();
}

// The engine is tested first because the last condition uses it. Minimising needs a test of its
// own, since Qt still counts the widgets of a minimised window as visible.
bool Tfplayer::renderWanted()
{
    // 30 wake-ups a second would be the larger part of the program's idle cost: the timer
    // runs only while a frame can be drawn and seen.
    return m_engine && Panel4->hasVisualisers() && Panel4->isVisible() && !isMinimized() &&
           m_engine->library().ChannelIsActive(m_engine->currentStream()) == 1;
}

Tfplayer::~Tfplayer()
{
    // The children are hidden while QWidget's destructor runs, after this class is gone: the
    // panel's signal must not reach a slot of this class then.
    disconnect(Panel4, nullptr, this, nullptr);
}

// Takes the milliseconds of the clock's second and returns the wait until the next frame slot that
// is not too close. At position 40 of the tick's tenth the slot at 67 is next, so the wait is 27
// ms; just after a tick, at 0, it is 33.
int Tfplayer::msToNextFrame(int msec)
{
    // The position in the tick's tenth of a second; its frames lie at 0, 33 and 67 ms.
    const int tenth = Scheduler::kTickMs;
    // In C++ the remainder of a negative number is negative. Just after a full second the
    // difference may be -3, for instance; adding the tenth and taking the remainder again makes
    // that 97.
    const int at = ((msec - Scheduler::kTickLeadMs) % tenth + tenth) % tenth;
    // Never two frames within a few milliseconds: a frame drawn just ahead of its slot (in the
    // tick's wake-up) goes on to the slot after.
    for (const int slot : {33, 67, 100, 133})
        if (slot - at >= kFrameMinGapMs)
            return slot - at;
    // The slot at 133 is the next tenth's 33. At position 99 the slot at 100 is too close, and 133
    // gives a wait of 34 ms. Positions end at 99, so this line is reached only with a minimum gap
    // above 34.
    return 33;
}

// Starts the single shot for the next frame, placed from the last tick when that is recent and
// from the clock otherwise.
void Tfplayer::armRender()
{
    // A negative m_lastTickMs means that no tick has come yet, and -1 then leads to the clock
    // branch below.
    const qint64 sinceTick = m_lastTickMs < 0 ? -1 : m_frameClock.elapsed() - m_lastTickMs;
    // Two tick lengths are the limit, so one tick may be late without a change of method.
    // msToNextFrame() takes the lead off again, hence it is added here: 40 ms after the tick stays
    // position 40.
    if (sinceTick >= 0 && sinceTick < 2 * Scheduler::kTickMs)
        TimerRender.start(msToNextFrame(int(sinceTick) + Scheduler::kTickLeadMs));
    else // no tick lately (held up, or none running): the clock tells the phase
        TimerRender.start(msToNextFrame(m_clock.now().time().msec()));
}

void Tfplayer::updateRenderTimer()
{
    const bool wanted = renderWanted();
    if (wanted && !TimerRender.isActive())
        armRender();
    else if (!wanted && TimerRender.isActive())
        TimerRender.stop();
    // A track that ended or was stopped leaves no frozen frame behind; a pause keeps its frame.
    if (!wanted && m_engine && !m_engine->playbackPaused() &&
        m_engine->library().ChannelIsActive(m_engine->currentStream()) != 1)
        Panel4->showRest();
}

void Tfplayer::TimerRenderTimer()
{
    // A stream that played to its end stops without a word from the engine until its next
    // progress tick; the first frame that finds it silent stops the timer.
    if (!renderWanted()) {
        updateRenderTimer();
        return;
    }
    // renderWanted() has just confirmed that there is an engine, so m_engine needs no test of its
    // own here.
    Panel4->renderFrame(m_engine->library(), m_engine->currentStream());
}

// Runs each second: clock digits and date text first, then the now-and-next line, and the outside
// callback last, when the window already shows the new time.
void Tfplayer::Timer1Timer()
{
    // All texts come from one reading of the clock, so the digits cannot mix two moments, such as
    // the hour of 09:59:59 with the minutes of 10:00:00.
    const clocktexts::ClockTexts t = clocktexts::clockTexts(m_clock.now());
    LED1->setText(t.led1);
    LED2->setText(t.led2);
    LED3->setText(t.led3);
    StaticText12->setText(t.staticText);
    // The line depends on the time of day, so it can change without a signal from the plan or the
    // modes.
    refreshNowNext();
    if (onClockTick)
        onClockTick();
}

// Called by showEvent() the first time the window appears. The keyboard focus goes to the day plan
// instead of a button.
void Tfplayer::FormShow()
{
    if (m_scheduler)
        m_scheduler->chkhaveplayed();
    SGrid2->setFocus();
}

void Tfplayer::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Minimising and restoring change the answer of renderWanted(), so the frame timer is looked
    // at again.
    if (event->type() == QEvent::WindowStateChange)
        updateRenderTimer();
    // This event comes both when the window gains and when it loses the activation; only the gain
    // counts as the user being there.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        userPresent();
}

void Tfplayer::enterEvent(QEnterEvent *event)
{
    QMainWindow::enterEvent(event);
    userPresent();
}

// Reached when the window is activated and when the pointer enters it. Before bindPlayer() there
// is no engine and nothing happens.
void Tfplayer::userPresent()
{
    if (m_engine)
        m_engine->library().keepOutputAwake(kPresenceAwakeMs);
}

void Tfplayer::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    updateRenderTimer();
}

void Tfplayer::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    updateRenderTimer();
    // Show events come again each time a hidden window is shown; the flag lets FormShow() run for
    // the first one only.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Tfplayer::closeEvent(QCloseEvent *event)
{
    // The close box never ends the program: the bells must go on ringing.
    // The minimise is posted, as the original did, so that it happens after the close event.
    event->ignore();
    // The queued call runs from the event loop once this handler has returned, so the window does
    // not change its state in the middle of its close event.
    QMetaObject::invokeMethod(this, &QWidget::showMinimized, Qt::QueuedConnection);
}
