/*
 * Turns bell failures and other events into messages and sends them by mail and webhook from a
 * background thread. AlertQueue::raise puts an event in an in-memory inbox; the worker moves it
 * into a database table, merging repeats of a kind into one pending row, and sends the rows that
 * are due through alerts::deliver, with growing waits between tries. Callers and worker share the
 * inbox and configuration under one mutex, and the counters as atomics. The free functions do the
 * wording, signing and reading of settings; AlertTester uses them to send one test message without
 * the table.
 */
#include "services/alerts.h"

#include "base/queuedcall.h"
#include "store/sqlstatement.h"
#include "store/storeerror.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QSqlError>
#include <QSqlRecord>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// Ties a kind to its key, which goes into the table, the settings and the webhook, and to its
// title, which is both the text of the mails and the lookup text for translations.
struct KindName {
    alerts::Kind kind;
    const char *key;
    const char *title;
};

// A changed key would no longer match rows already queued or event lists already configured. A
// kind without a row here has an empty key and title. selectableKinds returns the kinds in this
// order.
const KindName kKinds[] = {
    {alerts::Kind::Silent, "silent", QT_TRANSLATE_NOOP("alerts", "铃声无声")},
    {alerts::Kind::Missing, "missing", QT_TRANSLATE_NOOP("alerts", "铃声文件不存在")},
    {alerts::Kind::CannotPlay, "cannotplay", QT_TRANSLATE_NOOP("alerts", "铃声不能播放")},
    {alerts::Kind::NoDevice, "nodevice", QT_TRANSLATE_NOOP("alerts", "没有声音设备, 铃声未响")},
    {alerts::Kind::NoSpeech, "nospeech", QT_TRANSLATE_NOOP("alerts", "语音未设置, 朗读未响")},
    {alerts::Kind::Missed, "missed", QT_TRANSLATE_NOOP("alerts", "错过的铃声")},
    {alerts::Kind::Emergency, "emergency", QT_TRANSLATE_NOOP("alerts", "紧急广播开始")},
    {alerts::Kind::AllClear, "allclear", QT_TRANSLATE_NOOP("alerts", "紧急广播解除")},
    {alerts::Kind::Standby, "standby", QT_TRANSLATE_NOOP("alerts", "备用电脑已接管")},
    {alerts::Kind::StoreLost, "storelost", QT_TRANSLATE_NOOP("alerts", "共享数据库连接中断")},
    {alerts::Kind::StoreBack, "storeback", QT_TRANSLATE_NOOP("alerts", "共享数据库已恢复")},
    {alerts::Kind::OutputLost, "outputlost", QT_TRANSLATE_NOOP("alerts", "声音输出中断")},
    {alerts::Kind::OutputBack, "outputback", QT_TRANSLATE_NOOP("alerts", "声音输出已恢复")},
    {alerts::Kind::DailyReport, "report", QT_TRANSLATE_NOOP("alerts", "每日报告")},
    {alerts::Kind::Test, "test", QT_TRANSLATE_NOOP("alerts", "测试消息")},
};

const QString kShown = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Gives a line such as "08:00:00 Maths (bell.mp3): outcome - detail". Without a subject the source
// stands alone, and without a detail the dash goes too.
QString launchLine(const playlog::Record &r)
{
    QString line = r.launched.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ');
    // The two-argument arg fills both markers in one pass, so a "%2" inside the subject is not
    // taken for a marker.
    line += r.subject.isEmpty() ? r.source : QStringLiteral("%1 (%2)").arg(r.subject, r.source);
    line += QStringLiteral(": ") + playlog::outcomeText(r.outcome);
    if (!r.detail.isEmpty())
        line += QStringLiteral(" - ") + r.detail;
    return line;
}

// The word "all" anywhere in the list outweighs the other keys. Unknown keys are dropped without a
// message, and a repeated key counts once.
QList<alerts::Kind> kindsFrom(const QStringList &keys)
{
    if (keys.contains(QStringLiteral("all")))
        return alerts::selectableKinds();
    QList<alerts::Kind> out;
    for (const QString &key : keys) {
        // Has no value until kindFromKey succeeds, so that call must stay first in the condition.
        alerts::Kind kind;
        if (alerts::kindFromKey(key, &kind) && !out.contains(kind))
            out << kind;
    }
    return out;
}
} // namespace

QString alerts::kindKey(Kind kind)
{
    for (const KindName &n : kKinds)
        if (n.kind == kind)
            return QLatin1String(n.key);
    return QString();
}

// The match is case sensitive. When no key matches, *out is left as it was.
bool alerts::kindFromKey(const QString &key, Kind *out)
{
    for (const KindName &n : kKinds)
        if (key == QLatin1String(n.key)) {
            *out = n.kind;
            return true;
        }
    return false;
}

// The source text, whatever language the window uses, so that mails and webhooks read the same on
// every PC.
QString alerts::kindTitle(Kind kind)
{
    for (const KindName &n : kKinds)
        if (n.kind == kind)
            return QString::fromUtf8(n.title);
    return QString();
}

// Follows the installed translators; without a translation Qt hands back the source text, the same
// as kindTitle.
QString alerts::kindShown(Kind kind)
{
    for (const KindName &n : kKinds)
        if (n.kind == kind)
            return QCoreApplication::translate("alerts", n.title);
    return QString();
}

// Test is left out because channelsFor lets it through on each channel that is on, whatever kinds
// are chosen.
QList<alerts::Kind> alerts::selectableKinds()
{
    QList<Kind> out;
    for (const KindName &n : kKinds)
        if (n.kind != Kind::Test)
            out << n.kind;
    return out;
}

// For the two exceptions store neither merges the event into an open row nor waits for the window
// since the last send, so each one becomes a message of its own.
bool alerts::rateLimited(Kind kind)
{
    return kind != Kind::DailyReport && kind != Kind::Test;
}

// For these kinds store holds the first event back by gatherMs, and later ones of the same kind
// are counted into that message. The others are due at once unless the window since the last send
// delays them.
bool alerts::gathered(Kind kind)
{
    switch (kind) {
    case Kind::Silent:
    case Kind::Missing:
    case Kind::CannotPlay:
    case Kind::NoDevice:
    case Kind::NoSpeech:
    case Kind::Missed:
        return true;
    default:
        return false;
    }
}

// False means that the outcome raises no alert of its own; *out is then unchanged.
bool alerts::kindOfOutcome(playlog::Outcome outcome, Kind *out)
{
    switch (outcome) {
    case playlog::Outcome::Silent:
        *out = Kind::Silent;
        return true;
    case playlog::Outcome::FileMissing:
        *out = Kind::Missing;
        return true;
    case playlog::Outcome::CannotPlay:
        *out = Kind::CannotPlay;
        return true;
    case playlog::Outcome::NoDevice:
        *out = Kind::NoDevice;
        return true;
    case playlog::Outcome::SpeechNotSetUp:
        *out = Kind::NoSpeech;
        return true;
    case playlog::Outcome::Missed:
        *out = Kind::Missed;
        return true;
    default:
        return false;
    }
}

alerts::Event alerts::launchFailure(const playlog::Record &record)
{
    Event e;
    // An outcome without a kind of its own is reported as Silent, so the event has a kind whatever
    // record is passed in.
    if (!kindOfOutcome(record.outcome, &e.kind))
        e.kind = Kind::Silent;
    e.time = record.launched;
    e.details << launchLine(record);
    return e;
}

alerts::Event alerts::dailyReport(const QList<playlog::Record> &rows, const QDateTime &at)
{
    Event e;
    e.kind = Kind::DailyReport;
    e.time = at;
    // The summary goes first, so that the cut to kMaxDetails in store falls on the last failures
    // and not on it.
    e.details << playlog::daySummary(rows);
    for (const playlog::Record &r : rows)
        if (playlog::isFailure(r.outcome))
            e.details << launchLine(r);
    return e;
}

QString alerts::mailSubject(const Message &m)
{
    QString subject = QStringLiteral("[Tolvane] %1 - %2").arg(kindTitle(m.kind), m.pc);
    if (m.count > 1)
        subject += QStringLiteral(" (共 %1 次)").arg(m.count);
    if (m.drill)
        subject += QStringLiteral(" [演练]");
    return subject;
}

QString alerts::mailBody(const Message &m)
{
    QStringList lines;
    lines << QStringLiteral("事件: %1").arg(kindTitle(m.kind));
    lines << QStringLiteral("电脑: %1").arg(m.pc);
    // A range is shown only when a merge moved the last time. Times are stored to the second, so
    // two events within one second show a single time.
    if (m.count > 1 && m.last.isValid() && m.last != m.first)
        lines << QStringLiteral("时间: %1 至 %2")
                     .arg(m.first.toString(kShown), m.last.toString(kShown));
    else
        lines << QStringLiteral("时间: %1").arg(m.first.toString(kShown));
    lines << QStringLiteral("次数: %1").arg(m.count);
    if (m.drill)
        lines << QStringLiteral("演练: 是");
    if (!m.details.isEmpty()) {
        lines << QStringLiteral("详情:");
        for (const QString &d : m.details)
            lines << QStringLiteral("  ") + d;
        // Merging stops adding lines at kMaxDetails while count goes on: a count of 25 with 20
        // lines reports 5 more. That relies on one line per event, which a daily report does not
        // follow.
        if (m.count > m.details.size() && m.kind != Kind::DailyReport)
            lines << QStringLiteral("  (另有 %1 次未列出)").arg(m.count - m.details.size());
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QByteArray alerts::webhookBody(const Message &m)
{
    QJsonObject o;
    o.insert(QStringLiteral("event"), kindKey(m.kind));
    o.insert(QStringLiteral("title"), kindTitle(m.kind));
    o.insert(QStringLiteral("pc"), m.pc);
    o.insert(QStringLiteral("time"), m.first.toString(Qt::ISODate));
    // Repeats the first time when there is no last one, as in the message of AlertTester, so that
    // the receiver finds a time in both fields.
    o.insert(QStringLiteral("last"), (m.last.isValid() ? m.last : m.first).toString(Qt::ISODate));
    o.insert(QStringLiteral("count"), m.count);
    o.insert(QStringLiteral("drill"), m.drill);
    o.insert(QStringLiteral("details"), QJsonArray::fromStringList(m.details));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// An HMAC-SHA256 in lower-case hex behind the name of the algorithm. Qt takes the message first
// and the key second; swapped, the call would still compile and give a different value.
QByteArray alerts::signature(const QByteArray &body, const QByteArray &secret)
{
    return "sha256=" +
           QMessageAuthenticationCode::hash(body, secret, QCryptographicHash::Sha256).toHex();
}

// The environment variable wins over the file. An empty result with an empty *problem means that
// neither source holds a secret; with a *problem set, the file was missing, refused or unreadable.
QString alerts::readSecret(const QString &variable, const QString &path, QString *problem)
{
    // configFrom passes the same string for both secrets. Without the clearing, a problem with the
    // mail password would be reported again for the webhook.
    problem->clear();
    const QString fromEnvironment = qEnvironmentVariable(variable.toUtf8().constData());
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    if (!info.exists()) {
        *problem = QStringLiteral("密码文件 %1 不存在").arg(path);
        return QString();
    }
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    // One group or other bit is enough to refuse the file, and so is a different owner: mode 0640
    // fails on ReadGroup, while 0600 passes when the user running the program owns it.
    if ((info.permissions() & others) || info.ownerId() != uint(::getuid())) {
        *problem =
            QStringLiteral("密码文件 %1 可被其他用户读取，拒绝使用；请执行 chmod 600 %1").arg(path);
        return QString();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("密码文件 %1 不能读取").arg(path);
        return QString();
    }
    // Only the first line counts. Its line end is cut, in the "\r\n" form too, but blanks stay
    // because they may belong to the secret.
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// Reads the secret files, so it can touch the disk. Problems with the two secrets are joined into
// c.problem, which AlertTester puts at the top of its result.
alerts::Config alerts::configFrom(const AlertSettings &s, const QString &pc)
{
    Config c;
    c.pc = s.pc.isEmpty() ? pc : s.pc;
    c.mailOn = !s.smtpHost.isEmpty() && !s.mailTo.isEmpty();
    c.mail.host = s.smtpHost;
    c.mail.port = s.smtpPort;
    // A word that is neither of the two known ones ends up as StartTls, not as an unencrypted
    // connection.
    c.mail.security = s.smtpSecurity == AlertSettings::kSecurityNone ? alertsender::Security::None
                      : s.smtpSecurity == AlertSettings::kSecurityTls
                          ? alertsender::Security::Tls
                          : alertsender::Security::StartTls;
    c.mail.user = s.smtpUser;
    c.mail.from = s.mailFrom;
    c.mail.to = s.mailTo;
    c.mail.caFile = s.caFile;
    c.mail.timeoutSeconds = s.timeoutSeconds;
    c.mailKinds = kindsFrom(s.mailEvents);
    QStringList problems;
    QString problem;
    // The password is looked up only when there is a user name, so a server without a login gives
    // no complaint about a leftover password file.
    if (c.mailOn && !s.smtpUser.isEmpty()) {
        c.mail.password = readSecret(kPasswordVariable, s.smtpPasswordFile, &problem);
        if (!problem.isEmpty())
            problems << problem;
    }
    c.webhookOn = !s.webhookUrl.isEmpty();
    c.webhook.url = s.webhookUrl;
    c.webhook.caFile = s.caFile;
    c.webhook.timeoutSeconds = s.timeoutSeconds;
    c.webhookKinds = kindsFrom(s.webhookEvents);
    if (c.webhookOn) {
        c.secret = readSecret(kSecretVariable, s.webhookSecretFile, &problem).toUtf8();
        if (!problem.isEmpty())
            problems << problem;
    }
    c.problem = problems.join(QStringLiteral("; "));
    c.reportTime = s.reportTime;
    return c;
}

// Gives a bit mask of kMail and kWebhook; 0 means that the kind goes nowhere with this
// configuration.
int alerts::channelsFor(const Config &config, Kind kind)
{
    int channels = 0;
    if (config.mailOn && (kind == Kind::Test || config.mailKinds.contains(kind)))
        channels |= kMail;
    if (config.webhookOn && (kind == Kind::Test || config.webhookKinds.contains(kind)))
        channels |= kWebhook;
    return channels;
}

// Tries the asked channels one after the other and returns the bits of those that took the
// message, so a failing mail server does not hold back the webhook and the caller can repeat just
// what is missing. It blocks during the sends, which is why both callers run it on a thread of
// their own. A channel that is asked for but not on is passed over without an error text.
int alerts::deliver(const Config &config, const Message &message, int channels, QString *error,
                    const std::atomic<bool> *cancel)
{
    int took = 0;
    QStringList errors;
    if ((channels & kMail) && config.mailOn) {
        const alertsender::Result r =
            alertsender::sendMail(config.mail, mailSubject(message), mailBody(message), cancel);
        if (r.ok)
            took |= kMail;
        else
            errors << r.error;
    }
    if ((channels & kWebhook) && config.webhookOn) {
        // Built once, because the signature must cover the very bytes that are posted.
        const QByteArray body = webhookBody(message);
        QList<QPair<QByteArray, QByteArray>> headers{
            {"X-Tolvane-Event", kindKey(message.kind).toUtf8()}};
        if (!config.secret.isEmpty())
            headers.append({kSignatureHeader, signature(body, config.secret)});
        const alertsender::Result r = alertsender::postJson(config.webhook, body, headers, cancel);
        if (r.ok)
            took |= kWebhook;
        else
            errors << r.error;
    }
    *error = errors.join(QStringLiteral("; "));
    return took;
}

// The worker: the inbox of raised events, the table, and the sends.
class AlertQueue::Worker
{
public:
    // Takes the connection's parameters instead of a QSqlDatabase, since Qt allows a connection to
    // be used only in the thread that created it. The thread starts in the body, when all members
    // are initialised.
    Worker(AlertQueue &owner, const Connection &c, alerts::Config config, Timing timing)
        : m_owner(owner), m_driver(c.driver), m_databaseName(c.databaseName), m_host(c.host),
          m_port(c.port), m_user(c.user), m_password(c.password), m_options(c.options),
          m_config(std::move(config)), m_timing(timing)
    {
        m_thread = std::thread([this] { run(); });
    }
    // m_stop ends the wait loop and m_cancel reaches into a send in progress; with m_stop alone
    // the join would last until that send had run its course. m_stop is set under the mutex so
    // that the worker cannot test it, miss the notify and go to sleep. Rows still pending stay in
    // the table for the next run.
    ~Worker()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cancel = true;
        m_cv.notify_all();
        m_thread.join();
    }

    // Only appends and wakes the worker. The mutex is not held during database or network work, so
    // a slow server does not hold up the caller.
    void raise(const alerts::Event &event)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_inbox.append(event);
        }
        m_cv.notify_all();
    }
    // Moving m_wake to now makes the wait condition true, so the new source is asked at once; a
    // notify alone would send the worker back to sleep.
    void setSource(std::function<alerts::Config()> source)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_source = std::move(source);
            m_wake = Steady::now();
        }
        m_cv.notify_all();
    }
    alerts::Config config() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_config;
    }
    // With a source set, this configuration lasts only until the next round, which replaces it
    // with what the source returns.
    void setConfig(alerts::Config config)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_config = std::move(config);
            m_wake = Steady::now();
        }
        m_cv.notify_all();
    }

    // Written by the worker and read by other threads without the mutex. sent counts finished
    // rows, failures counts tries that left a channel open, and unsent is the number of pending
    // rows after the last round of sends.
    std::atomic<int> sent{0};
    std::atomic<int> failures{0};
    std::atomic<int> unsent{0};
    std::atomic<bool> sending{false};
    std::atomic<int> handled{0};
    QString lastError() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastError;
    }

private:
    using Steady = std::chrono::steady_clock;
    // Thrown to leave a round early when no channel is on; it is not an error.
    struct Idle {
    };

    // Wall-clock time, because due times are kept in the table and must still mean something after
    // a restart. The waits in memory use the steady clock instead.
    static qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

    // The body of the thread. Each round takes the whole inbox, refreshes the configuration,
    // stores the events, sends what is due and sets the next wake time.
    void run()
    {
        // Connection names are shared by the whole process in Qt, so the number keeps two queues
        // apart.
        static std::atomic<int> counter{0};
        const QString name = QStringLiteral("tolvane-alerts-%1").arg(++counter);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(m_driver, name);
            db.setDatabaseName(m_databaseName);
            db.setHostName(m_host);
            db.setPort(m_port);
            db.setUserName(m_user);
            db.setPassword(m_password);
            db.setConnectOptions(m_options);
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake = Steady::now();
            for (;;) {
                m_cv.wait_until(lock, m_wake, [&] {
                    return m_stop || !m_inbox.isEmpty() || Steady::now() >= m_wake;
                });
                if (m_stop)
                    break;
                // A moved-from list has no specified content, hence the clear that follows.
                const QList<alerts::Event> events = std::move(m_inbox);
                m_inbox.clear();
                const std::function<alerts::Config()> source = m_source;
                lock.unlock();
                // Called without the lock: the source may take its time or call back into this
                // queue, and std::mutex cannot be locked twice by one thread.
                if (source) {
                    alerts::Config fresh = source();
                    lock.lock();
                    m_config = std::move(fresh);
                    lock.unlock();
                }
                lock.lock();
                // A copy, so that the whole round works with one configuration even when setConfig
                // comes in between.
                const alerts::Config config = m_config;
                const bool polled = bool(m_source);
                lock.unlock();
                qint64 waitMs = 0;
                QString error;
                qsizetype stored = 0;
                // Nothing set up: the database is left alone (a PC without alerts never gains
                // the table), and what is still queued waits for a channel.
                const bool anyChannel = config.mailOn || config.webhookOn;
                try {
                    if (!anyChannel) {
                        // Counted as handled although nothing is stored: with no channel on, the
                        // events of this round are dropped.
                        handled += int(events.size());
                        throw Idle();
                    }
                    prepare(db);
                    for (; stored < events.size(); ++stored)
                        store(db, config, events.at(stored));
                    // Runs in rounds without new events too, which is how retries and rows left by
                    // an earlier run get sent.
                    waitMs = sendDue(db, config);
                    handled += int(events.size());
                } catch (const Idle &) {
                    waitMs = 60 * 60 * 1000;
                } catch (const StoreError &e) {
                    // The events not yet in the table are kept, and the table is tried
                    // again in a few seconds.
                    error = e.message();
                    waitMs = 5000;
                    lock.lock();
                    // Put in front of what was raised meanwhile, to keep the order. With 5 events
                    // and a failure after 2, the last 3 go back; after a failure in sendDue stored
                    // equals the size and none do.
                    m_inbox = events.mid(stored) + m_inbox;
                    lock.unlock();
                }
                lock.lock();
                // A round that goes well does not clear the text, so lastError keeps telling of
                // the latest failure.
                if (!error.isEmpty())
                    m_lastError = error;
                // Nothing wakes the worker when the settings behind the source change, so it looks
                // at least once a minute.
                if (polled)
                    waitMs = std::min<qint64>(waitMs, 60 * 1000);
                m_wake = Steady::now() + std::chrono::milliseconds(waitMs);
            }
            lock.unlock();
            db.close();
        }
        // Stands outside the block above because Qt wants each QSqlDatabase object of the
        // connection gone before the connection is removed.
        QSqlDatabase::removeDatabase(name);
    }

    // Called at the start of each round with a channel on, so a database that could not be opened
    // is tried again. The table work is done once per worker.
    void prepare(QSqlDatabase &db)
    {
        if (!db.isOpen() && !db.open())
            throw StoreError(SqlStatement::engineMessage(db.lastError()));
        // Makes SQLite wait up to 5 seconds for another connection's lock before it reports the
        // database as busy.
        if (m_driver == QLatin1String("QSQLITE"))
            SqlStatement::exec(db, QStringLiteral("pragma busy_timeout = 5000"));
        if (m_tableReady)
            return;
        if (!db.tables().contains(table(), Qt::CaseInsensitive)) {
            // PostgreSQL and SQLite write a self-numbering key differently; a driver that is not
            // QPSQL gets the SQLite form.
            const QString key = m_driver.startsWith(QLatin1String("QPSQL"))
                                    ? QStringLiteral("id serial primary key")
                                    : QStringLiteral("id integer primary key autoincrement");
            // Table and index share one transaction, so that the test for the table above can
            // stand for both.
            SqlTransaction transaction(db);
            SqlStatement::exec(
                db, QStringLiteral("create table alertqueue (%1, kind varchar(20), pc text, "
                                   "firstat varchar(40), lastat varchar(40), count integer, "
                                   "drill integer, details text, channels integer, done integer, "
                                   "tries integer, createdms bigint, duems bigint, "
                                   "sentms bigint, state varchar(10), lasterror text)")
                        .arg(key));
            SqlStatement::exec(db, QStringLiteral("create index alertqueue_state on alertqueue "
                                                  "(state, duems)"));
            transaction.commit();
        }
        // What was sent or given up a month ago is of no more use.
        SqlStatement::exec(db,
                           QStringLiteral("delete from alertqueue where state <> 'pending' and "
                                          "createdms < :cutoff"),
                           {{QStringLiteral(":cutoff"), nowMs() - 30LL * 24 * 3600 * 1000}});
        // Set last: when a statement above throws, the next round goes through the steps again.
        m_tableReady = true;
    }

    // Counts the event into an open row of its kind or inserts a new row with its due time. The
    // channels are fixed here from the present configuration, and sendRow can only narrow them. An
    // event whose kind no channel wants is not stored.
    void store(QSqlDatabase &db, const alerts::Config &config, const alerts::Event &e)
    {
        const int channels = alerts::channelsFor(config, e.kind);
        if (channels == 0)
            return;
        const QString kind = alerts::kindKey(e.kind);
        const QString time = e.time.toString(Qt::ISODate);
        const qint64 now = nowMs();
        SqlTransaction transaction(db);
        if (alerts::rateLimited(e.kind)) {
            // Counted into the message of its kind that has not gone anywhere yet.
            const QList<QSqlRecord> open = SqlStatement::fetchAll(
                db,
                QStringLiteral("select id, count, details, drill from alertqueue where kind = "
                               ":kind and pc = :pc and state = 'pending' and done = 0 order by "
                               "id desc"),
                {{QStringLiteral(":kind"), kind}, {QStringLiteral(":pc"), config.pc}});
            // The query asks for done = 0 because a row that one channel has already taken cannot
            // carry a new event to that channel. A row that has failed on all its channels so far
            // still takes more.
            if (!open.isEmpty()) {
                const QSqlRecord &r = open.first();
                QStringList details =
                    r.value(2).toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                for (const QString &d : e.details)
                    if (details.size() < kMaxDetails)
                        details << d;
                // duems is left alone, so a steady run of events cannot keep pushing the message
                // back. drill stays 1 once one of the merged events was a drill.
                SqlStatement::exec(
                    db,
                    QStringLiteral("update alertqueue set count = count + 1, lastat = :last, "
                                   "details = :details, drill = :drill where id = :id"),
                    {{QStringLiteral(":last"), time},
                     {QStringLiteral(":details"), details.join(QLatin1Char('\n'))},
                     {QStringLiteral(":drill"), (r.value(3).toInt() || e.drill) ? 1 : 0},
                     {QStringLiteral(":id"), r.value(0)}});
                transaction.commit();
                return;
            }
        }
        qint64 due = now + (alerts::gathered(e.kind) ? m_timing.gatherMs : 0);
        if (alerts::rateLimited(e.kind)) {
            const QList<QSqlRecord> last = SqlStatement::fetchAll(
                db,
                QStringLiteral("select max(sentms) from alertqueue where kind = :kind and pc = "
                               ":pc"),
                {{QStringLiteral(":kind"), kind}, {QStringLiteral(":pc"), config.pc}});
            // max(sentms) is null until a message of this kind has gone out. With a window of 600
            // s, a gather time of 60 s and the last send at 0 s, an event at 100 s is due at
            // max(160, 600) = 600 s, and one at 700 s at max(760, 600) = 760 s.
            if (!last.isEmpty() && !last.first().isNull(0))
                due = std::max(due, last.first().value(0).toLongLong() + m_timing.windowMs);
        }
        // The lines are joined with a line feed in one column and split at it again, so a detail
        // that contains one comes back as two.
        QStringList details = e.details.mid(0, kMaxDetails);
        SqlStatement::exec(
            db,
            QStringLiteral("insert into alertqueue (kind, pc, firstat, lastat, count, drill, "
                           "details, channels, done, tries, createdms, duems, state) values "
                           "(:kind, :pc, :first, :last, 1, :drill, :details, :channels, 0, 0, "
                           ":created, :due, 'pending')"),
            {{QStringLiteral(":kind"), kind},
             {QStringLiteral(":pc"), config.pc},
             {QStringLiteral(":first"), time},
             {QStringLiteral(":last"), time},
             {QStringLiteral(":drill"), e.drill ? 1 : 0},
             {QStringLiteral(":details"), details.join(QLatin1Char('\n'))},
             {QStringLiteral(":channels"), channels},
             {QStringLiteral(":created"), now},
             {QStringLiteral(":due"), due}});
        transaction.commit();
    }

    // Sends what is due; the wait until the next row is due.
    qint64 sendDue(QSqlDatabase &db, const alerts::Config &config)
    {
        // Oldest row first. The rows are fetched as a list before the first send, since sendRow
        // updates the same table.
        const QList<QSqlRecord> due = SqlStatement::fetchAll(
            db,
            QStringLiteral("select * from alertqueue where state = 'pending' and duems <= :now "
                           "order by id"),
            {{QStringLiteral(":now"), nowMs()}});
        for (const QSqlRecord &r : due) {
            // On shutdown the rows not reached stay pending.
            if (m_cancel)
                break;
            sendRow(db, config, r);
        }
        const QList<QSqlRecord> next = SqlStatement::fetchAll(
            db, QStringLiteral("select count(*), min(duems) from alertqueue where state = "
                               "'pending'"));
        unsent = next.isEmpty() ? 0 : next.first().value(0).toInt();
        // Told once the count of what is left is right: whoever hears of a send sees it.
        for (const std::function<void()> &tell : std::exchange(m_told, {}))
            tell();
        // min() over no rows is null: nothing is pending, and the worker sleeps for an hour unless
        // an event or a new configuration wakes it.
        if (next.isEmpty() || next.first().isNull(1))
            return 60 * 60 * 1000;
        // An overdue row gives 0 instead of a negative wait. The upper limit means the due time is
        // looked at again within the hour, should the system clock be changed.
        return std::clamp<qint64>(next.first().value(1).toLongLong() - nowMs(), 0, 60 * 60 * 1000);
    }

    // Sends one row to the channels it still lacks and writes the result back: sent, pending with
    // a later due time, or failed once it is older than kGiveUpMs.
    void sendRow(QSqlDatabase &db, const alerts::Config &config, const QSqlRecord &r)
    {
        alerts::Message m;
        alerts::kindFromKey(r.value(QStringLiteral("kind")).toString(), &m.kind);
        m.pc = r.value(QStringLiteral("pc")).toString();
        m.first = QDateTime::fromString(r.value(QStringLiteral("firstat")).toString(), Qt::ISODate);
        m.last = QDateTime::fromString(r.value(QStringLiteral("lastat")).toString(), Qt::ISODate);
        m.count = r.value(QStringLiteral("count")).toInt();
        m.drill = r.value(QStringLiteral("drill")).toInt() != 0;
        m.details = r.value(QStringLiteral("details"))
                        .toString()
                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const qint64 id = r.value(QStringLiteral("id")).toLongLong();
        // The channels that took the message in earlier tries. With kMail set and both wanted,
        // only the webhook is tried again, so the mail does not go out twice.
        int done = r.value(QStringLiteral("done")).toInt();
        // A channel switched off since the row was queued is not waited for.
        const int wanted =
            r.value(QStringLiteral("channels")).toInt() &
            ((config.mailOn ? alerts::kMail : 0) | (config.webhookOn ? alerts::kWebhook : 0));
        QString error;
        sending = true;
        done |= alerts::deliver(config, m, wanted & ~done, &error, &m_cancel);
        sending = false;
        if (m_cancel)
            return; // ended mid-send: the row is tried again by the next run
        const qint64 now = nowMs();
        // Also true when wanted is 0, so a row whose channels have all been switched off does not
        // stay pending.
        const bool complete = (wanted & ~done) == 0;
        const int tries = r.value(QStringLiteral("tries")).toInt() + (complete ? 0 : 1);
        QString state = QStringLiteral("pending");
        qint64 nextDue = r.value(QStringLiteral("duems")).toLongLong();
        if (complete) {
            state = QStringLiteral("sent");
        } else {
            // tries is at least 1 here, so the first wait is firstRetryMs itself. With 30 s the
            // waits run 30, 60, 120 s and so on up to maxRetryMs. Widening before the shift and
            // the limit of 20 doublings keep the value from overflowing.
            const qint64 backoff = std::min<qint64>(
                qint64(m_timing.firstRetryMs) << std::min(tries - 1, 20), m_timing.maxRetryMs);
            nextDue = now + backoff;
            // The age runs from when the row was queued, not from the first try, so time spent
            // gathering or waiting for the window counts too.
            if (now - r.value(QStringLiteral("createdms")).toLongLong() > kGiveUpMs)
                state = QStringLiteral("failed");
        }
        // The time at which a first channel took the message; a later success on another channel
        // does not move it. store measures its window from here, so a half-delivered row already
        // holds back the next of its kind.
        const QVariant sentMs = r.isNull(QStringLiteral("sentms")) && done != 0
                                    ? QVariant(now)
                                    : r.value(QStringLiteral("sentms"));
        SqlStatement::exec(
            db,
            QStringLiteral("update alertqueue set done = :done, tries = :tries, duems = :due, "
                           "state = :state, sentms = :sent, lasterror = :error where id = :id"),
            {{QStringLiteral(":done"), done},
             {QStringLiteral(":tries"), tries},
             {QStringLiteral(":due"), nextDue},
             {QStringLiteral(":state"), state},
             {QStringLiteral(":sent"), sentMs},
             {QStringLiteral(":error"), error},
             {QStringLiteral(":id"), id}});
        // The queued lambdas capture this pointer and not the worker, so they touch no member of
        // the worker when they run.
        AlertQueue *owner = &m_owner;
        if (complete) {
            ++sent;
            const QString key = alerts::kindKey(m.kind);
            m_told.push_back(
                [owner, key] { queueCall(owner, [owner, key] { emit owner->delivered(key); }); });
        } else {
            // Counts tries, not messages: a row that gets through on the third try adds 2 here and
            // 1 to sent.
            ++failures;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_lastError = error;
            }
            m_told.push_back([owner, error] {
                queueCall(owner, [owner, error] { emit owner->deliveryFailed(error); });
            });
        }
    }

    AlertQueue &m_owner;
    const QString m_driver;
    const QString m_databaseName;
    const QString m_host;
    const int m_port;
    const QString m_user;
    const QString m_password;
    const QString m_options;
    // Guards m_inbox, m_config, m_source, m_wake, m_stop and m_lastError. m_tableReady and m_told
    // are used by the worker thread alone and need no lock.
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    QList<alerts::Event> m_inbox;
    alerts::Config m_config;
    std::function<alerts::Config()> m_source;
    const Timing m_timing;
    // On the steady clock, so that setting the system time does not stretch or cut a wait.
    Steady::time_point m_wake;
    bool m_stop = false;
    bool m_tableReady = false;
    // Atomic, unlike m_stop, because it is read in the middle of a round, when the mutex is not
    // held.
    std::atomic<bool> m_cancel{false};
    QString m_lastError;
    std::vector<std::function<void()>> m_told; // the signals of the sends of one round
    std::thread m_thread;
};

AlertQueue::AlertQueue(QSqlDatabase db, alerts::Config config, Timing timing, QObject *parent)
    : QObject(parent)
{
    // The braces fill Connection by position, so this order must follow the order of its members.
    // Nothing else of db is used; the worker opens a connection of its own.
    const Connection c{db.driverName(), db.databaseName(),   db.hostName(), db.userName(),
                       db.password(),   db.connectOptions(), db.port()};
    m_worker = std::make_unique<Worker>(*this, c, std::move(config), timing);
}

AlertQueue::AlertQueue(const QString &sqliteFile, alerts::Config config, Timing timing,
                       QObject *parent)
    : QObject(parent)
{
    Connection c;
    c.driver = QStringLiteral("QSQLITE");
    c.databaseName = sqliteFile;
    m_worker = std::make_unique<Worker>(*this, c, std::move(config), timing);
}

// The source is called on the worker thread, so it must not touch objects that belong to the UI
// thread.
void AlertQueue::setConfigSource(std::function<alerts::Config()> source)
{
    m_worker->setSource(std::move(source));
}

alerts::Config AlertQueue::config() const
{
    return m_worker->config();
}

int AlertQueue::handled() const
{
    return m_worker->handled;
}

// Defaulted here, where Worker is a complete type, as unique_ptr needs in order to delete it.
// Deleting it joins the thread, so this can wait for a send to end.
AlertQueue::~AlertQueue() = default;

void AlertQueue::raise(const alerts::Event &event)
{
    m_worker->raise(event);
}

void AlertQueue::setConfig(alerts::Config config)
{
    m_worker->setConfig(std::move(config));
}

int AlertQueue::sent() const
{
    return m_worker->sent;
}

int AlertQueue::failures() const
{
    return m_worker->failures;
}

int AlertQueue::unsent() const
{
    return m_worker->unsent;
}

bool AlertQueue::sending() const
{
    return m_worker->sending;
}

QString AlertQueue::lastError() const
{
    return m_worker->lastError();
}

QString AlertQueue::table()
{
    return QStringLiteral("alertqueue");
}

// running turns false shortly before the thread ends, so a false value does not mean that the
// thread has been joined.
struct AlertTester::State {
    std::thread thread;
    std::atomic<bool> cancel{false};
    std::atomic<bool> running{false};
};

AlertTester::AlertTester(QObject *parent) : QObject(parent), m_state(std::make_shared<State>()) {}

// The thread uses this object and a plain pointer to the state, so it must have ended before
// either goes away.
AlertTester::~AlertTester()
{
    m_state->cancel = true;
    if (m_state->thread.joinable())
        m_state->thread.join();
}

bool AlertTester::running() const
{
    return m_state->running;
}

bool AlertTester::start(const alerts::Config &config)
{
    return startWith([config] { return config; });
}

// The settings are copied, and configFrom runs on the test's thread, so reading the secret files
// does not hold up the caller.
bool AlertTester::start(const AlertSettings &settings, const QString &pc)
{
    return startWith([settings, pc] { return alerts::configFrom(settings, pc); });
}

// False means that a test is still running and nothing was started. Otherwise the result comes
// later through the finished signal.
bool AlertTester::startWith(std::function<alerts::Config()> makeConfig)
{
    if (m_state->running)
        return false;
    // A std::thread that has run to its end is still joinable, and assigning a new thread over a
    // joinable one ends the program.
    if (m_state->thread.joinable())
        m_state->thread.join();
    // Set before the thread starts: set inside it, a second call right after this one could still
    // find false.
    m_state->running = true;
    m_state->thread = std::thread([this, makeConfig, state = m_state.get()] {
        const alerts::Config config = makeConfig();
        QStringList lines;
        bool ok = true;
        // A problem with a secret makes the test fail, but the sends are tried all the same, so
        // the user sees both results at once.
        if (!config.problem.isEmpty()) {
            lines << config.problem;
            ok = false;
        }
        const int channels = alerts::channelsFor(config, alerts::Kind::Test);
        if (channels == 0) {
            lines << QStringLiteral("没有设置邮件服务器和收件人, 也没有设置 webhook 网址");
            ok = false;
        } else {
            alerts::Message m;
            m.kind = alerts::Kind::Test;
            m.pc = config.pc;
            m.first = QDateTime::currentDateTime();
            m.details << QStringLiteral("这是一条测试消息: 报警通知已设置好。");
            QString error;
            const int took = alerts::deliver(config, m, channels, &error, &state->cancel);
            if (took & alerts::kMail)
                lines << QStringLiteral("邮件已发送");
            if (took & alerts::kWebhook)
                lines << QStringLiteral("webhook 已发送");
            // took holds only bits of channels, so a difference means that at least one send
            // failed. When the mail went out and the webhook did not, the text has the mail's line
            // and the error, and ok is false.
            if (took != channels) {
                lines << error;
                ok = false;
            }
        }
        const QString text = lines.join(QLatin1Char('\n'));
        // Cleared before the signal is queued, so that a slot of finished can start the next test;
        // startWith then joins what is left of this thread.
        state->running = false;
        queueCall(this, [this, ok, text] { emit finished(ok, text); });
    });
    return true;
}
