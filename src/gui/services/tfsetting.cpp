/*
 * Puts the settings pages together as tabs of one dialog and hands each page the services it
 * needs. The constructor builds everything once, including the zones page if there is a store for
 * it. Each showing then runs FormShow, which has the pages that mirror stored or live state read
 * it again. Saving is left to the pages.
 */
#include "gui/services/tfsetting.h"

#include "gui/services/alertspage.h"
#include "gui/services/autostartpage.h"
#include "gui/services/duckingbox.h"
#include "gui/services/passwordpage.h"
#include "gui/services/remotepage.h"
#include "gui/services/shutdownpage.h"
#include "gui/services/storepage.h"
#include "gui/services/timesyncpage.h"
#include "gui/services/volumepage.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

// `parts` is a copy, but its references still point to the caller's objects. The callbacks are
// copied into the pages that share them, while sntp and zoneHooks go to one page each and are
// moved.
Tfsetting::Tfsetting(TfsettingParts parts, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setWindowTitle(tr("系统设置"));
    setModal(true);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    m_passwordPage = new PasswordPage(parts.settings, parts.dialogs, PageControl1);
    m_shutdownPage = new ShutdownPage(parts.settings, parts.dialogs, parts.clock,
                                      parts.autoShutdown, parts.askPassword, PageControl1);
    m_autostartPage = new AutostartPage(parts.autostart, parts.exePath, parts.dialogs,
                                        parts.askPassword, PageControl1);
    m_volumePage = new VolumePage(parts.settings, parts.dialogs, PageControl1);
    m_duckingBox = new DuckingBox(parts.settings, parts.dialogs, parts.applyDucking, m_volumePage);
    // Index 1 places the box right after the first item of the volume page. The cast gives null if
    // that page has no box layout, and the box is then not inserted.
    if (auto *volumeLayout = qobject_cast<QBoxLayout *>(m_volumePage->layout()))
        volumeLayout->insertWidget(1, m_duckingBox);
    m_timeSyncPage = new TimeSyncPage(parts.settings, parts.timeSetter, parts.dialogs,
                                      parts.timeServers, std::move(parts.sntp), PageControl1);
    m_remotePage = new RemotePage(parts.settings, parts.dialogs, parts.askPassword, PageControl1);
    m_storePage = new StorePage(parts.settings, parts.dialogs, parts.askPassword, PageControl1);
    PageControl1->addTab(m_passwordPage, tr("修改密码"));
    PageControl1->addTab(m_shutdownPage, tr("定时关机"));
    PageControl1->addTab(m_autostartPage, tr("开机运行"));
    PageControl1->addTab(m_volumePage, tr("初始音量"));
    PageControl1->addTab(m_timeSyncPage, tr("时间同步"));
    PageControl1->addTab(m_remotePage, tr("网页遥控"));
    PageControl1->addTab(m_storePage, tr("共享数据库"));
    m_alertsPage = new AlertsPage(parts.settings, parts.dialogs, parts.askPassword, PageControl1);
    // Its form is longer than the dialog is high: it scrolls inside its tab.
    auto *alertsScroll = new QScrollArea(PageControl1);
    alertsScroll->setObjectName(QStringLiteral("AlertsScroll"));
    // Lets the form follow the width of the tab instead of keeping its own size.
    alertsScroll->setWidgetResizable(true);
    alertsScroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes over ownership of the page, which was created as a child of
    // PageControl1.
    alertsScroll->setWidget(m_alertsPage);
    PageControl1->addTab(alertsScroll, tr("报警通知"));
    // Without a store m_zonesPage stays null, which the size below and FormShow both test for.
    if (parts.zoneStore) {
        m_zonesPage = new ZonesPage(*parts.zoneStore, parts.dialogs, parts.askPassword,
                                    std::move(parts.zoneHooks), PageControl1);
        PageControl1->addTab(m_zonesPage, tr("广播分区"));
    }
    // Chosen by widget, so it does not depend on the order of the tabs. It applies to the first
    // showing; later ones open on the tab last used, since FormShow does not select one.
    PageControl1->setCurrentWidget(m_autostartPage);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    // Wide enough for every tab's caption side by side, in the interface's language: at least
    // the width made for the Chinese captions, wider where the translated ones need it. The
    // zones' lists want the height.
    const QMargins margins = layout->contentsMargins();
    // With captions 700 wide, margins of 9 on each side and a frame of 1, this gives 700 + 18 + 2
    // = 720. That exceeds the minimum of 660 without zones, but with zones the minimum of 760
    // wins.
    const int tabsWidth = PageControl1->tabBar()->sizeHint().width() + margins.left() +
                          margins.right() +
                          2 * PageControl1->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    if (m_zonesPage)
        setFixedSize(std::max(760, tabsWidth), 460);
    else
        setFixedSize(std::max(660, tabsWidth), 300);
}

void Tfsetting::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// The password, autostart and alerts pages are not refreshed here. A page added later that shows
// stored values needs its own call in this list. The store page ignores the call while its
// connection test is running.
void Tfsetting::FormShow()
{
    m_shutdownPage->FormShow();
    m_volumePage->FormShow();
    m_duckingBox->FormShow();
    m_timeSyncPage->FormShow();
    m_remotePage->FormShow();
    m_storePage->FormShow();
    if (m_zonesPage)
        m_zonesPage->FormShow();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
