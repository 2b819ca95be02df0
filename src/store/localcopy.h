#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

// The local copy of a shared store: an SQLite file in the data directory holding the
// timetables, the calendar and the lists as last read from the server, so that a bell PC that
// starts while the server is away still rings. It is opened read-only: nothing is written to
// it but a new whole copy.
namespace LocalCopy
{
inline const QString kFileName = QStringLiteral("store-copy.dat");
QString path(const QString &dataDir);

// Writes a whole new copy of the shared tables of `server` (built under a temporary name and
// renamed into place, so a failure leaves the last copy whole). Returns why it failed, empty
// on success.
QString refresh(const QSqlDatabase &server, const QString &dataDir);

// The status line of a copy started from the local copy because the server could not be
// reached (`why`), with the time the copy was written.
QString runningFromCopyMessage(const QDateTime &written);
} // namespace LocalCopy
