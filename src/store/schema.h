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

// The play log, which a database made by an older version lacks: creates it when missing, in
// one transaction. Throws StoreError when the engine refuses; nothing is left half-made then.
void ensurePlayLog(QSqlDatabase &db);
QString playLogTable(); // "playlog"

// The tips a new database starts with, in id order (id 1 is the first).
QStringList starterTips();
} // namespace Schema
