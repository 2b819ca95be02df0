/*
 * Puts the program into the notification area: an icon whose picture and tip tell the bell
 * system's state, and a menu whose items show or hide the window or call the handlers the program
 * has set. The setters store what they are told and leave the picture to refreshIcon, which picks
 * the most urgent of the stored states, so they may be called in any order. Menu items and clicks
 * on the icon end in the same N5Click and N18Click, which keep the two check marks opposite to
 * each other.
 */
#include "gui/main/trayicon.h"

#include "gui/main/pictures.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QWidget>

TrayIcon::TrayIcon(QWidget &window, QObject *parent) : QObject(parent), m_window(window)
{
    PopupMenu4 = new QMenu(&window);
    N5 = PopupMenu4->addAction(tr("显示Tolvane (&S)"));
    N18 = PopupMenu4->addAction(tr("隐藏Tolvane (&H)"));
    N3 = PopupMenu4->addAction(tr("帮助 (&P)"));
    N7 = PopupMenu4->addAction(tr("退出 (&C)"));
    // Made apart from addAction so that it can be inserted ahead of N5: the emergency item stands
    // first, with a separator below it. NPlayLog is placed the same way, just above N7.
    NEmergency = new QAction(tr("紧急广播 (&E)"), PopupMenu4);
    NEmergency->setObjectName(QStringLiteral("NEmergency"));
    PopupMenu4->insertAction(N5, NEmergency);
    PopupMenu4->insertSeparator(N5);
    connect(NEmergency, &QAction::triggered, this, [this] {
        if (onEmergency)
            onEmergency();
    });
    PopupMenu4->setObjectName(QStringLiteral("PopupMenu4"));
    N5->setObjectName(QStringLiteral("N5"));
    N18->setObjectName(QStringLiteral("N18"));
    N3->setObjectName(QStringLiteral("N3"));
    N7->setObjectName(QStringLiteral("N7"));
    N5->setCheckable(true);
    N18->setCheckable(true);
    // The marks start as if the window were shown; from then on N5Click and N18Click alone move
    // them.
    N5->setChecked(true);
    N18->setChecked(false);

    m_icon = new QSystemTrayIcon(pictures::application(), this);
    m_icon->setToolTip(kTip);
    // Qt opens the menu at the pointer on a right click.
    m_icon->setContextMenu(PopupMenu4);

    connect(N5, &QAction::triggered, this, &TrayIcon::N5Click);
    connect(N18, &QAction::triggered, this, &TrayIcon::N18Click);
    connect(N3, &QAction::triggered, this, [this] {
        if (onHelp)
            onHelp();
    });
    connect(N7, &QAction::triggered, this, [this] {
        if (onExit)
            onExit();
    });
    connect(m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::iconclick);

    NPlayLog = new QAction(tr("播放记录 (&L)"), PopupMenu4);
    NPlayLog->setObjectName(QStringLiteral("NPlayLog"));
    PopupMenu4->insertAction(N7, NPlayLog);
    connect(NPlayLog, &QAction::triggered, this, [this] {
        if (onPlayLog)
            onPlayLog();
    });
}

void TrayIcon::setSoundWarning(bool on, const QString &tip)
{
    // True only on the step from off to on. A repeated warning with another tip renews the icon
    // and the tip but raises no second balloon; after an off the next one counts as new.
    const bool raised = on && !m_soundWarning;
    m_soundWarning = on;
    m_warningTip = on ? tip : QString();
    refreshIcon();
    if (!raised)
        return;
    // Counts the raisings, also on a desktop that shows no balloons.
    ++m_messagesShown;
    if (QSystemTrayIcon::supportsMessages())
        m_icon->showMessage(tr("铃声未响"), tip, QSystemTrayIcon::Warning, 30000);
}

namespace
{

// A red disc with a white bar: unmistakable at any size of the notification area.
QIcon emergencyIcon()
{
    QPixmap red(64, 64);
    red.fill(Qt::transparent);
    QPainter p(&red);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xd0, 0, 0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(2, 2, 60, 60);
    p.setBrush(Qt::white);
    p.drawRect(14, 26, 36, 12);
    p.end();
    return QIcon(red);
}

} // namespace

void TrayIcon::refreshIcon()
{
    // A running emergency outranks everything until the all-clear; a bell that did not sound
    // outranks the paused badge; once each is over, the icon tells the bell system's state.
    if (!m_emergency.isEmpty()) {
        // The warning and the paused state stay stored meanwhile, so setEmergency with an empty
        // name brings the right one back without being told again.
        m_icon->setIcon(emergencyIcon());
        m_icon->setToolTip(kTip + tr(" - 紧急广播：") + m_emergency);
        return;
    }
    if (m_soundWarning) {
        m_icon->setIcon(m_window.style()->standardIcon(QStyle::SP_MessageBoxWarning));
        m_icon->setToolTip(kTip + QStringLiteral(" - ") + m_warningTip);
        return;
    }
    m_icon->setIcon(m_bellSystemOn ? pictures::application() : pictures::applicationPaused());
    m_icon->setToolTip(m_bellSystemOn ? kTip : tr(kPausedTip));
}

TrayIcon::~TrayIcon()
{
    // The body runs before QObject deletes its children, so m_icon still exists here.
    remove();
}

bool TrayIcon::add()
{
    // Set whatever the desktop offers; the return value alone tells whether there is a
    // notification area now.
    m_added = true;
    m_icon->show();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::remove()
{
    m_added = false;
    m_icon->hide();
}

void TrayIcon::N5Click()
{
    // Triggering a checkable action has already toggled its own mark, so choosing N5 twice would
    // clear it. Both marks are therefore set outright.
    N5->setChecked(true);
    N18->setChecked(false);
    // showNormal brings back a minimised window as well as a hidden one; raise and activateWindow
    // then put it in front with the focus.
    m_window.showNormal();
    m_window.raise();
    m_window.activateWindow();
}

void TrayIcon::N18Click()
{
    N5->setChecked(false);
    N18->setChecked(true);
    m_window.hide();
}

void TrayIcon::iconclick(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger: // left button
        // A window on screen goes; a hidden or minimised one comes back in front.
        if (m_window.isVisible() && !m_window.isMinimized())
            N18Click();
        else
            N5Click();
        break;
    case QSystemTrayIcon::Context: // right button: the menu opens by itself
        m_window.raise();
        break;
    // A double or middle click changes nothing.
    default:
        break;
    }
}

void TrayIcon::setBellSystemOn(bool on)
{
    m_bellSystemOn = on;
    refreshIcon();
}

void TrayIcon::setEmergency(const QString &name)
{
    m_emergency = name;
    refreshIcon();
}

QString TrayIcon::toolTip() const
{
    return m_icon->toolTip();
}

QIcon TrayIcon::icon() const
{
    return m_icon->icon();
}
