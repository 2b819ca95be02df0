#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>

// Daily copies of the database file, kept in <dataDir>/backups as draft-yyyy-mm-dd.dat. A copy
// is taken on the open connection with "vacuum into", which reads one consistent snapshot
// while other connections go on writing; it is written under a temporary name, checked with
// the engine's integrity check and only then renamed into place, so a full disk or a
// read-only directory never leaves a half-written copy and never touches the older ones.
// Copies are readable by their owner only (mode 0600, and the backups directory closed to the
// group and others), like the store itself. A copy cut off by a crash leaves "<copy
// name>.<random>.new" (and its journal), which the next start removes.
namespace StoreBackup
{
inline const QString kDirectoryName = QStringLiteral("backups");
inline constexpr int kKeepDaily = 30;
inline constexpr int kKeepMonthly = 12;

// "draft-2026-03-01.dat".
QString fileName(const QDate &date);
// The date a backup file name stands for; invalid for any other name.
QDate dateOfFileName(const QString &name);
// <dataDir>/backups.
QString directoryOf(const QString &dataDir);

// Of the dates that have a copy, those to keep: the newest kKeepDaily, and the newest copy of
// each of the newest kKeepMonthly months. Sorted, newest first.
QList<QDate> datesToKeep(QList<QDate> dates);

// Whether the file at `path` opens read-only as a database that passes the integrity check.
bool isWholeCopy(const QString &path, QString *reason = nullptr);

enum class Outcome { Taken, AlreadyTaken, Failed, NoFile };
struct Result {
    Outcome outcome = Outcome::Failed;
    QString path;        // the copy for `today`
    QString error;       // why it failed, when it did
    QStringList removed; // older copies removed by the rotation
};

// Copies the database behind `db` (a SQLite connection, outside any transaction) to
// <backupsDir>/draft-<today>.dat. With `replaceToday` false a whole copy already there for
// today is kept and nothing is done (AlreadyTaken); with it true (before an import or a
// restore) a fresh copy replaces it. Only after the new copy passed the integrity check are
// the copies that datesToKeep no longer names removed. A database without a file (a database
// server) gives NoFile. Never throws.
Result backupNow(const QSqlDatabase &db, const QString &backupsDir, const QDate &today,
                 bool replaceToday);
// Copies the database behind `db` to `target` (which must not exist) through a temporary
// file checked with the integrity check. Returns why it failed, or empty text.
QString copyTo(const QSqlDatabase &db, const QString &target);

// --- Restore -------------------------------------------------------------------------------
// A copy in the backups directory, for the restore list: its date (invalid for a copy taken
// before a restore, whose name says so), and its timetables with their entry counts, read
// from the copy; `error` says why a copy is unusable (it is then listed but not restorable).
struct CopyInfo {
    QString path;
    QDate date;
    QList<QPair<QString, int>> timetables;
    QString error;
};
// Every draft-*.dat of `backupsDir`, newest name first.
QList<CopyInfo> listCopies(const QString &backupsDir);
CopyInfo describeCopy(const QString &path);

// The name of the copy of the current store taken just before a restore.
QString beforeRestoreFileName(const QDateTime &when);

// Replaces every row of the program's tables on `db` by those of the copy at `path`, in one
// transaction on the open connection (so a failure part-way leaves the store as it was).
// Refuses, changing nothing, a copy that fails the integrity check or lacks a table; the
// caller copies the current store first. Returns the refusal or empty text; throws
// StoreError when the engine refuses a statement.
QString restoreFrom(const QSqlDatabase &db, const QString &path);
} // namespace StoreBackup
