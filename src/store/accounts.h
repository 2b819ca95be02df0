#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// The accounts of the web page, kept in the store so that the PCs of a shared store share them.
// Passwords are kept only as the hash the caller made (Argon2id, see services/password.h); the
// program's own password, kept in the settings, belongs to the first 管理员, which has no row
// here. Every statement binds its values. Any thread, on that thread's own connection.
namespace Accounts
{

inline const QString kAdmin = QStringLiteral("管理员");
inline const QString kEditor = QStringLiteral("编辑");
inline const QString kDuty = QStringLiteral("值班");
inline const QString kViewer = QStringLiteral("查看");
// The four roles, the strongest first.
QStringList roles();

// The name under which the program's password logs in.
inline const QString kOwnerName = kAdmin;
// Failed logins in a row after which an account is locked until an 管理员 sets a new password.
constexpr int kMaxFailures = 5;

struct Account {
    QString name;
    QString role;
    QString hash;
    bool mustChange = false; // a one-time password: to be changed at the next login
    int failures = 0;        // failed logins since the last good one
    bool locked = false;
};

// Creates the table when it is missing (both engines); existing rows are left alone.
void ensureTable(QSqlDatabase &db);

QList<Account> list(const QSqlDatabase &db);
std::optional<Account> find(const QSqlDatabase &db, const QString &name);

// Why `name` cannot be an account's name (empty, too long, control characters, the owner's
// name); empty when it can.
QString nameRefusal(const QString &name);

// A new account with a one-time password's hash. Throws StoreError when the engine refuses
// (the name is taken: the table's unique key).
void add(QSqlDatabase &db, const QString &name, const QString &role, const QString &hash);
// A new password's hash; `mustChange` for one an 管理员 set. Unlocks and clears the failures.
// False when there is no such account.
bool setPassword(QSqlDatabase &db, const QString &name, const QString &hash, bool mustChange);
bool setRole(QSqlDatabase &db, const QString &name, const QString &role);
bool remove(QSqlDatabase &db, const QString &name);
// One failed login counted; the account is locked at kMaxFailures. Returns whether it is locked.
bool countFailure(QSqlDatabase &db, const QString &name);
void countSuccess(QSqlDatabase &db, const QString &name);

} // namespace Accounts
