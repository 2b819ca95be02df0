#include "store/calendartables.h"

#include "store/holidaydate.h"
#include "store/sqlstatement.h"
#include "store/values.h"

#include <QSqlRecord>

namespace
{
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

QString dateText(const QDate &date)
{
    return date.toString(kDateFormat);
}

QDate dateOf(const QSqlRecord &r)
{
    return QDate::fromString(r.value(QStringLiteral("date")).toString(), kDateFormat);
}

calendartables::SpecialDay specialOf(const QSqlRecord &r)
{
    return {dateOf(r), r.value(QStringLiteral("timetable")).toString(),
            r.value(QStringLiteral("note")).toString()};
}

calendartables::MakeupDay makeupOf(const QSqlRecord &r)
{
    return {dateOf(r), r.value(QStringLiteral("weekday")).toInt(),
            r.value(QStringLiteral("note")).toString()};
}

// The holiday rows of `date`, by id, whatever form their date was stored in.
QList<QSqlRecord> holidayRows(const QSqlDatabase &db, const QDate &from, const QDate &to)
{
    QList<QSqlRecord> found;
    for (const QSqlRecord &r :
         SqlStatement::fetchAll(db, QStringLiteral("select * from holiday order by date"))) {
        const std::optional<QDate> day = holidayDate(r.value(QStringLiteral("date")));
        if (day && *day >= from && *day <= to)
            found << r;
    }
    return found;
}

// A database whose upgrade failed lacks the calendar's own tables: it reads as holding none.
bool hasTable(const QSqlDatabase &db, const char *name)
{
    return db.tables().contains(QLatin1String(name), Qt::CaseInsensitive);
}

} // namespace

std::optional<calendartables::SpecialDay> calendartables::specialDay(const QSqlDatabase &db,
                                                                     const QDate &date)
{
    if (!hasTable(db, "special_day"))
        return std::nullopt;
    const QList<QSqlRecord> rows =
        SqlStatement::fetchAll(db, QStringLiteral("select * from special_day where date=:d"),
                               {{QStringLiteral(":d"), dateText(date)}});
    if (rows.isEmpty())
        return std::nullopt;
    return specialOf(rows.first());
}

std::optional<calendartables::MakeupDay> calendartables::makeupDay(const QSqlDatabase &db,
                                                                   const QDate &date)
{
    if (!hasTable(db, "makeup_day"))
        return std::nullopt;
    const QList<QSqlRecord> rows =
        SqlStatement::fetchAll(db, QStringLiteral("select * from makeup_day where date=:d"),
                               {{QStringLiteral(":d"), dateText(date)}});
    if (rows.isEmpty())
        return std::nullopt;
    return makeupOf(rows.first());
}

bool calendartables::noBroadcast(const QSqlDatabase &db, const QDate &date)
{
    // The first row of the date decides, as the day rollover has always read it.
    const QList<QSqlRecord> rows = holidayRows(db, date, date);
    return !rows.isEmpty() && Values::isYes(rows.first().value(QStringLiteral("mp3")));
}

QList<calendartables::SpecialDay> calendartables::specialDays(const QSqlDatabase &db,
                                                              const QDate &from, const QDate &to)
{
    QList<SpecialDay> days;
    if (!hasTable(db, "special_day"))
        return days;
    for (const QSqlRecord &r : SqlStatement::fetchAll(
             db,
             QStringLiteral("select * from special_day where date>=:a and date<=:b order by date"),
             {{QStringLiteral(":a"), dateText(from)}, {QStringLiteral(":b"), dateText(to)}}))
        days << specialOf(r);
    return days;
}

QList<calendartables::MakeupDay> calendartables::makeupDays(const QSqlDatabase &db,
                                                            const QDate &from, const QDate &to)
{
    QList<MakeupDay> days;
    if (!hasTable(db, "makeup_day"))
        return days;
    for (const QSqlRecord &r : SqlStatement::fetchAll(
             db,
             QStringLiteral("select * from makeup_day where date>=:a and date<=:b order by date"),
             {{QStringLiteral(":a"), dateText(from)}, {QStringLiteral(":b"), dateText(to)}}))
        days << makeupOf(r);
    return days;
}

QList<calendartables::NoBroadcastDay>
calendartables::noBroadcastDays(const QSqlDatabase &db, const QDate &from, const QDate &to)
{
    // The notes of the whole range in one read: a year's list or an import asks for many dates.
    QHash<QDate, QString> notes;
    if (hasTable(db, "holiday_note")) {
        for (const QSqlRecord &r : SqlStatement::fetchAll(
                 db,
                 QStringLiteral("select date, note from holiday_note where date>=:a and date<=:b"),
                 {{QStringLiteral(":a"), dateText(from)}, {QStringLiteral(":b"), dateText(to)}})) {
            const QDate day = QDate::fromString(r.value(0).toString(), kDateFormat);
            if (!notes.contains(day))
                notes.insert(day, r.value(1).toString());
        }
    }
    QList<NoBroadcastDay> days;
    QDate last;
    for (const QSqlRecord &r : holidayRows(db, from, to)) {
        const QDate day = *holidayDate(r.value(QStringLiteral("date")));
        if (day == last) // only the first row of a date counts
            continue;
        last = day;
        if (Values::isYes(r.value(QStringLiteral("mp3"))))
            days << NoBroadcastDay{day, notes.value(day)};
    }
    return days;
}

void calendartables::putSpecialDay(const QSqlDatabase &db, const SpecialDay &day)
{
    SqlStatement::exec(db, QStringLiteral("delete from special_day where date=:d"),
                       {{QStringLiteral(":d"), dateText(day.date)}});
    SqlStatement::exec(
        db, QStringLiteral("insert into special_day (date, timetable, note) values (:d, :t, :n)"),
        {{QStringLiteral(":d"), dateText(day.date)},
         {QStringLiteral(":t"), day.timetable},
         {QStringLiteral(":n"), day.note}});
}

void calendartables::putMakeupDay(const QSqlDatabase &db, const MakeupDay &day)
{
    SqlStatement::exec(db, QStringLiteral("delete from makeup_day where date=:d"),
                       {{QStringLiteral(":d"), dateText(day.date)}});
    SqlStatement::exec(
        db, QStringLiteral("insert into makeup_day (date, weekday, note) values (:d, :w, :n)"),
        {{QStringLiteral(":d"), dateText(day.date)},
         {QStringLiteral(":w"), day.weekday},
         {QStringLiteral(":n"), day.note}});
}

void calendartables::putNoBroadcast(const QSqlDatabase &db, const NoBroadcastDay &day)
{
    const QList<QSqlRecord> rows = holidayRows(db, day.date, day.date);
    if (rows.isEmpty()) {
        SqlStatement::exec(
            db, QStringLiteral("insert into holiday (date, mp3) values (:d, :m)"),
            {{QStringLiteral(":d"), day.date}, {QStringLiteral(":m"), Values::yesNo(true)}});
    } else {
        for (const QSqlRecord &r : rows)
            SqlStatement::exec(db, QStringLiteral("update holiday set mp3=:m where id=:i"),
                               {{QStringLiteral(":m"), Values::yesNo(true)},
                                {QStringLiteral(":i"), r.value(QStringLiteral("id"))}});
    }
    SqlStatement::exec(db, QStringLiteral("delete from holiday_note where date=:d"),
                       {{QStringLiteral(":d"), dateText(day.date)}});
    if (!day.note.isEmpty())
        SqlStatement::exec(
            db, QStringLiteral("insert into holiday_note (date, note) values (:d, :n)"),
            {{QStringLiteral(":d"), dateText(day.date)}, {QStringLiteral(":n"), day.note}});
}

calendartables::DateWriter::DateWriter(const QSqlDatabase &db) : m_db(db) {}

namespace
{
PreparedStatement &prepared(std::optional<PreparedStatement> &statement, const QSqlDatabase &db,
                            const QString &sql)
{
    if (!statement)
        statement.emplace(db, sql);
    return *statement;
}
} // namespace

void calendartables::DateWriter::putNoBroadcast(const NoBroadcastDay &day)
{
    if (!m_holidayIds) {
        m_holidayIds.emplace();
        for (const QSqlRecord &r : holidayRows(m_db, QDate(1, 1, 1), QDate(9999, 12, 31)))
            (*m_holidayIds)[*holidayDate(r.value(QStringLiteral("date")))]
                << r.value(QStringLiteral("id"));
    }
    const auto known = m_holidayIds->constFind(day.date);
    if (known == m_holidayIds->constEnd()) {
        prepared(m_insertHoliday, m_db,
                 QStringLiteral("insert into holiday (date, mp3) values (:d, :m)"))
            .run({{QStringLiteral(":d"), day.date}, {QStringLiteral(":m"), Values::yesNo(true)}});
        m_holidayIds->insert(day.date, {}); // its mp3 is true already
    } else {
        for (const QVariant &id : *known)
            prepared(m_updateHoliday, m_db, QStringLiteral("update holiday set mp3=:m where id=:i"))
                .run({{QStringLiteral(":m"), Values::yesNo(true)}, {QStringLiteral(":i"), id}});
    }
    prepared(m_deleteNote, m_db, QStringLiteral("delete from holiday_note where date=:d"))
        .run({{QStringLiteral(":d"), dateText(day.date)}});
    if (!day.note.isEmpty())
        prepared(m_insertNote, m_db,
                 QStringLiteral("insert into holiday_note (date, note) values (:d, :n)"))
            .run({{QStringLiteral(":d"), dateText(day.date)}, {QStringLiteral(":n"), day.note}});
}

void calendartables::DateWriter::putMakeupDay(const MakeupDay &day)
{
    prepared(m_deleteMakeup, m_db, QStringLiteral("delete from makeup_day where date=:d"))
        .run({{QStringLiteral(":d"), dateText(day.date)}});
    prepared(m_insertMakeup, m_db,
             QStringLiteral("insert into makeup_day (date, weekday, note) values (:d, :w, :n)"))
        .run({{QStringLiteral(":d"), dateText(day.date)},
              {QStringLiteral(":w"), day.weekday},
              {QStringLiteral(":n"), day.note}});
}

int calendartables::removeDate(const QSqlDatabase &db, const QDate &date)
{
    int removed = 0;
    for (const char *table : {"special_day", "makeup_day", "holiday_note"}) {
        const QSqlQuery q = SqlStatement::exec(
            db, QStringLiteral("delete from %1 where date=:d").arg(QLatin1String(table)),
            {{QStringLiteral(":d"), dateText(date)}});
        if (QLatin1String(table) != QLatin1String("holiday_note"))
            removed += qMax(0, q.numRowsAffected());
    }
    for (const QSqlRecord &r : holidayRows(db, date, date)) {
        SqlStatement::exec(db, QStringLiteral("delete from holiday where id=:i"),
                           {{QStringLiteral(":i"), r.value(QStringLiteral("id"))}});
        ++removed;
    }
    return removed;
}
