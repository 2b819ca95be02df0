#pragma once

#include "store/backup.h"

#include <QDate>
#include <QString>

class StatusBarModel;
class TDM;

// The automatic daily copy of the store, taken at start and at each day rollover (a day that
// already has a whole copy gets no second one) and, renewed, before an import.
namespace autobackup
{
// The status line of a copy that failed; the reason follows it.
inline const QString kFailedMessage = QStringLiteral("自动备份失败(以前的备份未受影响): ");

// <data directory of the store>/backups; empty for a store without a file.
QString backupsDirectory(const TDM &tdm);

// Takes the copy for `today` into backupsDirectory(tdm). On failure writes one line, the
// message and the reason, into the status bar's problem panel; the older copies stay as they
// were. `replaceToday` renews a copy already taken today.
StoreBackup::Result backupIfDue(TDM &tdm, const QDate &today, StatusBarModel &status,
                                bool replaceToday = false);
} // namespace autobackup
