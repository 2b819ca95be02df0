/*
 * Works out what one date runs and words the result for people and for the web page. One decide()
 * reads the date's records from the database and hands them to the other, which touches no
 * database and applies the rules from weakest to strongest, each overwriting what the last one
 * left. The term, rotation and special day rules share take(), so a name that matches no timetable
 * leaves the earlier choice standing. The caption functions only read the finished DayRun.
 */
#include "calendar/dayrun.h"

#include <QCoreApplication>

#include "base/textrules.h"

namespace
{
namespace ct = calendartables;

// `name` has to come in trimmed, as take() passes it; case counts.
bool exists(const QStringList &timetables, const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QString &t : timetables)
        if (trimBlanksAndControls(t) == name)
            return true;
    return false;
}

// A rule that names `wanted`: it runs when it exists; otherwise what the rules below chose
// stays and the name is kept for the status line. Returns whether it ran.
bool take(calendar::DayRun &day, const QStringList &timetables, const QString &wanted)
{
    const QString name = trimBlanksAndControls(wanted);
    if (name.isEmpty())
        return false;
    if (!exists(timetables, name)) {
        // Kept untrimmed for the message; a higher rule that does run clears it again.
        day.missingTimetable = wanted;
        return false;
    }
    day.timetable = name;
    day.missingTimetable.clear();
    return true;
}

// Both ends of a term belong to it, and where terms overlap the first in the list wins. The
// pointer leads into `terms`, so that list must outlive it.
const ct::Term *termOf(const QList<ct::Term> &terms, const QDate &date)
{
    for (const ct::Term &t : terms)
        if (date >= t.first && date <= t.last)
            return &t;
    return nullptr;
}

// The rotation that counts on a date of `term` (none: outside every term): one tied to the
// term before one tied to none.
const ct::Rotation *rotationOf(const QList<ct::Rotation> &rotations, const ct::Term *term)
{
    if (term)
        for (const ct::Rotation &r : rotations)
            if (!r.term.isEmpty() && r.term == term->name)
                return &r;
    for (const ct::Rotation &r : rotations)
        if (r.term.isEmpty())
            return &r;
    return nullptr;
}
} // namespace

QString calendar::weekLetter(int week)
{
    // Also turns the -1 of a day without a rotation into empty text, from which schoolYearJson()
    // writes null.
    if (week < 0 || week >= kMaxRotationWeeks)
        return {};
    return QString(QChar(u'A' + week));
}

QString calendar::weekCaption(const DayRun &day)
{
    if (day.rotationWeek < 0)
        return {};
    return QCoreApplication::translate("calendar", "本周：%1 周").arg(weekLetter(day.rotationWeek));
}

QString calendar::schoolYearCaption(const DayRun &day)
{
    QStringList parts;
    if (day.rotationWeek >= 0)
        parts << weekCaption(day);
    if (!day.term.isEmpty())
        parts << QCoreApplication::translate("calendar", "作息期：%1").arg(day.term);
    return parts.join(QCoreApplication::translate("calendar", "　"));
}

QJsonObject calendar::schoolYearJson(const DayRun &day)
{
    const auto orNull = [](const QString &text) {
        return text.isEmpty() ? QJsonValue() : QJsonValue(text);
    };
    return QJsonObject{{QStringLiteral("term"), orNull(day.term)},
                       {QStringLiteral("week"), orNull(weekLetter(day.rotationWeek))},
                       {QStringLiteral("rotation"), orNull(day.rotation)},
                       {QStringLiteral("caption"), schoolYearCaption(day)}};
}

int calendar::rotationWeekOf(const ct::Rotation &rotation, const QDate &date)
{
    // An empty cycle must stop here, as its size is the divisor below.
    if (rotation.weeks.isEmpty() || !rotation.anchor.isValid() || !date.isValid())
        return -1;
    // Whole calendar weeks from the anchor's Monday: week numbers of the year (with their week
    // 53 and the turn of the year) play no part.
    const QDate monday = date.addDays(1 - date.dayOfWeek());
    const QDate anchorMonday = rotation.anchor.addDays(1 - rotation.anchor.dayOfWeek());
    const qint64 days = anchorMonday.daysTo(monday);
    if (days < 0)
        return -1;
    // Both dates are Mondays, so the division leaves no remainder. With an anchor on Wednesday the
    // 4th and two weeks, Sunday the 15th gives the Mondays 2nd and 9th: 7 days, 1 % 2 = 1, week B.
    return int((days / 7) % rotation.weeks.size());
}

calendar::DayRun calendar::decide(const QDate &date, const QString &active,
                                  const QStringList &timetables, const DateExceptions &exceptions)
{
    DayRun day;
    day.date = date;
    day.timetable = active;
    day.weekday = date.dayOfWeek();
    // The date whose rotation week the day runs: a make-up day's stands in for another.
    QDate counted = date;
    // A make-up day with a weekday outside 1 to 7 is ignored whole, its note included.
    if (exceptions.makeup && exceptions.makeup->weekday >= 1 && exceptions.makeup->weekday <= 7) {
        day.weekday = exceptions.makeup->weekday;
        day.makeupDay = true;
        day.note = exceptions.makeup->note;
        if (exceptions.makeup->standsFor.isValid())
            counted = exceptions.makeup->standsFor;
    }
    // The term is looked up by the real date, even for a make-up day; only the rotation week uses
    // `counted`.
    const ct::Term *term = termOf(exceptions.terms, date);
    if (term) {
        day.term = term->name;
        day.termTimetable = take(day, timetables, term->timetable);
    }
    if (const ct::Rotation *rotation = rotationOf(exceptions.rotations, term)) {
        const int week = rotationWeekOf(*rotation, counted);
        if (week >= 0) {
            day.rotation = rotation->name;
            day.rotationWeek = week;
            day.rotationWeeks = int(rotation->weeks.size());
            // The week is already recorded, so the caption shows it even when it names no
            // timetable or a missing one.
            if (take(day, timetables, rotation->weeks.at(week))) {
                day.rotationTimetable = true;
                day.termTimetable = false;
            }
        }
    }
    if (exceptions.special) {
        if (take(day, timetables, exceptions.special->timetable)) {
            // Only the rule that set `timetable` last keeps its flag, so at most one of the three
            // is true.
            day.specialDay = true;
            day.termTimetable = false;
            day.rotationTimetable = false;
        } else if (trimBlanksAndControls(exceptions.special->timetable).isEmpty()) {
            day.missingTimetable = exceptions.special->timetable;
        }
        // Taken even when the special day's timetable was passed over; it replaces a make-up day's
        // note.
        day.note = exceptions.special->note;
    }
    // Timetable and weekday stay filled in on a silent date, so whoever uses the result must look
    // at `noBroadcast`.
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
    e.terms = calendartables::terms(db);
    e.rotations = calendartables::rotations(db);
    return decide(date, active, timetables, e);
}

QString calendar::missingTimetableMessage(const DayRun &day)
{
    return QCoreApplication::translate("calendar",
                                       "校历：%1 指定的作息时间表“%2”不存在，今天按“%3”打铃")
        .arg(day.date.toString(QStringLiteral("yyyy-MM-dd")), day.missingTimetable, day.timetable);
}
