#pragma once

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

// Runs statements with their values bound as parameters; no value is ever spliced into the
// SQL text. A statement the engine refuses throws StoreError with the engine's message, after
// a lead-in in the user's language.
namespace SqlStatement
{
using Bindings = QList<QPair<QString, QVariant>>;

// What a statement on a shared store's server that cannot be reached fails with.
inline const QString kServerAwayMessage =
    QStringLiteral("共享数据库无法连接，修改没有保存。请等连接恢复后再改。");

// What a refused statement's message begins with; the engine's own words follow.
inline const QString kRefusedPrefix = QStringLiteral("数据库拒绝了这项操作：");

// Prepares and executes; the returned query is positioned before its first row.
QSqlQuery exec(const QSqlDatabase &db, const QString &sql, const Bindings &bindings = {});

// Executes a select and reads every row, so no statement stays open on the file afterwards.
QList<QSqlRecord> fetchAll(const QSqlDatabase &db, const QString &sql,
                           const Bindings &bindings = {});

// The engine's own message for a failed statement, without Qt's decoration where possible.
QString engineMessage(const QSqlError &error);
} // namespace SqlStatement

// One statement prepared once and run many times with new values, for many rows in one
// transaction. A statement the engine refuses throws StoreError, at the preparation or the run.
class PreparedStatement
{
public:
    PreparedStatement(const QSqlDatabase &db, const QString &sql);
    // Binds `bindings` and executes; the returned query is positioned before its first row.
    QSqlQuery &run(const SqlStatement::Bindings &bindings);

private:
    QSqlDatabase m_db;
    QSqlQuery m_query;
};

// A transaction that rolls back unless commit() was reached; commit() throws StoreError on
// failure (after rolling back), so a half-done change never stays in the file.
class SqlTransaction
{
public:
    explicit SqlTransaction(QSqlDatabase &db);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction &) = delete;
    SqlTransaction &operator=(const SqlTransaction &) = delete;
    void commit();

private:
    QSqlDatabase &m_db;
    bool m_open = false;
};
