/*
 * Builds and upgrades the store's tables on SQLite or PostgreSQL and supplies the rows a new store
 * starts with. Small helpers return lists of statements, which the public functions run inside a
 * SqlTransaction; its destructor rolls back whatever was not committed, so a StoreError midway
 * undoes the work. A new store goes through createAll, while an older one is completed by upgrade,
 * ensurePlayLog and addEmergencyTables, which reuse the same lists so that the definitions agree.
 * On PostgreSQL, triggers follow the tables they watch, and one advisory lock serialises creation
 * and upgrade.
 */
#include "store/schema.h"

#include "store/sqlstatement.h"
#include "store/storeerror.h"
#include "store/zonetables.h"

#include <QSqlDriver>
#include <QSqlRecord>

namespace
{
// The auto-number key is the one piece of table definition that differs between engines;
// everything else is plain SQL that SQLite and PostgreSQL both accept.
QString autoNumberKey(const QSqlDatabase &db)
{
    // serial draws its ids from a sequence; autoincrement keeps SQLite from giving a deleted row's
    // id to a new one.
    if (db.driverName().startsWith(QLatin1String("QPSQL")))
        return QStringLiteral("id serial primary key");
    return QStringLiteral("id integer primary key autoincrement");
}

// Flags are integers that cannot be null, so a row inserted without one reads as 0: yesNo("mp3")
// gives "mp3 integer not null default 0".
QString yesNo(const char *column)
{
    return QStringLiteral("%1 integer not null default 0").arg(QLatin1String(column));
}

// Joined without a leading or trailing comma, so the seven columns fit one placeholder between two
// commas of a create table statement.
QString weekdayColumns()
{
    QStringList cols;
    for (const char *day :
         {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
        cols << yesNo(day);
    return cols.join(QStringLiteral(", "));
}

// createAll and ensurePlayLog both run this list, table first because the indexes need it. Neither
// index is unique, so several rows may share a launchkey. PostgreSQL refuses a value longer than
// its varchar length while SQLite ignores the length, so a new outcome must fit in 20 characters.
QStringList playLogStatements(const QSqlDatabase &db)
{
    return {
        QStringLiteral("create table playlog (%1, launchkey varchar(40), launchdate varchar(10), "
                       "launched varchar(23), timetable text, entryid integer, subject text, "
                       "source text, startedby varchar(4), outcome varchar(20), delayms integer, "
                       "peak integer, ended varchar(23), detail text, site text)")
            .arg(autoNumberKey(db)),
        QStringLiteral("create index playlog_date on playlog (launchdate, entryid)"),
        QStringLiteral("create index playlog_key on playlog (launchkey)"),
    };
}

QStringList createStatements(const QSqlDatabase &db)
{
    const QString key = autoNumberKey(db);
    // The placeholders are filled in one pass and follow each table's own column order: %4 is
    // isstop in draft but dumpplay in sch_det, so the arguments must move with the columns.
    // reminder has no auto-number key; whoever inserts a tip must supply its id.
    return {
        QStringLiteral("create table history (%1, opendate timestamp)").arg(key),
        QStringLiteral("create table draft (%1, no integer, name varchar(50), memofile text, "
                       "filepath varchar(150), playtime varchar(8), endtime varchar(8), %2, "
                       "%3, %4, %5, playmodel varchar(10), stoptime integer, txttimes integer, "
                       "scheduling varchar(20), weather varchar(20))")
            .arg(key, weekdayColumns(), yesNo("txtplay"), yesNo("isstop"), yesNo("dumpplay")),
        QStringLiteral("create table filelist (%1, filename text, filepath text)").arg(key),
        QStringLiteral("create table holiday (%1, date date, %2)").arg(key, yesNo("mp3")),
        QStringLiteral("create table reminder (id integer primary key, remark text)"),
        QStringLiteral("create table scheduling (%1, scheduling text)").arg(key),
        QStringLiteral("create table sch_det (%1, name text, playtime text, endtime text, "
                       "filepath text, %2, %3, playmodel text, %4, %5, scheduling text, "
                       "weather text, stoptime integer, txttimes integer)")
            .arg(key, weekdayColumns(), yesNo("txtplay"), yesNo("dumpplay"), yesNo("isstop")),
        QStringLiteral("create index sch_det_scheduling on sch_det (scheduling, playtime)"),
    };
}
// Dates are "yyyy-MM-dd" text: one row per date, found by plain comparison.
QStringList calendarStatements()
{
    // The order must match Schema::calendarTableNames, because addCalendarTables pairs the two
    // lists by index. Zero-padded dates also sort correctly as text, month 09 before month 10. No
    // foreign key ties rotation_week to rotation, so removing a rotation does not remove its
    // weeks.
    return {
        QStringLiteral("create table special_day (date varchar(10) primary key, "
                       "timetable text not null, note text)"),
        QStringLiteral("create table makeup_day (date varchar(10) primary key, "
                       "weekday integer not null, note text, standsfor varchar(10))"),
        QStringLiteral("create table holiday_note (date varchar(10) primary key, note text)"),
        QStringLiteral("create table term (name varchar(50) primary key, "
                       "firstday varchar(10) not null, lastday varchar(10) not null, "
                       "timetable text not null)"),
        QStringLiteral("create table rotation (name varchar(50) primary key, "
                       "anchor varchar(10) not null, term varchar(50))"),
        QStringLiteral("create table rotation_week (rotation varchar(50) not null, "
                       "week integer not null, timetable text, primary key (rotation, week))"),
        QStringLiteral("create table schema_version (version integer not null)"),
    };
}

bool isPostgresql(const QSqlDatabase &db)
{
    return db.driverName().startsWith(QLatin1String("QPSQL"));
}

QString notifyTrigger(const QString &table)
{
    // Both placeholders take the table name, so "term" gives trigger term_notify on term. The
    // function tolvane_notify() must exist before this statement runs.
    return QStringLiteral("create trigger %1_notify after insert or update or delete on %1 "
                          "for each row execute function tolvane_notify()")
        .arg(table);
}

bool hasTable(const QSqlDatabase &db, const QString &name)
{
    // The driver is asked for the list on each call, so tables made earlier in the same
    // transaction are found too.
    return db.tables().contains(name, Qt::CaseInsensitive);
}

// The calendar tables that are missing, and the version row; inside the caller's transaction.
// Returns the tables it made.
QStringList addCalendarTables(QSqlDatabase &db)
{
    const QStringList names = Schema::calendarTableNames();
    const QStringList statements = calendarStatements();
    QStringList made;
    // Just the missing tables are made and reported, so upgrade adds no second trigger to a table
    // that has one. On a version 2 database makeup_day exists and is skipped here, then gains
    // standsfor below; a makeup_day made by this loop already has the column.
    for (int i = 0; i < names.size(); ++i) {
        if (!hasTable(db, names.at(i))) {
            SqlStatement::exec(db, statements.at(i));
            made << names.at(i);
        }
    }
    // A make-up day made by version 2 knows only the weekday it runs as.
    if (!db.record(QStringLiteral("makeup_day")).contains(QStringLiteral("standsfor")))
        SqlStatement::exec(
            db, QStringLiteral("alter table makeup_day add column standsfor varchar(10)"));
    // Deleting before inserting leaves exactly one row, whatever the table held. It shares the
    // caller's transaction, so the number never gets ahead of the tables.
    SqlStatement::exec(db, QStringLiteral("delete from schema_version"));
    SqlStatement::exec(db, QStringLiteral("insert into schema_version (version) values (:v)"),
                       {{QStringLiteral(":v"), Schema::kVersion}});
    return made;
}

// tonefirst: a built-in alarm tone sounds before the text. repeatminutes 0: continuously.
QStringList emergencyStatements(const QSqlDatabase &db)
{
    const QString key = autoNumberKey(db);
    return {
        QStringLiteral("create table emergency (%1, name text not null unique, soundfile text, "
                       "soundtext text, %2, repeatminutes integer not null default 0, "
                       "clearfile text, cleartext text)")
            .arg(key, yesNo("tonefirst")),
        QStringLiteral("create table emergencylog (%1, happened text not null, name text, "
                       "event text not null, origin text, %2)")
            .arg(key, yesNo("drill")),
    };
}

// The statements have no "if not exists", so the caller checks first that the tables are absent,
// and it also holds the transaction.
void createEmergencyTables(QSqlDatabase &db)
{
    for (const QString &sql : emergencyStatements(db))
        SqlStatement::exec(db, sql);
    // tonefirst is written as -1 where the column default is 0, so the starting presets have the
    // flag set. Their names must differ, since the column is unique and a duplicate would undo the
    // whole creation.
    for (const Schema::StarterPreset &p : Schema::starterPresets())
        SqlStatement::exec(
            db,
            QStringLiteral("insert into emergency (name, soundfile, soundtext, tonefirst, "
                           "repeatminutes, clearfile, cleartext) values (:name, :file, :text, "
                           ":tone, :repeat, :clearfile, :cleartext)"),
            {{QStringLiteral(":name"), p.name},
             {QStringLiteral(":file"), QString()},
             {QStringLiteral(":text"), p.text},
             {QStringLiteral(":tone"), -1},
             {QStringLiteral(":repeat"), p.repeatMinutes},
             {QStringLiteral(":clearfile"), QString()},
             {QStringLiteral(":cleartext"), p.clearText}});
}
} // namespace

// A new calendar table needs its name here and its statement at the same index in
// calendarStatements, and kVersion must rise, or upgrade returns early on existing databases and
// never adds it.
QStringList Schema::calendarTableNames()
{
    return {QStringLiteral("special_day"),   QStringLiteral("makeup_day"),
            QStringLiteral("holiday_note"),  QStringLiteral("term"),
            QStringLiteral("rotation"),      QStringLiteral("rotation_week"),
            QStringLiteral("schema_version")};
}

int Schema::version(const QSqlDatabase &db)
{
    if (!hasTable(db, QStringLiteral("schema_version")))
        return 1;
    const QList<QSqlRecord> rows =
        SqlStatement::fetchAll(db, QStringLiteral("select max(version) from schema_version"));
    // max() over an empty table still gives one row, holding null, so a version table without a
    // row counts as version 1, like a missing table.
    if (rows.isEmpty() || rows.first().value(0).isNull())
        return 1;
    return rows.first().value(0).toInt();
}

void Schema::upgrade(QSqlDatabase &db)
{
    // A database already up to date leaves here without opening a transaction or waiting for the
    // lock.
    if (version(db) >= kVersion)
        return;
    SqlTransaction transaction(db);
    if (isPostgresql(db)) {
        // Two bell PCs starting together on a server of an older version: one upgrades, the
        // other finds it done.
        SqlStatement::exec(db, QStringLiteral("select pg_advisory_xact_lock(7412020)"));
        // The version is read again because another PC may have finished the upgrade while this
        // one waited. Returning without a commit rolls back the empty transaction, which also
        // releases the lock.
        if (version(db) >= kVersion)
            return;
    }
    // Tables that existed before are not in this list and keep the triggers they have; creating a
    // trigger again under the same name would fail and undo the upgrade.
    const QStringList made = addCalendarTables(db);
    // On a server, the new tables' changes are announced like those of the tables before them.
    if (isPostgresql(db))
        for (const QString &table : made)
            if (notifiedTables().contains(table))
                SqlStatement::exec(db, notifyTrigger(table));
    transaction.commit();
}

// These are the tables of createStatements. The play log, calendar and emergency tables are left
// out, as an older database may lack them until its upgrade steps have run.
QStringList Schema::tableNames()
{
    return {QStringLiteral("history"), QStringLiteral("draft"),    QStringLiteral("filelist"),
            QStringLiteral("holiday"), QStringLiteral("reminder"), QStringLiteral("scheduling"),
            QStringLiteral("sch_det")};
}

// createAll numbers the tips by position, so their order here decides their ids. An edited tip
// reaches new databases; rows already stored keep their text.
QStringList Schema::starterTips()
{
    return {
        QStringLiteral("欢迎使用打铃系统！先在“编辑作息时间表”里建立一张作息时间表，"
                       "再为它添加上课、下课等铃声，系统就会按时自动打铃。"),
        QStringLiteral("每条铃声都可以指定星期几生效。周末不上课时，只勾选周一到周五即可。"),
        QStringLiteral("可以为夏季和冬季各建一张作息时间表，换季时在工具栏的列表中切换，"
                       "不必逐条修改时间。"),
        QStringLiteral("“复制为新时间表”会把当前时间表的全部铃声复制过来，"
                       "在副本上稍作修改就能得到一张新表。"),
        QStringLiteral("铃声可以只在晴天或只在雨天播放，例如雨天取消课间操音乐。"
                       "用工具栏上的天气按钮切换晴天和雨天模式。"),
        QStringLiteral("临时需要整体提前或推迟打铃时，在课表上单击右键，选择“临时变更作息时间”，"
                       "不会改动保存的作息时间表。"),
        QStringLiteral("修改作息时间表前需要输入密码，锁定状态下别人无法更改正在运行的时间表。"),
        QStringLiteral("铃声的声音文件请放在本机固定的目录里，移动或删除文件后，"
                       "到时间就会提示文件不存在。"),
        QStringLiteral("可以设置每天定时关机，关机前五分钟会给出提示，来得及取消。"),
    };
}

namespace
{
// On a database server: every committed change of the shared tables is announced on the
// notification channel, with the table, the timetable concerned before and after (empty before
// an insert and after a delete) and the site of the connection that made it (its setting
// tolvane.site). The server sends a notification once per transaction however many rows repeat it.
QStringList notifyStatements()
{
    // The branch is needed because the other tables have no scheduling column to read. Both
    // branches send four tab-separated fields: moving a sch_det row from timetable A to B at site
    // S sends sch_det, A, B, S, while a holiday change sends holiday, two empty fields and S.
    // coalesce matters since joining text with null gives null. The triggers run after the change,
    // so the null return value is ignored.
    QStringList out{QStringLiteral(
        "create or replace function tolvane_notify() returns trigger language plpgsql as $fn$ "
        "declare site text = coalesce(current_setting('tolvane.site', true), ''); "
        "begin "
        "if TG_TABLE_NAME in ('sch_det', 'scheduling') then "
        "perform pg_notify('tolvane', TG_TABLE_NAME || chr(9) || coalesce(OLD.scheduling, '') || "
        "chr(9) || coalesce(NEW.scheduling, '') || chr(9) || site); "
        "else perform pg_notify('tolvane', TG_TABLE_NAME || chr(9) || chr(9) || chr(9) || site); "
        "end if; return null; end $fn$")};
    for (const QString &table : Schema::notifiedTables())
        out << notifyTrigger(table);
    // The row version that lets a post of a row changed meanwhile by another site be refused.
    out << QStringLiteral("alter table sch_det add column rowversion integer not null default 1")
        << QStringLiteral("alter table sch_det add column changedby text");
    return out;
}

// Runs in the caller's transaction and expects none of these tables to exist. The server
// statements come last, because their triggers and the alter of sch_det need the tables made
// above.
void createAll(QSqlDatabase &db)
{
    for (const QString &sql : createStatements(db))
        SqlStatement::exec(db, sql);
    for (const QString &sql : playLogStatements(db))
        SqlStatement::exec(db, sql);
    const QStringList tips = Schema::starterTips();
    // reminder does not number its own rows, so the ids are given here: the tip at index 0 gets id
    // 1.
    for (int i = 0; i < tips.size(); ++i)
        SqlStatement::exec(
            db, QStringLiteral("insert into reminder (id, remark) values (:id, :remark)"),
            {{QStringLiteral(":id"), i + 1}, {QStringLiteral(":remark"), tips.at(i)}});
    addCalendarTables(db);
    createEmergencyTables(db);
    ZoneTables::createTables(db);
    if (isPostgresql(db))
        for (const QString &sql : notifyStatements())
            SqlStatement::exec(db, sql);
}
} // namespace

// Makes no check for existing tables: on a database that has them, the first create table is
// refused and the error passes to the caller.
void Schema::create(QSqlDatabase &db)
{
    SqlTransaction transaction(db);
    createAll(db);
    transaction.commit();
}

bool Schema::createIfMissing(QSqlDatabase &db)
{
    // The transaction must be open before the lock is taken, since the lock lasts until the
    // transaction ends. upgrade uses the same lock number, so creation and upgrade also wait for
    // each other.
    SqlTransaction transaction(db);
    // Two bell PCs starting together on an empty server: the second waits here for the first
    // and then finds the tables made.
    if (isPostgresql(db))
        SqlStatement::exec(db, QStringLiteral("select pg_advisory_xact_lock(7412020)"));
    // sch_det stands for the whole set, because createAll commits it together with the other
    // tables.
    if (hasTable(db, QStringLiteral("sch_det")))
        return false;
    createAll(db);
    transaction.commit();
    return true;
}

// Each table named here must exist by the time createAll reaches notifyStatements. schema_version
// is left out, so recording a version announces nothing.
QStringList Schema::notifiedTables()
{
    return {QStringLiteral("sch_det"),      QStringLiteral("scheduling"),
            QStringLiteral("filelist"),     QStringLiteral("holiday"),
            QStringLiteral("special_day"),  QStringLiteral("makeup_day"),
            QStringLiteral("holiday_note"), QStringLiteral("term"),
            QStringLiteral("rotation"),     QStringLiteral("rotation_week")};
}

// The same name is written out in the pg_notify calls of notifyStatements; the two must change
// together.
QString Schema::notifyChannel()
{
    return QStringLiteral("tolvane");
}

QString Schema::playLogTable()
{
    return QStringLiteral("playlog");
}

void Schema::ensurePlayLog(QSqlDatabase &db)
{
    // An existing log gains at most the site column, in a single statement. The server form
    // tolerates another PC adding the column between the check and the alter; SQLite has no such
    // form.
    if (db.tables().contains(playLogTable(), Qt::CaseInsensitive)) {
        // The PC that made a row, on a store several share; older tables get the column.
        if (!db.record(playLogTable()).contains(QStringLiteral("site")))
            SqlStatement::exec(db,
                               db.driverName().startsWith(QLatin1String("QPSQL"))
                                   ? QStringLiteral("alter table playlog add column if not "
                                                    "exists site text")
                                   : QStringLiteral("alter table playlog add column site text"));
        return;
    }
    SqlTransaction transaction(db);
    for (const QString &sql : playLogStatements(db))
        SqlStatement::exec(db, sql);
    transaction.commit();
}

QStringList Schema::emergencyTableNames()
{
    return {QStringLiteral("emergency"), QStringLiteral("emergencylog")};
}

// Both tables must be present for true; the list is read once and serves both lookups.
bool Schema::hasEmergencyTables(const QSqlDatabase &db)
{
    const QStringList tables = db.tables();
    for (const QString &name : emergencyTableNames())
        if (!tables.contains(name, Qt::CaseInsensitive))
            return false;
    return true;
}

void Schema::addEmergencyTables(QSqlDatabase &db)
{
    // Presets are written just when the tables are made, so starting presets an operator deleted
    // do not come back on the next start.
    if (hasEmergencyTables(db))
        return;
    SqlTransaction transaction(db);
    createEmergencyTables(db);
    transaction.commit();
}

// The fields are name, text, clearText and repeatMinutes: the first preset repeats with 2 minutes,
// the other two have 0 and sound continuously.
QList<Schema::StarterPreset> Schema::starterPresets()
{
    return {
        {QStringLiteral("封闭校园"),
         QStringLiteral("紧急通知：现在实行封闭校园。请所有师生立即进入最近的教室，锁好门窗，"
                        "远离门窗，保持安静，听从老师指挥，等待进一步通知。"),
         QStringLiteral("警报解除：封闭校园已经解除，请师生恢复正常秩序。"), 2},
        {QStringLiteral("火警疏散"),
         QStringLiteral("火警！火警！请全体师生立即按照疏散路线，弯腰捂住口鼻，"
                        "有序撤离到操场集合，不要拥挤，不要返回教室。"),
         QStringLiteral("警报解除：火警已经解除，请各班清点人数，听从老师安排。"), 0},
        {QStringLiteral("地震疏散"),
         QStringLiteral("地震警报！请全体师生立即就近躲避，护住头部；震动停止后，"
                        "按照疏散路线有序撤离到操场集合，远离建筑物。"),
         QStringLiteral("警报解除：地震警报已经解除，请各班清点人数，听从老师安排。"), 0},
    };
}
