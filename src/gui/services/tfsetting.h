#pragma once

#include "base/duckingsettings.h"
#include "gui/services/zonespage.h"
#include "services/timesync.h"

#include <QDialog>

#include <functional>

class AlertsPage;
class AutostartPage;
class DuckingBox;
class Autostart;
class Clock;
class Dialogs;
class PasswordPage;
class RemotePage;
class StorePage;
class QTabWidget;
class Settings;
class ShutdownPage;
class SystemTimeSetter;
class TimeSyncPage;
class TDM;
class VolumePage;
namespace autoshutdown
{
class AutoShutdown;
}

// What the settings dialog works with; all of it outlives the dialog.
struct TfsettingParts {
    Settings &settings;
    Dialogs &dialogs;
    const Clock &clock;
    autoshutdown::AutoShutdown &autoShutdown;
    Autostart &autostart;
    SystemTimeSetter &timeSetter;
    std::function<bool()> askPassword; // the password prompt; true when accepted
    QString exePath;                   // what the autostart entry starts
    QStringList timeServers = defaultTimeServers();
    TimeSync::Options sntp = {};
    TDM *zoneStore = nullptr; // where the zones are kept; none: no tab "广播分区"
    ZonesPageHooks zoneHooks = {};
    // The running player takes saved ducking settings (queued to it); empty: only stored.
    std::function<void(const DuckingSettings &)> applyDucking = {};
};

// The settings dialog "系统设置" with its tabs. Created once; the tabs keep what the
// user set in them between showings, except the shutdown, the volume, the time status line,
// the web page's and the store's fields, which show what is armed or stored.
class Tfsetting : public QDialog
{
    Q_OBJECT
public:
    explicit Tfsetting(TfsettingParts parts, QWidget *parent = nullptr);

    PasswordPage *passwordPage() const { return m_passwordPage; }
    ShutdownPage *shutdownPage() const { return m_shutdownPage; }
    AutostartPage *autostartPage() const { return m_autostartPage; }
    VolumePage *volumePage() const { return m_volumePage; }
    TimeSyncPage *timeSyncPage() const { return m_timeSyncPage; }
    RemotePage *remotePage() const { return m_remotePage; }
    StorePage *storePage() const { return m_storePage; }
    AlertsPage *alertsPage() const { return m_alertsPage; }
    ZonesPage *zonesPage() const { return m_zonesPage; } // null without a store
    DuckingBox *duckingBox() const { return m_duckingBox; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();

    QTabWidget *PageControl1;
    PasswordPage *m_passwordPage;
    ShutdownPage *m_shutdownPage;
    AutostartPage *m_autostartPage;
    VolumePage *m_volumePage;
    TimeSyncPage *m_timeSyncPage;
    RemotePage *m_remotePage;
    StorePage *m_storePage;
    AlertsPage *m_alertsPage;
    ZonesPage *m_zonesPage = nullptr;
    DuckingBox *m_duckingBox;
};
