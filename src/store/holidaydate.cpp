#include "store/holidaydate.h"

#include <QDateTime>
#include <QStringList>
#include <QTime>

namespace
{

QDate dateOf(const QString &text)
{
    for (const QChar separator : {QLatin1Char('-'), QLatin1Char('/')}) {
        const QStringList parts = text.split(separator);
        if (parts.size() != 3 || parts[0].size() != 4 || parts[1].isEmpty() ||
            parts[1].size() > 2 || parts[2].isEmpty() || parts[2].size() > 2)
            continue;
        bool okY = false, okM = false, okD = false;
        const int y = parts[0].toInt(&okY);
        const int m = parts[1].toInt(&okM);
        const int d = parts[2].toInt(&okD);
        if (okY && okM && okD)
            return QDate(y, m, d);
    }
    return QDate();
}

} // namespace

std::optional<QDate> holidayDate(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        return dt.time() == QTime(0, 0) ? std::optional<QDate>(dt.date()) : std::nullopt;
    }
    // Text as a user or an imported file writes it: "yyyy-mm-dd" or "yyyy/m/d" (one or two
    // digits for month and day, the same separator twice), optionally followed by a blank or
    // "T" and a time of midnight ("00:00", "0:00:00", "00:00:00.000").
    const QString text = value.toString().trimmed();
    qsizetype cut = text.indexOf(QLatin1Char(' '));
    if (cut < 0)
        cut = text.indexOf(QLatin1Char('T'));
    const QDate date = dateOf(cut < 0 ? text : text.left(cut));
    if (!date.isValid())
        return std::nullopt;
    if (cut < 0)
        return date;
    const QString rest = text.mid(cut + 1).trimmed();
    QTime time = QTime::fromString(rest, Qt::ISODateWithMs);
    for (const char *format : {"H:mm:ss", "H:mm"})
        if (!time.isValid())
            time = QTime::fromString(rest, QLatin1String(format));
    return time == QTime(0, 0) ? std::optional<QDate>(date) : std::nullopt;
}
