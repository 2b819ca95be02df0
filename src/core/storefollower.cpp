#include "core/storefollower.h"

#include "audio/musiclistcontroller.h"
#include "base/statusbarmodel.h"
#include "base/textrules.h"
#include "scheduler/scheduler.h"
#include "store/storeerror.h"
#include "store/zonetables.h"

#include <QCoreApplication>
#include <utility>

StoreFollower::StoreFollower(TDM &tdm, Scheduler &scheduler, MusicListController &musicList,
                             StatusBarModel &status, QObject *parent)
    : QObject(parent), m_tdm(tdm), m_scheduler(scheduler), m_musicList(musicList), m_status(status),
      m_link(tdm)
{
    connect(&m_link, &ServerLink::lost, this, [this] {
        m_gather.stop();
        m_pending.clear();
        m_status.setPanel(StatusBarModel::kPanels - 1, ServerLink::kAwayMessage);
    });
    connect(&m_link, &ServerLink::serverBackWhileOnCopy, this, [this] {
        m_status.setPanel(StatusBarModel::kPanels - 1, ServerLink::kRestartMessage);
    });
    connect(&m_link, &ServerLink::restored, this, [this] {
        // What changed meanwhile was announced to nobody: everything is read again.
        m_scheduler.refreshFromStore();
        m_musicList.getsonglist();
        m_status.setPanel(StatusBarModel::kPanels - 1, ServerLink::kBackMessage);
        m_tdm.refreshLocalCopy();
        emit followed();
    });
    m_gather.setSingleShot(true);
    m_gather.setInterval(kGatherMs);
    connect(&m_gather, &QTimer::timeout, this, &StoreFollower::apply);
    connect(&m_tdm, &TDM::storeChanged, this, &StoreFollower::take);
}

void StoreFollower::rereadBoundEntries(const QString &renamedTo)
{
    try {
        if (renamedTo.isEmpty())
            m_tdm.requeryEntries();
        else
            m_tdm.getgriddata(renamedTo);
    } catch (const StoreError &) {
        // The server went away meanwhile: the link says so and reads everything once it is back.
    }
}

QString StoreFollower::updatedBy(const QString &site)
{
    return QCoreApplication::translate("core", "作息时间表已由 %1 更新")
        .arg(site.isEmpty() ? QCoreApplication::translate("core", "另一台打铃电脑") : site);
}

void StoreFollower::take(const StoreChange &change)
{
    m_pending.append(change);
    if (!m_gather.isActive())
        m_gather.start();
}

void StoreFollower::apply()
{
    const QList<StoreChange> changes = std::exchange(m_pending, {});
    const QString active = trimBlanksAndControls(m_scheduler.activeTimetableName());
    // The timetable an open editor may have bound the shared entry query to.
    const QString bound = trimBlanksAndControls(m_tdm.boundTimetable());
    bool boundChanged = false;
    QString boundRenamedTo;
    QString renamedFrom;
    QString renamedTo;
    QString site;
    bool music = false;
    bool zones = false;
    bool plan = false;
    bool concerned = false;
    for (const StoreChange &c : changes) {
        // This copy's own change: only the local copy is written again.
        if (c.fromThisCopy)
            continue;
        if (c.table == QLatin1String("filelist")) {
            music = true;
            continue;
        }
        if (ZoneTables::tableNames().contains(c.table)) {
            zones = true;
            continue;
        }
        plan = true;
        const QString before = trimBlanksAndControls(c.timetableBefore);
        const QString after = trimBlanksAndControls(c.timetable);
        if (c.table == QLatin1String("scheduling") && before == active && !after.isEmpty() &&
            after != before) {
            renamedFrom = before;
            renamedTo = after;
        }
        // The running timetable's rows, or the calendar, which decides what today runs.
        const bool timetableRow =
            c.table == QLatin1String("sch_det") || c.table == QLatin1String("scheduling");
        if (timetableRow && !bound.isEmpty() && (before == bound || after == bound)) {
            boundChanged = true;
            if (c.table == QLatin1String("scheduling") && before == bound && !after.isEmpty() &&
                after != before)
                boundRenamedTo = after;
        }
        if (!timetableRow || before == active || after == active) {
            if (!concerned)
                site = c.site;
            concerned = true;
        }
    }
    int queryRuns = 0;
    const QMetaObject::Connection counting =
        connect(&m_tdm, &TDM::entryDataChanged, this, [&queryRuns] { ++queryRuns; });
    if (plan)
        m_scheduler.refreshFromStore(renamedFrom, renamedTo);
    disconnect(counting);
    // The rebuild reads the entry query again only when it is bound to the running timetable;
    // bound elsewhere (an open editor), it is read here. The editor's grid keeps a row that is
    // being edited (EntryGridModel).
    if (boundChanged && queryRuns == 0)
        rereadBoundEntries(boundRenamedTo);
    if (music)
        m_musicList.getsonglist();
    if (zones)
        emit zonesChanged();
    if (concerned)
        m_status.setPanel(StatusBarModel::kPanels - 1, updatedBy(site));
    // After the rebuild, so that the copy costs the bells no time.
    m_tdm.refreshLocalCopy();
    if (plan || music || zones)
        emit followed();
}
