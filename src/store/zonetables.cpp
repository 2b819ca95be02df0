/*
 * Stores audio zones, zone groups and the links from entries to them in four SQL tables, and turns
 * lists of targets into zone ids or display text and back. ZoneTables::load reads the tables into
 * one ZoneSetup value; the ZoneSetup methods work on that value alone, so a write made through
 * ZoneTables shows in them only after another load. The tables declare no foreign keys: the remove
 * functions delete the dependent rows themselves, and the lookups put up with ids that lead
 * nowhere. The write functions need the tables to exist, while load accepts a store without them.
 */
#include "store/zonetables.h"

#include "store/sqlstatement.h"

#include <QRegularExpression>
#include <QSqlRecord>
#include <algorithm>

const QString ZoneSetup::kAllName = QStringLiteral("全部");

// The result points into `zones`, so it holds only until that list is changed or destroyed. An
// unknown id gives null, which describe uses to skip zones that are gone.
const ZoneRow *ZoneSetup::zone(int id) const
{
    for (const ZoneRow &z : zones)
        if (z.id == id)
            return &z;
    return nullptr;
}

const ZoneGroupRow *ZoneSetup::group(int id) const
{
    for (const ZoneGroupRow &g : groups)
        if (g.id == id)
            return &g;
    return nullptr;
}

// Works in two passes: the first gathers ids, repeats and stale ones included, the second walks
// `zones` and keeps those that were gathered. With zones 1, 2, 3 and a group holding 3 and 1, the
// targets group, zone 3 and zone 9 gather 3, 1, 3, 9 and give 1, 3.
QList<int> ZoneSetup::resolve(const QList<ZoneTarget> &targets) const
{
    QList<int> wanted;
    for (const ZoneTarget &t : targets) {
        switch (t.kind) {
        case ZoneTarget::Kind::All:
            for (const ZoneRow &z : zones)
                wanted << z.id;
            break;
        case ZoneTarget::Kind::Zone:
            wanted << t.id;
            break;
        case ZoneTarget::Kind::Group:
            if (const ZoneGroupRow *g = group(t.id))
                wanted << g->zones;
            break;
        }
    }
    QList<int> out;
    for (const ZoneRow &z : zones)
        if (wanted.contains(z.id))
            out << z.id;
    return out;
}

// Names follow the order of the targets and repeat if a target does, unlike in resolve. A target
// whose zone or group is gone is left out, so a list of only such targets reads the same as an
// empty one.
QString ZoneSetup::describe(const QList<ZoneTarget> &targets) const
{
    QStringList names;
    for (const ZoneTarget &t : targets) {
        if (t.kind == ZoneTarget::Kind::All) {
            names << kAllName;
        } else if (t.kind == ZoneTarget::Kind::Zone) {
            if (const ZoneRow *z = zone(t.id))
                names << z->name;
        } else if (const ZoneGroupRow *g = group(t.id)) {
            names << g->name;
        }
    }
    return names.join(QStringLiteral("、"));
}

// Names must match exactly, case included, and zones are searched before groups, so a name that
// both carry means the zone. Empty text succeeds with no targets. On failure `targets` is left
// empty rather than holding the names read so far, and `unknown` is written only then.
bool ZoneSetup::parse(const QString &text, QList<ZoneTarget> &targets, QString *unknown) const
{
    targets.clear();
    static const QRegularExpression separators(QStringLiteral("[、,，;；]"));
    for (const QString &part : text.split(separators, Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        ZoneTarget t;
        // A fresh ZoneTarget already means all zones, so this match needs no assignment; it also
        // switches both searches below off.
        bool found = name == kAllName;
        for (int i = 0; !found && i < zones.size(); ++i)
            if (zones.at(i).name == name) {
                t = {ZoneTarget::Kind::Zone, zones.at(i).id};
                found = true;
            }
        for (int i = 0; !found && i < groups.size(); ++i)
            if (groups.at(i).name == name) {
                t = {ZoneTarget::Kind::Group, groups.at(i).id};
                found = true;
            }
        if (!found) {
            if (unknown)
                *unknown = name;
            targets.clear();
            return false;
        }
        // Kind and id are compared together, so zone 2 and group 2 both stay while a second zone 2
        // is dropped.
        if (!targets.contains(t))
            targets << t;
    }
    return true;
}

namespace
{
// These words are stored in entry_zone.target: kindText writes them and load compares against
// them. removeZone and removeGroup spell 'zone' and 'group' out in their SQL, so a change here has
// to be made there and in existing rows too.
const QString kAll = QStringLiteral("all");
const QString kZone = QStringLiteral("zone");
const QString kGroup = QStringLiteral("group");

// The numbering syntax differs by engine: `serial` for the PostgreSQL driver, the SQLite form for
// every other. In SQLite, autoincrement also keeps the id of a removed row from being given out
// again.
QString autoNumberKey(const QSqlDatabase &db)
{
    if (db.driverName().startsWith(QLatin1String("QPSQL")))
        return QStringLiteral("id serial primary key");
    return QStringLiteral("id integer primary key autoincrement");
}

// The order must match tableNames(), because createTables pairs the two lists by index. The
// primary keys of zone_member and entry_zone refuse repeated rows, which is why the writers below
// skip repeats.
QStringList statements(const QSqlDatabase &db)
{
    const QString key = autoNumberKey(db);
    return {
        QStringLiteral("create table zone (%1, name varchar(50) not null unique, sink text, "
                       "volume integer not null default 100)")
            .arg(key),
        QStringLiteral("create table zone_group (%1, name varchar(50) not null unique)").arg(key),
        QStringLiteral("create table zone_member (groupid integer not null, zoneid integer not "
                       "null, primary key (groupid, zoneid))"),
        QStringLiteral("create table entry_zone (entryid integer not null, target varchar(10) "
                       "not null, targetid integer not null default 0, "
                       "primary key (entryid, target, targetid))"),
    };
}

bool hasTable(const QSqlDatabase &db, const QString &name)
{
    return db.tables().contains(name, Qt::CaseInsensitive);
}

QString kindText(ZoneTarget::Kind kind)
{
    switch (kind) {
    case ZoneTarget::Kind::All:
        return kAll;
    case ZoneTarget::Kind::Zone:
        return kZone;
    case ZoneTarget::Kind::Group:
        return kGroup;
    }
    return kAll;
}

// Finds a row just inserted through its unique name, which needs no driver support for reporting
// the last id; 0 means that no row has the name. A table name cannot be bound, so `table` goes
// into the SQL as text and has to be a fixed name from the code.
int lastId(const QSqlDatabase &db, const QString &table, const QString &name)
{
    const QList<QSqlRecord> rows = SqlStatement::fetchAll(
        db, QStringLiteral("select id from %1 where name = :name").arg(table),
        {{QStringLiteral(":name"), name}});
    return rows.isEmpty() ? 0 : rows.first().value(0).toInt();
}

// Deletes all member rows of the group and inserts the distinct ids anew: 3, 1, 3 writes 3 and 1.
// It needs group.id to be set and a transaction held by the caller, as a failure halfway would
// otherwise leave the group with part of its members. The order of the list is not stored.
void writeMembers(QSqlDatabase &db, const ZoneGroupRow &group)
{
    SqlStatement::exec(db, QStringLiteral("delete from zone_member where groupid = :g"),
                       {{QStringLiteral(":g"), group.id}});
    QList<int> seen;
    for (int zone : group.zones) {
        if (seen.contains(zone))
            continue;
        seen << zone;
        SqlStatement::exec(db,
                           QStringLiteral("insert into zone_member (groupid, zoneid) values "
                                          "(:g, :z)"),
                           {{QStringLiteral(":g"), group.id}, {QStringLiteral(":z"), zone}});
    }
}
} // namespace

namespace ZoneTables
{

QStringList tableNames()
{
    return {QStringLiteral("zone"), QStringLiteral("zone_group"), QStringLiteral("zone_member"),
            QStringLiteral("entry_zone")};
}

bool hasTables(const QSqlDatabase &db)
{
    for (const QString &name : tableNames())
        if (!hasTable(db, name))
            return false;
    return true;
}

void createTables(QSqlDatabase &db)
{
    const QStringList names = tableNames();
    const QStringList sql = statements(db);
    // Each table is checked on its own, so a store that has only `zone` gets the other three.
    for (int i = 0; i < names.size(); ++i)
        if (!hasTable(db, names.at(i)))
            SqlStatement::exec(db, sql.at(i));
}

void addTables(QSqlDatabase &db)
{
    if (hasTables(db))
        return;
    SqlTransaction transaction(db);
    if (db.driverName().startsWith(QLatin1String("QPSQL"))) {
        // Two bell PCs starting together on a server: one makes the tables, the other finds them.
        SqlStatement::exec(db, QStringLiteral("select pg_advisory_xact_lock(7412031)"));
        // Asked again because the first answer may date from before the wait for the lock. The
        // lock belongs to the transaction and is released only when that ends, so the one that
        // waited finds finished tables.
        if (hasTables(db))
            return;
    }
    createTables(db);
    transaction.commit();
}

// Groups have to be read before their members, since a member row is attached to a group already
// in `setup` and is dropped if there is none. The member ids are not checked against the zones;
// resolve does that.
ZoneSetup load(const QSqlDatabase &db)
{
    ZoneSetup setup;
    if (!hasTables(db))
        return setup; // a store that could not take the tables rings in the default output
    for (const QSqlRecord &r : SqlStatement::fetchAll(
             db, QStringLiteral("select id, name, sink, volume from zone order by id")))
        setup.zones << ZoneRow{r.value(0).toInt(), r.value(1).toString(), r.value(2).toString(),
                               std::clamp(r.value(3).toInt(), 0, 100)};
    for (const QSqlRecord &r :
         SqlStatement::fetchAll(db, QStringLiteral("select id, name from zone_group order by id")))
        setup.groups << ZoneGroupRow{r.value(0).toInt(), r.value(1).toString(), {}};
    for (const QSqlRecord &r : SqlStatement::fetchAll(
             db, QStringLiteral("select groupid, zoneid from zone_member order by zoneid"))) {
        for (ZoneGroupRow &g : setup.groups)
            if (g.id == r.value(0).toInt())
                g.zones << r.value(1).toInt();
    }
    // Sorting makes the lists the same on every load, but the order in which an entry's targets
    // were set is lost.
    for (const QSqlRecord &r : SqlStatement::fetchAll(
             db, QStringLiteral("select entryid, target, targetid from entry_zone "
                                "order by entryid, target, targetid"))) {
        const QString kind = r.value(1).toString();
        ZoneTarget t;
        if (kind == kZone)
            t = {ZoneTarget::Kind::Zone, r.value(2).toInt()};
        else if (kind == kGroup)
            t = {ZoneTarget::Kind::Group, r.value(2).toInt()};
        else if (kind != kAll)
            continue; // a kind of a later version: not ours to guess
        // The hash entry comes into being with the first target understood, so an entry that has
        // only rows of other kinds stays absent.
        setup.entryTargets[r.value(0).toInt()] << t;
    }
    return setup;
}

// The volume is clamped only on its way into the table: with zone.volume at 130 the row holds 100,
// while the caller's value still says 130.
void addZone(QSqlDatabase &db, ZoneRow &zone)
{
    SqlTransaction transaction(db);
    SqlStatement::exec(db,
                       QStringLiteral("insert into zone (name, sink, volume) values (:n, :s, :v)"),
                       {{QStringLiteral(":n"), zone.name},
                        {QStringLiteral(":s"), zone.sink},
                        {QStringLiteral(":v"), std::clamp(zone.volume, 0, 100)}});
    zone.id = lastId(db, QStringLiteral("zone"), zone.name);
    transaction.commit();
}

void updateZone(QSqlDatabase &db, const ZoneRow &zone)
{
    SqlStatement::exec(
        db, QStringLiteral("update zone set name = :n, sink = :s, volume = :v where id = :id"),
        {{QStringLiteral(":n"), zone.name},
         {QStringLiteral(":s"), zone.sink},
         {QStringLiteral(":v"), std::clamp(zone.volume, 0, 100)},
         {QStringLiteral(":id"), zone.id}});
}

void removeZone(QSqlDatabase &db, int id)
{
    SqlTransaction transaction(db);
    const SqlStatement::Bindings b{{QStringLiteral(":id"), id}};
    SqlStatement::exec(db, QStringLiteral("delete from zone_member where zoneid = :id"), b);
    // targetid holds zone ids and group ids alike, so the kind has to be part of the condition;
    // without it, removing zone 2 would also cut the links to group 2. An entry that had only this
    // zone is left with no targets.
    SqlStatement::exec(
        db, QStringLiteral("delete from entry_zone where target = 'zone' and targetid = :id"), b);
    SqlStatement::exec(db, QStringLiteral("delete from zone where id = :id"), b);
    transaction.commit();
}

void addGroup(QSqlDatabase &db, ZoneGroupRow &group)
{
    SqlTransaction transaction(db);
    SqlStatement::exec(db, QStringLiteral("insert into zone_group (name) values (:n)"),
                       {{QStringLiteral(":n"), group.name}});
    // The member rows carry the group's id, so it has to be known before writeMembers runs.
    group.id = lastId(db, QStringLiteral("zone_group"), group.name);
    writeMembers(db, group);
    transaction.commit();
}

// The member list is replaced as a whole: to change only the name, pass the current zones as well,
// because an empty list removes every member.
void updateGroup(QSqlDatabase &db, const ZoneGroupRow &group)
{
    SqlTransaction transaction(db);
    SqlStatement::exec(db, QStringLiteral("update zone_group set name = :n where id = :id"),
                       {{QStringLiteral(":n"), group.name}, {QStringLiteral(":id"), group.id}});
    writeMembers(db, group);
    transaction.commit();
}

// The zones that were members stay; only the group, its member rows and the links from entries go.
void removeGroup(QSqlDatabase &db, int id)
{
    SqlTransaction transaction(db);
    const SqlStatement::Bindings b{{QStringLiteral(":id"), id}};
    SqlStatement::exec(db, QStringLiteral("delete from zone_member where groupid = :id"), b);
    SqlStatement::exec(
        db, QStringLiteral("delete from entry_zone where target = 'group' and targetid = :id"), b);
    SqlStatement::exec(db, QStringLiteral("delete from zone_group where id = :id"), b);
    transaction.commit();
}

void setEntryTargets(QSqlDatabase &db, int entryId, const QList<ZoneTarget> &targets)
{
    SqlTransaction transaction(db);
    SqlStatement::exec(db, QStringLiteral("delete from entry_zone where entryid = :e"),
                       {{QStringLiteral(":e"), entryId}});
    // Repeats are skipped because the table's primary key would refuse the second row and with it
    // the whole change.
    QList<ZoneTarget> seen;
    for (const ZoneTarget &t : targets) {
        if (seen.contains(t))
            continue;
        seen << t;
        SqlStatement::exec(db,
                           QStringLiteral("insert into entry_zone (entryid, target, targetid) "
                                          "values (:e, :k, :i)"),
                           {{QStringLiteral(":e"), entryId},
                            {QStringLiteral(":k"), kindText(t.kind)},
                            {QStringLiteral(":i"), t.kind == ZoneTarget::Kind::All ? 0 : t.id}});
    }
    transaction.commit();
}

} // namespace ZoneTables
