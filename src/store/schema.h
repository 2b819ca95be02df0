#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The tables of draft.dat and the statements that create them.
namespace Schema
{
// Every table a usable database must hold, in the order the standing queries open them.
QStringList tableNames();

// Creates the seven tables and writes the starting tips into reminder, all in one transaction.
// Throws StoreError when the engine refuses a statement; nothing is left half-made then.
void create(QSqlDatabase &db);
// create() when the tables are not there yet (a new database on a server), in one transaction;
// on a server the check and the creation are serialised between copies. True when it created.
bool createIfMissing(QSqlDatabase &db);
// On a database server: the tables whose changes are announced on notifyChannel() as
// "<table>\t<timetable before>\t<timetable after>\t<site>" when committed (the timetables
// only for sch_det and scheduling).
QStringList notifiedTables();
// The trigger that announces a table's changes on the notification channel (a server only).
QString notifyTrigger(const QString &table);
QString notifyChannel();

// The version of the tables this program writes, recorded in table schema_version.
constexpr int kVersion = 3;

// The calendar tables a database gains on upgrade (special days, make-up workdays, the notes
// of no-broadcast dates, terms, rotations and their weeks) and the version table; holiday
// itself keeps its columns, makeup_day gains the date a make-up day stands in for.
QStringList calendarTableNames();

// The recorded version: 1 for a database made before the version table existed.
int version(const QSqlDatabase &db);

// Brings a database of an earlier version up to kVersion: adds the missing calendar tables and
// records the version, all in one transaction. Existing rows are not touched. Does nothing on a
// database already at kVersion. Throws StoreError when the engine refuses a statement.
void upgrade(QSqlDatabase &db);
// The play log, which a database made by an older version lacks: creates it when missing, in
// one transaction. Throws StoreError when the engine refuses; nothing is left half-made then.
void ensurePlayLog(QSqlDatabase &db);
QString playLogTable(); // "playlog"

// The tips a new database starts with, in id order (id 1 is the first).
QStringList starterTips();

// The emergency tables: `emergency` (the presets) and `emergencylog` (what happened). A file
// made before they existed gets both, with the starting presets, in one transaction; a file
// that has them is left alone. create() makes them too. Throws StoreError as create() does.
void addEmergencyTables(QSqlDatabase &db);
bool hasEmergencyTables(const QSqlDatabase &db);
QStringList emergencyTableNames();

// A preset as a new store holds it.
struct StarterPreset {
    QString name;
    QString text;
    QString clearText;
    int repeatMinutes; // 0: sounds continuously
};
QList<StarterPreset> starterPresets();
} // namespace Schema
