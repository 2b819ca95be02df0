#include "gui/editing/tfradio_address.h"

#include "editing/radioaddressfile.h"
#include "platform/dialogs.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QWindow>

TFradio_address::TFradio_address(RadioAddressFile &file, Dialogs &dialogs, QWidget *owner)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      m_file(file), m_dialogs(dialogs)
{
    m_owner = owner;
    setWindowTitle(tr("网络广播地址编辑"));
    setModal(true);

    // The hint names what works here: editing and saving. Auditioning does not (see N1).
    Label1 = new QLabel(tr(kHint), this);
    Label1->setWordWrap(true);
    btn_save = new QPushButton(tr("&S.保存"), this);
    btn_save->setToolTip(tr("保存当前文件"));
    btn_save->setAutoDefault(false);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setToolTip(tr("光标放到那一行即选中那一条，点右键操作"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Station entries make no sound in this version: the two commands are shown, but
    // disabled, so that nobody waits for a sound that cannot come.
    N1 = new QAction(tr("试听"), this);
    N2 = new QAction(tr("停止"), this);
    N1->setEnabled(false);
    N2->setEnabled(false);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    m_panel0 = new QLabel(this);
    m_panel1 = new QLabel(this);
    m_panel0->setFixedWidth(320);
    m_panel1->setFixedWidth(400);
    m_panel0->setTextFormat(Qt::PlainText);
    StatusBar1->addWidget(m_panel0);
    StatusBar1->addWidget(m_panel1);

    Label1->setObjectName(QStringLiteral("Label1"));
    btn_save->setObjectName(QStringLiteral("btn_save"));
    Memo1->setObjectName(QStringLiteral("Memo1"));
    N1->setObjectName(QStringLiteral("N1"));
    N2->setObjectName(QStringLiteral("N2"));
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto *top = new QHBoxLayout;
    top->addWidget(Label1, 1);
    top->addWidget(btn_save);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->addLayout(top);
    layout->addWidget(Memo1, 1);
    layout->addWidget(StatusBar1);

    connect(btn_save, &QPushButton::clicked, this, &TFradio_address::btn_saveClick);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TFradio_address::Memo1Change);
    connect(Memo1, &QPlainTextEdit::cursorPositionChanged, this, &TFradio_address::showCaretLine);
    connect(Memo1, &QWidget::customContextMenuRequested, this, &TFradio_address::showMemoMenu);
    connect(N1, &QAction::triggered, this, &TFradio_address::N1Click);
    connect(N2, &QAction::triggered, this, &TFradio_address::N2Click);

    setFixedSize(740, 480);
    FormCreate();
}

void TFradio_address::FormCreate()
{
    Memo1->clear();
    // A file that cannot be read shows no lines; its save is refused, so it is not lost.
    m_file.load();
    Memo1->setPlainText(m_file.lines().join(QLatin1Char('\n')));
    // Has to come last: setPlainText() has just fired textChanged, and Memo1Change() enabled the
    // button although the user changed nothing.
    btn_save->setEnabled(false);
}

QString TFradio_address::chooseStation(QWidget *over)
{
    // Without `over`, the owner from the constructor or the last call stays in force.
    if (over)
        m_owner = over;
    // Blocks until the dialog closes. done() has by then run FormClose(), so the address returned
    // belongs to this closing.
    exec();
    return m_selectedStationAddress;
}

void TFradio_address::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Above its owner, though not its child: the names of the controls stay apart from the
    // owner's.
    if (m_owner && m_owner->windowHandle() && windowHandle())
        windowHandle()->setTransientParent(m_owner->windowHandle());
    FormShow();
}

void TFradio_address::FormShow()
{
    // Centres on the free area of the primary screen: for 1920 x 1040 at the origin, (959, 519)
    // minus the dialog's own centre (369, 239) puts the corner at (590, 280).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    btn_save->setEnabled(false);
    showCaretLine();
}

void TFradio_address::Memo1Change()
{
    btn_save->setEnabled(true);
}

QStringList TFradio_address::lines() const
{
    QStringList out;
    const QTextDocument *document = Memo1->document();
    // An empty document still has one block, which would come out as one empty line. Text ending
    // in a line break does keep its last empty line: "a", "b" and a final break give three.
    if (document->isEmpty())
        return out;
    // Block by block rather than toPlainText(), which would turn no-break spaces into blanks.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        out << block.text();
    return out;
}

void TFradio_address::btn_saveClick()
{
    QString error;
    if (!m_file.save(lines(), &error)) {
        m_dialogs.ShowError(error);
        return; // the save stays possible
    }
    btn_save->setEnabled(false);
}

void TFradio_address::N1Click() {}

void TFradio_address::N2Click() {}

QString TFradio_address::caretLine() const
{
    return Memo1->textCursor().block().text();
}

void TFradio_address::showCaretLine()
{
    m_panel0->setText(caretLine());
}

void TFradio_address::showMemoMenu(const QPoint &at)
{
    QMenu *menu = Memo1->createStandardContextMenu();
    // insertAction() with a null position appends, so an empty standard menu works too. Inserting
    // each item before the old first one keeps the order N1, N2, separator, standard items.
    QAction *first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    menu->insertAction(first, N1);
    menu->insertAction(first, N2);
    menu->insertSeparator(first);
    menu->exec(Memo1->mapToGlobal(at));
    // The standard menu belongs to the caller. N1 and N2 are children of the dialog and survive
    // its deletion, ready for the next menu.
    delete menu;
}

void TFradio_address::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TFradio_address::FormClose()
{
    N2Click();
    // Changes left unsaved would be lost at exit without a word: ask once, at the close.
    if (btn_save->isEnabled() && m_dialogs.AskYesNo(tr(kUnsavedQuestion)))
        btn_saveClick();
    m_selectedStationAddress = stationAddressOf(caretLine());
    emit stationChosen(m_selectedStationAddress);
}
