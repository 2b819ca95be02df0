#pragma once

#include "base/settings.h"
#include "store/connection.h"

#include <QString>

// The store on a PostgreSQL server, shared by the bell PCs of a site. The password is never
// kept in setinfo.ini: it comes from TOLVANE_DB_PASSWORD when set, else from the client's
// password file, which the client library reads itself. No message of this code ever holds it.
namespace PostgresStore
{
inline const QString kDriver = QStringLiteral("QPSQL");
// Seconds a connection attempt may take before it counts as failed.
constexpr int kConnectTimeoutSeconds = 5;

// The client's password file: PGPASSFILE when set, else ~/.pgpass.
QString passwordFilePath();
// Why the password file must not be used (it exists and group or others may read or write
// it); empty when it is fine or absent.
QString passwordFileProblem(const QString &path);
// Why these settings cannot name a server (no database name, an unknown sslmode); empty when
// they can.
QString settingsProblem(const StoreSettings &settings);
} // namespace PostgresStore

// Opens the database named by `settings` and creates the tables in it when it has none yet (in
// one transaction). Returns the open connection, or one holding none with the reason in *error.
StoreConnection openPostgresStore(const StoreSettings &settings, QString *error);

// What a worker thread needs to open a connection of its own to the server `settings` name,
// whatever the data module runs from (the server or its local copy).
ConnectionSpec postgresConnectionSpec(const StoreSettings &settings);

// The store the settings in <dataDir>/setinfo.ini name: draft.dat in dataDir (the default) or
// a PostgreSQL database. An engine that is neither is refused with a message.
StoreConnection openConfiguredStore(const QString &dataDir, QString *error);

// The store `settings` name, with draft.dat in dataDir for the default engine.
StoreConnection openConfiguredStore(const StoreSettings &settings, const QString &dataDir,
                                    QString *error);

// A one-line verdict on the store named by the settings of dataDir: what was reached, or why it
// was not. Opens and closes a connection of its own. Returns whether the store was reached.
bool checkStore(const QString &dataDir, QString *report);
// The same for `settings` (not yet saved, say). It touches nothing shared but the files and the
// server, so it may run on a thread of its own.
bool checkStore(const StoreSettings &settings, const QString &dataDir, QString *report);
