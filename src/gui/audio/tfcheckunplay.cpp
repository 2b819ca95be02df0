/*
 * Lets the user pick a directory, lists its candidate files and drives an UnplayableFileCheck over
 * them. Starting a check empties the results and locks the directory and start buttons; from then
 * on the signals of `m_check` move the bar, add a line for each unplayable file and finally write
 * the summary. `m_directory` is the state shared by the list, the chooser and the check, while
 * Edit1 shows it between checks and the current file during one. Closing the dialog by any of its
 * usual ways cancels the check.
 */
#include "gui/audio/tfcheckunplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace
{

// Returns an empty string when the user cancels, which Button8Click takes as "keep the present
// directory".
QString chooseWithDialog(QWidget *parent, const QString &start)
{
    // Qt's own dialog (not the desktop's) for the same look everywhere; its "新建文件夹"
    // button makes a new directory.
    return QFileDialog::getExistingDirectory(
        parent, QCoreApplication::translate("Tfcheckunplay", "选择音乐目录"), start,
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

} // namespace

// The dialog has no Qt parent, so `owner` does not delete it; whoever creates it sees to its
// lifetime. `owner` is kept as a plain pointer and used on each show, so it must still exist then.
TFcheckunplay::TFcheckunplay(AudioLibrary &audio, QWidget *owner)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      chooseDirectory(chooseWithDialog), m_check(audio)
{
    m_owner = owner;
    setWindowTitle(tr("检查不能播放的音乐文件，以免播放时出错"));
    setModal(true);

    m_banner = new QLabel(tr("如果发现目录里有不能播放的文件请删除，以免播放时出错"), this);
    QFont bold = m_banner->font();
    bold.setBold(true);
    m_banner->setFont(bold);
    m_banner->setStyleSheet(QStringLiteral("color: #0000ff;"));
    Button8 = new QPushButton(tr("选择音乐目录     "), this);
    Button9 = new QPushButton(tr("开始检查(*.WAV;*.MP3)   "), this);
    Button10 = new QPushButton(tr("停止检查"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setReadOnly(true);
    DefaultListBox1 = new QListWidget(this);
    DefaultListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setFormat(tr("已检查 %v / %m"));
    // A range of 0 to 0 would turn the bar into Qt's moving busy indicator; 0 to 1 at value 0
    // draws an empty bar.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    ProgressBar1->setAlignment(Qt::AlignCenter);
    ProgressBar1->setTextVisible(false); // until a check has run: nothing checked to tell of
    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    Label1->setStyleSheet(QStringLiteral("color: #0000ff;"));
    QFont big = Label1->font();
    big.setBold(true);
    Label1->setFont(big);

    m_banner->setObjectName(QStringLiteral("Banner"));
    Button8->setObjectName(QStringLiteral("Button8"));
    Button9->setObjectName(QStringLiteral("Button9"));
    Button10->setObjectName(QStringLiteral("Button10"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    DefaultListBox1->setObjectName(QStringLiteral("DefaultListBox1"));
    Memo1->setObjectName(QStringLiteral("Memo1"));
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    Label1->setObjectName(QStringLiteral("Label1"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // one of them.
    for (QPushButton *b : {Button8, Button9, Button10})
        b->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button8);
    buttons->addWidget(Button9);
    buttons->addWidget(Button10);
    buttons->addStretch();
    auto *lists = new QGridLayout;
    lists->addWidget(new QLabel(tr("目录中的音乐文件："), this), 0, 0);
    lists->addWidget(new QLabel(tr("不能播放的文件："), this), 0, 1);
    lists->addWidget(DefaultListBox1, 1, 0);
    lists->addWidget(Memo1, 1, 1);
    lists->setColumnStretch(0, 2);
    lists->setColumnStretch(1, 3);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_banner);
    layout->addLayout(buttons);
    layout->addWidget(Edit1);
    layout->addLayout(lists, 1);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Label1);

    connect(Button8, &QPushButton::clicked, this, &TFcheckunplay::Button8Click);
    connect(Button9, &QPushButton::clicked, this, &TFcheckunplay::Button9Click);
    connect(Button10, &QPushButton::clicked, this, &TFcheckunplay::Button10Click);
    // `this` is the receiver in these connections, so a signal emitted on another thread would be
    // queued to the UI thread, where the widgets may be touched.
    connect(&m_check, &UnplayableFileCheck::progress, this, &TFcheckunplay::onProgress);
    connect(
        &m_check, &UnplayableFileCheck::unplayable, this,
        [this](const QString &, filecheck::Verdict, const QString &line) { onUnplayable(line); });
    connect(&m_check, &UnplayableFileCheck::finished, this, &TFcheckunplay::onFinished);

    setFixedSize(760, 540);
    setChecking(false);
    // Until a directory is chosen the list shows the working directory.
    setDirectory(QDir::currentPath());
    DefaultListBox1->setToolTip(QString());
}

void TFcheckunplay::mp3_checkClick()
{
    // exec runs its own event loop until the dialog closes, so the signals of the check and the
    // application's timers are still delivered meanwhile.
    exec();
}

void TFcheckunplay::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Above its owner, though not its child: the names of the controls stay apart from the
    // owner's.
    if (m_owner && m_owner->windowHandle() && windowHandle())
        windowHandle()->setTransientParent(m_owner->windowHandle());
    FormShow();
}

void TFcheckunplay::FormShow()
{
    // Centres the dialog by subtracting its own middle from the screen's: a usable area of 1920 x
    // 1040 at the origin has its centre at (959, 519), the 760 x 540 dialog at (379, 269), so it
    // moves to (580, 250).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    if (!m_check.isRunning())
        Label1->clear();
    fillFileList();
}

void TFcheckunplay::setDirectory(const QString &directory)
{
    // Must be set before fillFileList, which reads the member and takes no argument.
    m_directory = directory;
    Edit1->setText(directory);
    fillFileList();
}

void TFcheckunplay::fillFileList()
{
    DefaultListBox1->clear();
    for (const filecheck::Candidate &file : filecheck::listCandidates(m_directory))
        DefaultListBox1->addItem(file.name());
}

void TFcheckunplay::Button8Click()
{
    // An unset std::function would throw when called, so it is tested along with the running
    // check.
    if (m_check.isRunning() || !chooseDirectory)
        return;
    const QString chosen = chooseDirectory(this, m_directory);
    if (chosen.isEmpty())
        return;
    // Removes doubled separators and dot segments: "/music//old/../new" becomes "/music/new".
    setDirectory(QDir::cleanPath(chosen));
    DefaultListBox1->setToolTip(tr("默认目录") + m_directory);
}

void TFcheckunplay::Button9Click()
{
    if (m_check.isRunning())
        return;
    fillFileList(); // the directory as it is now
    // With no candidates nothing is started, and the results of an earlier check stay on display.
    if (DefaultListBox1->count() == 0)
        return;
    Memo1->clear();
    Label1->clear();
    ProgressBar1->setRange(0, DefaultListBox1->count());
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(true);
    // The buttons switch only when the check really started; after a refusal the user can still
    // choose a directory or try again.
    if (m_check.start(m_directory))
        setChecking(true);
}

void TFcheckunplay::Button10Click()
{
    // Stop is disabled at once so that it is asked for a single time; the other two buttons come
    // back in onFinished.
    m_check.cancel();
    Button10->setEnabled(false);
}

void TFcheckunplay::setChecking(bool checking)
{
    Button8->setEnabled(!checking);
    Button9->setEnabled(!checking);
    Button10->setEnabled(checking);
}

void TFcheckunplay::onProgress(int done, int total, const QString &path)
{
    // The range goes first because QProgressBar ignores a value outside its present range.
    ProgressBar1->setRange(0, total);
    ProgressBar1->setValue(done);
    Edit1->setText(path);
}

void TFcheckunplay::onUnplayable(const QString &line)
{
    Memo1->appendPlainText(line);
}

void TFcheckunplay::onFinished(const UnplayableFileCheck::Summary &summary)
{
    setChecking(false);
    Edit1->setText(m_directory);
    // An empty total would give the range 0 to 0, the busy indicator again, so the maximum is at
    // least 1.
    ProgressBar1->setRange(0, std::max(1, summary.total));
    ProgressBar1->setValue(summary.checked);
    // Button9Click emptied the memo before the start, so text in it comes from this check.
    const bool found = !Memo1->toPlainText().trimmed().isEmpty();
    QString text;
    // The label is built from up to three parts. Stopped after 3 of 10 files with none bad, it
    // gives the "3 / 10" sentence and then the one limited to the files checked, because the plain
    // "nothing found" text would claim too much.
    if (summary.cancelled)
        text = tr("检查已停止，已检查 %1 / %2。").arg(summary.checked).arg(summary.total);
    if (found)
        text += tr(kFoundText);
    else if (summary.cancelled)
        text += tr("已检查的文件中没有发现不能播放的音乐。");
    else
        text += tr(kNothingFoundText);
    if (summary.skipped > 0)
        text += tr("（%1 个文件在检查时已不存在，已跳过）").arg(summary.skipped);
    Label1->setText(text);
}

// Escape, the close button and reject all end up here, which makes it the one place to cancel.
void TFcheckunplay::done(int result)
{
    m_check.cancel();
    QDialog::done(result);
}
