/*
 * Keeps web accounts as rows of one table and turns them into Account values and back. Reading
 * goes through a single converter, and changes to existing rows go through a helper that reports
 * how many rows were touched, which is how the setters learn whether the name exists. The failure
 * count and the lock live in the row: a failed login raises the count and may set the lock, a good
 * one clears the count alone, and a new password clears both. ensureTable has to come before the
 * rest on a new database.
 */
#include "store/accounts.h"

#include "store/sqlstatement.h"
#include "store/storeerror.h"
#include "store/values.h"

namespace Accounts
{

namespace
{
constexpr int kMaxNameLength = 50;

// Columns are looked up by name, so the order in which "select *" delivers them does not matter.
Account fromRecord(const QSqlRecord &r)
{
    Account a;
    a.name = r.value(QStringLiteral("name")).toString();
    a.role = r.value(QStringLiteral("role")).toString();
    a.hash = r.value(QStringLiteral("hash")).toString();
    a.mustChange = Values::isYes(r.value(QStringLiteral("mustchange")));
    a.failures = r.value(QStringLiteral("failures")).toInt();
    a.locked = Values::isYes(r.value(QStringLiteral("locked")));
    return a;
}

// Qt gives -1 when the driver cannot tell the number of rows, which is why the callers test for >
// 0 and not for non-zero.
int changed(const QSqlDatabase &db, const QString &sql, const SqlStatement::Bindings &b)
{
    QSqlQuery q = SqlStatement::exec(db, sql, b);
    return q.numRowsAffected();
}
} // namespace

QStringList roles()
{
    return {kAdmin, kEditor, kDuty, kViewer};
}

void ensureTable(QSqlDatabase &db)
{
    // Looked up first: a server would note each "if not exists" that finds it there.
    if (db.tables().contains(QStringLiteral("account"), Qt::CaseInsensitive))
        return;
    SqlStatement::exec(db, QStringLiteral("create table if not exists account (name varchar(50) "
                                          "primary key, role varchar(10) not null, hash text not "
                                          "null, mustchange integer not null default 0, failures "
                                          "integer not null default 0, locked integer not null "
                                          "default 0)"));
}

QList<Account> list(const QSqlDatabase &db)
{
    QList<Account> out;
    for (const QSqlRecord &r :
         SqlStatement::fetchAll(db, QStringLiteral("select * from account order by name")))
        out.append(fromRecord(r));
    return out;
}

std::optional<Account> find(const QSqlDatabase &db, const QString &name)
{
    const QList<QSqlRecord> rows = SqlStatement::fetchAll(
        db, QStringLiteral("select * from account where name=:n"), {{QStringLiteral(":n"), name}});
    if (rows.isEmpty())
        return std::nullopt;
    return fromRecord(rows.first());
}

QString nameRefusal(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("请输入账户名");
    if (name != name.trimmed())
        return QStringLiteral("账户名前后不能有空格");
    // size() counts UTF-16 units, so a character outside the basic plane counts as two. SQLite
    // does not enforce the length in varchar(50), so the limit has to be kept here.
    if (name.size() > kMaxNameLength)
        return QStringLiteral("账户名太长（最多 %1 个字）").arg(kMaxNameLength);
    // Format characters such as the zero-width joiner are invisible: with them two different names
    // could look the same in a list.
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return QStringLiteral("账户名不能含控制字符");
    if (name == kOwnerName)
        return QStringLiteral("“%1”是本机密码的账户，不能再建").arg(kOwnerName);
    return {};
}

void add(QSqlDatabase &db, const QString &name, const QString &role, const QString &hash)
{
    SqlStatement::exec(
        db,
        QStringLiteral("insert into account (name, role, hash, mustchange, "
                       "failures, locked) values (:n, :r, :h, 1, 0, 0)"),
        {{QStringLiteral(":n"), name}, {QStringLiteral(":r"), role}, {QStringLiteral(":h"), hash}});
}

bool setPassword(QSqlDatabase &db, const QString &name, const QString &hash, bool mustChange)
{
    return changed(db,
                   QStringLiteral("update account set hash=:h, mustchange=:m, failures=0, "
                                  "locked=0 where name=:n"),
                   {{QStringLiteral(":h"), hash},
                    {QStringLiteral(":m"), Values::yesNo(mustChange)},
                    {QStringLiteral(":n"), name}}) > 0;
}

bool setRole(QSqlDatabase &db, const QString &name, const QString &role)
{
    return changed(db, QStringLiteral("update account set role=:r where name=:n"),
                   {{QStringLiteral(":r"), role}, {QStringLiteral(":n"), name}}) > 0;
}

bool remove(QSqlDatabase &db, const QString &name)
{
    return changed(db, QStringLiteral("delete from account where name=:n"),
                   {{QStringLiteral(":n"), name}}) > 0;
}

// SQLite computes both right-hand sides from the old row: with failures at 4 it stores 5 and sets
// the lock, since 4+1 reaches kMaxFailures; at 3 it stores 4 and leaves locked as it was.
bool countFailure(QSqlDatabase &db, const QString &name)
{
    // One statement, so that two failures at once both count.
    changed(db,
            QStringLiteral("update account set failures=failures+1, locked=case when "
                           "failures+1>=:most then 1 else locked end where name=:n"),
            {{QStringLiteral(":most"), kMaxFailures}, {QStringLiteral(":n"), name}});
    // The update returns no row, so the state is read back; an unknown name gives false.
    const std::optional<Account> a = find(db, name);
    return a && a->locked;
}

// The lock is left alone here. The test for failures<>0 spares a write when there is nothing to
// clear.
void countSuccess(QSqlDatabase &db, const QString &name)
{
    changed(db, QStringLiteral("update account set failures=0 where name=:n and failures<>0"),
            {{QStringLiteral(":n"), name}});
}

} // namespace Accounts
