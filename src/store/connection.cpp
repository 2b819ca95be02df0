#include "store/connection.h"

#include "store/schema.h"
#include "store/sqlstatement.h"
#include "store/storeerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QTemporaryFile>
#include <QUrl>
#include <atomic>
#include <utility>

namespace
{
QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("tolvane-tdm-%1").arg(++counter);
}

// Every SQLite file starts with these 16 bytes; anything else (an empty file included, which
// SQLite itself would happily treat as a new database) is not ours to open.
bool looksLikeSqliteFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    static const QByteArray magic("SQLite format 3\0", 16);
    return file.size() >= 512 && file.read(magic.size()) == magic;
}

QString sqliteUri(const QString &path, const char *mode)
{
    // mode=rw never creates a file, so a file removed between the checks and the open is not
    // silently replaced by an empty database.
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=") +
           QLatin1String(mode);
}

void createDatabase(const QString &dataDir, const QString &path, const QString &connectionName)
{
    if (!QDir().mkpath(dataDir))
        throw StoreError(QCoreApplication::translate("store", "无法建立目录 %1").arg(dataDir));
    // Built under a temporary name and renamed into place once complete, so a failure part-way
    // never leaves a half-made draft.dat behind.
    QTemporaryFile temp(QDir(dataDir).filePath(QStringLiteral("draft.dat.XXXXXX.new")));
    if (!temp.open())
        throw StoreError(
            QCoreApplication::translate("store", "无法建立 %1：%2").arg(path, temp.errorString()));
    temp.close();
    const QString tempPath = temp.fileName();
    const QString builder = connectionName + QStringLiteral("-create");
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), builder);
        db.setDatabaseName(tempPath);
        if (!db.open()) {
            error = SqlStatement::engineMessage(db.lastError());
        } else {
            try {
                Schema::create(db);
            } catch (const StoreError &e) {
                error = e.message();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(builder);
    if (!error.isEmpty())
        throw StoreError(QCoreApplication::translate("store", "无法建立 %1：%2").arg(path, error));
    // QFile::rename refuses to replace an existing file, so a file that appeared meanwhile stays.
    if (!QFile::rename(tempPath, path))
        throw StoreError(QCoreApplication::translate("store", "无法建立 %1").arg(path));
    temp.setAutoRemove(false);
}

// Opens the existing file at `path` on the connection held by `connection`.
void openExisting(const QString &path, const StoreConnection &connection)
{
    QSqlDatabase db = connection.database();
    db.setDatabaseName(sqliteUri(path, "rw"));
    // Other connections write to the same file (the play log's writer, a backup reader): a
    // statement that meets their short transactions waits for them instead of failing.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    // SQLite has no password; the configured one is kept for a store on a database server.
    db.setPassword(qEnvironmentVariable(SqliteStore::kPasswordVariable));
    if (!db.open())
        throw StoreError(SqlStatement::engineMessage(db.lastError()));

    // A damaged or truncated file may still open; the engine's own check finds missing pages.
    const QList<QSqlRecord> check =
        SqlStatement::fetchAll(db, QStringLiteral("pragma quick_check"));
    if (check.size() != 1 || check.first().value(0).toString() != QLatin1String("ok"))
        throw StoreError(QCoreApplication::translate("store", "%1 已损坏").arg(path));
}
} // namespace

StoreConnection::StoreConnection(const QString &connectionName, const QString &filePath)
    : m_name(connectionName), m_filePath(filePath)
{
}

StoreConnection::StoreConnection(StoreConnection &&other) noexcept
    : m_name(std::exchange(other.m_name, QString())),
      m_filePath(std::exchange(other.m_filePath, QString()))
{
}

StoreConnection &StoreConnection::operator=(StoreConnection &&other) noexcept
{
    if (this != &other) {
        reset();
        m_name = std::exchange(other.m_name, QString());
        m_filePath = std::exchange(other.m_filePath, QString());
    }
    return *this;
}

StoreConnection::~StoreConnection()
{
    reset();
}

QSqlDatabase StoreConnection::database() const
{
    return isValid() ? QSqlDatabase::database(m_name, false) : QSqlDatabase();
}

void StoreConnection::reset()
{
    if (!isValid())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
    m_name.clear();
    m_filePath.clear();
}

ConnectionSpec ConnectionSpec::of(const QSqlDatabase &db, const QString &site)
{
    ConnectionSpec spec;
    spec.driver = db.driverName();
    spec.databaseName = db.databaseName();
    spec.hostName = db.hostName();
    spec.port = db.port();
    spec.userName = db.userName();
    spec.password = db.password();
    spec.options = db.connectOptions();
    spec.site = site;
    return spec;
}

WorkerConnection::WorkerConnection(const ConnectionSpec &spec) : m_name(nextConnectionName())
{
    m_db = QSqlDatabase::addDatabase(spec.driver, m_name);
    if (!m_db.isValid()) {
        m_error = QStringLiteral("no database driver %1").arg(spec.driver);
        return;
    }
    m_db.setDatabaseName(spec.databaseName);
    m_db.setHostName(spec.hostName);
    m_db.setPort(spec.port);
    m_db.setUserName(spec.userName);
    m_db.setPassword(spec.password);
    m_db.setConnectOptions(spec.options);
    if (!m_db.open()) {
        m_error = SqlStatement::engineMessage(m_db.lastError());
        return;
    }
    if (!spec.driver.startsWith(QLatin1String("QPSQL")))
        return;
    try {
        SqlStatement::exec(m_db, QStringLiteral("select set_config('tolvane.site', :site, false)"),
                           {{QStringLiteral(":site"), spec.site}});
    } catch (const StoreError &e) {
        m_error = e.message();
        m_db.close();
    }
}

WorkerConnection::~WorkerConnection()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

StoreConnection openSqliteStore(const QString &dataDir, QString *error)
{
    const QString path = QDir(dataDir).filePath(SqliteStore::kDatabaseFileName);
    const QString name = nextConnectionName();
    try {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            createDatabase(dataDir, path, name);
        else if (!info.isFile() || !looksLikeSqliteFile(path))
            throw StoreError(QCoreApplication::translate("store", "%1 不是数据库文件").arg(path));

        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        StoreConnection connection(name, path);
        openExisting(path, connection);
        return connection;
    } catch (const StoreError &e) {
        // A connection added above has been removed again by its owner's destructor.
        if (error)
            *error = e.message();
        return StoreConnection();
    }
}

StoreConnection openSqliteReadOnly(const QString &path, QString *error)
{
    const QString name = nextConnectionName();
    try {
        if (!QFileInfo(path).isFile() || !looksLikeSqliteFile(path))
            throw StoreError(QCoreApplication::translate("store", "%1 不是数据库文件").arg(path));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        StoreConnection connection(name, path);
        db.setDatabaseName(sqliteUri(path, "ro"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
        if (!db.open())
            throw StoreError(SqlStatement::engineMessage(db.lastError()));
        return connection;
    } catch (const StoreError &e) {
        if (error)
            *error = e.message();
        return StoreConnection();
    }
}
