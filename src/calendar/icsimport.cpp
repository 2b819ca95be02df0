/*
 * Turns the bytes of an ICS file into a plan of dates and, as a separate step, writes that plan to
 * the calendar. readIcsFile() limits the size and passes the content to readIcs(), which sorts
 * events into holidays, working days and special days and pairs working days with holidays once
 * the whole file is known. The plan keeps no libical data, so it outlives the parsed tree. apply()
 * does not check timetable names itself: the caller has to ask refusal() first.
 */
#include "calendar/icsimport.h"

#include "calendar/calendaredit.h"
#include "store/sqlstatement.h"
#include "store/storeerror.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>

extern "C" {
#include <libical/ical.h>
}

namespace ct = calendartables;

namespace
{
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
// The longest event taken: longer ones are not public holidays.
constexpr int kMaxEventDays = 31;

// libical may return null for a missing text; it becomes empty text here, so callers need no
// check.
QString text(const char *s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// The timetable an exported special day runs; empty for any other event.
QString specialTimetable(icalcomponent *event)
{
    // libical keeps the place of this walk inside `event`, so another property lookup on the same
    // event in the loop body would upset it. Names are compared in upper case because ICS property
    // names ignore case.
    for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_X_PROPERTY))
        if (text(icalproperty_get_x_name(p)).toUpper() ==
            QLatin1String(calendar::kIcsTimetableProperty))
            return text(icalproperty_get_x(p)).trimmed();
    return {};
}

// Looks in the summary, then the categories, then the X- properties, and stops at the first
// answer.
bool namesWorkday(icalcomponent *event)
{
    const QString workMark = QStringLiteral("班");
    if (text(icalcomponent_get_summary(event)).contains(workMark))
        return true;
    for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_CATEGORIES_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_CATEGORIES_PROPERTY)) {
        if (text(icalproperty_get_categories(p)).contains(workMark))
            return true;
    }
    for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_X_PROPERTY)) {
        const QString name = text(icalproperty_get_x_name(p)).toUpper();
        const QString value = text(icalproperty_get_x(p)).trimmed();
        // A property named for workdays settles the matter either way: the value FALSE or 0 ends
        // the search with no, another value with yes. Later properties are not looked at.
        if (name.contains(QStringLiteral("WORKDAY")) || name.contains(QStringLiteral("WORKINGDAY")))
            return value.compare(QStringLiteral("false"), Qt::CaseInsensitive) != 0 &&
                   value != QStringLiteral("0");
        if (value.compare(QStringLiteral("workday"), Qt::CaseInsensitive) == 0 ||
            value.contains(workMark))
            return true;
    }
    return false;
}

QString tooLarge()
{
    return QCoreApplication::translate("calendar", "文件太大（超过 %1 MB），不像节假日日历，未导入")
        .arg(calendar::kMaxIcsBytes / (1024 * 1024));
}

// Time and zone are dropped. A day that does not exist, such as 30 February, gives an invalid
// QDate, which readIcs() tests for.
QDate dateOf(const icaltimetype &t)
{
    return QDate(t.year, t.month, t.day);
}

// The day a make-up day stands in for: the nearest holiday weekday within two weeks that no
// other make-up day took; none when there is no such day.
QDate replacedDay(const QDate &day, const QSet<QDate> &holidays, QSet<QDate> &taken)
{
    // Nearer days win, and at equal distance the earlier one, as -1 is tried first. With holidays
    // from Tuesday the 1st to Monday the 7th and a make-up day on Saturday the 12th, distances 1
    // to 4 find nothing and 5 gives Monday the 7th.
    for (int distance = 1; distance <= 14; ++distance) {
        for (int sign : {-1, 1}) {
            const QDate d = day.addDays(sign * distance);
            if (d.dayOfWeek() <= 5 && holidays.contains(d) && !taken.contains(d)) {
                taken.insert(d);
                return d;
            }
        }
    }
    return {};
}
} // namespace

calendar::IcsPlan calendar::readIcs(const QByteArray &content)
{
    IcsPlan plan;
    if (content.trimmed().isEmpty()) {
        plan.error = QCoreApplication::translate("calendar", "文件是空的，没有可导入的日期");
        return plan;
    }
    if (content.size() > kMaxIcsBytes) {
        plan.error = tooLarge();
        return plan;
    }
    // The parser reads up to a zero byte, which a QByteArray laid over raw data need not have;
    // this copy ends in one for certain.
    const QByteArray terminated = content + '\0';
    icalcomponent *root = icalparser_parse_string(terminated.constData());
    if (!root || icalcomponent_isa(root) != ICAL_VCALENDAR_COMPONENT) {
        if (root)
            icalcomponent_free(root);
        plan.error = QCoreApplication::translate(
            "calendar", "这不是 ICS 日历文件（应以 BEGIN:VCALENDAR 开始），未导入");
        return plan;
    }

    QMap<QDate, QString> holidays; // date -> note
    QMap<QDate, ct::SpecialDay> special;
    QList<QPair<QDate, QString>> workdays;
    for (icalcomponent *e = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
        // Each skipped event is counted once, under the first reason that applies, so the three
        // counts add up to the number of events skipped.
        if (icalcomponent_get_first_property(e, ICAL_RRULE_PROPERTY) ||
            icalcomponent_get_first_property(e, ICAL_RDATE_PROPERTY)) {
            ++plan.skippedRecurring;
            continue;
        }
        icalproperty *start = icalcomponent_get_first_property(e, ICAL_DTSTART_PROPERTY);
        const icaltimetype from = start ? icalproperty_get_dtstart(start) : icaltime_null_time();
        if (!start || icaltime_is_null_time(from) || !dateOf(from).isValid()) {
            ++plan.skippedUndated;
            continue;
        }
        if (!from.is_date) {
            ++plan.skippedTimed;
            continue;
        }
        // DTEND of an all-day event is the day after its last day.
        QDate last = dateOf(from);
        // Without DTEND the event covers its start day alone. DTSTART on the 1st and DTEND on the
        // 4th cover the 1st to the 3rd.
        if (icalproperty *end = icalcomponent_get_first_property(e, ICAL_DTEND_PROPERTY)) {
            const icaltimetype to = icalproperty_get_dtend(end);
            if (!to.is_date || !dateOf(to).isValid()) {
                ++plan.skippedTimed;
                continue;
            }
            last = dateOf(to).addDays(-1);
        }
        // A DTEND equal to DTSTART puts the last day before the first; the event then counts as
        // one day.
        if (last < dateOf(from))
            last = dateOf(from);
        // daysTo() is one less than the days covered: 31 days give 30 and pass, 32 give 31 and are
        // skipped.
        if (dateOf(from).daysTo(last) >= kMaxEventDays) {
            ++plan.skippedUndated;
            continue;
        }
        const QString note = text(icalcomponent_get_summary(e)).trimmed();
        const QString timetable = specialTimetable(e);
        // The timetable property outranks a working-day mark, so an exported special day whose
        // note holds the mark stays a special day.
        const bool work = timetable.isEmpty() && namesWorkday(e);
        for (QDate d = dateOf(from); d <= last; d = d.addDays(1)) {
            // For a date named twice, a later special day replaces an earlier one, while a holiday
            // keeps its first note.
            if (!timetable.isEmpty())
                special.insert(d, ct::SpecialDay{d, timetable, note});
            else if (work)
                workdays << qMakePair(d, note);
            else if (!holidays.contains(d))
                holidays.insert(d, note);
        }
    }
    // Dates and texts have been copied out by now; nothing below may use a pointer into the tree.
    icalcomponent_free(root);

    plan.special = special.values();
    // This has to wait for the whole file, since the event naming a working day may come after the
    // holiday that covers it.
    QSet<QDate> workDates;
    for (const auto &w : workdays)
        workDates.insert(w.first);
    QSet<QDate> holidayDates;
    for (auto it = holidays.cbegin(); it != holidays.cend(); ++it) {
        if (workDates.contains(it.key()))
            continue; // a day named a working day is not also a holiday
        holidayDates.insert(it.key());
        plan.noBroadcast << ct::NoBroadcastDay{it.key(), it.value()};
    }
    // Date order lets earlier make-up days choose their holiday first and puts repeated dates side
    // by side for the check against `previous`.
    std::sort(workdays.begin(), workdays.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    QSet<QDate> taken;
    QDate previous;
    for (const auto &w : workdays) {
        if (w.first == previous)
            continue;
        previous = w.first;
        // It runs as the weekday of the day it stands in for (Monday when none is found), and
        // in that day's rotation week.
        const QDate replaced = replacedDay(w.first, holidayDates, taken);
        plan.makeup << ct::MakeupDay{w.first, replaced.isValid() ? replaced.dayOfWeek() : 1,
                                     w.second, replaced};
    }
    return plan;
}

calendar::IcsPlan calendar::readIcsFile(const QString &path)
{
    IcsPlan plan;
    const QFileInfo info(path);
    if (info.isFile() && info.size() > kMaxIcsBytes) {
        plan.error = tooLarge(); // not even read
        return plan;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        plan.error = QCoreApplication::translate("calendar", "无法打开文件：%1").arg(path);
        return plan;
    }
    // One byte over the limit is enough for readIcs() to refuse a file that grew since the check
    // or whose size was not known, without loading it whole.
    return readIcs(f.read(kMaxIcsBytes + 1));
}

QString calendar::describe(const IcsPlan &plan)
{
    if (!plan.error.isEmpty())
        return plan.error;
    QStringList lines;
    lines << QCoreApplication::translate("calendar",
                                         "将导入 %1 个不播音日、%2 个调休上课日、%3 个特殊作息日：")
                 .arg(plan.noBroadcast.size())
                 .arg(plan.makeup.size())
                 .arg(plan.special.size());
    for (const ct::NoBroadcastDay &d : plan.noBroadcast)
        lines << QCoreApplication::translate("calendar", "%1 %2  不播音  %3")
                     .arg(d.date.toString(kDateFormat), weekdayName(d.date.dayOfWeek()), d.note);
    for (const ct::MakeupDay &d : plan.makeup)
        lines << QCoreApplication::translate("calendar", "%1 %2  调休上课，按%3的课表打铃  %4")
                     .arg(d.date.toString(kDateFormat), weekdayName(d.date.dayOfWeek()),
                          weekdayName(d.weekday), d.note);
    // One arg() call with several texts replaces them together; with chained calls, a "%4" inside
    // a timetable name would be filled with the note.
    for (const ct::SpecialDay &d : plan.special)
        lines << QCoreApplication::translate("calendar", "%1 %2  特殊作息，按“%3”打铃  %4")
                     .arg(d.date.toString(kDateFormat), weekdayName(d.date.dayOfWeek()),
                          d.timetable, d.note);
    const int skipped = plan.skippedRecurring + plan.skippedTimed + plan.skippedUndated;
    if (skipped > 0)
        lines << QCoreApplication::translate(
                     "calendar", "跳过 %1 个事件：重复事件 %2 个，带具体时间的事件 %3 个，"
                                 "没有日期或日期不合理的事件 %4 个")
                     .arg(skipped)
                     .arg(plan.skippedRecurring)
                     .arg(plan.skippedTimed)
                     .arg(plan.skippedUndated);
    return lines.join(QLatin1Char('\n'));
}

QString calendar::refusal(const IcsPlan &plan, const QStringList &timetables)
{
    for (const ct::SpecialDay &d : plan.special)
        if (!timetables.contains(d.timetable))
            return QCoreApplication::translate("calendar",
                                               "%1 的特殊作息日指定的作息时间表“%2”不存在")
                .arg(d.date.toString(kDateFormat), d.timetable);
    return {};
}

calendar::IcsResult calendar::apply(const QSqlDatabase &db, const IcsPlan &plan,
                                    const IcsProgress &progress)
{
    IcsResult result;
    if (plan.empty())
        return result;
    // A date of the plan serves as the start, and the loops widen the range from there. Stored
    // dates in between are read too and only fill the lookups.
    QDate from = !plan.noBroadcast.isEmpty() ? plan.noBroadcast.first().date
                 : !plan.makeup.isEmpty()    ? plan.makeup.first().date
                                             : plan.special.first().date;
    QDate to = from;
    for (const ct::SpecialDay &d : plan.special) {
        from = qMin(from, d.date);
        to = qMax(to, d.date);
    }
    for (const ct::NoBroadcastDay &d : plan.noBroadcast) {
        from = qMin(from, d.date);
        to = qMax(to, d.date);
    }
    for (const ct::MakeupDay &d : plan.makeup) {
        from = qMin(from, d.date);
        to = qMax(to, d.date);
    }
    const int total = int(plan.noBroadcast.size() + plan.makeup.size() + plan.special.size());
    int done = 0;
    // Runs after each date, the last included, and before commit(), so a false answer even then
    // leaves nothing written: the exception passes `transaction` uncommitted.
    const auto step = [&] {
        ++done;
        if (progress && !progress(done, total))
            throw StoreError(
                QCoreApplication::translate("calendar", "导入已中止，没有写入任何日期"));
    };

    // A copied QSqlDatabase refers to the same connection, so the transaction also covers what is
    // done through `db`.
    QSqlDatabase conn = db;
    SqlTransaction transaction(conn);
    // What the calendar holds for the plan's dates, read once and kept up to date below.
    QHash<QDate, ct::SpecialDay> special;
    for (const ct::SpecialDay &d : ct::specialDays(db, from, to))
        special.insert(d.date, d);
    QHash<QDate, ct::MakeupDay> makeup;
    for (const ct::MakeupDay &d : ct::makeupDays(db, from, to))
        makeup.insert(d.date, d);
    QHash<QDate, QString> quiet;
    for (const ct::NoBroadcastDay &d : ct::noBroadcastDays(db, from, to))
        quiet.insert(d.date, d.note);

    ct::DateWriter writer(db);
    for (const ct::NoBroadcastDay &d : plan.noBroadcast) {
        const auto now = quiet.constFind(d.date);
        // Tested before equality: a date stored both as silent and as a special day counts as a
        // conflict, not as unchanged.
        if (special.contains(d.date) || makeup.contains(d.date)) {
            ++result.conflicts;
        } else if (now != quiet.constEnd() && *now == d.note) {
            ++result.unchanged;
        } else {
            writer.putNoBroadcast(d);
            // `now` must not be used after this, as insert() may invalidate it. `added` also
            // counts a stored date whose note differs.
            quiet.insert(d.date, d.note);
            ++result.added;
        }
        step();
    }
    for (const ct::MakeupDay &d : plan.makeup) {
        const auto now = makeup.constFind(d.date);
        // A special day on the same date is no conflict: decide() takes the weekday from the
        // make-up day and the timetable from the special day.
        if (quiet.contains(d.date)) {
            ++result.conflicts;
        } else if (now != makeup.constEnd() && now->weekday == d.weekday && now->note == d.note &&
                   now->standsFor == d.standsFor) {
            ++result.unchanged;
        } else {
            writer.putMakeupDay(d);
            makeup.insert(d.date, d);
            ++result.added;
        }
        step();
    }
    for (const ct::SpecialDay &d : plan.special) {
        const auto now = special.constFind(d.date);
        // `quiet` by now includes the dates the first loop wrote, so a date the plan lists both as
        // a holiday and as a special day is written as silent there and counted here as a
        // conflict.
        if (quiet.contains(d.date)) {
            ++result.conflicts;
        } else if (now != special.constEnd() && now->timetable == d.timetable &&
                   now->note == d.note) {
            ++result.unchanged;
        } else {
            ct::putSpecialDay(db, d);
            special.insert(d.date, d);
            ++result.added;
        }
        step();
    }
    transaction.commit();
    return result;
}

QString calendar::describe(const IcsResult &result)
{
    QString text =
        QCoreApplication::translate("calendar", "导入完成：新写入 %1 天，%2 天原来就是这样")
            .arg(result.added)
            .arg(result.unchanged);
    if (result.conflicts > 0)
        text += QCoreApplication::translate("calendar", "；%1 天已有其他设置，未改动")
                    .arg(result.conflicts);
    return text;
}
