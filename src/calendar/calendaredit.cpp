/*
 * Validates and writes the operator's changes to the calendar, one row per date, and builds the
 * list for a year. An edit goes through check, which tests the range first, then the fields its
 * kind needs, then clashes with what the store already holds; apply runs the same check and, once
 * nothing is refused, writes every date inside one transaction. Refusals travel as ready
 * translated text, so an empty string means success. Nothing is kept between calls: the store is
 * the shared state.
 */
#include "calendar/calendaredit.h"

#include "base/textrules.h"
#include "store/calendartables.h"
#include "store/sqlstatement.h"

#include <QCoreApplication>
#include <algorithm>

namespace ct = calendartables;

namespace
{
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

QString dateText(const QDate &date)
{
    return date.toString(kDateFormat);
}

// Both ends count, hence the + 1: 2028-01-01 to 2028-12-31 is 365 days apart, so 366 days and
// accepted, while ending on 2029-01-01 gives 367 and is refused. Validity is tested first because
// the later comparison and day count mean nothing for a null date.
QString rangeMessage(const QDate &from, const QDate &to)
{
    if (!from.isValid() || !to.isValid())
        return QCoreApplication::translate("calendar", "请选择日期");
    if (to < from)
        return QCoreApplication::translate("calendar", "结束日期 %1 早于开始日期 %2，请重新选择")
            .arg(dateText(to), dateText(from));
    if (from.daysTo(to) + 1 > calendar::kMaxRangeDays)
        return QCoreApplication::translate("calendar", "一次最多设置 %1 天（一年），请缩短日期范围")
            .arg(calendar::kMaxRangeDays);
    return QString();
}
} // namespace

QString calendar::kindName(Kind kind)
{
    switch (kind) {
    case Kind::NoBroadcast:
        return QCoreApplication::translate("calendar", "不播音日");
    case Kind::Special:
        return QCoreApplication::translate("calendar", "特殊作息日");
    case Kind::Makeup:
        return QCoreApplication::translate("calendar", "调休上课日");
    }
    return QString();
}

QString calendar::weekdayName(int weekday)
{
    // The table holds only source texts marked for extraction; the translation is looked up at
    // each call, so it follows the translator installed by then.
    static const char *const names[] = {
        QT_TRANSLATE_NOOP("calendar", "星期一"), QT_TRANSLATE_NOOP("calendar", "星期二"),
        QT_TRANSLATE_NOOP("calendar", "星期三"), QT_TRANSLATE_NOOP("calendar", "星期四"),
        QT_TRANSLATE_NOOP("calendar", "星期五"), QT_TRANSLATE_NOOP("calendar", "星期六"),
        QT_TRANSLATE_NOOP("calendar", "星期日")};
    return weekday >= 1 && weekday <= 7
               ? QCoreApplication::translate("calendar", names[weekday - 1])
               : QString();
}

QString calendar::check(const QSqlDatabase &db, const Edit &edit, const QStringList &timetables)
{
    const QString range = rangeMessage(edit.from, edit.to);
    if (!range.isEmpty())
        return range;
    if (edit.kind == Kind::Special) {
        const QString name = trimBlanksAndControls(edit.timetable);
        // Both sides are trimmed, so stray blanks in either name do not cause a refusal; the empty
        // name is refused separately, since a blank entry in the list would match it.
        const bool exists =
            std::any_of(timetables.begin(), timetables.end(),
                        [&](const QString &t) { return trimBlanksAndControls(t) == name; });
        if (name.isEmpty() || !exists)
            return QCoreApplication::translate("calendar", "请选择一张已有的作息时间表");
    }
    if (edit.kind == Kind::Makeup && (edit.weekday < 1 || edit.weekday > 7))
        return QCoreApplication::translate("calendar", "请选择这一天按星期几上课");

    // No-broadcast wins over the other two kinds: a date is not made both.
    if (edit.kind == Kind::NoBroadcast) {
        const QList<ct::SpecialDay> special = ct::specialDays(db, edit.from, edit.to);
        if (!special.isEmpty())
            return QCoreApplication::translate(
                       "calendar", "%1 已设为特殊作息日（%2）。不播音日优先于特殊作息日，"
                                   "请先删除这一天的特殊作息，再设为不播音日")
                .arg(dateText(special.first().date), special.first().timetable);
        const QList<ct::MakeupDay> makeup = ct::makeupDays(db, edit.from, edit.to);
        if (!makeup.isEmpty())
            return QCoreApplication::translate("calendar",
                                               "%1 已设为调休上课日。不播音日优先于调休上课日，"
                                               "请先删除这一天的调休，再设为不播音日")
                .arg(dateText(makeup.first().date));
    } else {
        // Only no-broadcast dates stand in the way here, so a special day and a make-up workday
        // may share a date. One clash anywhere in the range refuses the whole range.
        const QList<ct::NoBroadcastDay> quiet = ct::noBroadcastDays(db, edit.from, edit.to);
        if (!quiet.isEmpty())
            return QCoreApplication::translate("calendar",
                                               "%1 是不播音日，这一天不会打铃（不播音日优先）。"
                                               "请先删除这一天的不播音，再设为%2")
                .arg(dateText(quiet.first().date), kindName(edit.kind));
    }
    return QString();
}

QString calendar::apply(const QSqlDatabase &db, const Edit &edit, const QStringList &timetables)
{
    const QString refused = check(db, edit, timetables);
    if (!refused.isEmpty())
        return refused;
    // A copied QSqlDatabase still refers to the same connection, so the puts made through db fall
    // inside this transaction.
    QSqlDatabase conn = db;
    SqlTransaction transaction(conn);
    const QString note = edit.note.trimmed();
    for (QDate d = edit.from; d <= edit.to; d = d.addDays(1)) {
        switch (edit.kind) {
        case Kind::NoBroadcast:
            ct::putNoBroadcast(db, {d, note});
            break;
        case Kind::Special:
            ct::putSpecialDay(db, {d, trimBlanksAndControls(edit.timetable), note});
            break;
        case Kind::Makeup:
            ct::putMakeupDay(db, {d, edit.weekday, note});
            break;
        }
    }
    // An exception from any put leaves before this line, so a range is never half written.
    transaction.commit();
    return QString();
}

int calendar::remove(const QSqlDatabase &db, const QDate &from, const QDate &to, QString *message)
{
    const QString range = rangeMessage(from, to);
    if (!range.isEmpty()) {
        if (message)
            *message = range;
        // -1 sets a refusal apart from 0, which means the dates held nothing.
        return -1;
    }
    QSqlDatabase conn = db;
    SqlTransaction transaction(conn);
    int removed = 0;
    for (QDate d = from; d <= to; d = d.addDays(1))
        removed += ct::removeDate(db, d);
    transaction.commit();
    return removed;
}

QList<calendar::YearEntry> calendar::yearList(const QSqlDatabase &db, int year)
{
    const QDate from(year, 1, 1);
    const QDate to(year, 12, 31);
    QList<YearEntry> list;
    for (const ct::NoBroadcastDay &d : ct::noBroadcastDays(db, from, to))
        list << YearEntry{d.date, Kind::NoBroadcast,
                          QCoreApplication::translate("calendar", "不播音"), d.note};
    for (const ct::SpecialDay &d : ct::specialDays(db, from, to))
        list << YearEntry{d.date, Kind::Special,
                          QCoreApplication::translate("calendar", "作息表：%1").arg(d.timetable),
                          d.note};
    for (const ct::MakeupDay &d : ct::makeupDays(db, from, to))
        list << YearEntry{
            d.date, Kind::Makeup,
            QCoreApplication::translate("calendar", "按%1上课").arg(weekdayName(d.weekday)),
            d.note};
    // The sort must be stable: entries with equal dates keep the order they were appended in,
    // no-broadcast, then special, then make-up.
    std::stable_sort(list.begin(), list.end(),
                     [](const YearEntry &a, const YearEntry &b) { return a.date < b.date; });
    return list;
}
