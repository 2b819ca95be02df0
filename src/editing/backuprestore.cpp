/*
 * Lists the copies kept beside the store's database file and replaces the store with a chosen one.
 * Of the listed copy restore() uses only the path: it reads that copy anew, asks, saves the
 * present store under its own name and only then replaces it. A failure or a "no" at one of these
 * steps returns false before the next begins. The scheduler is reloaded last, from the replaced
 * store.
 */
#include "editing/backuprestore.h"

#include "platform/dialogs.h"
#include "scheduler/scheduler.h"
#include "store/storeerror.h"
#include "store/tdm.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace
{
// An empty database path gives an empty string, which copies() turns into an empty list.
QString backupsOf(const TDM &tdm)
{
    const QString database = tdm.databasePath();
    return database.isEmpty() ? QString()
                              : StoreBackup::directoryOf(QFileInfo(database).absolutePath());
}
} // namespace

QString BackupRestore::describe(const StoreBackup::CopyInfo &copy)
{
    const QString when = copy.date.isValid() ? copy.date.toString(QStringLiteral("yyyy-MM-dd"))
                                             : QFileInfo(copy.path).fileName();
    if (!copy.error.isEmpty())
        return QCoreApplication::translate("editing", "%1  (已损坏, 不能恢复)").arg(when);
    QStringList parts;
    // Pairs of name and count: ("夏季", 42) and ("冬季", 40) become "夏季 42条, 冬季 40条" behind the date.
    for (const auto &t : copy.timetables)
        parts << QCoreApplication::translate("editing", "%1 %2条").arg(t.first).arg(t.second);
    // Both values go into one arg() call, so a "%1" inside a timetable name is not taken for a
    // placeholder.
    return QStringLiteral("%1  %2").arg(
        when, parts.isEmpty() ? QCoreApplication::translate("editing", "(没有作息时间表)")
                              : parts.join(QStringLiteral(", ")));
}

QString BackupRestore::restoreQuestion(const StoreBackup::CopyInfo &copy)
{
    return QCoreApplication::translate(
               "editing", "真的要恢复 ＂%1＂ 的备份吗？现在的全部作息时间表会先另存一份备份，"
                          "然后被替换。")
        .arg(copy.date.isValid() ? copy.date.toString(QStringLiteral("yyyy-MM-dd"))
                                 : QFileInfo(copy.path).fileName());
}

BackupRestore::BackupRestore(TDM &tdm, Dialogs &dialogs, Scheduler &scheduler)
    : m_tdm(tdm), m_dialogs(dialogs), m_scheduler(scheduler)
{
}

QList<StoreBackup::CopyInfo> BackupRestore::copies() const
{
    const QString dir = backupsOf(m_tdm);
    return dir.isEmpty() ? QList<StoreBackup::CopyInfo>() : StoreBackup::listCopies(dir);
}

bool BackupRestore::restore(const StoreBackup::CopyInfo &chosen)
{
    // Read again: the copy may have changed since the list was made.
    const StoreBackup::CopyInfo copy = StoreBackup::describeCopy(chosen.path);
    if (!copy.error.isEmpty()) {
        m_dialogs.ShowMessageWarning(
            QCoreApplication::translate("editing", "备份已损坏, 不能恢复: ") + copy.error);
        return false;
    }
    if (!m_dialogs.AskYesNo(restoreQuestion(copy)))
        return false;
    const QString before =
        QDir(backupsOf(m_tdm))
            .filePath(StoreBackup::beforeRestoreFileName(QDateTime::currentDateTime()));
    // This copy is the way back from a wrong choice, so the replacement does not begin unless it
    // was written.
    const QString copyError = StoreBackup::copyTo(m_tdm.Conn1(), before);
    if (!copyError.isEmpty()) {
        m_dialogs.ShowMessageWarning(
            QCoreApplication::translate("editing", "不能先备份现在的作息时间表, 没有恢复: ") +
            copyError);
        return false;
    }
    QString refusal;
    // A restore fails either by a returned text or by a StoreError; both end up in `refusal`, and
    // empty means success.
    try {
        refusal = StoreBackup::restoreFrom(m_tdm.Conn1(), copy.path);
    } catch (const StoreError &e) {
        refusal = e.message();
    }
    if (!refusal.isEmpty()) {
        m_dialogs.ShowMessageWarning(QCoreApplication::translate("editing", "没有恢复: ") +
                                     refusal);
        return false;
    }
    // The scheduler still holds what it read before the replacement, so this must follow a
    // successful restore.
    m_scheduler.getschlist();
    m_scheduler.getsgrid2data();
    m_scheduler.chkhaveplayed();
    m_dialogs.ShowMessageInfo(kRestored);
    return true;
}
