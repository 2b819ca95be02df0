/*
 * Builds the entry editor's window by hand and gathers its controls into one EntryForm, which
 * Btn_addClick passes to EntryEditor. Opening runs open(), then showEvent(), then FormShow(),
 * which sets fresh times and reloads the grid. Two controls double as storage for the form:
 * statusPanel0 holds the song path, and Edit2 holds either the directory or the text file. Edits
 * in the grid reach the same EntryEditor through two callbacks on the model. Adding, deleting and
 * closing first commit the row being edited and stop if that is refused.
 */
#include "gui/editing/tfschplaymp3.h"

#include "store/values.h"

#include "base/textrules.h"
#include "editing/entryeditor.h"
#include "editing/entrygridmodel.h"
#include "gui/editing/entrygrid.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "store/tdm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
// Used both to display the two time fields and to write the form's start and end texts, so what
// the user sees is what is handed over, such as "07:05:00" with leading zeros.
const QString kTimeFormat = QStringLiteral("HH:mm:ss");
// Index 0 is Monday and 6 is Sunday, the same order as CheckBox and the form's weekdays. The macro
// only marks the texts for translation; tr() in buildPanel looks them up, and the context given
// here must stay the class name for that to work.
const char *const kDayCaptions[7] = {
    QT_TRANSLATE_NOOP("Tfschplaymp3", "周一"), QT_TRANSLATE_NOOP("Tfschplaymp3", "周二"),
    QT_TRANSLATE_NOOP("Tfschplaymp3", "周三"), QT_TRANSLATE_NOOP("Tfschplaymp3", "周四"),
    QT_TRANSLATE_NOOP("Tfschplaymp3", "周五"), QT_TRANSLATE_NOOP("Tfschplaymp3", "周六"),
    QT_TRANSLATE_NOOP("Tfschplaymp3", "周日")};

// Hands back the pointer it was given, so a control can be created, named and stored in one
// expression. It takes actions as well as widgets.
template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}
} // namespace

// The order matters: buildGrid hands m_model to the grid, so the model comes first, and RB1Click
// at the end touches controls that buildPanel creates. The window is the parent of the model and
// the controls, so Qt deletes them with it.
Tfschplaymp3::Tfschplaymp3(EntryEditor &editor, TDM &tdm, Dialogs &dialogs, const Clock &clock,
                           QWidget *parent)
    : QDialog(parent), m_editor(editor), m_tdm(tdm), m_dialogs(dialogs), m_clock(clock)
{
    setObjectName(QStringLiteral("Tfschplaymp3"));
    setWindowTitle(tr(kCaption));
    resize(1000, 600);
    m_model = new EntryGridModel(tdm, false, this);
    // The model does not save by itself here: a changed row and changed zones both go to the
    // EntryEditor, and its answer goes back to the model.
    m_model->poster = [this](EntryRecord &row) { return m_editor.post(row); };
    m_model->zoneWriter = [this](int id, const QString &zones) {
        return m_editor.setZones(id, zones);
    };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    buildPanel();
    layout->addWidget(Panel1);
    buildGrid();
    layout->addWidget(DBGridEh1, 1);
    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    // More than a display: form() reads the song path back from this label's text, so any other
    // message put here would be taken for a path.
    statusPanel0 = named(new QLabel(StatusBar1), "statusPanel0");
    statusPanel0->setFixedWidth(800);
    StatusBar1->addWidget(statusPanel0);
    statusPanel1 = named(new QLabel(StatusBar1), "statusPanel1");
    StatusBar1->addWidget(statusPanel1, 1);
    layout->addWidget(StatusBar1);
    connect(m_model, &EntryGridModel::noticeChanged, statusPanel1, &QLabel::setText);
    // The timetable renamed on another bell PC while this window is open: new entries go under
    // its new name.
    connect(m_model, &EntryGridModel::renamedElsewhere, this,
            [this](const QString &from, const QString &to) {
                // A hidden window needs no update, because open() sets both the name and the
                // caption the next time. The editor's name is trimmed before comparing, so blanks
                // around it do not hide a match.
                if (isVisible() && trimBlanksAndControls(m_editor.timetable) == from) {
                    m_editor.timetable = to;
                    setWindowTitle(to);
                }
            });

    // FormCreate: the first choices.
    RB1->setChecked(true);
    // setChecked() does not emit clicked, the signal the handler is connected to, so the handler
    // is called by hand to enable the controls that belong to a single song.
    RB1Click();
}

Tfschplaymp3::~Tfschplaymp3() = default;

// Creates the upper panel in three columns (what and when, what sounds, the buttons) and connects
// its signals. The values set here are starting values: they are not set again on a later opening,
// except for the times, which FormShow renews.
void Tfschplaymp3::buildPanel()
{
    Panel1 = named(new QWidget(this), "Panel1");
    auto *grid = new QGridLayout(Panel1);
    grid->setContentsMargins(0, 0, 0, 0);

    // What and when.
    auto *when = new QGroupBox(tr("主题和时间"), Panel1);
    auto *whenLayout = new QGridLayout(when);
    edit1 = named(new QComboBox(when), "edit1");
    // The presets are suggestions: form() takes the current text, so a subject typed by the user
    // counts just as well.
    edit1->setEditable(true);
    edit1->addItems(editing::kPresetSubjects);
    edit1->setMinimumWidth(160);
    TimeEdit1 = named(new QTimeEdit(when), "TimeEdit1");
    TimeEdit2 = named(new QTimeEdit(when), "TimeEdit2");
    for (QTimeEdit *t : {TimeEdit1, TimeEdit2}) {
        t->setDisplayFormat(kTimeFormat);
        // Stepping past the end of a range goes round instead of stopping, so an hour of 23 steps
        // up to 00.
        t->setWrapping(true);
    }
    Comb2 = named(new QComboBox(when), "Comb2");
    // Each item shows the stored text in the interface's language and carries it as its data.
    for (const QString &weather : editing::kWeathersShown)
        Comb2->addItem(Values::shown(weather), weather);
    whenLayout->addWidget(new QLabel(tr("主题"), when), 0, 0);
    whenLayout->addWidget(edit1, 0, 1, 1, 3);
    whenLayout->addWidget(new QLabel(tr("开始"), when), 1, 0);
    whenLayout->addWidget(TimeEdit1, 1, 1);
    whenLayout->addWidget(new QLabel(tr("结束"), when), 1, 2);
    whenLayout->addWidget(TimeEdit2, 1, 3);
    whenLayout->addWidget(new QLabel(tr("天气"), when), 2, 0);
    whenLayout->addWidget(Comb2, 2, 1);
    auto *days = new QHBoxLayout;
    for (int d = 0; d < 7; ++d) {
        CheckBox[d] = new QCheckBox(tr(kDayCaptions[d]), when);
        CheckBox[d]->setObjectName(QStringLiteral("CheckBox%1").arg(d + 1));
        // Ticks indexes 0 to 4, Monday to Friday, and leaves Saturday and Sunday clear.
        CheckBox[d]->setChecked(d < 5);
        days->addWidget(CheckBox[d]);
    }
    whenLayout->addLayout(days, 3, 0, 1, 4);
    // Where it sounds: names typed or ticked in the button's menu; none is the default output.
    ZoneEdit = named(new QLineEdit(when), "ZoneEdit");
    ZoneEdit->setPlaceholderText(tr("默认输出（不分区）"));
    ZoneEdit->setToolTip(tr("区域或区域组的名称，用顿号分开；“全部”为所有区域。"
                            "目前只有单曲在所选区域播放，目录、列表和朗读仍在默认输出播放"));
    ZoneButton = named(new QToolButton(when), "ZoneButton");
    ZoneButton->setText(tr("选择…"));
    // A click opens the menu at once, and aboutToShow refills it just before, so the ticks follow
    // what is typed in ZoneEdit at that moment.
    ZoneButton->setPopupMode(QToolButton::InstantPopup);
    ZoneMenu = new QMenu(ZoneButton);
    ZoneButton->setMenu(ZoneMenu);
    connect(ZoneMenu, &QMenu::aboutToShow, this, &Tfschplaymp3::fillZoneMenu);
    whenLayout->addWidget(new QLabel(tr("播放区域"), when), 4, 0);
    whenLayout->addWidget(ZoneEdit, 4, 1, 1, 2);
    whenLayout->addWidget(ZoneButton, 4, 3);
    grid->addWidget(when, 0, 0);

    // What sounds.
    auto *what = new QGroupBox(tr("播放内容"), Panel1);
    auto *whatLayout = new QGridLayout(what);
    RB1 = named(new QRadioButton(tr("播放单曲"), what), "RB1");
    RB2 = named(new QRadioButton(tr("播放列表"), what), "RB2");
    RB3 = named(new QRadioButton(tr("播放目录 "), what), "RB3");
    RB5 = named(new QRadioButton(tr("文本朗读"), what), "RB5");
    btn_open = named(new QPushButton(tr("选择歌曲"), what), "btn_open");
    btn_open->setToolTip(tr("打开文件"));
    chk_dump = named(new QCheckBox(tr("循环播放"), what), "chk_dump");
    Comb1 = named(new QComboBox(what), "Comb1");
    // As with the weather, the shown text may be translated, so the stored text travels as item
    // data, and form() reads the data.
    for (const QString &mode : editing::kPlayModes)
        Comb1->addItem(Values::shown(mode), mode);
    Edit2 = named(new QLineEdit(what), "Edit2");
    Edit2->setReadOnly(true);
    Edit2->setPlaceholderText(tr("所选的目录或文本文件"));
    Edit2->setMinimumWidth(260);
    whatLayout->addWidget(RB1, 0, 0);
    whatLayout->addWidget(btn_open, 0, 1);
    whatLayout->addWidget(chk_dump, 0, 2);
    whatLayout->addWidget(RB2, 1, 0);
    whatLayout->addWidget(RB3, 1, 1);
    whatLayout->addWidget(RB5, 1, 2);
    whatLayout->addWidget(new QLabel(tr("播放方式"), what), 2, 0);
    whatLayout->addWidget(Comb1, 2, 1);
    whatLayout->addWidget(Edit2, 3, 0, 1, 3);
    btn_radio = named(new QPushButton(tr("广播地址…"), what), "btn_radio");
    btn_radio->setToolTip(tr("网络广播地址编辑"));
    whatLayout->addWidget(btn_radio, 2, 2);
    grid->addWidget(what, 0, 1);

    auto *buttons = new QVBoxLayout;
    BitBtn1 = named(new QPushButton(tr("语音初始化"), Panel1), "BitBtn1");
    Btn_add = named(new QPushButton(tr("增加列表"), Panel1), "Btn_add");
    Btn_add->setToolTip(tr("增加到列表"));
    Btn_close = named(new QPushButton(tr("退    出"), Panel1), "Btn_close");
    Btn_close->setToolTip(tr("关闭"));
    Btn_add->setDefault(false);
    Btn_add->setAutoDefault(false);
    // A push button inside a dialog becomes auto-default by itself, and Enter in a field could
    // then press it. Switching this off keeps Enter from adding an entry or closing the window
    // while the user is typing.
    for (QPushButton *b : {BitBtn1, Btn_add, Btn_close}) {
        b->setAutoDefault(false);
        b->setMinimumHeight(30);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    grid->addLayout(buttons, 0, 2);

    Label1 = named(
        new QLabel(tr("如果要进行文本朗读，先要进行语音初始化，设置好语音朗读基本条件。"), Panel1),
        "Label1");
    Label1->setStyleSheet(QStringLiteral("color: blue;"));
    grid->addWidget(Label1, 1, 0, 1, 3);

    connect(Btn_add, &QPushButton::clicked, this, &Tfschplaymp3::Btn_addClick);
    connect(Btn_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_open, &QPushButton::clicked, this, &Tfschplaymp3::btn_openClick);
    // The hook may be unset, in which case the button does nothing.
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        if (openSpeechSetup)
            openSpeechSetup();
    });
    // The returned address replaces the earlier one even when it is empty.
    connect(btn_radio, &QPushButton::clicked, this, [this] {
        if (chooseStation)
            SelectedStationAddress = chooseStation(this);
    });
    connect(RB1, &QRadioButton::clicked, this, &Tfschplaymp3::RB1Click);
    connect(RB2, &QRadioButton::clicked, this, &Tfschplaymp3::RB2Click);
    // The directory and text choosers open on a mouse release only, also over a button that
    // is already chosen; choosing by keyboard opens nothing.
    RB3->installEventFilter(this);
    RB5->installEventFilter(this);
}

// Sets up the grid on the model made in the constructor, and its right-click menu. Test-play, stop
// and delete go to the EntryEditor; N5 acts on the model.
void Tfschplaymp3::buildGrid()
{
    DBGridEh1 = named(new EntryGrid(this), "DBGridEh1");
    DBGridEh1->setToolTip(tr("直接在表格中修改或点右键操作"));
    DBGridEh1->setEntryModel(m_model);
    DBGridEh1->setContextMenuPolicy(Qt::CustomContextMenu);

    PopupMenu1 = named(new QMenu(this), "PopupMenu1");
    N2 = named(PopupMenu1->addAction(tr("试听")), "N2");
    N3 = named(PopupMenu1->addAction(tr("停止")), "N3");
    PopupMenu1->addSeparator();
    N1 = named(PopupMenu1->addAction(tr("删除记录")), "N1");
    N5 = named(PopupMenu1->addAction(tr("修改歌曲名")), "N5");
    connect(N2, &QAction::triggered, this, [this] { m_editor.N2Click(); });
    connect(N3, &QAction::triggered, this, [this] { m_editor.N3Click(); });
    // The row being edited is saved before a deletion; if it is refused, nothing is deleted and
    // the user stays on that row.
    connect(N1, &QAction::triggered, this, [this] {
        if (DBGridEh1->commitPendingRow())
            m_editor.N1Click();
    });
    connect(N5, &QAction::triggered, this, &Tfschplaymp3::N5Click);
    connect(DBGridEh1, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // The cell under the pointer becomes current before the menu opens. Over empty space the
        // current cell stays as it was, and the menu still opens.
        const QModelIndex at = DBGridEh1->indexAt(p);
        if (at.isValid())
            DBGridEh1->setCurrentIndex(at);
        PopupMenu1->popup(DBGridEh1->viewport()->mapToGlobal(p));
    });
}

// The name must be set before exec(), since exec() shows the window and blocks until it closes.
// The return value is the dialog's result code.
int Tfschplaymp3::open(const QString &timetable)
{
    m_editor.timetable = timetable;
    setWindowTitle(timetable);
    return exec();
}

void Tfschplaymp3::showEvent(QShowEvent *event)
{
    // Centred on the desktop.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
    QDialog::showEvent(event);
}

// Runs from showEvent on each opening, so the reused window starts with current times, locked
// sources, fresh rows and no old notice, while the rest of the panel keeps its values.
void Tfschplaymp3::FormShow()
{
    const QTime now = m_clock.now().time();
    // Proposes an entry starting in half an hour and lasting five minutes. QTime wraps at
    // midnight: opened at 23:40:00, it proposes 00:10:00 to 00:15:00.
    TimeEdit1->setTime(now.addSecs(30 * 60));
    TimeEdit2->setTime(now.addSecs(35 * 60));
    m_model->lockSources();
    m_model->reload();
    m_model->clearNotice();
    if (m_model->rowCount() > 0) {
        // The query's position may be negative when it stands on no row; qMax then selects the
        // first row. The check above ensures there is one.
        const int current = qMax(0, m_tdm.Q_mp3().currentIndex());
        DBGridEh1->setCurrentIndex(m_model->index(current, EntryGridModel::Name));
    }
}

// Copies the controls without judging them. Both paths are filled in whatever the source, so
// f.source tells which one counts; a single song is the fallback when none of the other three
// buttons is chosen.
editing::EntryForm Tfschplaymp3::form() const
{
    editing::EntryForm f;
    f.subject = edit1->currentText();
    f.start = TimeEdit1->time().toString(kTimeFormat);
    f.end = TimeEdit2->time().toString(kTimeFormat);
    for (int d = 0; d < 7; ++d)
        f.weekdays[d] = CheckBox[d]->isChecked();
    if (RB2->isChecked())
        f.source = editing::Source::MusicList;
    else if (RB3->isChecked())
        f.source = editing::Source::Directory;
    else if (RB5->isChecked())
        f.source = editing::Source::TextFile;
    else
        f.source = editing::Source::SingleSong;
    f.songPath = statusPanel0->text();
    f.chosenPath = Edit2->text();
    // Item data, not the visible text, so a translated interface does not change what is stored.
    // The weather is also passed through weatherStored().
    f.playMode = Comb1->currentData().toString();
    f.loop = chk_dump->isChecked();
    f.weather = Values::weatherStored(Comb2->currentData().toString());
    f.zones = ZoneEdit->text();
    return f;
}

// Rebuilds the menu from nothing each time, so zones and groups changed since the last opening
// appear. The text in ZoneEdit is the one record of the choice: ticks are parsed from it and
// written back to it.
void Tfschplaymp3::fillZoneMenu()
{
    ZoneMenu->clear();
    const ZoneSetup setup = m_editor.zoneSetup();
    QList<ZoneTarget> chosen;
    setup.parse(ZoneEdit->text(), chosen);
    auto add = [&](const QString &name, ZoneTarget target) {
        QAction *a = ZoneMenu->addAction(name);
        a->setCheckable(true);
        // Set before the connection below, so ticking the zones already chosen does not run the
        // handler and rewrite the text.
        a->setChecked(chosen.contains(target));
        // Captures the target by value because the action outlives this call. Setup and text are
        // read again on each toggle. Removing before appending prevents duplicates: with targets
        // [A, B], ticking C gives [A, B, C], and unticking A then gives [B, C].
        connect(a, &QAction::toggled, this, [this, target](bool on) {
            const ZoneSetup now = m_editor.zoneSetup();
            QList<ZoneTarget> targets;
            now.parse(ZoneEdit->text(), targets);
            targets.removeAll(target);
            if (on)
                targets << target;
            ZoneEdit->setText(now.describe(targets));
        });
    };
    // Without zones the menu holds one disabled line instead of opening empty; groups are not
    // offered either.
    if (setup.zones.isEmpty()) {
        ZoneMenu->addAction(QStringLiteral("还没有区域（系统设置→广播分区）"))->setEnabled(false);
        return;
    }
    add(ZoneSetup::kAllName, {ZoneTarget::Kind::All, 0});
    ZoneMenu->addSeparator();
    for (const ZoneGroupRow &g : setup.groups)
        add(g.name, {ZoneTarget::Kind::Group, g.id});
    // The second separator is left out when there are no groups, as it would directly follow the
    // first.
    if (!setup.groups.isEmpty())
        ZoneMenu->addSeparator();
    for (const ZoneRow &z : setup.zones)
        add(z.name, {ZoneTarget::Kind::Zone, z.id});
}

void Tfschplaymp3::Btn_addClick()
{
    // A row being edited in the grid is saved first; a refusal keeps the user there.
    if (!DBGridEh1->commitPendingRow())
        return;
    // After a successful add the song path is cleared, so the next song has to be chosen anew; the
    // other fields stay for a similar entry. After a refusal the path stays too, for another try.
    if (m_editor.Btn_addClick(form()))
        statusPanel0->clear();
}

// Cancelling keeps the song chosen before, unlike the directory and text choosers, which clear
// their path first.
void Tfschplaymp3::btn_openClick()
{
    const QString path =
        chooseSong
            ? chooseSong()
            : QFileDialog::getOpenFileName(this, QString(), QString(),
                                           tr("音频文件(*.MP3,*.WAV) (*.MP3 *.WAV *.mp3 *.wav)"));
    if (!path.isEmpty())
        statusPanel0->setText(path);
}

void Tfschplaymp3::RB1Click()
{
    btn_open->setEnabled(true);
    Comb1->setEnabled(false);
    Edit2->setEnabled(false);
    chk_dump->setEnabled(true);
}

void Tfschplaymp3::RB2Click()
{
    // An empty music list brings a warning but does not undo the choice; the controls are still
    // switched to list playing.
    if (m_tdm.musicCount() == 0)
        m_dialogs.ShowMessageWarning(editing::shownMessage(editing::kEmptyMusicList));
    btn_open->setEnabled(false);
    Comb1->setEnabled(true);
    chk_dump->setEnabled(false);
}

// Edit2 is shared with the text file, so it is cleared before the chooser opens: a path of the
// other kind cannot remain, and cancelling leaves it empty.
void Tfschplaymp3::RB3MouseUp()
{
    btn_open->setEnabled(false);
    Comb1->setEnabled(true);
    chk_dump->setEnabled(false);
    Edit2->setEnabled(true);
    Edit2->clear();
    const QString dir = chooseDirectory
                            ? chooseDirectory()
                            : QFileDialog::getExistingDirectory(this, QString(), QString());
    if (!dir.isEmpty())
        Edit2->setText(dir);
}

void Tfschplaymp3::RB5MouseUp()
{
    Edit2->setEnabled(true);
    chk_dump->setEnabled(false);
    Edit2->clear();
    const QString file = chooseTextFile
                             ? chooseTextFile()
                             : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                            tr("文本文件(*.txt) (*.txt)"));
    if (!file.isEmpty())
        Edit2->setText(file);
}

// The unlocking lasts until FormShow locks the sources again at the next opening.
void Tfschplaymp3::N5Click()
{
    m_model->unlockSources();
}

bool Tfschplaymp3::eventFilter(QObject *watched, QEvent *event)
{
    // Watches the two radio buttons without swallowing the event: it goes on to the base class and
    // the button still handles its own click.
    if (event->type() == QEvent::MouseButtonRelease && (watched == RB3 || watched == RB5)) {
        auto *button = static_cast<QRadioButton *>(watched);
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Releasing outside the button is how a user abandons a click, so that opens no chooser;
        // neither does another mouse button.
        if (mouse->button() == Qt::LeftButton && button->rect().contains(mouse->pos())) {
            // The button takes its click first; the chooser opens once that is done.
            QTimer::singleShot(
                0, this, watched == RB3 ? &Tfschplaymp3::RB3MouseUp : &Tfschplaymp3::RB5MouseUp);
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The close button, Esc and the title bar all lead to reject(), which calls done(), so this one
// check covers every one of these ways out.
void Tfschplaymp3::done(int result)
{
    // A row still being edited is saved before the window goes; when the save is refused the
    // window stays open on that row, with the typed values, until it is corrected or dropped.
    if (!DBGridEh1->commitPendingRow())
        return;
    QDialog::done(result);
}
