/*
 * Opens the store that the settings ask for and reports in words whether that worked.
 * openConfiguredStore() picks the engine; for PostgreSQL, openPostgresStore() checks the settings
 * and the password file, connects, announces the site and then sees to the schema. checkStore()
 * goes through the same opening, so its answer reflects a real connection. Inside, failures travel
 * as StoreError; callers receive a text and an invalid StoreConnection or false.
 */
#include "store/pgstore.h"

#include "store/schema.h"
#include "store/sqlstatement.h"
#include "store/storeerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <atomic>

namespace
{
// Qt keeps connections by name and replaces an existing one when a name is reused, so each call
// must give a new one. The atomic counter keeps names distinct across threads too.
QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("tolvane-pg-%1").arg(++counter);
}

const QStringList kSslModes = {QStringLiteral("disable"),   QStringLiteral("allow"),
                               QStringLiteral("prefer"),    QStringLiteral("require"),
                               QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
} // namespace

// Follows libpq's own order, so that the file checked is the one libpq would read. An empty
// PGPASSFILE counts as unset.
QString PostgresStore::passwordFilePath()
{
    const QString configured = qEnvironmentVariable("PGPASSFILE");
    if (!configured.isEmpty())
        return configured;
    return QDir::home().filePath(QStringLiteral(".pgpass"));
}

// A missing file is no problem, since a password file is optional. Otherwise a single permission
// bit for group or others is enough to refuse it: mode 0640 fails through ReadGroup, while 0600
// passes.
QString PostgresStore::passwordFileProblem(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (info.permissions() & others)
        return QCoreApplication::translate(
                   "store", "密码文件 %1 可被其他用户读取，拒绝使用；请执行 chmod 600 %1")
            .arg(path);
    return QString();
}

QString PostgresStore::settingsProblem(const StoreSettings &settings)
{
    if (settings.dbname.isEmpty())
        return QCoreApplication::translate("store", "setinfo.ini 的 [Store] 中缺少 dbname");
    // An empty sslmode is accepted and leaves the choice to libpq. The comparison is
    // case-sensitive, so "Require" is refused. connectOptions() relies on this check, because it
    // puts the value into the option text as it stands.
    if (!settings.sslmode.isEmpty() && !kSslModes.contains(settings.sslmode))
        return QCoreApplication::translate(
                   "store", "setinfo.ini 的 [Store] 中 sslmode 的值 \"%1\" 无效，应为 %2")
            .arg(settings.sslmode, kSslModes.join(QStringLiteral("、")));
    return QString();
}

namespace
{
// Only values from a fixed set or numbers go into the connection options; the names are
// quoted by the driver. A server behind a broken network is given up within seconds
// (keep-alives and the TCP user timeout), so that a statement never holds the bells for long.
QString connectOptions(const StoreSettings &settings)
{
    // connect_timeout is in seconds but tcp_user_timeout in milliseconds, hence the factor 1000.
    // The keep-alive values are seconds, except the count: a first probe after 5 idle seconds,
    // further ones 2 seconds apart.
    QStringList options{
        QStringLiteral("connect_timeout=%1").arg(PostgresStore::kConnectTimeoutSeconds),
        QStringLiteral("keepalives=1"),
        QStringLiteral("keepalives_idle=5"),
        QStringLiteral("keepalives_interval=2"),
        QStringLiteral("keepalives_count=2"),
        QStringLiteral("tcp_user_timeout=%1").arg(PostgresStore::kConnectTimeoutSeconds * 1000)};
    if (!settings.sslmode.isEmpty())
        options << QStringLiteral("sslmode=") + settings.sslmode;
    return options.join(QLatin1Char(';'));
}
} // namespace

// Gathers as plain data the same values that openPostgresStore() sets on its connection, without
// opening anything or checking the settings. A change to the host, options or password handling
// there has to be made here as well.
ConnectionSpec postgresConnectionSpec(const StoreSettings &settings)
{
    ConnectionSpec spec;
    spec.driver = PostgresStore::kDriver;
    spec.hostName = settings.host;
    spec.port = settings.port;
    spec.databaseName = settings.dbname;
    spec.userName = settings.user;
    spec.options = connectOptions(settings);
    spec.password = qEnvironmentVariable(SqliteStore::kPasswordVariable);
    spec.site = settings.site;
    return spec;
}

// `error` may be null. It is written only on failure, so a caller should judge success by the
// returned connection and not by the text.
StoreConnection openPostgresStore(const StoreSettings &settings, QString *error)
{
    try {
        QString problem = PostgresStore::settingsProblem(settings);
        // The password file is looked at only once the settings have passed, so the first problem
        // found is the one reported.
        if (problem.isEmpty())
            problem = PostgresStore::passwordFileProblem(PostgresStore::passwordFilePath());
        if (!problem.isEmpty())
            throw StoreError(problem);

        const QString name = nextConnectionName();
        // Declared outside the inner block so that `db` is gone before the connection is returned.
        // On a throw the order is the same: `db` goes first, then `connection`, as Qt wants no
        // handle left when a connection is removed.
        StoreConnection connection;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(PostgresStore::kDriver, name);
            connection = StoreConnection(name);
            if (!db.isValid())
                throw StoreError(QCoreApplication::translate(
                    "store", "没有 PostgreSQL 的数据库驱动 (libqt6sql6-psql)"));
            db.setHostName(settings.host);
            db.setPort(settings.port);
            db.setDatabaseName(settings.dbname);
            db.setUserName(settings.user);
            db.setConnectOptions(connectOptions(settings));
            const QString password = qEnvironmentVariable(SqliteStore::kPasswordVariable);
            // With no password set here, libpq can still find one in the password file.
            if (!password.isEmpty())
                db.setPassword(password);
            if (!db.open())
                throw StoreError(SqlStatement::engineMessage(db.lastError()));
            // The site names this copy's changes in the notifications the others receive.
            SqlStatement::exec(db,
                               QStringLiteral("select set_config('tolvane.site', :site, "
                                              "false)"),
                               {{QStringLiteral(":site"), settings.site}});
            // Comes after set_config so that the site is already known when the schema statements
            // run. The `false` above makes that setting last for the whole session, not just one
            // transaction.
            Schema::createIfMissing(db);
        }
        return connection;
    } catch (const StoreError &e) {
        if (error)
            *error = e.message();
        return StoreConnection();
    }
}

StoreConnection openConfiguredStore(const QString &dataDir, QString *error)
{
    return openConfiguredStore(Settings(dataDir).readStore(), dataDir, error);
}

// `dataDir` matters to SQLite alone. An unknown engine name opens nothing; it does not fall back
// to SQLite, so a typing error cannot quietly start a bell PC on a different store.
StoreConnection openConfiguredStore(const StoreSettings &settings, const QString &dataDir,
                                    QString *error)
{
    if (settings.engine == StoreSettings::kSqlite)
        return openSqliteStore(dataDir, error);
    if (settings.isPostgresql())
        return openPostgresStore(settings, error);
    if (error)
        *error = QCoreApplication::translate(
                     "store", "setinfo.ini 的 [Store] 中 engine 的值 \"%1\" 无效，应为 sqlite "
                              "或 postgresql")
                     .arg(settings.engine);
    return StoreConnection();
}

bool checkStore(const QString &dataDir, QString *report)
{
    return checkStore(Settings(dataDir).readStore(), dataDir, report);
}

// `report` must not be null, unlike `error` in the opening functions, and is written on every
// path. Since this opens the store for real, checking a PostgreSQL database also runs
// Schema::createIfMissing on it.
bool checkStore(const StoreSettings &settings, const QString &dataDir, QString *report)
{
    QString error;
    StoreConnection connection = openConfiguredStore(settings, dataDir, &error);
    if (!connection.isValid()) {
        *report = QCoreApplication::translate("store", "连接失败: ") + error;
        return false;
    }
    if (!settings.isPostgresql()) {
        *report = QCoreApplication::translate("store", "连接成功: SQLite 数据库 ") +
                  connection.filePath();
        return true;
    }
    // Asking for the version also proves that a statement gets through. An answer without rows
    // still counts as success and leaves the version blank in the report.
    QString server;
    try {
        const QList<QSqlRecord> rows =
            SqlStatement::fetchAll(connection.database(), QStringLiteral("show server_version"));
        if (!rows.isEmpty())
            server = rows.first().value(0).toString();
    } catch (const StoreError &e) {
        *report = QCoreApplication::translate("store", "连接失败: ") + e.message();
        return false;
    }
    *report = QCoreApplication::translate("store",
                                          "连接成功: PostgreSQL %1, 数据库 %2, 用户 %3, 服务器 %4")
                  .arg(server, settings.dbname,
                       settings.user.isEmpty() ? QCoreApplication::translate("store", "(默认)")
                                               : settings.user,
                       settings.host.isEmpty() ? QCoreApplication::translate("store", "(默认)")
                                               : settings.host);
    return true;
}
