/*
 * Starts from the active timetable and the date's own weekday and lays the exceptions over them:
 * make-up workday, special day, no-broadcast. The order matters for the note, since each later
 * exception overwrites the one before. The database overload only gathers the exceptions and hands
 * them to the first one.
 */
#include "calendar/dayrun.h"

#include "base/textrules.h"

calendar::DayRun calendar::decide(const QDate &date, const QString &active,
                                  const QStringList &timetables, const DateExceptions &exceptions)
{
    DayRun day;
    day.date = date;
    day.timetable = active;
    day.weekday = date.dayOfWeek();
    // A weekday outside 1 to 7 leaves the date on its own weekday, and its note is not taken
    // either.
    if (exceptions.makeup && exceptions.makeup->weekday >= 1 && exceptions.makeup->weekday <= 7) {
        day.weekday = exceptions.makeup->weekday;
        day.makeupDay = true;
        day.note = exceptions.makeup->note;
    }
    if (exceptions.special) {
        // Both names are trimmed before they are compared, so blanks around either one do not make
        // an existing timetable count as missing. A name with nothing left after trimming counts
        // as missing.
        const QString name = trimBlanksAndControls(exceptions.special->timetable);
        bool exists = false;
        for (const QString &t : timetables)
            exists = exists || trimBlanksAndControls(t) == name;
        if (exists && !name.isEmpty()) {
            day.timetable = name;
            day.specialDay = true;
        } else {
            day.missingTimetable = exceptions.special->timetable;
        }
        day.note = exceptions.special->note;
    }
    if (exceptions.noBroadcast) {
        day.noBroadcast = true;
        day.note = exceptions.noBroadcastNote;
    }
    return day;
}

calendar::DayRun calendar::decide(const QSqlDatabase &db, const QDate &date, const QString &active,
                                  const QStringList &timetables)
{
    DateExceptions e;
    e.noBroadcast = calendartables::noBroadcast(db, date);
    if (e.noBroadcast) {
        const QList<calendartables::NoBroadcastDay> days =
            calendartables::noBroadcastDays(db, date, date);
        if (!days.isEmpty())
            e.noBroadcastNote = days.first().note;
    }
    e.special = calendartables::specialDay(db, date);
    e.makeup = calendartables::makeupDay(db, date);
    return decide(date, active, timetables, e);
}

QString calendar::missingTimetableMessage(const DayRun &day)
{
    return QStringLiteral("校历：%1 指定的作息时间表“%2”不存在，今天按“%3”打铃")
        .arg(day.date.toString(QStringLiteral("yyyy-MM-dd")), day.missingTimetable, day.timetable);
}
