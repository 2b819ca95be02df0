/*
 * Appends one entry to the record of changes, stamped with the local time, after making sure that
 * its table exists.
 */
#include "editing/changenotes.h"

#include "store/changerecord.h"
#include "store/tdm.h"

#include <QDateTime>

namespace changenotes
{

void note(TDM &tdm, const QString &what, const QString &before, const QString &after,
          const QString &origin)
{
    // Without a connection the note is dropped silently.
    if (!tdm.isConnected())
        return;
    try {
        QSqlDatabase db = tdm.Conn1();
        ChangeRecord::ensureTable(db);
        // A site is added behind the origin: "命令行" at site "东校区" is recorded as "命令行 东校区".
        const QString site = tdm.connectionSpec().site;
        ChangeRecord::append(
            db, {QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 ChangeRecord::kLocalUser,
                 site.isEmpty() ? origin : origin + QLatin1Char(' ') + site, what, before, after});
    } catch (const std::exception &) {
        // The change was made; only its note is missing.
    }
}

} // namespace changenotes
