#pragma once

#include "remote/httpresponse.h"
#include "store/tdm.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QString>

class Core;

// The web page's part on the core's thread: what the page shows and what it asks the program
// to do. The web server's thread reaches it only by queued calls and gets values back; nothing
// here touches a connection. Core's thread only.
class RemoteActs : public QObject
{
    Q_OBJECT
public:
    explicit RemoteActs(Core &core, QObject *parent = nullptr);

    // The page's state, without the session's token.
    QJsonObject state() const;
    // The page asks every second while it is open and seen: someone there may audition or
    // start an alarm, which a resting output would hold up by its waking.
    void pageSeen();
    // One of the page's commands, checked already for its session and token (not the login,
    // logout or all-clear): status 200 when done, otherwise the refusal to send.
    http::Response command(const QByteArray &path, const QJsonObject &args,
                           const QHostAddress &peer);
    // The all-clear, once the password typed again was found right.
    http::Response allClear(const QHostAddress &peer);
    // The page changed the store through a connection of its own: the day plan, the lists and
    // any open editor follow as after another PC's change. A database server announces such
    // changes itself; a store file does not, so they are told here.
    void storeEdited(const QList<StoreChange> &changes);
    // How a worker opens a connection of its own to the program's store.
    ConnectionSpec storeSpec() const;

signals:
    // Something the page shows changed: a launch, a sound's start or end, a mode, the
    // timetables, the day plan after a store change, the emergency, the standby state.
    void changed();

private:
    Core &m_core;
    // What the core reported last.
    QString m_musicPath;
    QString m_readingPath;
};
