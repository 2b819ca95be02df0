#include "core/storefollower.h"

#include "audio/musiclistcontroller.h"
#include "base/statusbarmodel.h"
#include "base/textrules.h"
#include "scheduler/scheduler.h"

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

QString StoreFollower::updatedBy(const QString &site)
{
    return QStringLiteral("作息时间表已由 %1 更新")
        .arg(site.isEmpty() ? QStringLiteral("另一台打铃电脑") : site);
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
    QString renamedFrom;
    QString renamedTo;
    QString site;
    bool music = false;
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
        if (!timetableRow || before == active || after == active) {
            if (!concerned)
                site = c.site;
            concerned = true;
        }
    }
    if (plan)
        m_scheduler.refreshFromStore(renamedFrom, renamedTo);
    if (music)
        m_musicList.getsonglist();
    if (concerned)
        m_status.setPanel(StatusBarModel::kPanels - 1, updatedBy(site));
    // After the rebuild, so that the copy costs the bells no time.
    m_tdm.refreshLocalCopy();
    if (plan || music)
        emit followed();
}
