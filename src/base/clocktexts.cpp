/*
 * Formats a date or a moment as display text; the panel text and the clock text both take the
 * weekday from weekdayName, so the two agree.
 */
#include "base/clocktexts.h"

namespace clocktexts
{

QString weekdayName(const QDate &date)
{
    static const QString names[7] = {QStringLiteral("星期日"), QStringLiteral("星期一"),
                                     QStringLiteral("星期二"), QStringLiteral("星期三"),
                                     QStringLiteral("星期四"), QStringLiteral("星期五"),
                                     QStringLiteral("星期六")};
    // Qt counts Monday 1 .. Sunday 7; the names start on Sunday.
    return names[date.dayOfWeek() % 7];
}

QString startPanelText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + weekdayName(date);
}

ClockTexts clockTexts(const QDateTime &now)
{
    const QString hms = now.time().toString(QStringLiteral("HH:mm:ss"));
    // The format has a fixed width, so positions 0, 3 and 6 hold: 07:05:09 gives "07", "05" and
    // "09".
    return {hms.mid(0, 2), hms.mid(3, 2), hms.mid(6, 2),
            now.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\n') +
                weekdayName(now.date())};
}

} // namespace clocktexts
