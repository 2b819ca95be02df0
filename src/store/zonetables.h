#pragma once

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// A zone: a name and the sound server sink its loudspeakers hang on (the sink's stable name;
// empty: the default output), with a volume of its own, 0..100.
struct ZoneRow {
    int id = 0;
    QString name;
    QString sink;
    int volume = 100;
};

// A named set of zones (教学楼 = 东楼 + 西楼).
struct ZoneGroupRow {
    int id = 0;
    QString name;
    QList<int> zones;
};

// Where an entry sounds: all zones, one zone or one group.
struct ZoneTarget {
    enum class Kind { All, Zone, Group };
    Kind kind = Kind::All;
    int id = 0; // the zone's or group's id; 0 for all
    bool operator==(const ZoneTarget &o) const { return kind == o.kind && id == o.id; }
};

// Every zone, group and entry link of a store, as one value the players take.
struct ZoneSetup {
    QList<ZoneRow> zones;
    QList<ZoneGroupRow> groups;
    QHash<int, QList<ZoneTarget>> entryTargets; // by sch_det id; entries without are absent

    static const QString kAllName; // "全部"
    const ZoneRow *zone(int id) const;
    const ZoneGroupRow *group(int id) const;
    // The zones `targets` reach, each once, in the order of `zones`; targets of zones or groups
    // that are gone reach nothing. All zones when the targets say all.
    QList<int> resolve(const QList<ZoneTarget> &targets) const;
    QList<int> zonesOfEntry(int entryId) const { return resolve(entryTargets.value(entryId)); }
    // The targets as the day plan and the exchange show them: names joined by "、"; empty
    // for none.
    QString describe(const QList<ZoneTarget> &targets) const;
    // The targets named in `text` (names separated by "、", "," or ";"); false with the
    // unknown name in `unknown` when a name is neither a zone, a group nor "全部".
    bool parse(const QString &text, QList<ZoneTarget> &targets, QString *unknown = nullptr) const;
};

// The zone tables: `zone`, `zone_group`, `zone_member` and `entry_zone`, beside sch_det whose
// columns stay as they are. Every value is bound; statements the engine refuses throw
// StoreError.
namespace ZoneTables
{
QStringList tableNames();
bool hasTables(const QSqlDatabase &db);
// Makes the tables that are missing, all in one transaction (nothing when all are there).
void addTables(QSqlDatabase &db);
// The statements that make them, for a new store (inside the caller's transaction).
void createTables(QSqlDatabase &db);

ZoneSetup load(const QSqlDatabase &db);

// A new zone (its id is set); names are unique, a taken one is refused by the table.
void addZone(QSqlDatabase &db, ZoneRow &zone);
void updateZone(QSqlDatabase &db, const ZoneRow &zone); // name, sink and volume
// The zone goes with its group memberships and the entries' links to it, in one transaction.
void removeZone(QSqlDatabase &db, int id);
void addGroup(QSqlDatabase &db, ZoneGroupRow &group);
void updateGroup(QSqlDatabase &db, const ZoneGroupRow &group); // name and members
void removeGroup(QSqlDatabase &db, int id);
// Replaces the entry's targets (none: the default output), in one transaction.
void setEntryTargets(QSqlDatabase &db, int entryId, const QList<ZoneTarget> &targets);
} // namespace ZoneTables
