#include "store/sqlstatement.h"

#include "store/storeerror.h"

#include <QSqlError>

QString SqlStatement::engineMessage(const QSqlError &error)
{
    const QString engine = error.databaseText().trimmed();
    return engine.isEmpty() ? error.text() : engine;
}

namespace
{
// A statement on a database server that has gone away fails without a message of the
// engine's: it is said plainly, so that nobody takes the edit for saved.
QString failure(const QSqlDatabase &db, const QSqlError &error)
{
    const QString message = SqlStatement::engineMessage(error).trimmed();
    if (db.driverName().startsWith(QLatin1String("QPSQL")) && (!db.isOpen() || message.isEmpty()))
        return SqlStatement::kServerAwayMessage +
               (message.isEmpty() ? QString() : QStringLiteral(" (") + message + QLatin1Char(')'));
    return SqlStatement::kRefusedPrefix + message;
}
} // namespace

QSqlQuery SqlStatement::exec(const QSqlDatabase &db, const QString &sql, const Bindings &bindings)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // A database server prepares only queries and row changes, not table definitions; a
    // statement without values runs as it stands there (it has nothing spliced into it).
    if (bindings.isEmpty() && db.driverName().startsWith(QLatin1String("QPSQL"))) {
        if (!query.exec(sql))
            throw StoreError(failure(db, query.lastError()));
        return query;
    }
    if (!query.prepare(sql))
        throw StoreError(failure(db, query.lastError()));
    for (const auto &binding : bindings)
        query.bindValue(binding.first, binding.second);
    if (!query.exec())
        throw StoreError(failure(db, query.lastError()));
    return query;
}

QList<QSqlRecord> SqlStatement::fetchAll(const QSqlDatabase &db, const QString &sql,
                                         const Bindings &bindings)
{
    QSqlQuery query = exec(db, sql, bindings);
    QList<QSqlRecord> rows;
    while (query.next())
        rows.append(query.record());
    // A read that stops early on a damaged file reports it here rather than looking like the end.
    if (query.lastError().isValid())
        throw StoreError(failure(db, query.lastError()));
    query.finish();
    return rows;
}

PreparedStatement::PreparedStatement(const QSqlDatabase &db, const QString &sql)
    : m_db(db), m_query(db)
{
    m_query.setForwardOnly(true);
    if (!m_query.prepare(sql))
        throw StoreError(failure(m_db, m_query.lastError()));
}

QSqlQuery &PreparedStatement::run(const SqlStatement::Bindings &bindings)
{
    for (const auto &binding : bindings)
        m_query.bindValue(binding.first, binding.second);
    if (!m_query.exec())
        throw StoreError(failure(m_db, m_query.lastError()));
    return m_query;
}

SqlTransaction::SqlTransaction(QSqlDatabase &db) : m_db(db)
{
    if (!m_db.transaction())
        throw StoreError(failure(m_db, m_db.lastError()));
    m_open = true;
}

SqlTransaction::~SqlTransaction()
{
    if (m_open)
        m_db.rollback();
}

void SqlTransaction::commit()
{
    if (!m_db.commit()) {
        const QString message = failure(m_db, m_db.lastError());
        m_db.rollback();
        m_open = false;
        throw StoreError(message);
    }
    m_open = false;
}
