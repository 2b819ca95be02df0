#pragma once

#include <QSqlDatabase>
#include <QString>

// One open Qt SQL connection handed to the data module. It owns the Qt connection: when it is
// reset or destroyed the connection is closed and removed from Qt's list, so every copy of its
// QSqlDatabase (queries included) must be gone by then. Move-only; user-interface thread only.
class StoreConnection
{
public:
    StoreConnection() = default;
    // Takes over the Qt connection `connectionName`, already added and opened by the caller.
    // `filePath` is the database file behind it, empty for a database server.
    explicit StoreConnection(const QString &connectionName, const QString &filePath = QString());
    StoreConnection(StoreConnection &&other) noexcept;
    StoreConnection &operator=(StoreConnection &&other) noexcept;
    StoreConnection(const StoreConnection &) = delete;
    StoreConnection &operator=(const StoreConnection &) = delete;
    ~StoreConnection();

    // Whether a connection is held (it may still have been closed meanwhile).
    bool isValid() const { return !m_name.isEmpty(); }
    QString connectionName() const { return m_name; }
    QString filePath() const { return m_filePath; }
    // The held connection, or an invalid QSqlDatabase when none is held.
    QSqlDatabase database() const;
    // Closes and removes the held connection; afterwards none is held.
    void reset();

private:
    QString m_name;
    QString m_filePath;
};

// What it takes to open another connection to the store an open connection reaches: a Qt SQL
// connection is used only on the thread that opened it, so a worker opens one of its own from
// these plain values, taken on the first connection's thread.
struct ConnectionSpec {
    QString driver;
    QString databaseName;
    QString hostName;
    int port = -1;
    QString userName;
    QString password;
    QString options;
    QString site; // on a database server: the site its changes are announced under

    static ConnectionSpec of(const QSqlDatabase &db, const QString &site = QString());
};

// A worker thread's own connection, opened from a ConnectionSpec; made, used and destroyed on
// that thread. On SQLite it waits for other connections' short transactions as the program's
// own connection does; on a database server it names the site.
class WorkerConnection
{
public:
    explicit WorkerConnection(const ConnectionSpec &spec);
    ~WorkerConnection();
    WorkerConnection(const WorkerConnection &) = delete;
    WorkerConnection &operator=(const WorkerConnection &) = delete;

    // False when it could not be opened; error() says why.
    bool isOpen() const { return m_db.isOpen(); }
    QString error() const { return m_error; }
    const QSqlDatabase &database() const { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
    QString m_error;
};

namespace SqliteStore
{
inline const QString kDatabaseFileName = QStringLiteral("draft.dat");
// Environment variable that holds the database password of the deployment.
inline constexpr char kPasswordVariable[] = "TOLVANE_DB_PASSWORD";
} // namespace SqliteStore

// Opens <dataDir>/draft.dat, first creating it with all seven tables when it is missing (built
// under a temporary name and renamed into place, so a failure never leaves a half-made file).
// An existing path that is not a regular SQLite file (an empty or headerless file, a directory,
// a dangling link) or a file the engine finds damaged is refused and left exactly as it was.
// Returns the open connection, or one holding none with the reason in *error (when given).
StoreConnection openSqliteStore(const QString &dataDir, QString *error);

// Opens an existing SQLite file read-only (the local copy of a shared store): every write on it
// is refused by the engine. Refused like openSqliteStore when it is not a sound database file.
StoreConnection openSqliteReadOnly(const QString &path, QString *error);
