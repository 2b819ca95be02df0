#pragma once

#include "store/entryrecord.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// The record of changes (操作记录): who changed what, from where and when, with the value
// before and after, whether from the window, the web page, the command line or another PC.
// Kept in the store, so that the PCs of a shared store write one record. Any thread, on that
// thread's own connection.
namespace ChangeRecord
{

// Who made a change on this PC's own screen or command line.
inline const QString kLocalUser = QStringLiteral("本机");

struct Row {
    QString happened; // "yyyy-MM-dd HH:mm:ss", local time
    QString who;      // an account's name, or kLocalUser
    QString origin;   // "网页 <address>", "命令行", "窗口", or a site's name
    QString what;     // what was changed, in a few words
    QString before;   // empty for something new
    QString after;    // empty for something removed
};

// What the record keeps of an entry: enough to see what changed.
QString entrySummary(const EntryRecord &e);

// Creates the table when it is missing (both engines).
void ensureTable(QSqlDatabase &db);
// Appends a row; throws StoreError when the engine refuses.
void append(QSqlDatabase &db, const Row &row);
// The newest `limit` rows, newest first.
QList<Row> latest(const QSqlDatabase &db, int limit);

// The rows as CSV (RFC 4180, UTF-8 with a byte-order mark so that spreadsheets read the
// Chinese), a header line first. A cell that a spreadsheet would run as a formula is
// prefixed with an apostrophe.
QByteArray toCsv(const QList<Row> &rows);

} // namespace ChangeRecord
