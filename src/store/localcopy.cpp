/*
 * Rebuilds an SQLite file from a server's tables and swaps it in for the previous one. refresh()
 * makes a temporary file in the data directory, has Schema::create prepare it, and lets
 * copyTable() fill it table by table inside one transaction. The rename to the name given by
 * path() comes last, after the commit and after the connection is closed and removed. Failures
 * come back as text, a StoreError included.
 */
#include "store/localcopy.h"

#include "store/schema.h"
#include "store/sqlstatement.h"
#include "store/storeerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryFile>
#include <atomic>
#include <cstdio>

namespace
{
// What a bell PC needs to ring and to show its lists and emergencies.
const QStringList kTables = {
    QStringLiteral("scheduling"),    QStringLiteral("sch_det"),     QStringLiteral("filelist"),
    QStringLiteral("holiday"),       QStringLiteral("special_day"), QStringLiteral("makeup_day"),
    QStringLiteral("holiday_note"),  QStringLiteral("term"),        QStringLiteral("rotation"),
    QStringLiteral("rotation_week"), QStringLiteral("reminder"),    QStringLiteral("emergency")};

// Lower case lets names from two engines be compared directly. A table the connection does not
// know gives an empty list.
QStringList columnsOf(const QSqlDatabase &db, const QString &table)
{
    const QSqlRecord r = db.record(table);
    QStringList out;
    for (int i = 0; i < r.count(); ++i)
        out << r.fieldName(i).toLower();
    return out;
}

// Copies just the columns both sides have, so the two schemas may differ. With id, name, extra on
// the server and id, name, note in the copy, id and name are carried over and note takes its
// default.
void copyTable(const QSqlDatabase &server, QSqlDatabase &copy, const QString &table)
{
    const QStringList target = columnsOf(copy, table);
    QStringList columns;
    for (const QString &c : columnsOf(server, table))
        if (target.contains(c))
            columns << c;
    // Runs before the check for shared columns, so a table with none in common ends up empty.
    SqlStatement::exec(copy, QStringLiteral("delete from ") + table);
    if (columns.isEmpty())
        return;
    // Columns id and name give the marks ":id" and ":name". The select below lists the columns in
    // this same order, which is why marks.at(i) belongs to row.value(i).
    QStringList marks;
    for (const QString &c : columns)
        marks << QLatin1Char(':') + c;
    const QString insert =
        QStringLiteral("insert into %1 (%2) values (%3)")
            .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    const QString select =
        QStringLiteral("select %1 from %2").arg(columns.join(QLatin1Char(',')), table);
    for (const QSqlRecord &row : SqlStatement::fetchAll(server, select)) {
        SqlStatement::Bindings b;
        for (int i = 0; i < columns.size(); ++i)
            b.append({marks.at(i), row.value(i)});
        SqlStatement::exec(copy, insert, b);
    }
}
} // namespace

QString LocalCopy::path(const QString &dataDir)
{
    return QDir(dataDir).filePath(kFileName);
}

QString LocalCopy::refresh(const QSqlDatabase &server, const QString &dataDir)
{
    static std::atomic<int> counter{0};
    if (!QDir().mkpath(dataDir))
        return QCoreApplication::translate("store", "无法建立目录 %1").arg(dataDir);
    // Created beside the target so that the rename stays within one file system.
    QTemporaryFile temp(QDir(dataDir).filePath(QStringLiteral("store-copy.XXXXXX.new")));
    if (!temp.open())
        return temp.errorString();
    // Closing keeps the file and its name, which SQLite then opens for itself.
    temp.close();
    const QString name = QStringLiteral("tolvane-local-copy-%1").arg(++counter);
    QString error;
    {
        QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        copy.setDatabaseName(temp.fileName());
        if (!copy.open()) {
            error = SqlStatement::engineMessage(copy.lastError());
        } else {
            try {
                Schema::create(copy);
                SqlTransaction transaction(copy);
                for (const QString &table : kTables)
                    if (server.tables().contains(table, Qt::CaseInsensitive))
                        copyTable(server, copy, table);
                transaction.commit();
            } catch (const StoreError &e) {
                error = e.message();
            }
            copy.close();
        }
    }
    // The block above has ended, so no QSqlDatabase handle is left; Qt requires that before a
    // connection is removed.
    QSqlDatabase::removeDatabase(name);
    if (!error.isEmpty())
        return error;
    const QString target = path(dataDir);
    // The system's rename replaces the old copy in one step, once the new one is complete.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(),
                    QFile::encodeName(target).constData()) != 0)
        return QCoreApplication::translate("store", "无法写入 %1").arg(target);
    // The file now lives under the target name and must outlast `temp`. On the earlier returns
    // auto-removal is still on and deletes the unfinished file.
    temp.setAutoRemove(false);
    return QString();
}

QString LocalCopy::runningFromCopyMessage(const QDateTime &written)
{
    // Short enough for the status panel.
    return QCoreApplication::translate("store",
                                       "共享数据库无法连接：按本机副本(%1)打铃，暂不能修改")
        .arg(written.toString(QStringLiteral("MM-dd hh:mm")));
}
