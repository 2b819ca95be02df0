/*
 * Keeps a small text stamp of when the program last ran and the highest entry id at that time, and
 * uses it to tell which entries came due in between. write() saves what format() builds, and
 * read() hands the file to parse(), or gives a default Stamp when it cannot be opened.
 * dueWhileNotRunning() then filters plan rows against such a stamp.
 */
#include "services/runstamp.h"

#include "base/replacefile.h"
#include "scheduler/dayplan.h"

#include <QFile>
#include <QTime>

namespace
{
const char *const kStampFormat = "yyyy-MM-dd HH:mm:ss.zzz";
const QByteArray kRan = QByteArrayLiteral("ran=");
const QByteArray kLastEntry = QByteArrayLiteral("lastentry=");
} // namespace

QByteArray runstamp::format(const Stamp &stamp)
{
    QByteArray out;
    if (stamp.ran.isValid())
        out += kRan + stamp.ran.toString(QLatin1String(kStampFormat)).toLatin1() + '\n';
    // 0 is written, as it stands for a store without entries; a negative id leaves the line out.
    if (stamp.lastEntryId >= 0)
        out += kLastEntry + QByteArray::number(stamp.lastEntryId) + '\n';
    return out;
}

runstamp::Stamp runstamp::parse(const QByteArray &text)
{
    Stamp stamp;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith(kRan)) {
            stamp.ran = QDateTime::fromString(QString::fromLatin1(line.mid(kRan.size())),
                                              QLatin1String(kStampFormat));
        } else if (line.startsWith(kLastEntry)) {
            bool ok = false;
            const int id = line.mid(kLastEntry.size()).toInt(&ok);
            // A damaged or negative number is ignored, leaving the id as it was.
            if (ok && id >= 0)
                stamp.lastEntryId = id;
        }
    }
    return stamp;
}

runstamp::Stamp runstamp::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.read(4096));
}

bool runstamp::write(const QString &path, const Stamp &stamp)
{
    return replaceFile(path, format(stamp));
}

QList<int> runstamp::dueWhileNotRunning(const DayPlan &plan, const QList<int> &rows,
                                        const QDate &today, const QDateTime &now, const Stamp &last)
{
    // A clock set back since (or a rehearsal's clock) leaves the stamp telling nothing.
    if (!last.ran.isValid() || last.ran > now)
        return rows;
    QList<int> out;
    for (int row : rows) {
        const DayPlan::Row &entry = plan.entry(row);
        const QTime start = QTime::fromString(entry[DayPlan::Start], QStringLiteral("HH:mm:ss"));
        // An entry counts as handled only if the program ran a full second past its start: for
        // 08:00:00, a stamp of 08:00:00.500 keeps the row and 08:00:01.000 drops it.
        if (start.isValid() && QDateTime(today, start).addSecs(1) <= last.ran)
            continue; // it came due while the program ran: not missed for want of it
        if (last.lastEntryId >= 0 && entry[DayPlan::Id].toInt() > last.lastEntryId)
            continue; // made after the program last ran: never due while nothing ran
        out << row;
    }
    return out;
}
