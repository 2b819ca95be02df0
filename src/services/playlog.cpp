/*
 * Names, exports and stores launch records, and keeps the slow database writes off the calling
 * thread. add() and finish() become Ops that Writer collects in m_pending; its thread moves them
 * to m_inFlight, writes them in one transaction and puts them back in front when refused. One
 * mutex guards both lists, and one condition variable wakes the thread as well as a waiting
 * flush(). rows() reads the table over m_db and lays the unwritten Ops on top, so a launch shows
 * before it is stored. Ops run in order, so the insert for a key must be queued before its finish.
 */
#include "services/playlog.h"

#include "base/queuedcall.h"
#include "services/runstamp.h"
#include "store/schema.h"
#include "store/sqlstatement.h"
#include "store/storeerror.h"
#include "store/values.h"

#include <QCoreApplication>
#include <QHash>
#include <QSqlError>
#include <QSqlRecord>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace
{
// Fixed width with the largest unit first, so the stored texts sort in time order; the "order by
// launched" in rows() depends on that.
const char *const kStampFormat = "yyyy-MM-dd HH:mm:ss.zzz";

QString stamp(const QDateTime &t)
{
    // An invalid time becomes an empty string and fromStamp() turns that back into an invalid one,
    // so a launch that has not ended survives the round trip.
    return t.isValid() ? t.toString(QLatin1String(kStampFormat)) : QString();
}

QDateTime fromStamp(const QString &text)
{
    return text.isEmpty() ? QDateTime() : QDateTime::fromString(text, QLatin1String(kStampFormat));
}

struct OutcomeName {
    playlog::Outcome outcome;
    const char *key;
    const char *text;
};

// The key goes into the outcome column and is looked up again by outcomeFromKey(), so changing one
// cuts off the rows already stored under it. The text is both the exported wording and the source
// string for translation. An outcome without an entry here gives empty strings.
const OutcomeName kOutcomes[] = {
    {playlog::Outcome::Sounded, "sounded", QT_TRANSLATE_NOOP("playlog", "已播放")},
    {playlog::Outcome::Silent, "silent", QT_TRANSLATE_NOOP("playlog", "无声")},
    {playlog::Outcome::FileMissing, "missing", QT_TRANSLATE_NOOP("playlog", "文件不存在")},
    {playlog::Outcome::CannotPlay, "cannotplay", QT_TRANSLATE_NOOP("playlog", "不能播放")},
    {playlog::Outcome::NoDevice, "nodevice", QT_TRANSLATE_NOOP("playlog", "没有声音设备")},
    {playlog::Outcome::SpeechNotSetUp, "nospeech", QT_TRANSLATE_NOOP("playlog", "语音未设置")},
    {playlog::Outcome::Station, "station", QT_TRANSLATE_NOOP("playlog", "电台")},
    {playlog::Outcome::StoppedEarly, "stopped", QT_TRANSLATE_NOOP("playlog", "提前停止")},
    {playlog::Outcome::Missed, "missed", QT_TRANSLATE_NOOP("playlog", "错过")},
    {playlog::Outcome::ZoneLost, "zonelost", QT_TRANSLATE_NOOP("playlog", "区域输出不可用")},
};

// The way a launch was started, as stored in the log's startedby column.
const char *triggerSource(playlog::Trigger trigger)
{
    switch (trigger) {
    case playlog::Trigger::Auto:
        return QT_TRANSLATE_NOOP("playlog", "自动");
    case playlog::Trigger::Manual:
        return QT_TRANSLATE_NOOP("playlog", "手动");
    case playlog::Trigger::Audition:
        return QT_TRANSLATE_NOOP("playlog", "试听");
    }
    return "";
}

// In the order of csvFields(), one heading for each field; a column added or moved must change in
// both lists.
const char *const kHeadings[] = {
    QT_TRANSLATE_NOOP("playlog", "时间"), QT_TRANSLATE_NOOP("playlog", "时间表"),
    QT_TRANSLATE_NOOP("playlog", "编号"), QT_TRANSLATE_NOOP("playlog", "项目"),
    QT_TRANSLATE_NOOP("playlog", "来源"), QT_TRANSLATE_NOOP("playlog", "方式"),
    QT_TRANSLATE_NOOP("playlog", "结果"), QT_TRANSLATE_NOOP("playlog", "延迟(毫秒)"),
    QT_TRANSLATE_NOOP("playlog", "峰值"), QT_TRANSLATE_NOOP("playlog", "结束"),
    QT_TRANSLATE_NOOP("playlog", "原因"), QT_TRANSLATE_NOOP("playlog", "区域")};

QString translated(const char *text)
{
    return QCoreApplication::translate("playlog", text);
}
} // namespace

QString playlog::triggerText(Trigger trigger)
{
    // Untranslated on purpose: this text is stored in startedby and rows() compares against it, so
    // it must not vary with the interface's language.
    return QString::fromUtf8(triggerSource(trigger));
}

QString playlog::triggerShown(Trigger trigger)
{
    return translated(triggerSource(trigger));
}

QString playlog::outcomeKey(Outcome outcome)
{
    for (const OutcomeName &n : kOutcomes)
        if (n.outcome == outcome)
            return QLatin1String(n.key);
    return QString();
}

bool playlog::outcomeFromKey(const QString &key, Outcome *out)
{
    // An unknown key returns false and leaves *out as it was, so rows() then keeps the default
    // outcome of its record.
    for (const OutcomeName &n : kOutcomes)
        if (key == QLatin1String(n.key)) {
            *out = n.outcome;
            return true;
        }
    return false;
}

QString playlog::outcomeText(Outcome outcome)
{
    for (const OutcomeName &n : kOutcomes)
        if (n.outcome == outcome)
            return QString::fromUtf8(n.text);
    return QString();
}

QString playlog::outcomeShown(Outcome outcome)
{
    for (const OutcomeName &n : kOutcomes)
        if (n.outcome == outcome)
            return translated(n.text);
    return QString();
}

bool playlog::isFailure(Outcome outcome)
{
    return outcome != Outcome::Sounded && outcome != Outcome::Station &&
           outcome != Outcome::StoppedEarly;
}

QString playlog::daySummary(const QList<Record> &rows)
{
    int sounded = 0, silent = 0, missed = 0, failed = 0;
    // Silent and Missed are failures to isFailure() too, so they are tested first and not counted
    // twice. Station and StoppedEarly enter no count. Two Sounded rows, one Silent, one Missed and
    // one FileMissing give 2, 1, 1 and then 1 for the added part.
    for (const Record &r : rows) {
        if (r.outcome == Outcome::Sounded)
            ++sounded;
        else if (r.outcome == Outcome::Silent)
            ++silent;
        else if (r.outcome == Outcome::Missed)
            ++missed;
        else if (isFailure(r.outcome))
            ++failed;
    }
    QString text = QCoreApplication::translate("playlog", "今天: %1 次成功, %2 次无声, %3 次错过")
                       .arg(sounded)
                       .arg(silent)
                       .arg(missed);
    if (failed > 0)
        text += QCoreApplication::translate("playlog", ", %1 次失败").arg(failed);
    return text;
}

QString playlog::zoneOutcomes(const QStringList &started, Outcome startedOutcome,
                              const QStringList &lost)
{
    QStringList parts;
    // Started zones come first, then the lost ones, each in the order given; two empty lists give
    // an empty string.
    for (const QString &zone : started)
        parts << zone + QLatin1Char(':') + outcomeText(startedOutcome);
    for (const QString &zone : lost)
        parts << zone + QLatin1Char(':') + outcomeText(Outcome::ZoneLost);
    return parts.join(QStringLiteral("、"));
}

QStringList playlog::csvHeadings()
{
    QStringList out;
    for (const char *h : kHeadings)
        out << QString::fromUtf8(h);
    return out;
}

QStringList playlog::shownHeadings()
{
    QStringList out;
    for (const char *h : kHeadings)
        out << translated(h);
    return out;
}

QStringList playlog::shownFields(const Record &r)
{
    // Starts from the export's fields and replaces three by their Column index, so the enum has to
    // follow the order of csvFields(): Source is 4, Way 5 and Result 6.
    QStringList fields = csvFields(r);
    fields[Source] = Values::sourceShown(r.source);
    fields[Way] = triggerShown(r.trigger);
    fields[Result] = outcomeShown(r.outcome);
    return fields;
}

QStringList playlog::csvFields(const Record &r)
{
    // Values that mean "none" become empty fields: an entry id of 0, or a delay or peak of -1. A
    // delay or peak of 0 is a real measurement and is printed.
    return {stamp(r.launched),
            r.timetable,
            r.entryId > 0 ? QString::number(r.entryId) : QString(),
            r.subject,
            r.source,
            triggerText(r.trigger),
            outcomeText(r.outcome),
            r.delayMs >= 0 ? QString::number(r.delayMs) : QString(),
            r.peak >= 0 ? QString::number(r.peak) : QString(),
            stamp(r.ended),
            r.detail,
            r.zones};
}

QByteArray playlog::toCsv(const QList<Record> &rows)
{
    // Each field is taken by value because replace() changes it in place. A field holding a "b"
    // comes out as "a ""b""", and commas or line breaks inside the quotes stay part of the field.
    auto line = [](const QStringList &fields) {
        QStringList quoted;
        for (QString f : fields)
            quoted << QLatin1Char('"') + f.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                          QLatin1Char('"');
        return quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    };
    QString text = line(csvHeadings());
    for (const Record &r : rows)
        text += line(csvFields(r));
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

class PlayLog::Writer
{
public:
    // Opens a connection of its own like `db` (same engine, file or server, login and options).
    Writer(PlayLog &owner, const QSqlDatabase &db)
        : m_owner(owner), m_driver(db.driverName()), m_databaseName(db.databaseName()),
          m_host(db.hostName()), m_port(db.port()), m_user(db.userName()),
          m_password(db.password()), m_options(db.connectOptions())
    {
        // Started in the body, when every member the thread uses has been built. Only the settings
        // are copied from `db`, since a Qt database connection may be used only in the thread that
        // created it.
        m_thread = std::thread([this] { run(); });
    }
    ~Writer()
    {
        {
            // Set under the mutex so that the thread cannot check m_stop, miss the change and then
            // sleep through the notification. The join lasts until the final tries in run() are
            // over.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

    void add(Op op)
    {
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Only the first Op in an empty queue sets the due time; later ones do not push it
            // back. Ops added at 0, 300 and 900 ms all go out in the batch due at 1000 ms. The
            // first one must also wake the thread, which may be waiting with no deadline, while
            // later ones find it already waiting for m_due.
            if (m_pending.isEmpty()) {
                m_due = Steady::now() + std::chrono::milliseconds(kFlushIntervalMs);
                wake = true;
            }
            m_pending.append(std::move(op));
        }
        if (wake)
            m_cv.notify_all();
    }

    bool flush(QString *error)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_pending.isEmpty() && m_inFlight.isEmpty())
            return true;
        // The ticket makes sure that the try waited for began after this call. If a batch is being
        // written under ticket 4, this call asks for 5; that batch ends with m_flushDone at 4 and
        // the wait goes on until the next try sets 5.
        const quint64 ticket = ++m_flushAsked;
        m_cv.notify_all();
        m_cv.wait(lock, [&] { return m_flushDone >= ticket; });
        // A failed try also completes the ticket, so success is judged by both lists being empty.
        const bool done = m_pending.isEmpty() && m_inFlight.isEmpty();
        if (!done)
            *error = m_error;
        return done;
    }

    // What is not written yet: the batch being written, then the queue.
    QList<Op> unwritten() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Order matters to rows(), which replays the list: a finish in the queue may belong to an
        // insert in the batch being written.
        return m_inFlight + m_pending;
    }
    int queued() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_inFlight.size() + m_pending.size());
    }
    bool writing() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_writing;
    }
    int tries() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_tries;
    }
    void setBusyTimeoutMs(int ms) { m_busyMs = ms; }

    void requestStamp(const QString &path, const QDateTime &ran)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A single slot and not a queue: a request still waiting here is overwritten.
            m_stamp = StampRequest{path, ran};
        }
        m_cv.notify_all();
    }
    int stampsWritten() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stampsWritten;
    }

private:
    struct StampRequest {
        QString path;
        QDateTime ran;
    };

    using Steady = std::chrono::steady_clock;

    void run()
    {
        static std::atomic<int> counter{0};
        // Qt connection names are shared by the whole process, so the counter gives each writer
        // its own; it is atomic because each writer thread increments it.
        const QString name = QStringLiteral("tolvane-playlog-writer-%1").arg(++counter);
        {
            // The engine of the program's store: a shared store's play log is on its server.
            QSqlDatabase db = QSqlDatabase::addDatabase(m_driver, name);
            db.setDatabaseName(m_databaseName);
            db.setHostName(m_host);
            db.setPort(m_port);
            db.setUserName(m_user);
            db.setPassword(m_password);
            db.setConnectOptions(m_options);
            std::unique_lock<std::mutex> lock(m_mutex);
            for (;;) {
                // Four reasons to act: the end, a stamp, a flush not yet answered, or a queue
                // whose time has come. It is evaluated again after each wake-up, so spurious ones
                // do no harm.
                auto ready = [&] {
                    return m_stop || m_stamp || m_flushAsked > m_flushDone ||
                           (!m_pending.isEmpty() && Steady::now() >= m_due);
                };
                while (!ready()) {
                    if (m_pending.isEmpty())
                        m_cv.wait(lock);
                    else
                        m_cv.wait_until(lock, m_due);
                }
                // Tested before the stamp and the queue, so that at the end both are left to the
                // code after the loop, where the number of tries is limited.
                if (m_stop)
                    break;
                // One job a round: the stamp goes first, and a flush or due batch is picked up on
                // the next pass because its condition still holds.
                if (m_stamp) {
                    writeStamp(lock, db);
                    continue;
                }
                attempt(lock, db);
            }
            // The orderly end: what is queued is written before the program goes.
            for (int i = 0; i < kExitTries && !m_pending.isEmpty(); ++i)
                attempt(lock, db);
            if (!m_pending.isEmpty())
                qWarning("play log: %d rows could not be written at exit: %s",
                         int(m_pending.size()), qUtf8Printable(m_error));
            // The stamp comes after the last tries and is written even when rows were given up.
            if (m_stamp)
                writeStamp(lock, db);
            lock.unlock();
            db.close();
        }
        // Outside the block above because Qt wants every QSqlDatabase copy of a connection gone
        // before the connection is removed.
        QSqlDatabase::removeDatabase(name);
    }

    // One try of the whole queue; called and returns with `lock` held.
    void attempt(std::unique_lock<std::mutex> &lock, QSqlDatabase &db)
    {
        // Read before the lock is released: a flush asked during the write gets a higher number
        // and so causes another try.
        const quint64 ticket = m_flushAsked;
        m_inFlight = std::move(m_pending);
        m_pending.clear();
        // A copy for use without the lock; m_inFlight stays filled meanwhile so that unwritten()
        // and queued() still count these Ops.
        const QList<Op> batch = m_inFlight;
        m_writing = true;
        // The database work runs unlocked; otherwise add() would block for as long as the disk or
        // a lock takes.
        lock.unlock();
        QString error;
        // The batch can be empty when a flush was asked during a write that then succeeded. It
        // counts as a successful try, but written() is not sent for it.
        const bool ok = batch.isEmpty() || write(db, batch, &error);
        lock.lock();
        m_writing = false;
        ++m_tries;
        if (ok) {
            if (!batch.isEmpty())
                queueCall(&m_owner, [owner = &m_owner] { emit owner->written(); });
        } else {
            // Kept whole, ahead of what came meanwhile; the disk may come back in a second.
            m_pending = m_inFlight + m_pending;
            m_error = error;
            // Overrides the due time add() may have set for newer Ops, so the retry waits a full
            // interval unless a flush or the end comes first.
            m_due = Steady::now() + std::chrono::milliseconds(kFlushIntervalMs);
        }
        // Under the same lock as the put-back above, so no reader sees a refused batch twice or
        // not at all.
        m_inFlight.clear();
        m_flushDone = ticket;
        m_cv.notify_all();
    }

    // Opens `db` when it is not open and sets its wait for a locked file; throws StoreError.
    void prepare(QSqlDatabase &db)
    {
        // Opened on first use, in the writer's own thread. A failed open is reported like a
        // refused batch, so the next try opens again.
        if (!db.isOpen() && !db.open())
            throw StoreError(SqlStatement::engineMessage(db.lastError()));
        if (m_driver == QLatin1String("QSQLITE"))
            SqlStatement::exec(db, QStringLiteral("pragma busy_timeout = %1").arg(int(m_busyMs)));
    }

    // The stamp asked for; called and returns with `lock` held.
    void writeStamp(std::unique_lock<std::mutex> &lock, QSqlDatabase &db)
    {
        // Taken and cleared before unlocking, so a request arriving during the write is kept for
        // the next round and not wiped out.
        const StampRequest request = *m_stamp;
        m_stamp.reset();
        lock.unlock();
        runstamp::Stamp stamp;
        stamp.ran = request.ran;
        // A store that cannot be read costs only the entry id: lastEntryId keeps its default and
        // the time is still written.
        try {
            prepare(db);
            // max() over an empty table returns one row holding null, hence the null test beside
            // the one for no rows.
            const QList<QSqlRecord> found =
                SqlStatement::fetchAll(db, QStringLiteral("select max(id) from sch_det"));
            // An empty table has no highest id: every later entry is newer than the stamp.
            stamp.lastEntryId =
                found.isEmpty() || found.first().isNull(0) ? 0 : found.first().value(0).toInt();
        } catch (const StoreError &e) {
            qWarning("play log: the run stamp goes without the entries: %s",
                     qUtf8Printable(e.message()));
        }
        const bool written = runstamp::write(request.path, stamp);
        if (!written)
            qWarning("play log: the run stamp %s could not be written",
                     qUtf8Printable(request.path));
        lock.lock();
        if (written)
            ++m_stampsWritten;
    }

    bool write(QSqlDatabase &db, const QList<Op> &batch, QString *error)
    {
        try {
            prepare(db);
            // One transaction for the batch because a refused one is retried whole: rows kept from
            // a failed try would be inserted again.
            SqlTransaction transaction(db);
            for (const Op &op : batch)
                execute(db, op);
            transaction.commit();
        } catch (const StoreError &e) {
            *error = e.message();
            return false;
        }
        return true;
    }

    static void execute(QSqlDatabase &db, const Op &op)
    {
        // Touches only its arguments, so it needs no lock. The launch day is stored in a column of
        // its own, by which rows() and prune() select.
        const playlog::Record &r = op.record;
        if (op.insert) {
            SqlStatement::exec(
                db,
                QStringLiteral("insert into playlog (launchkey, launchdate, launched, timetable, "
                               "entryid, subject, source, startedby, outcome, delayms, peak, "
                               "ended, detail, site, zones) values (:key, :date, :launched, "
                               ":timetable, :entryid, :subject, :source, :startedby, :outcome, "
                               ":delayms, :peak, :ended, :detail, :site, :zones)"),
                {{QStringLiteral(":key"), r.key},
                 {QStringLiteral(":date"), r.launched.date().toString(Qt::ISODate)},
                 {QStringLiteral(":launched"), stamp(r.launched)},
                 {QStringLiteral(":timetable"), r.timetable},
                 {QStringLiteral(":entryid"), r.entryId},
                 {QStringLiteral(":subject"), r.subject},
                 {QStringLiteral(":source"), r.source},
                 {QStringLiteral(":startedby"), playlog::triggerText(r.trigger)},
                 {QStringLiteral(":outcome"), playlog::outcomeKey(r.outcome)},
                 {QStringLiteral(":delayms"), r.delayMs},
                 {QStringLiteral(":peak"), r.peak},
                 {QStringLiteral(":ended"), stamp(r.ended)},
                 {QStringLiteral(":detail"), r.detail},
                 {QStringLiteral(":site"), r.site},
                 {QStringLiteral(":zones"), r.zones}});
        } else if (r.peak >= 0) {
            // A measured peak replaces the stored one; without one, the branch below sets only the
            // end and leaves the peak alone. An unknown key matches no row, which SQL does not
            // treat as an error.
            SqlStatement::exec(db,
                               QStringLiteral("update playlog set ended = :ended, peak = :peak "
                                              "where launchkey = :key"),
                               {{QStringLiteral(":ended"), stamp(r.ended)},
                                {QStringLiteral(":peak"), r.peak},
                                {QStringLiteral(":key"), r.key}});
        } else {
            SqlStatement::exec(
                db, QStringLiteral("update playlog set ended = :ended where launchkey = :key"),
                {{QStringLiteral(":ended"), stamp(r.ended)}, {QStringLiteral(":key"), r.key}});
        }
    }

    PlayLog &m_owner;
    // The connection settings are const, so the thread reads them without the mutex.
    const QString m_driver;
    const QString m_databaseName;
    const QString m_host;
    const int m_port;
    const QString m_user;
    const QString m_password;
    const QString m_options;
    // Guards the members below except m_busyMs, which is atomic because its setter takes no lock,
    // and m_thread.
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    QList<Op> m_pending;  // waiting for the next batch
    QList<Op> m_inFlight; // the batch being written
    Steady::time_point m_due;
    // Tickets given out by flush(); m_flushDone is the highest one answered, and a gap between
    // them makes the thread try at once.
    quint64 m_flushAsked = 0;
    quint64 m_flushDone = 0;
    bool m_stop = false;
    bool m_writing = false;
    int m_tries = 0;
    std::optional<StampRequest> m_stamp;
    int m_stampsWritten = 0;
    // The text of the latest refused try; a later success does not clear it.
    QString m_error;
    std::atomic<int> m_busyMs{kBusyTimeoutMs};
    std::thread m_thread;
};

PlayLog::PlayLog(QSqlDatabase db, QObject *parent) : QObject(parent), m_db(db)
{
    // Before the writer starts, so its first batch finds the table; if this throws, no thread has
    // been started.
    Schema::ensurePlayLog(m_db);
    m_writer = std::make_unique<Writer>(*this, m_db);
}

PlayLog::~PlayLog()
{
    // Joined here, while this object still stands, because the last tries may still queue calls to
    // it.
    m_writer.reset(); // writes what is still queued
}

void PlayLog::enqueue(Op op)
{
    m_writer->add(std::move(op));
}

void PlayLog::add(const playlog::Record &r)
{
    Op op{true, r};
    // The site is fixed when the row is added; a later setSite() does not change rows already
    // queued.
    if (op.record.site.isEmpty())
        op.record.site = m_site;
    enqueue(std::move(op));
}

void PlayLog::finish(const QString &key, const QDateTime &ended, int peak)
{
    // Only the key, the end and the peak matter here; the other fields keep their defaults and are
    // not written.
    Op op;
    op.insert = false;
    op.record.key = key;
    op.record.ended = ended;
    op.record.peak = peak;
    enqueue(op);
}

bool PlayLog::flush()
{
    QString error;
    if (m_writer->flush(&error))
        return true;
    m_lastError = error;
    return false;
}

int PlayLog::queued() const
{
    return m_writer->queued();
}

QString PlayLog::lastError() const
{
    return m_lastError;
}

void PlayLog::setBusyTimeoutMs(int ms)
{
    m_writer->setBusyTimeoutMs(ms);
}

bool PlayLog::writing() const
{
    return m_writer->writing();
}

int PlayLog::writeTries() const
{
    return m_writer->tries();
}

void PlayLog::stampRun(const QString &path, const QDateTime &ran)
{
    m_writer->requestStamp(path, ran);
}

int PlayLog::stampsWritten() const
{
    return m_writer->stampsWritten();
}

int PlayLog::prune(const QDate &today, int keepDays)
{
    // Written first so that old rows still queued are in the table for the delete to find. A
    // negative keepDays is refused, but only after the queue was tried.
    if (!flush() || keepDays < 0)
        return -1;
    try {
        // The cutoff day itself stays: with today 2025-03-01 and keepDays 10 it is 2025-02-19, and
        // rows from 2025-02-18 or earlier go. ISO dates compare correctly as text.
        SqlTransaction transaction(m_db);
        QSqlQuery q = SqlStatement::exec(
            m_db, QStringLiteral("delete from playlog where launchdate < :cutoff"),
            {{QStringLiteral(":cutoff"), today.addDays(-keepDays).toString(Qt::ISODate)}});
        const int deleted = q.numRowsAffected();
        transaction.commit();
        return deleted;
    } catch (const StoreError &e) {
        m_lastError = e.message();
        return -1;
    }
}

QList<playlog::Record> PlayLog::rows(const QDate &from, const QDate &to)
{
    QList<playlog::Record> out;
    // Taken before the read: a batch written meanwhile is then in both, and is not doubled.
    const QList<Op> unwritten = m_writer->unwritten();
    QList<QSqlRecord> found;
    try {
        found = SqlStatement::fetchAll(
            m_db,
            QStringLiteral("select * from playlog where launchdate >= :from and launchdate <= "
                           ":to order by launched, id"),
            {{QStringLiteral(":from"), from.toString(Qt::ISODate)},
             {QStringLiteral(":to"), to.toString(Qt::ISODate)}});
    } catch (const StoreError &e) {
        // A failed read returns an empty list, without the queued rows; lastError() tells it from
        // a day with no launches.
        m_lastError = e.message();
        return out;
    }
    for (const QSqlRecord &rec : found) {
        playlog::Record r;
        r.key = rec.value(QStringLiteral("launchkey")).toString();
        r.launched = fromStamp(rec.value(QStringLiteral("launched")).toString());
        r.timetable = rec.value(QStringLiteral("timetable")).toString();
        r.entryId = rec.value(QStringLiteral("entryid")).toInt();
        r.subject = rec.value(QStringLiteral("subject")).toString();
        r.source = rec.value(QStringLiteral("source")).toString();
        const QString by = rec.value(QStringLiteral("startedby")).toString();
        // A text that matches none of the three leaves the default, Auto.
        for (playlog::Trigger t :
             {playlog::Trigger::Auto, playlog::Trigger::Manual, playlog::Trigger::Audition})
            if (by == playlog::triggerText(t))
                r.trigger = t;
        playlog::outcomeFromKey(rec.value(QStringLiteral("outcome")).toString(), &r.outcome);
        r.delayMs = rec.value(QStringLiteral("delayms")).toInt();
        r.peak = rec.value(QStringLiteral("peak")).toInt();
        r.ended = fromStamp(rec.value(QStringLiteral("ended")).toString());
        r.detail = rec.value(QStringLiteral("detail")).toString();
        r.site = rec.value(QStringLiteral("site")).toString();
        r.zones = rec.value(QStringLiteral("zones")).toString();
        out << r;
    }
    // What the writer has not written yet, as it will be written.
    QHash<QString, int> byKey;
    // Maps a key to its position in `out`. Empty keys are left out, so rows without a key are not
    // taken for one another.
    for (int i = 0; i < out.size(); ++i)
        if (!out[i].key.isEmpty())
            byKey.insert(out[i].key, i);
    bool added = false;
    for (const Op &op : unwritten) {
        const auto at = byKey.constFind(op.record.key);
        if (op.insert) {
            // Skips an insert the read already returned, and one outside the asked days. A later
            // finish for a skipped day finds no key and is passed over.
            const QDate day = op.record.launched.date();
            if (at != byKey.constEnd() || day < from || day > to)
                continue;
            // Registered at once, so that a finish further on in the list finds this row.
            if (!op.record.key.isEmpty())
                byKey.insert(op.record.key, int(out.size()));
            out << op.record;
            added = true;
        } else if (at != byKey.constEnd()) {
            // Applying a finish the read already included sets the same values again.
            out[*at].ended = op.record.ended;
            if (op.record.peak >= 0)
                out[*at].peak = op.record.peak;
        }
    }
    // Queued rows were appended at the end, so they are sorted in by launch time; the stable sort
    // keeps equal times in id order, stored rows before queued ones.
    if (added)
        std::stable_sort(out.begin(), out.end(),
                         [](const playlog::Record &a, const playlog::Record &b) {
                             return a.launched < b.launched;
                         });
    return out;
}
