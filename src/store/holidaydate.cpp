#include "store/holidaydate.h"

#include <QDateTime>
#include <QTime>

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
    const QString text = value.toString().trimmed();
    const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    QString rest = text.mid(10);
    if (rest.isEmpty())
        return date;
    if (!rest.startsWith(QLatin1Char(' ')) && !rest.startsWith(QLatin1Char('T')))
        return std::nullopt;
    rest = rest.mid(1);
    QTime time = QTime::fromString(rest, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QTime::fromString(rest, Qt::ISODate);
    return time == QTime(0, 0) ? std::optional<QDate>(date) : std::nullopt;
}
