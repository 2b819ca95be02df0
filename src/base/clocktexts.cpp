/*
 * Builds the texts the clock and status bar display from a date or a moment, with the weekday
 * lookup shared by the two functions that append its translated name to a year-month-day date.
 */
#include "base/clocktexts.h"

#include <QCoreApplication>

namespace clocktexts
{

// An invalid date has day number 0 in Qt and so yields the Sunday name.
QString weekdayName(const QDate &date)
{
    static const char *const names[7] = {
        QT_TRANSLATE_NOOP("clocktexts", "星期日"), QT_TRANSLATE_NOOP("clocktexts", "星期一"),
        QT_TRANSLATE_NOOP("clocktexts", "星期二"), QT_TRANSLATE_NOOP("clocktexts", "星期三"),
        QT_TRANSLATE_NOOP("clocktexts", "星期四"), QT_TRANSLATE_NOOP("clocktexts", "星期五"),
        QT_TRANSLATE_NOOP("clocktexts", "星期六")};
    // Qt counts Monday 1 .. Sunday 7; the names start on Sunday. Shown only, never stored.
    return QCoreApplication::translate("clocktexts", names[date.dayOfWeek() % 7]);
}

QString startPanelText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + weekdayName(date);
}

ClockTexts clockTexts(const QDateTime &now)
{
    // Cut at offsets 0, 3 and 6, "09:05:07" gives "09", "05" and "07".
    const QString hms = now.time().toString(QStringLiteral("HH:mm:ss"));
    return {hms.mid(0, 2), hms.mid(3, 2), hms.mid(6, 2),
            now.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\n') +
                weekdayName(now.date())};
}

} // namespace clocktexts
