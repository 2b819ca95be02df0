/*
 * Shows the tips that DailyTips manages and passes the user's clicks on to it. The window keeps no
 * tip of its own: a handler calls its counterpart in m_tips, and showTip then reads text and
 * position back. Failed writes are reported through m_dialogs, and the window returns to what
 * m_tips holds.
 */
#include "gui/services/tfreminder.h"

#include "base/settings.h"
#include "platform/dialogs.h"
#include "services/dailytips.h"
#include "store/storeerror.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

// The dialog gets no parent, so `owner` does not delete it. The owner is kept as a plain pointer
// and used at each showing, so it has to be alive whenever the window is shown.
Tfreminder::Tfreminder(DailyTips &tips, Dialogs &dialogs, QWidget *owner)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      m_tips(tips), m_dialogs(dialogs)
{
    m_owner = owner;
    setWindowTitle(tr("每日提醒"));
    setModal(false);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    QFont tipFont = Memo1->font();
    // A quarter larger than the normal font: 12 points become 15.
    tipFont.setPointSizeF(tipFont.pointSizeF() * 1.25);
    Memo1->setFont(tipFont);
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_ArrowLeft), tr("上一条"), this);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_ArrowRight), tr("下一条"), this);
    CheckBox1 = new QCheckBox(tr("启动时提醒"), this);
    Button1 = new QPushButton(QStringLiteral("add"), this);
    Button2 = new QPushButton(QStringLiteral("save"), this);
    // Hidden widgets take no room in the layout, yet both buttons stay connected to their slots
    // below.
    Button1->hide();
    Button2->hide();
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    m_position = new QLabel(this);
    m_position->setFixedWidth(270);
    StatusBar1->addWidget(m_position);

    Memo1->setObjectName(QStringLiteral("Memo1"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2->setObjectName(QStringLiteral("Button2"));
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // one of them.
    for (QPushButton *b : {BitBtn1, BitBtn2, Button1, Button2})
        b->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CheckBox1);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);

    connect(BitBtn1, &QPushButton::clicked, this, &Tfreminder::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfreminder::BitBtn2Click);
    // clicked, unlike toggled, is not sent by setChecked. FormShow and the failure path of
    // CheckBox1Click can therefore set the box without writing the setting again.
    connect(CheckBox1, &QCheckBox::clicked, this, &Tfreminder::CheckBox1Click);
    connect(Button1, &QPushButton::clicked, this, &Tfreminder::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tfreminder::Button2Click);

    setFixedSize(440, 250);
}

// windowHandle() is null for a widget that has no native window yet, so both sides are checked
// before the two windows are tied together.
void Tfreminder::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Above its owner, though not its child: the names of the controls stay apart from the
    // owner's.
    if (m_owner && m_owner->windowHandle() && windowHandle())
        windowHandle()->setTransientParent(m_owner->windowHandle());
    FormShow();
}

void Tfreminder::FormShow()
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Has to come before the reads below, so that the box and the text show the state m_tips has
    // after its own FormShow.
    m_tips.FormShow();
    CheckBox1->setChecked(m_tips.remindChecked());
    showTip();
}

// Has to follow each call that may change the current tip, or text and position would show the
// previous one.
void Tfreminder::showTip()
{
    Memo1->setPlainText(m_tips.text());
    m_position->setText(m_tips.positionText());
}

void Tfreminder::BitBtn1Click()
{
    m_tips.BitBtn1Click();
    showTip();
}

void Tfreminder::BitBtn2Click()
{
    m_tips.BitBtn2Click();
    showTip();
}

void Tfreminder::CheckBox1Click()
{
    try {
        // The box has already changed when clicked arrives, so isChecked() is the new choice.
        m_tips.CheckBox1Click(CheckBox1->isChecked());
    } catch (const SettingsWriteError &e) {
        // The box shows what the file holds: the write did not happen.
        CheckBox1->setChecked(m_tips.remindChecked());
        m_dialogs.ShowError(QString::fromStdString(e.what()));
    }
}

void Tfreminder::Button1Click()
{
    try {
        m_tips.Button1Click(Memo1->toPlainText());
    } catch (const StoreError &e) {
        m_dialogs.ShowError(e.message());
    }
    // Runs after a failure too: the editor then shows the tip as m_tips holds it, not the text
    // that could not be added.
    showTip();
}

void Tfreminder::Button2Click()
{
    try {
        m_tips.Button2Click(Memo1->toPlainText());
    } catch (const StoreError &e) {
        m_dialogs.ShowError(e.message());
    }
    // As after adding, the text is read back from m_tips whether or not the store took it.
    showTip();
}
