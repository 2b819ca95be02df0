/*
 * Puts the store's copies beside its database file and reports a failed copy in the status bar.
 * The copying itself is left to StoreBackup.
 */
#include "services/autobackup.h"

#include "base/statusbarmodel.h"
#include "store/tdm.h"

#include <QFileInfo>

namespace
{
constexpr int kStatusProblem = 3;
}

QString autobackup::backupsDirectory(const TDM &tdm)
{
    const QString database = tdm.databasePath();
    if (database.isEmpty())
        return QString();
    return StoreBackup::directoryOf(QFileInfo(database).absolutePath());
}

StoreBackup::Result autobackup::backupIfDue(TDM &tdm, const QDate &today, StatusBarModel &status,
                                            bool replaceToday)
{
    const QString dir = backupsDirectory(tdm);
    // Without a database path or a connection the outcome is NoFile, and the status bar is not
    // touched.
    if (dir.isEmpty() || !tdm.isConnected()) {
        StoreBackup::Result none;
        none.outcome = StoreBackup::Outcome::NoFile;
        return none;
    }
    StoreBackup::Result result = StoreBackup::backupNow(tdm.Conn1(), dir, today, replaceToday);
    if (result.outcome == StoreBackup::Outcome::Failed)
        status.setPanel(kStatusProblem, kFailedMessage + result.error);
    return result;
}
