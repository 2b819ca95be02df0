/*
 * Takes, checks, thins out and restores copies of a SQLite database. A new copy starts as an empty
 * owner-only file under a unique name, is filled by the engine from the open connection, checked
 * over a second, read-only connection and then renamed; backupNow puts it in the place of the
 * day's copy, while copyTo gives way to an existing target. The date in the file name is all the
 * rotation goes by. A restore attaches the copy to the open connection and carries its rows over
 * table by table.
 */
#include "store/backup.h"

#include "store/schema.h"
#include "store/sqlstatement.h"
#include "store/storeerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QTemporaryFile>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// Full encoding turns characters such as "?" and "#" in the path into percent escapes, so that
// SQLite does not take them for the start of the query part.
QString readOnlyUri(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro");
}

// Replaces `target` by `source` in one step (rename(2) replaces an existing file atomically).
bool replaceFile(const QString &source, const QString &target)
{
    return std::rename(QFile::encodeName(source).constData(),
                       QFile::encodeName(target).constData()) == 0;
}

// Only names that dateOfFileName understands take part, so copies taken before a restore and
// temporary files are never rotated out. A file that cannot be removed is left out of
// result.removed and comes up again at the next rotation.
void removeRotatedOut(const QString &backupsDir, StoreBackup::Result &result)
{
    const QDir dir(backupsDir);
    QList<QDate> dates;
    for (const QString &name : dir.entryList(QDir::Files)) {
        const QDate date = StoreBackup::dateOfFileName(name);
        if (date.isValid())
            dates << date;
    }
    const QList<QDate> keep = StoreBackup::datesToKeep(dates);
    const QSet<QDate> kept(keep.begin(), keep.end());
    for (const QDate &date : dates) {
        if (kept.contains(date))
            continue;
        const QString path = dir.filePath(StoreBackup::fileName(date));
        if (QFile::remove(path))
            result.removed << path;
    }
}
} // namespace

QString StoreBackup::fileName(const QDate &date)
{
    return QStringLiteral("draft-%1.dat").arg(date.toString(kDateFormat));
}

// Digits that form no real day, as in draft-2026-02-30.dat, match the pattern but still give an
// invalid date, so callers need only isValid().
QDate StoreBackup::dateOfFileName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^draft-(\\d{4}-\\d{2}-\\d{2})\\.dat$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return QDate();
    return QDate::fromString(match.captured(1), kDateFormat);
}

QString StoreBackup::directoryOf(const QString &dataDir)
{
    return QDir(dataDir).filePath(kDirectoryName);
}

// With a copy for each day from 2026-01-01 to 2026-03-31, the daily rule keeps 03-02 to 03-31, and
// the monthly rule adds 02-28 and 01-31: 32 dates in all. Both limits count dates and months that
// have a copy, so a gap in the calendar uses up nothing.
QList<QDate> StoreBackup::datesToKeep(QList<QDate> dates)
{
    std::sort(dates.begin(), dates.end(), std::greater<QDate>());
    // std::unique drops only neighbouring duplicates and so depends on the sort before it.
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    QList<QDate> keep = dates.mid(0, kKeepDaily);
    QList<int> months; // year * 12 + month of each month already kept
    // The dates run from newest to oldest, so the first one met in a month is that month's newest.
    for (const QDate &date : dates) {
        // Different months never share a number: 2025-12 gives 24312 and 2026-01 gives 24313.
        const int month = date.year() * 12 + date.month();
        if (months.contains(month))
            continue;
        if (months.size() == kKeepMonthly)
            break;
        months << month;
        if (!keep.contains(date))
            keep << date;
    }
    std::sort(keep.begin(), keep.end(), std::greater<QDate>());
    return keep;
}

bool StoreBackup::isWholeCopy(const QString &path, QString *reason)
{
    // Connection names are global to the process; a random one keeps two checks running at once
    // from taking over each other's connection.
    const QString name = QStringLiteral("tolvane-backup-check-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString why;
    {
        // The inner block ends the life of this handle before removeDatabase, which warns and
        // leaves users of the connection broken when one is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(readOnlyUri(path));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
        if (!QFileInfo(path).isFile()) {
            why = QCoreApplication::translate("store", "%1 不存在").arg(path);
        } else if (!db.open()) {
            why = SqlStatement::engineMessage(db.lastError());
        } else {
            try {
                const QList<QSqlRecord> rows =
                    SqlStatement::fetchAll(db, QStringLiteral("pragma integrity_check"));
                if (rows.size() != 1 || rows.first().value(0).toString() != QLatin1String("ok"))
                    why = QCoreApplication::translate("store", "%1 已损坏").arg(path);
            } catch (const StoreError &e) {
                why = e.message();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // Written on success too, so an old text in the caller's variable is replaced by an empty one.
    if (reason)
        *reason = why;
    return why.isEmpty();
}

namespace
{
// Creates `path`, which must not exist, empty and readable by its owner only. "vacuum into"
// fills an empty file and keeps its mode (its journal takes the same), so the copy is never
// readable by others, not even while it is written.
QString createOwnerOnly(const QString &path)
{
    // O_EXCL makes the call fail when the name exists, even as a symbolic link, so nothing already
    // there is written through.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Set explicitly: a umask such as 0277 would leave even the owner unable to write.
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        // Built before the cleanup below, whose own calls could overwrite errno.
        const QString why = QStringLiteral("cannot create %1: %2")
                                .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        // An open descriptor means this call created the file and only fchmod failed. When open
        // itself failed, whatever bears the name belongs to someone else and stays.
        if (fd >= 0) {
            ::close(fd);
            QFile::remove(path);
        }
        return why;
    }
    ::close(fd);
    return QString();
}

// Takes the group's and others' access to the directory `path` away, keeping the owner's (a
// directory the user made read-only stays so). Copies made by an earlier version, readable by
// all, are then out of others' reach too. A directory of another owner keeps its mode; each
// new copy is owner-only all the same.
void closeToOthers(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    // A mode of 0755 becomes 0700 and 0555 becomes 0500; a directory already closed is not
    // touched.
    if (::stat(name.constData(), &st) == 0 && (st.st_mode & 077) != 0)
        ::chmod(name.constData(), st.st_mode & 07700);
}

// Writes the database behind `db` to `tempPath` (a name not yet taken) and checks it. Returns
// why it failed, with the file removed again, or empty text.
QString writeCheckedCopy(const QSqlDatabase &db, const QString &tempPath)
{
    const QString created = createOwnerOnly(tempPath);
    if (!created.isEmpty())
        return created;
    try {
        // INTO accepts an expression, so the path can be bound and a quote in it needs no
        // escaping.
        SqlStatement::exec(db, QStringLiteral("vacuum into :target"),
                           {{QStringLiteral(":target"), tempPath}});
    } catch (const StoreError &e) {
        QFile::remove(tempPath);
        return e.message();
    }
    QString reason;
    if (!StoreBackup::isWholeCopy(tempPath, &reason)) {
        QFile::remove(tempPath);
        return reason;
    }
    return QString();
}
} // namespace

StoreBackup::Result StoreBackup::backupNow(const QSqlDatabase &db, const QString &backupsDir,
                                           const QDate &today, bool replaceToday)
{
    // The outcome starts as Failed, so the error returns below only have to fill in the error
    // text.
    Result result;
    if (!db.driverName().startsWith(QLatin1String("QSQLITE"))) {
        result.outcome = Outcome::NoFile;
        return result;
    }
    const QDir dir(backupsDir);
    result.path = dir.filePath(fileName(today));
    // A copy for today that fails the check does not count as taken: the run goes on and replaces
    // it.
    if (!replaceToday && isWholeCopy(result.path)) {
        result.outcome = Outcome::AlreadyTaken;
        return result;
    }
    if (!QDir().mkpath(backupsDir)) {
        result.error = QCoreApplication::translate("store", "无法建立目录 %1").arg(backupsDir);
        return result;
    }
    closeToOthers(backupsDir);
    // A fresh unique name beside the copies, removed again on every failure.
    const QString tempPath =
        dir.filePath(QStringLiteral("%1.%2.new")
                         .arg(fileName(today), QUuid::createUuid().toString(QUuid::WithoutBraces)));
    const QString why = writeCheckedCopy(db, tempPath);
    if (!why.isEmpty()) {
        result.error = why;
        return result;
    }
    // Both names lie in the same directory, hence on one file system, which rename needs to
    // replace the file in one step.
    if (!replaceFile(tempPath, result.path)) {
        QFile::remove(tempPath);
        result.error = QCoreApplication::translate("store", "无法写入 %1").arg(result.path);
        return result;
    }
    result.outcome = Outcome::Taken;
    // Today's new copy is already in place and counts among the dates. A run that ends as
    // AlreadyTaken does not rotate.
    removeRotatedOut(backupsDir, result);
    return result;
}

// The "draft-" prefix lets listCopies find the file, while the rest of the name keeps it from
// being read as a daily copy.
QString StoreBackup::beforeRestoreFileName(const QDateTime &when)
{
    return QStringLiteral("draft-before-restore-%1.dat")
        .arg(when.toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
}

StoreBackup::CopyInfo StoreBackup::describeCopy(const QString &path)
{
    CopyInfo info;
    info.path = path;
    info.date = dateOfFileName(QFileInfo(path).fileName());
    if (!isWholeCopy(path, &info.error))
        return info;
    const QString name =
        QStringLiteral("tolvane-backup-list-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(readOnlyUri(path));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            info.error = SqlStatement::engineMessage(db.lastError());
        } else {
            try {
                // The count is a subquery and not a join, so a timetable without entries is still
                // listed, with 0. fetchAll hands over its whole list before the first append, so
                // an engine error leaves timetables empty.
                for (const QSqlRecord &r : SqlStatement::fetchAll(
                         db, QStringLiteral("select s.scheduling, (select count(*) from sch_det d "
                                            "where d.scheduling = s.scheduling) from scheduling s "
                                            "order by s.id")))
                    info.timetables << qMakePair(r.value(0).toString(), r.value(1).toInt());
            } catch (const StoreError &e) {
                info.error = e.message();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return info;
}

QList<StoreBackup::CopyInfo> StoreBackup::listCopies(const QString &backupsDir)
{
    QList<CopyInfo> out;
    const QDir dir(backupsDir);
    QStringList names = dir.entryList({QStringLiteral("draft-*.dat")}, QDir::Files, QDir::Name);
    // Letters sort after digits, so in the reversed list the copies taken before a restore come
    // ahead of the dated ones. Each file listed gets a full integrity check, so the time taken
    // grows with the number and size of the copies.
    std::reverse(names.begin(), names.end());
    for (const QString &name : names)
        out << describeCopy(dir.filePath(name));
    return out;
}

QString StoreBackup::restoreFrom(const QSqlDatabase &db, const QString &path)
{
    QString reason;
    if (!isWholeCopy(path, &reason))
        return reason;
    const QString alias = QStringLiteral("tolvane_restore");
    SqlStatement::exec(db, QStringLiteral("attach database :path as tolvane_restore"),
                       {{QStringLiteral(":path"), path}});
    QString refusal;
    try {
        // A copied QSqlDatabase refers to the same connection, so the transaction also covers the
        // statements run through db. It goes out of scope with the try block, before either
        // detach, because SQLite will not detach a database that an open transaction is using.
        QSqlDatabase writable = db;
        SqlTransaction transaction(writable);
        for (const QString &table : Schema::tableNames()) {
            // Only the columns of the program's own table that the copy also has; the names
            // come from the store's own table definition and are quoted.
            QStringList copyColumns;
            for (const QSqlRecord &r : SqlStatement::fetchAll(
                     db, QStringLiteral("select name from pragma_table_info(:t, :schema)"),
                     {{QStringLiteral(":t"), table}, {QStringLiteral(":schema"), alias}}))
                copyColumns << r.value(0).toString().toLower();
            if (copyColumns.isEmpty()) {
                refusal = QCoreApplication::translate("store", "%1 中没有表 %2").arg(path, table);
                break;
            }
            QStringList columns;
            for (const QSqlRecord &r : SqlStatement::fetchAll(
                     db, QStringLiteral("select name from pragma_table_info(:t, 'main')"),
                     {{QStringLiteral(":t"), table}})) {
                const QString column = r.value(0).toString();
                if (copyColumns.contains(column.toLower()))
                    columns << QLatin1Char('"') + column + QLatin1Char('"');
            }
            // The same list serves the insert and the select, so values are paired by column name
            // and not by position. If the table has a, b, c and the copy has c, a, the list is
            // "a","c", and b takes its default.
            const QString list = columns.join(QLatin1Char(','));
            SqlStatement::exec(db, QStringLiteral("delete from main.\"%1\"").arg(table));
            SqlStatement::exec(db, QStringLiteral("insert into main.\"%1\" (%2) select %2 from "
                                                  "tolvane_restore.\"%1\"")
                                       .arg(table, list));
        }
        if (refusal.isEmpty())
            transaction.commit();
    } catch (...) {
        // Left attached, the alias would still be taken and the next restore on this connection
        // would fail at its attach.
        SqlStatement::exec(db, QStringLiteral("detach database tolvane_restore"));
        throw;
    }
    SqlStatement::exec(db, QStringLiteral("detach database tolvane_restore"));
    return refusal;
}

QString StoreBackup::copyTo(const QSqlDatabase &db, const QString &target)
{
    // Placed beside the target, so that the rename stays within one directory.
    const QString tempPath =
        target + QStringLiteral(".%1.new").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString why = writeCheckedCopy(db, tempPath);
    if (!why.isEmpty())
        return why;
    // QFile::rename never replaces an existing file.
    if (!QFile::rename(tempPath, target)) {
        QFile::remove(tempPath);
        return QCoreApplication::translate("store", "无法写入 %1").arg(target);
    }
    return QString();
}
