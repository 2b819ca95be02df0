/*
 * Opens the store, upgrades its tables and runs the timetable, entry, music and holiday statements
 * on one connection. DataModuleCreate comes first: it fills m_connection, takes m_conn1 from it,
 * upgrades, test-runs the standing queries and then hands the database to m_mp3, and the other
 * methods work through m_conn1 or m_mp3. Inserts and multi-step changes sit in an SqlTransaction,
 * so a StoreError thrown halfway rolls them back on the way out. On a server store, notifications
 * from the driver become storeChanged, and a local copy is written for starts when the server is
 * away.
 */
#include "store/tdm.h"

#include "base/settings.h"
#include "base/textrules.h"
#include "store/backup.h"
#include "store/holidaydate.h"
#include "store/localcopy.h"
#include "store/pgstore.h"
#include "store/schema.h"
#include "store/sqlstatement.h"
#include "store/storeerror.h"
#include "store/values.h"
#include "store/zonetables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QTime>
#include <algorithm>
#include <utility>

namespace
{
const QString kHistory = QStringLiteral("select * from history order by opendate desc");
// -1 is how a true yes/no column is stored (Values::kTrue).
const QString kDraft = QStringLiteral("select * from draft where txtplay=-1 order by playtime");
// The id decides between identical filenames, and the stable sort in musicRows keeps that order.
const QString kFilelist = QStringLiteral("select * from filelist order by filename, id");
const QString kHoliday = QStringLiteral("select * from holiday order by date");
const QString kScheduling = QStringLiteral("select * from scheduling order by id");
// Reads scheduling, sorted by name rather than by id; it is run at opening as a check.
const QString kSchDet = QStringLiteral("select * from scheduling order by scheduling");
// Each column has a placeholder of the same name, which lets copyBoundEntries build most bindings
// from the column names alone. The id is left out so that the engine numbers the copy itself. A
// column added here needs a value bound there too.
const QString kCopyEntry = QStringLiteral(
    "insert into sch_det (name,weather,playtime,endtime,filepath,monday,Tuesday,Wednesday,"
    "Thursday,Friday,Saturday,Sunday,txtplay,playmodel,dumpplay,isstop,scheduling) values "
    "(:name,:weather,:playtime,:endtime,:filepath,:monday,:Tuesday,:Wednesday,:Thursday,:Friday,"
    ":Saturday,:Sunday,:txtplay,:playmodel,:dumpplay,:isstop,:scheduling)");

} // namespace

TDM::TDM(const QString &dataDir, QObject *parent)
    : QObject(parent), m_opensConnection(true), m_dataDir(dataDir)
{
    connect(&m_mp3, &EntryQuery::dataChanged, this, &TDM::raiseEntryDataChanged);
}

// Takes the connection over by move. m_dataDir stays empty, so whatever depends on the data
// directory (local copy, copy before an upgrade, site name) is skipped for such a module.
TDM::TDM(StoreConnection connection, QObject *parent)
    : QObject(parent), m_opensConnection(false), m_connection(std::move(connection))
{
    connect(&m_mp3, &EntryQuery::dataChanged, this, &TDM::raiseEntryDataChanged);
}

TDM::~TDM()
{
    // Drops the database handles held here and in the queries before the connection goes: Qt
    // expects no handle to be in use when a connection is removed. A given connection survives
    // this call, hence the reset after it.
    disconnectDatabase();
    m_connection.reset();
}

QString TDM::databasePath() const
{
    // After an own connection is open this is the file really in use, which is the local copy when
    // the server was away. Before that, the path is worked out from the data directory.
    if (!m_opensConnection || m_connection.isValid())
        return m_connection.filePath();
    return QDir(m_dataDir).filePath(kDatabaseFileName);
}

bool TDM::DataModuleCreate()
{
    // Makes a repeated call start from nothing: old handles are released before a new connection
    // is opened.
    disconnectDatabase();
    m_lastError.clear();
    if (m_opensConnection) {
        m_fromLocalCopy = false;
        m_connection = openConfiguredStore(m_dataDir, &m_lastError);
        if (!m_connection.isValid()) {
            // A shared store's server away: today's bells from the last copy, read-only.
            const QString copy = LocalCopy::path(m_dataDir);
            // Returning here leaves m_lastError as openConfiguredStore set it. The copy is used
            // just for a PostgreSQL store; a local file that fails to open is reported as a
            // failure.
            if (!Settings(m_dataDir).readStore().isPostgresql() || !QFileInfo::exists(copy))
                return false;
            QString why;
            m_connection = openSqliteReadOnly(copy, &why);
            if (!m_connection.isValid()) {
                // Both reasons are kept, the server's first and the copy's after it.
                m_lastError += QStringLiteral("; ") + why;
                return false;
            }
            // The call can still succeed from here, with m_lastError telling why the server was
            // not reached. A non-empty lastError() therefore does not mean that opening failed.
            m_fromLocalCopy = true;
        }
    } else if (!m_connection.database().isOpen()) {
        m_lastError = QCoreApplication::translate("store", "数据库连接没有打开");
        return false;
    }
    m_conn1 = m_connection.database();
    try {
        // Must run before the standing queries, so that these meet the upgraded tables. Refusals
        // of the upgrade steps end in m_upgradeError; a refused standing query is what makes the
        // opening fail.
        upgradeTables();
        openStandingQueries();
    } catch (const StoreError &e) {
        m_lastError = e.message();
        disconnectDatabase();
        return false;
    }
    m_connected = true;
    listenForChanges();
    // False when running from the local copy, because the driver is then SQLite's, so the copy is
    // never refreshed from itself. A failed refresh does not undo the opening.
    if (isServerStore())
        refreshLocalCopy();
    return true;
}

QString TDM::localCopyMessage() const
{
    if (!m_fromLocalCopy)
        return QString();
    // The age of the copy is taken from the file's modification time.
    return LocalCopy::runningFromCopyMessage(QFileInfo(m_connection.filePath()).lastModified());
}

QString TDM::refreshLocalCopy()
{
    if (!isServerStore() || !m_opensConnection)
        return QString();
    return LocalCopy::refresh(m_conn1, m_dataDir);
}

bool TDM::isServerStore() const
{
    // Goes by the driver in use, not by the settings. Without a connection the driver name is
    // empty and the answer is false.
    return m_conn1.driverName().startsWith(PostgresStore::kDriver);
}

bool TDM::reopenServerConnection()
{
    if (!isServerStore())
        return false;
    // Closes and opens the same QSqlDatabase, whose copies share one driver; the handles given to
    // m_mp3 and m_reminder therefore stay usable.
    m_conn1.close();
    if (!m_conn1.open())
        return false;
    try {
        // The setting belongs to the server session and was lost with the old one. The false
        // argument makes it last for the whole session instead of the current transaction.
        SqlStatement::exec(m_conn1,
                           QStringLiteral("select set_config('tolvane.site', :site, false)"),
                           {{QStringLiteral(":site"), m_site}});
    } catch (const StoreError &) {
        return false;
    }
    // The subscription also ended with the old session. The signal connection made in
    // listenForChanges is still there, since the driver object is the same; connecting again would
    // emit storeChanged twice for each change.
    QSqlDriver *driver = m_conn1.driver();
    return driver->subscribeToNotification(Schema::notifyChannel());
}

void TDM::listenForChanges()
{
    if (!isServerStore())
        return;
    if (m_opensConnection)
        m_site = Settings(m_dataDir).readStore().site;
    QSqlDriver *driver = m_conn1.driver();
    // Without a subscription the store still opens, but no storeChanged will be emitted.
    if (!driver->subscribeToNotification(Schema::notifyChannel()))
        return;
    connect(driver, &QSqlDriver::notification, this,
            [this](const QString &channel, QSqlDriver::NotificationSource source,
                   const QVariant &payload) {
                // The driver has one signal for all the channels it is subscribed to.
                if (channel != Schema::notifyChannel())
                    return;
                // The fields are table, old timetable, new timetable and site, separated by tabs.
                // value() gives an empty string for a missing field, so a payload of just
                // "holiday" sets the table and leaves the other three empty.
                const QStringList parts = payload.toString().split(QLatin1Char('\t'));
                StoreChange change;
                change.table = parts.value(0);
                change.timetableBefore = parts.value(1);
                change.timetable = parts.value(2);
                change.site = parts.value(3);
                // SelfSource means this very database session. A change written through another
                // connection, even one opened by the same program, counts as foreign.
                change.fromThisCopy = source == QSqlDriver::SelfSource;
                emit storeChanged(change);
            });
}

void TDM::copyBeforeUpgrade()
{
    // Only the file this module opened itself, and only when a table it adds is still to come
    // (the play log, added later by its service, comes with the same upgrade).
    if (!m_opensConnection || m_connection.filePath().isEmpty())
        return;
    const QStringList wanted = Schema::emergencyTableNames();
    const QStringList present = m_conn1.tables();
    // An older version number or one missing table is enough. Names are compared without case, as
    // engines may report them in a different spelling.
    const bool due = Schema::version(m_conn1) < Schema::kVersion ||
                     std::any_of(wanted.begin(), wanted.end(), [&](const QString &t) {
                         return !present.contains(t, Qt::CaseInsensitive);
                     });
    if (!due)
        return;
    const QString dir = StoreBackup::directoryOf(m_dataDir);
    if (!QDir().mkpath(dir)) {
        // A copy that fails does not stop the upgrade; the reason is kept and upgradeTables goes
        // on.
        m_upgradeError = QCoreApplication::translate("store", "升级前未能备份: ") + dir;
        return;
    }
    // The first free number: such copies are never removed automatically.
    QString target;
    // The empty target lets the first round run. With copies 1 and 2 present, the loop tries both,
    // then stops at draft-before-upgrade-3.dat.
    for (int n = 1; target.isEmpty() || QFileInfo::exists(target); ++n)
        target = QDir(dir).filePath(QStringLiteral("draft-before-upgrade-%1.dat").arg(n));
    const QString why = StoreBackup::copyTo(m_conn1, target);
    if (!why.isEmpty())
        m_upgradeError = QCoreApplication::translate("store", "升级前未能备份: ") + why;
}

void TDM::upgradeTables()
{
    // A file that cannot take the new tables (write-protected, say) still rings its bells: the
    // calendar then holds nothing and the reason is kept for the status bar.
    m_upgradeError.clear();
    copyBeforeUpgrade();
    try {
        Schema::upgrade(m_conn1);
    } catch (const StoreError &e) {
        // Replaces a message left by copyBeforeUpgrade, whereas the two steps below fill in theirs
        // only when none is set. If the upgrade and the zones both fail, the upgrade's reason is
        // the one shown.
        m_upgradeError = e.message();
    }
    // The emergency presets come with their own transaction: a file that refused the calendar
    // may still take them.
    try {
        Schema::addEmergencyTables(m_conn1);
    } catch (const StoreError &e) {
        if (m_upgradeError.isEmpty())
            m_upgradeError = e.message();
    }
    // The zones likewise: a file without them rings every entry in the default output.
    try {
        ZoneTables::addTables(m_conn1);
    } catch (const StoreError &e) {
        if (m_upgradeError.isEmpty())
            m_upgradeError = e.message();
    }
}

void TDM::openStandingQueries()
{
    // Each query is run once to prove its table is there and readable, then finished: an open
    // read would keep a lock on the file that blocks writers.
    SqlStatement::fetchAll(m_conn1, kHistory);
    SqlStatement::fetchAll(m_conn1, kDraft);
    // The draft query counts as a change of entry data, so users of the flag read their rows
    // afresh after each opening.
    raiseEntryDataChanged();
    SqlStatement::fetchAll(m_conn1, kFilelist);
    SqlStatement::fetchAll(m_conn1, kHoliday);
    m_reminder.setDatabase(m_conn1);
    m_reminder.open();
    SqlStatement::fetchAll(m_conn1, kScheduling);
    SqlStatement::fetchAll(m_conn1, kSchDet);
    // sch_det itself is read first by the entry query; prove it now, not at the first bind.
    SqlStatement::fetchAll(m_conn1, QStringLiteral("select * from sch_det where 1=0"));
    m_mp3.setDatabase(m_conn1);
}

// The order matters: the entry query is closed, the handles are replaced by empty ones, and only
// then may the connection be reset. Safe to call when nothing is open, as DataModuleCreate does at
// the first start.
void TDM::disconnectDatabase()
{
    m_connected = false;
    m_mp3.close();
    m_mp3.setDatabase(QSqlDatabase());
    m_reminder.setDatabase(QSqlDatabase());
    m_conn1 = QSqlDatabase();
    // A connection opened here is opened again by the next DataModuleCreate; a given one is
    // kept until the data module goes.
    if (m_opensConnection)
        m_connection.reset();
}

void TDM::raiseEntryDataChanged()
{
    // Set before the signal, so a slot that runs at once already sees the flag and can clear it.
    EntryDataChanged = true;
    emit entryDataChanged();
}

void TDM::getgriddata(const QString &name)
{
    m_mp3.bind(name);
}

QList<EntryRecord> TDM::entriesOf(const QString &name) const
{
    QList<EntryRecord> rows;
    for (const QSqlRecord &r : SqlStatement::fetchAll(m_conn1, EntryQuery::kSelect,
                                                      {{QStringLiteral(":aa"), trimBlanks(name)}}))
        rows.append(EntryQuery::fromRecord(r));
    return rows;
}

EntryVerdict TDM::appendEntry(EntryRecord &entry)
{
    // Works on a copy with id 0, which makes post insert a row. On a refusal the caller's entry
    // keeps its values and its old id; on success it takes over the copy as post left it.
    EntryRecord fresh = entry;
    fresh.id = 0;
    EntryVerdict verdict = m_mp3.post(fresh);
    if (verdict)
        entry = fresh;
    return verdict;
}

QStringList TDM::timetableNames() const
{
    QStringList names;
    for (const QSqlRecord &r : SqlStatement::fetchAll(m_conn1, kScheduling))
        names << r.value(QStringLiteral("scheduling")).toString();
    return names;
}

std::optional<int> TDM::findTimetable(const QString &name) const
{
    // Names may occur twice, and sorting by id lets the oldest number win: rows 3 and 8 of one
    // name give 3.
    const QList<QSqlRecord> rows = SqlStatement::fetchAll(
        m_conn1, QStringLiteral("select id from scheduling where scheduling=:aa order by id"),
        {{QStringLiteral(":aa"), name}});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().value(0).toInt();
}

// Opens no transaction of its own; addTimetable and addTimetableCopy hold one around it, so an
// exception here also takes back the insert.
int TDM::insertTimetable(const QString &name)
{
    QSqlQuery insert = SqlStatement::exec(
        m_conn1, QStringLiteral("insert into scheduling (scheduling) values (:aa)"),
        {{QStringLiteral(":aa"), name}});
    const QVariant id = insert.lastInsertId();
    insert.finish();
    if (id.isValid())
        return id.toInt();
    // For drivers that report no id for an insert: the highest id is taken as that of the new row.
    const QList<QSqlRecord> top =
        SqlStatement::fetchAll(m_conn1, QStringLiteral("select max(id) from scheduling"));
    if (top.isEmpty())
        throw StoreError(QStringLiteral("读不到新作息时间表的编号"));
    return top.first().value(0).toInt();
}

int TDM::addTimetable(const QString &name)
{
    SqlTransaction transaction(m_conn1);
    const int id = insertTimetable(name);
    transaction.commit();
    return id;
}

void TDM::copyBoundEntries(const QString &newName)
{
    // Entries are filed under the trimmed name even when the timetable row keeps its blanks. A
    // copy named " A " stores " A " in scheduling and "A" in sch_det, and entriesOf trims in the
    // same way to find them.
    const QString target = trimBlanks(newName);
    for (const QSqlRecord &source : m_mp3.records()) {
        SqlStatement::Bindings b;
        // These 15 columns plus txtplay and scheduling below make up the 17 placeholders of
        // kCopyEntry.
        for (const char *column : {"name", "weather", "playtime", "endtime", "filepath", "monday",
                                   "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
                                   "Sunday", "playmodel", "dumpplay", "isstop"})
            b.append(
                {QStringLiteral(":") + QLatin1String(column), source.value(QLatin1String(column))});
        b.append({QStringLiteral(":txtplay"), Values::kFalse});
        b.append({QStringLiteral(":scheduling"), target});
        SqlStatement::exec(m_conn1, kCopyEntry, b);
    }
}

void TDM::copyEntriesTo(const QString &newName)
{
    SqlTransaction transaction(m_conn1);
    copyBoundEntries(newName);
    transaction.commit();
}

int TDM::addTimetableCopy(const QString &name)
{
    // Calls the two helpers rather than addTimetable and copyEntriesTo, each of which would begin
    // a transaction of its own. If copying one entry fails, the new timetable row disappears as
    // well.
    SqlTransaction transaction(m_conn1);
    const int id = insertTimetable(name);
    copyBoundEntries(name);
    transaction.commit();
    return id;
}

bool TDM::deleteTimetable(const QString &name)
{
    m_mp3.close();
    // Found by exact name first; a name stored with surrounding blanks is found by its trimmed
    // form, which is how the lists pass it, so such a timetable can still be deleted.
    std::optional<int> id = findTimetable(name);
    if (!id) {
        for (const QSqlRecord &r : SqlStatement::fetchAll(m_conn1, kScheduling)) {
            // A row stored as " A " is thus found when "A" is passed; the first match in id order
            // is taken.
            if (trimBlanks(r.value(QStringLiteral("scheduling")).toString()) == name) {
                id = r.value(QStringLiteral("id")).toInt();
                break;
            }
        }
    }
    SqlTransaction transaction(m_conn1);
    // Runs even when no timetable row was found, so entries left without a timetable can be
    // cleared; the return value is then false.
    SqlStatement::exec(m_conn1, QStringLiteral("delete from sch_det where scheduling =:aa"),
                       {{QStringLiteral(":aa"), name}});
    // Deleting by id leaves a second timetable of the same name in the list.
    if (id)
        SqlStatement::exec(m_conn1, QStringLiteral("delete from scheduling where id=:id"),
                           {{QStringLiteral(":id"), *id}});
    transaction.commit();
    return id.has_value();
}

QList<MusicRow> TDM::musicRows() const
{
    QList<MusicRow> rows;
    for (const QSqlRecord &r : SqlStatement::fetchAll(m_conn1, kFilelist))
        rows.append({r.value(QStringLiteral("id")).toInt(),
                     r.value(QStringLiteral("filename")).toString(),
                     r.value(QStringLiteral("filepath")).toString()});
    // In the order of the directory lists (SQLite compares bytes: capitals first); rows of the
    // same name stay in the order they were added.
    std::stable_sort(rows.begin(), rows.end(), [](const MusicRow &a, const MusicRow &b) {
        return fileNameLess(a.filename, b.filename);
    });
    return rows;
}

int TDM::musicCount() const
{
    const QList<QSqlRecord> rows =
        SqlStatement::fetchAll(m_conn1, QStringLiteral("select count(*) from filelist"));
    // count(*) yields one row even for an empty table; the test just guards first().
    return rows.isEmpty() ? 0 : rows.first().value(0).toInt();
}

int TDM::addMusicRow(const QString &filename, const QString &filepath)
{
    // Keeps the insert and the fallback reading of its id together; a StoreError in between
    // removes the row again.
    SqlTransaction transaction(m_conn1);
    QSqlQuery insert = SqlStatement::exec(
        m_conn1, QStringLiteral("insert into filelist (filename, filepath) values (:n, :p)"),
        {{QStringLiteral(":n"), filename}, {QStringLiteral(":p"), filepath}});
    QVariant id = insert.lastInsertId();
    insert.finish();
    if (!id.isValid()) {
        const QList<QSqlRecord> top =
            SqlStatement::fetchAll(m_conn1, QStringLiteral("select max(id) from filelist"));
        if (top.isEmpty())
            throw StoreError(QStringLiteral("读不到音乐列表新行的编号"));
        id = top.first().value(0);
    }
    transaction.commit();
    return id.toInt();
}

void TDM::deleteMusicRow(int id)
{
    // A single statement needs no SqlTransaction. An id that does not exist deletes nothing and
    // raises no error.
    SqlStatement::exec(m_conn1, QStringLiteral("delete from filelist where id=:a"),
                       {{QStringLiteral(":a"), id}});
}

void TDM::deleteAllMusic()
{
    SqlStatement::exec(m_conn1, QStringLiteral("delete from filelist"));
}

std::optional<QVariant> TDM::holidayMp3(const QDate &date) const
{
    // Dates are compared here and not in SQL, because holidayDate first has to interpret the
    // stored value. Rows it cannot read are skipped, and the first matching row decides.
    for (const QSqlRecord &r : SqlStatement::fetchAll(m_conn1, kHoliday)) {
        const std::optional<QDate> day = holidayDate(r.value(QStringLiteral("date")));
        if (day && *day == date) {
            const QVariant mp3 = r.value(QStringLiteral("mp3"));
            // Callers must tell three cases apart: no optional value (no such date), a null
            // QVariant (date found, mp3 null) and a bool. A stored -1 gives true and 0 gives
            // false.
            return mp3.isNull() ? QVariant() : QVariant(Values::isYes(mp3));
        }
    }
    return std::nullopt;
}

// Counts the rows as stored, including those whose date holidayMp3 cannot read.
int TDM::holidayCount() const
{
    const QList<QSqlRecord> rows =
        SqlStatement::fetchAll(m_conn1, QStringLiteral("select count(*) from holiday"));
    return rows.isEmpty() ? 0 : rows.first().value(0).toInt();
}
