/*
 * Carries the whole calendar between the store, a JSON file and an iCalendar file, with
 * CalendarRules as the form in the middle. Going out, readRules fills it from the store and
 * writeJson or writeIcs turns it into bytes; only the JSON holds all five lists. Coming in,
 * parseJson checks the file on its own, planImport compares its rules with the store and lists the
 * changes without writing, and applyImport makes the same plan again and writes the rules in one
 * transaction. An import replaces what the store has for the dates and names the file mentions and
 * leaves the rest alone.
 */
#include "calendar/calendarexchange.h"

#include "base/textrules.h"
#include "calendar/calendaredit.h"
#include "calendar/dayrun.h"
#include "calendar/icsimport.h"
#include "calendar/schoolyear.h"
#include "store/sqlstatement.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cstdlib>

extern "C" {
#include <libical/ical.h>
}

namespace ct = calendartables;

namespace
{
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
const QString kFormatName = QStringLiteral("tolvane-calendar");
// parseJson refuses a file with a higher number than this and accepts lower ones, so raise it when
// the layout changes in a way older programs would misread.
constexpr int kFormatVersion = 1;

QString dateText(const QDate &date)
{
    return date.toString(kDateFormat);
}

// An invalid date comes back for a missing value, a non-string and malformed text alike, so a
// caller that allows a missing date has to look at the JSON value itself, as parseJson does for
// standsFor.
QDate dateFrom(const QJsonValue &value)
{
    // Only the plain form: "2027-5-1" or a time of day is not a date of this file.
    const QString text = value.toString();
    if (text.size() != 10)
        return {};
    return QDate::fromString(text, kDateFormat);
}

// An unset date becomes JSON null, which parseJson accepts as no date; an empty string would be
// refused there as malformed.
QJsonValue optionalDate(const QDate &date)
{
    return date.isValid() ? QJsonValue(dateText(date)) : QJsonValue();
}

// Reads one list of the file; `read` returns the refusal of an item or empty text.
template <typename Read>
QString readList(const QJsonObject &root, const char *key, const Read &read)
{
    const QJsonValue value = root.value(QLatin1String(key));
    // A missing or null list counts as empty, so a file may leave out the lists it has no use for.
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        return QCoreApplication::translate("calendar", "“%1”应是一个列表").arg(QLatin1String(key));
    const QJsonArray list = value.toArray();
    // Reading stops at the first item refused, and the message counts from 1: index 2 is reported
    // as item 3. Items read before it already sit in the caller's lists.
    for (int i = 0; i < list.size(); ++i) {
        if (!list.at(i).isObject())
            return QCoreApplication::translate("calendar", "“%1”的第 %2 项不是对象")
                .arg(QLatin1String(key))
                .arg(i + 1);
        const QString why = read(list.at(i).toObject());
        if (!why.isEmpty())
            return QCoreApplication::translate("calendar", "“%1”的第 %2 项：%3")
                .arg(QLatin1String(key))
                .arg(i + 1)
                .arg(why);
    }
    return {};
}

QString badDate(const QJsonObject &o, const char *key)
{
    return QCoreApplication::translate("calendar", "“%1”不是 yyyy-MM-dd 形式的日期：%2")
        .arg(QLatin1String(key), o.value(QLatin1String(key)).toVariant().toString());
}

// What the store holds for one date, as the file would say it.
struct DateRules {
    std::optional<ct::NoBroadcastDay> noBroadcast;
    std::optional<ct::SpecialDay> special;
    std::optional<ct::MakeupDay> makeup;
    bool operator==(const DateRules &o) const
    {
        // Presence is compared first, so the dereferences of o below are reached only when both
        // sides hold that kind. The date is left out because the values compared here are found
        // under the same key.
        const auto same = [](const auto &a, const auto &b) {
            return a.has_value() == b.has_value();
        };
        if (!same(noBroadcast, o.noBroadcast) || !same(special, o.special) ||
            !same(makeup, o.makeup))
            return false;
        if (noBroadcast && noBroadcast->note != o.noBroadcast->note)
            return false;
        if (special &&
            (special->timetable != o.special->timetable || special->note != o.special->note))
            return false;
        if (makeup && (makeup->weekday != o.makeup->weekday || makeup->note != o.makeup->note ||
                       makeup->standsFor != o.makeup->standsFor))
            return false;
        return true;
    }
};

QMap<QDate, DateRules> byDate(const calendar::CalendarRules &rules)
{
    // operator[] creates the empty entry on first use, so up to three kinds gather under one date.
    // The map also keeps its keys sorted, which puts the change lines of planImport in date order.
    QMap<QDate, DateRules> out;
    for (const ct::NoBroadcastDay &d : rules.noBroadcast)
        out[d.date].noBroadcast = d;
    for (const ct::SpecialDay &d : rules.special)
        out[d.date].special = d;
    for (const ct::MakeupDay &d : rules.makeup)
        out[d.date].makeup = d;
    return out;
}

QString describeDate(const QDate &date, const DateRules &r)
{
    if (r.noBroadcast && !r.special && !r.makeup)
        return QCoreApplication::translate("calendar", "%1 不播音 %2")
            .arg(dateText(date), r.noBroadcast->note)
            .trimmed();
    QStringList parts;
    if (r.noBroadcast)
        parts << QCoreApplication::translate("calendar", "不播音");
    if (r.special)
        parts << QCoreApplication::translate("calendar", "按“%1”打铃").arg(r.special->timetable);
    if (r.makeup) {
        QString m = QCoreApplication::translate("calendar", "调休，按%1上课")
                        .arg(calendar::weekdayName(r.makeup->weekday));
        if (r.makeup->standsFor.isValid())
            m += QCoreApplication::translate("calendar", "（补 %1）")
                     .arg(dateText(r.makeup->standsFor));
        parts << m;
    }
    // In the combined form only one note fits: the special day's wins, even when it is empty, then
    // the make-up's; a no-broadcast note is not shown. A make-up on 2027-05-08 run as weekday 1
    // for 2027-05-03, without a note, gives “2027-05-08 调休，按星期一上课（补 2027-05-03）”, with trimmed()
    // removing the space before the missing note.
    const QString note = r.special ? r.special->note : r.makeup ? r.makeup->note : QString();
    return QStringLiteral("%1 %2 %3")
        .arg(dateText(date), parts.join(QCoreApplication::translate("calendar", "，")), note)
        .trimmed();
}

// The terms and rotations the store is left with: the file's replace those of their names.
template <typename T> QList<T> merged(const QList<T> &store, const QList<T> &file)
{
    // With A and B in the store and B and C in the file, the result is the store's A followed by
    // the file's B and C. Duplicates within the file are kept, so the check that follows sees
    // both.
    QList<T> out;
    QSet<QString> names;
    for (const T &t : file)
        names.insert(t.name);
    for (const T &t : store)
        if (!names.contains(t.name))
            out << t;
    return out + file;
}
} // namespace

calendar::CalendarRules calendar::readRules(const QSqlDatabase &db)
{
    const QDate first(1, 1, 1);
    const QDate last(9999, 12, 31);
    CalendarRules rules;
    rules.noBroadcast = ct::noBroadcastDays(db, first, last);
    rules.special = ct::specialDays(db, first, last);
    rules.makeup = ct::makeupDays(db, first, last);
    rules.terms = ct::terms(db);
    rules.rotations = ct::rotations(db);
    return rules;
}

// All five lists are written even when empty. QJsonObject orders its keys by name, so the order of
// the fields here has no effect on the file.
QByteArray calendar::writeJson(const CalendarRules &rules)
{
    QJsonArray quiet;
    for (const ct::NoBroadcastDay &d : rules.noBroadcast)
        quiet << QJsonObject{{QStringLiteral("date"), dateText(d.date)},
                             {QStringLiteral("note"), d.note}};
    QJsonArray special;
    for (const ct::SpecialDay &d : rules.special)
        special << QJsonObject{{QStringLiteral("date"), dateText(d.date)},
                               {QStringLiteral("timetable"), d.timetable},
                               {QStringLiteral("note"), d.note}};
    QJsonArray makeup;
    for (const ct::MakeupDay &d : rules.makeup)
        makeup << QJsonObject{{QStringLiteral("date"), dateText(d.date)},
                              {QStringLiteral("weekday"), d.weekday},
                              {QStringLiteral("standsFor"), optionalDate(d.standsFor)},
                              {QStringLiteral("note"), d.note}};
    QJsonArray terms;
    for (const ct::Term &t : rules.terms)
        terms << QJsonObject{{QStringLiteral("name"), t.name},
                             {QStringLiteral("first"), dateText(t.first)},
                             {QStringLiteral("last"), dateText(t.last)},
                             {QStringLiteral("timetable"), t.timetable}};
    QJsonArray rotations;
    for (const ct::Rotation &r : rules.rotations)
        rotations << QJsonObject{{QStringLiteral("name"), r.name},
                                 {QStringLiteral("anchor"), dateText(r.anchor)},
                                 {QStringLiteral("term"), r.term},
                                 {QStringLiteral("weeks"), QJsonArray::fromStringList(r.weeks)}};
    const QJsonObject root{
        {QStringLiteral("format"), kFormatName}, {QStringLiteral("version"), kFormatVersion},
        {QStringLiteral("noBroadcast"), quiet},  {QStringLiteral("specialDays"), special},
        {QStringLiteral("makeupDays"), makeup},  {QStringLiteral("terms"), terms},
        {QStringLiteral("rotations"), rotations}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

namespace
{
// The caller owns the returned event until it is added to a parent component, which then frees it.
// libical copies the texts, so the temporary UTF-8 buffers may go at the end of each statement.
icalcomponent *allDayEvent(const QDate &date, const QString &summary, const QString &uid)
{
    icalcomponent *event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    icalcomponent_add_property(event, icalproperty_new_uid(uid.toUtf8().constData()));
    icalcomponent_add_property(
        event, icalproperty_new_dtstamp(icaltime_from_timet_with_zone(
                   QDateTime::currentSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone())));
    icaltimetype start = icaltime_null_date();
    start.year = date.year();
    start.month = date.month();
    start.day = date.day();
    icaltimetype end = start;
    // DTEND is exclusive, so a one-day event ends on the next day. addDays carries over month and
    // year: 2027-12-31 ends at 2028-01-01.
    const QDate next = date.addDays(1);
    end.year = next.year();
    end.month = next.month();
    end.day = next.day();
    icalcomponent_add_property(event, icalproperty_new_dtstart(start));
    icalcomponent_add_property(event, icalproperty_new_dtend(end));
    icalcomponent_add_property(event, icalproperty_new_summary(summary.toUtf8().constData()));
    return event;
}
} // namespace

// Only no-broadcast dates and special days become events; make-up workdays, terms and rotations
// are not written. A UID is built from kind and date, so it stays the same from one export to the
// next while DTSTAMP changes.
QByteArray calendar::writeIcs(const CalendarRules &rules)
{
    icalcomponent *root = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
    icalcomponent_add_property(root, icalproperty_new_version("2.0"));
    icalcomponent_add_property(root, icalproperty_new_prodid("-//Tolvane//calendar//ZH"));
    for (const ct::NoBroadcastDay &d : rules.noBroadcast)
        icalcomponent_add_component(
            root, allDayEvent(d.date, d.note.isEmpty() ? QStringLiteral("不播音") : d.note,
                              QStringLiteral("quiet-%1@tolvane").arg(dateText(d.date))));
    for (const ct::SpecialDay &d : rules.special) {
        icalcomponent *event =
            allDayEvent(d.date, d.note.isEmpty() ? d.timetable : d.note,
                        QStringLiteral("special-%1@tolvane").arg(dateText(d.date)));
        icalproperty *x = icalproperty_new_x(d.timetable.toUtf8().constData());
        icalproperty_set_x_name(x, kIcsTimetableProperty);
        icalcomponent_add_property(event, x);
        icalcomponent_add_component(root, event);
    }
    char *text = icalcomponent_as_ical_string_r(root);
    // The _r form hands over a buffer that must be released with free, so the bytes are copied
    // first. Freeing the root also frees the events added to it.
    const QByteArray out(text);
    std::free(text);
    icalcomponent_free(root);
    return out;
}

calendar::ParsedRules calendar::parseJson(const QByteArray &content)
{
    ParsedRules parsed;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(content, &error);
    if (doc.isNull() || !doc.isObject()) {
        parsed.error = QCoreApplication::translate("calendar", "不是 JSON 校历文件：%1")
                           .arg(error.errorString());
        return parsed;
    }
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != kFormatName) {
        parsed.error = QCoreApplication::translate(
                           "calendar", "不是 Tolvane 的校历文件（缺少 \"format\": \"%1\"）")
                           .arg(kFormatName);
        return parsed;
    }
    // toInt gives 0 for a missing version, which passes; with kFormatVersion at 1, a file that
    // says 2 is refused.
    if (root.value(QStringLiteral("version")).toInt() > kFormatVersion) {
        parsed.error = QCoreApplication::translate("calendar",
                                                   "校历文件的版本 %1 比本程序新，请先升级 Tolvane")
                           .arg(root.value(QStringLiteral("version")).toInt());
        return parsed;
    }
    CalendarRules r;
    QSet<QDate> quiet, special, makeup;
    // Catches a date given twice within one list; the filled sets serve again below to find
    // clashes between lists. The item is already appended by then, but a refusal discards all of
    // r.
    const auto once = [](QSet<QDate> &seen, const QDate &d) {
        if (seen.contains(d))
            return QCoreApplication::translate("calendar", "%1 出现了两次").arg(dateText(d));
        seen.insert(d);
        return QString();
    };
    QString why = readList(root, "noBroadcast", [&](const QJsonObject &o) {
        const QDate d = dateFrom(o.value(QStringLiteral("date")));
        if (!d.isValid())
            return badDate(o, "date");
        r.noBroadcast << ct::NoBroadcastDay{d, o.value(QStringLiteral("note")).toString()};
        return once(quiet, d);
    });
    if (why.isEmpty())
        why = readList(root, "specialDays", [&](const QJsonObject &o) {
            const QDate d = dateFrom(o.value(QStringLiteral("date")));
            if (!d.isValid())
                return badDate(o, "date");
            r.special << ct::SpecialDay{d, o.value(QStringLiteral("timetable")).toString(),
                                        o.value(QStringLiteral("note")).toString()};
            return once(special, d);
        });
    if (why.isEmpty())
        why = readList(root, "makeupDays", [&](const QJsonObject &o) {
            const QDate d = dateFrom(o.value(QStringLiteral("date")));
            if (!d.isValid())
                return badDate(o, "date");
            const int weekday = o.value(QStringLiteral("weekday")).toInt();
            if (weekday < 1 || weekday > 7)
                return QCoreApplication::translate("calendar",
                                                   "%1 的 weekday 应是 1（星期一）到 7（星期日）")
                    .arg(dateText(d));
            const QJsonValue stands = o.value(QStringLiteral("standsFor"));
            const QDate standsFor = dateFrom(stands);
            // Missing and null mean that no date was given; anything else has to be a well-formed
            // date.
            if (!stands.isNull() && !stands.isUndefined() && !standsFor.isValid())
                return badDate(o, "standsFor");
            r.makeup << ct::MakeupDay{d, weekday, o.value(QStringLiteral("note")).toString(),
                                      standsFor};
            return once(makeup, d);
        });
    if (why.isEmpty())
        why = readList(root, "terms", [&](const QJsonObject &o) {
            const QDate first = dateFrom(o.value(QStringLiteral("first")));
            const QDate last = dateFrom(o.value(QStringLiteral("last")));
            if (!first.isValid())
                return badDate(o, "first");
            if (!last.isValid())
                return badDate(o, "last");
            // Neither the name nor the order of first and last is tested here; planImport hands
            // the terms to checkRules together with those of the store.
            r.terms << ct::Term{o.value(QStringLiteral("name")).toString(), first, last,
                                o.value(QStringLiteral("timetable")).toString()};
            return QString();
        });
    if (why.isEmpty())
        why = readList(root, "rotations", [&](const QJsonObject &o) {
            const QDate anchor = dateFrom(o.value(QStringLiteral("anchor")));
            if (!anchor.isValid())
                return badDate(o, "anchor");
            QStringList weeks;
            for (const QJsonValue &w : o.value(QStringLiteral("weeks")).toArray()) {
                if (!w.isString() && !w.isNull())
                    return QCoreApplication::translate("calendar",
                                                       "weeks 的每一项应是作息时间表的名称或空");
                // A null week becomes an empty name instead of being skipped, so the weeks after
                // it keep their position in the rotation.
                weeks << w.toString();
            }
            r.rotations << ct::Rotation{o.value(QStringLiteral("name")).toString(), anchor,
                                        o.value(QStringLiteral("term")).toString(), weeks};
            return QString();
        });
    // Special days and make-up workdays may overlap, as in calendar::check; only a no-broadcast
    // date excludes the other two.
    if (why.isEmpty())
        for (const QDate &d : quiet)
            if (special.contains(d) || makeup.contains(d))
                why = QCoreApplication::translate("calendar",
                                                  "%1 既是不播音日又是特殊作息日或调休上课日")
                          .arg(dateText(d));
    // On a refusal parsed.rules stays empty, so partly read lists never reach the caller.
    if (!why.isEmpty()) {
        parsed.error = why;
        return parsed;
    }
    parsed.rules = r;
    return parsed;
}

calendar::ImportPlan calendar::planImport(const QSqlDatabase &db, const CalendarRules &rules,
                                          const QStringList &timetables)
{
    ImportPlan plan;
    const CalendarRules now = readRules(db);
    for (const ct::SpecialDay &d : rules.special)
        if (!timetables.contains(trimBlanksAndControls(d.timetable))) {
            plan.refusal =
                QCoreApplication::translate("calendar", "%1 的特殊作息日指定的作息时间表“%2”不存在")
                    .arg(dateText(d.date), d.timetable);
            return plan;
        }
    // The rules are checked as they would stand after the import, because a rotation in the file
    // may name a term that only the store has.
    plan.refusal = checkRules(merged(now.terms, rules.terms),
                              merged(now.rotations, rules.rotations), timetables);
    if (!plan.refusal.isEmpty())
        return plan;

    const QMap<QDate, DateRules> held = byDate(now);
    const QMap<QDate, DateRules> coming = byDate(rules);
    // Dates are compared whole. If the store has a special day and a make-up on a date and the
    // file only the same special day, that is a change, because applyImport will drop the make-up.
    // Dates only the store has produce no line.
    for (auto it = coming.cbegin(); it != coming.cend(); ++it) {
        const auto was = held.constFind(it.key());
        if (was == held.cend())
            plan.changes << QCoreApplication::translate("calendar", "新增 ") +
                                describeDate(it.key(), *it);
        else if (*was == *it)
            ++plan.unchanged;
        else
            plan.changes << QCoreApplication::translate("calendar", "改为 %1（原为 %2）")
                                .arg(describeDate(it.key(), *it), describeDate(it.key(), *was));
    }
    // Terms and rotations are matched by name, so a renamed one appears as new and the old one
    // stays in the store.
    const auto compare = [&plan](const auto &store, const auto &file, const auto &describe) {
        for (const auto &item : file) {
            const auto was = std::find_if(store.cbegin(), store.cend(),
                                          [&](const auto &s) { return s.name == item.name; });
            if (was == store.cend())
                plan.changes << QCoreApplication::translate("calendar", "新增 ") + describe(item);
            else if (*was == item)
                ++plan.unchanged;
            else
                plan.changes << QCoreApplication::translate("calendar", "改为 %1（原为 %2）")
                                    .arg(describe(item), describe(*was));
        }
    };
    compare(now.terms, rules.terms, describeTerm);
    compare(now.rotations, rules.rotations, describeRotation);
    return plan;
}

QString calendar::applyImport(const QSqlDatabase &db, const CalendarRules &rules,
                              const QStringList &timetables)
{
    QSqlDatabase conn = db;
    SqlTransaction transaction(conn);
    // The plan is made again inside the transaction, so the refusal rests on the data about to be
    // changed and not on an earlier preview. Returning here skips commit, and nothing has been
    // written yet.
    const ImportPlan plan = planImport(db, rules, timetables);
    if (!plan.refusal.isEmpty())
        return plan.refusal;
    const QMap<QDate, DateRules> coming = byDate(rules);
    for (auto it = coming.cbegin(); it != coming.cend(); ++it) {
        // Clearing the date first removes kinds the file does not mention for it; the puts alone
        // would leave, say, an old make-up beside a new special day.
        ct::removeDate(db, it.key());
        if (it->noBroadcast)
            ct::putNoBroadcast(db, *it->noBroadcast);
        if (it->special)
            ct::putSpecialDay(db, *it->special);
        if (it->makeup)
            ct::putMakeupDay(db, *it->makeup);
    }
    for (const ct::Term &t : rules.terms)
        ct::putTerm(db, t);
    for (const ct::Rotation &r : rules.rotations)
        ct::putRotation(db, r);
    // Reached only when every write went through; a StoreError on the way leaves the transaction
    // uncommitted.
    transaction.commit();
    return {};
}
