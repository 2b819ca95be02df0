/*
 * Keeps watch on the data module's server connection and reconnects after a loss. A single-shot
 * timer drives it: check() tests the live connection, and after a failure tryAgain() probes from a
 * worker thread, whose result returns through queueCall to probed(), which reopens the real
 * connection. Each outcome arms the timer again, except once the server's return has been reported
 * to a program running from its local copy.
 */
#include "store/serverlink.h"

#include "base/queuedcall.h"
#include "base/settings.h"
#include "store/pgstore.h"
#include "store/tdm.h"

#include <QSqlQuery>
#include <algorithm>

ServerLink::ServerLink(TDM &tdm, QObject *parent) : QObject(parent), m_tdm(tdm)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_reachable)
            check();
        else
            tryAgain();
    });
    // Always armed: the data module may open its connection after this was made.
    m_timer.start(kCheckMs);
}

bool ServerLink::answers()
{
    QSqlDatabase db = m_tdm.Conn1();
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    return q.exec(QStringLiteral("select 1")) && q.next();
}

bool ServerLink::check()
{
    if (m_tdm.runningFromLocalCopy()) {
        if (!m_copyToldBack)
            probeFromCopy();
        return false;
    }
    if (!m_tdm.isServerStore()) {
        m_timer.start(kCheckMs);
        return true;
    }
    if (!m_reachable) {
        tryAgain();
        return m_reachable;
    }
    // A select on an open connection is the test, since isOpen() alone can stay true after the
    // server has gone.
    if (answers()) {
        m_timer.start(kCheckMs);
        return true;
    }
    m_reachable = false;
    m_backoff = kFirstBackoffMs;
    emit lost();
    m_timer.start(m_backoff);
    return false;
}

void ServerLink::tryAgain()
{
    // No timer is needed here: the probe under way arms it when its result arrives.
    if (m_probing)
        return;
    // The settings are copied out first because a QSqlDatabase may be used only in the thread that
    // created it.
    const QSqlDatabase db = m_tdm.Conn1();
    const QString host = db.hostName();
    const int port = db.port();
    const QString name = db.databaseName();
    const QString user = db.userName();
    const QString password = db.password();
    const QString options = db.connectOptions();
    const QString driver = db.driverName();
    if (m_probe.joinable())
        m_probe.join();
    m_probing = true;
    m_probe = std::thread([=] {
        const QString connection =
            QStringLiteral("tolvane-probe-%1").arg(reinterpret_cast<quintptr>(this));
        // The inner block destroys the probe object before removeDatabase, which needs the
        // connection to be unused.
        bool answered = false;
        {
            QSqlDatabase probe = QSqlDatabase::addDatabase(driver, connection);
            probe.setHostName(host);
            probe.setPort(port);
            probe.setDatabaseName(name);
            probe.setUserName(user);
            probe.setPassword(password);
            probe.setConnectOptions(options);
            answered = probe.open();
            probe.close();
        }
        QSqlDatabase::removeDatabase(connection);
        queueCall(this, [this, answered] { probed(answered); });
    });
}

void ServerLink::probed(bool answered)
{
    m_probing = false;
    if (answered && m_tdm.reopenServerConnection() && answers()) {
        m_reachable = true;
        m_backoff = kFirstBackoffMs;
        emit restored();
        m_timer.start(kCheckMs);
        return;
    }
    // Failed attempts double the wait from 1000 ms to 2000, 4000, 8000 and 16000, then hold it at
    // 30000.
    m_backoff = std::min(m_backoff * 2, kMaxBackoffMs);
    m_timer.start(m_backoff);
}

void ServerLink::probeFromCopy()
{
    if (m_probing) {
        m_timer.start(kCheckMs);
        return;
    }
    const StoreSettings settings = Settings(m_tdm.dataDirectory()).readStore();
    if (m_probe.joinable())
        m_probe.join();
    m_probing = true;
    m_probe = std::thread([=] {
        QString ignored;
        const bool answered = openPostgresStore(settings, &ignored).isValid();
        queueCall(this, [this, answered] {
            m_probing = false;
            if (answered && !m_copyToldBack) {
                m_copyToldBack = true;
                emit serverBackWhileOnCopy();
                return;
            }
            m_backoff = std::min(m_backoff * 2, kMaxBackoffMs);
            m_timer.start(m_backoff);
        });
    });
}

// The worker uses this object, so it must end first; a connection attempt still running delays the
// destructor.
ServerLink::~ServerLink()
{
    if (m_probe.joinable())
        m_probe.join();
}
