#pragma once

#include "store/serverlink.h"
#include "store/tdm.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class MusicListController;
class Scheduler;
class StatusBarModel;

// Follows the changes other bell PCs make to a shared store: the changes announced within a
// short span are taken together, then the timetable list and today's day plan are rebuilt
// (Scheduler::refreshFromStore), the music list is read again, and the status bar names the
// site that changed the running timetable or today's calendar; an open editor's timetable is
// read again when it changed (its grid keeps a row being edited); the local copy is written again
// after every change. Changes this copy made itself are otherwise left alone: the command that
// made them has refreshed what they touch. While the server
// cannot be reached the status bar says so and the bells ring from the day plan already
// loaded; once it answers again everything is read anew. UI thread only.
class StoreFollower : public QObject
{
    Q_OBJECT
public:
    // The status line after another site changed what runs today.
    static QString updatedBy(const QString &site);
    // How long changes are gathered before one rebuild.
    static constexpr int kGatherMs = 30;

    StoreFollower(TDM &tdm, Scheduler &scheduler, MusicListController &musicList,
                  StatusBarModel &status, QObject *parent = nullptr);

    ServerLink &link() { return m_link; }

signals:
    // The day plan and the lists were rebuilt after changes from other sites.
    void followed();
    // Another site changed the zones, their groups or an entry's zones.
    void zonesChanged();

private:
    void take(const StoreChange &change);
    void apply();
    void rereadBoundEntries(const QString &renamedTo);

    TDM &m_tdm;
    Scheduler &m_scheduler;
    MusicListController &m_musicList;
    StatusBarModel &m_status;
    ServerLink m_link;
    QTimer m_gather;
    QList<StoreChange> m_pending;
};
