#pragma once

#include "store/backup.h"

#include <QList>
#include <QString>

class Dialogs;
class Scheduler;
class TDM;

// "恢复备份" of the timetable manager, without its window: the copies of the store, and the
// restore of one of them. The manager itself is opened only after the password.
class BackupRestore
{
public:
    static inline const QString kRestored = QStringLiteral("备份已恢复!");
    static inline const QString kNoCopies = QStringLiteral("还没有备份");
    // "恢复 N 的备份吗？..."
    static QString restoreQuestion(const StoreBackup::CopyInfo &copy);
    // One line of the list: the date (or the file name) and the timetables with their counts.
    static QString describe(const StoreBackup::CopyInfo &copy);

    BackupRestore(TDM &tdm, Dialogs &dialogs, Scheduler &scheduler);

    QList<StoreBackup::CopyInfo> copies() const;
    // Asks; copies the current store beside the others; replaces it with `copy` in one step;
    // reloads the timetable list and the day plan; reports. A damaged copy is refused with a
    // warning and nothing changes. True when restored.
    bool restore(const StoreBackup::CopyInfo &copy);

private:
    TDM &m_tdm;
    Dialogs &m_dialogs;
    Scheduler &m_scheduler;
};
