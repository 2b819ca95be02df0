/*
 * Reads and writes the tables that say what applies on a date: special days, makeup days, days
 * without broadcast, terms and rotations. The calendar's own tables hold dates as yyyy-MM-dd text
 * and are queried directly, whereas the holiday table may hold them in several forms, so its rows
 * are fetched whole and matched in code. Writing replaces what is stored under the same date or
 * name, except that existing holiday rows are updated by id. DateWriter does this for many dates
 * with prepared statements and remembered ids. No transaction is opened here; a caller that needs
 * several statements to stand or fall together has to hold one.
 */
#include "store/calendartables.h"

#include "store/holidaydate.h"
#include "store/sqlstatement.h"
#include "store/values.h"

#include <QSqlRecord>

namespace
{
// Text in this form sorts in date order, which is what lets the range queries compare stored
// strings with >= and <=.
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
    // A file upgraded from a version without the column reads as knowing no such date.
    return {dateOf(r), r.value(QStringLiteral("weekday")).toInt(),
            r.value(QStringLiteral("note")).toString(),
            QDate::fromString(r.value(QStringLiteral("standsfor")).toString(), kDateFormat)};
}

// A date that is not valid is bound as a typed null and stored as SQL NULL; makeupOf turns that
// back into an invalid date.
QVariant optionalDate(const QDate &date)
{
    return date.isValid() ? QVariant(dateText(date)) : QVariant(QMetaType::fromType<QString>());
}

// The holiday rows of `date`, by id, whatever form their date was stored in.
QList<QSqlRecord> holidayRows(const QSqlDatabase &db, const QDate &from, const QDate &to)
{
    // The range is tested here and not in SQL, because a comparison there would miss dates stored
    // in another form. The cost is a read of the whole table at each call.
    QList<QSqlRecord> found;
    for (const QSqlRecord &r :
         SqlStatement::fetchAll(db, QStringLiteral("select * from holiday order by date"))) {
        // Rows whose date cannot be read are dropped, so callers may dereference holidayDate for
        // any row returned.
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
    // putSpecialDay clears the date before it inserts, so more than one row is not expected and
    // the first is taken.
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
    // A holiday row alone does not silence the day: its mp3 column has to say yes.
    return !rows.isEmpty() && Values::isYes(rows.first().value(QStringLiteral("mp3")));
}

// Both ends of the range are included.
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
            // Should a date have several notes, the first one read is kept.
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
        // Set before mp3 is looked at: when the first row of a date says no and the next says yes,
        // the day stays out of the list, in agreement with noBroadcast.
        last = day;
        // A day without a note gets empty text from notes.value.
        if (Values::isYes(r.value(QStringLiteral("mp3"))))
            days << NoBroadcastDay{day, notes.value(day)};
    }
    return days;
}

// Delete and insert together act as a replace, whether or not the date had a row before.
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
    SqlStatement::exec(db,
                       QStringLiteral("insert into makeup_day (date, weekday, note, standsfor) "
                                      "values (:d, :w, :n, :s)"),
                       {{QStringLiteral(":d"), dateText(day.date)},
                        {QStringLiteral(":w"), day.weekday},
                        {QStringLiteral(":n"), day.note},
                        {QStringLiteral(":s"), optionalDate(day.standsFor)}});
}

void calendartables::putNoBroadcast(const QSqlDatabase &db, const NoBroadcastDay &day)
{
    // Every row of the date is set to yes, not just the first, so the answer does not depend on
    // which of them is read first.
    const QList<QSqlRecord> rows = holidayRows(db, day.date, day.date);
    if (rows.isEmpty()) {
        // The date is bound as a QDate here, unlike the text used for the calendar's own tables;
        // reading it back is left to holidayDate.
        SqlStatement::exec(
            db, QStringLiteral("insert into holiday (date, mp3) values (:d, :m)"),
            {{QStringLiteral(":d"), day.date}, {QStringLiteral(":m"), Values::yesNo(true)}});
    } else {
        // Updated by id, since a condition on the date would miss rows that store it in another
        // form.
        for (const QSqlRecord &r : rows)
            SqlStatement::exec(db, QStringLiteral("update holiday set mp3=:m where id=:i"),
                               {{QStringLiteral(":m"), Values::yesNo(true)},
                                {QStringLiteral(":i"), r.value(QStringLiteral("id"))}});
    }
    // The old note goes in any case, so putting a day with an empty note erases the one it had.
    SqlStatement::exec(db, QStringLiteral("delete from holiday_note where date=:d"),
                       {{QStringLiteral(":d"), dateText(day.date)}});
    if (!day.note.isEmpty())
        SqlStatement::exec(
            db, QStringLiteral("insert into holiday_note (date, note) values (:d, :n)"),
            {{QStringLiteral(":d"), dateText(day.date)}, {QStringLiteral(":n"), day.note}});
}

// Nothing is read or prepared yet. Each statement is made at its first use, and a writer that only
// puts makeup days never reads the holiday table.
calendartables::DateWriter::DateWriter(const QSqlDatabase &db) : m_db(db) {}

namespace
{
// The SQL text counts only in the first call for a given optional; later calls return the
// statement already prepared. Each optional must therefore always be passed with the same text.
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
    // The ids of all holiday rows are read once, at the first call, which replaces a full table
    // read for each date. Rows that others add or remove afterwards go unnoticed, so a writer
    // should serve one batch and not be kept.
    if (!m_holidayIds) {
        m_holidayIds.emplace();
        // The bounds are wide enough to take in any four-digit year. A date with several rows
        // collects all their ids, so that each of them is updated below.
        for (const QSqlRecord &r : holidayRows(m_db, QDate(1, 1, 1), QDate(9999, 12, 31)))
            (*m_holidayIds)[*holidayDate(r.value(QStringLiteral("date")))]
                << r.value(QStringLiteral("id"));
    }
    const auto known = m_holidayIds->constFind(day.date);
    if (known == m_holidayIds->constEnd()) {
        prepared(m_insertHoliday, m_db,
                 QStringLiteral("insert into holiday (date, mp3) values (:d, :m)"))
            .run({{QStringLiteral(":d"), day.date}, {QStringLiteral(":m"), Values::yesNo(true)}});
        // The empty list marks the date as present. If the same date is put again, it is found,
        // the update loop runs zero times and no second holiday row is inserted; only the note is
        // replaced.
        m_holidayIds->insert(day.date, {}); // its mp3 is true already
    } else {
        for (const QVariant &id : *known)
            prepared(m_updateHoliday, m_db, QStringLiteral("update holiday set mp3=:m where id=:i"))
                .run({{QStringLiteral(":m"), Values::yesNo(true)}, {QStringLiteral(":i"), id}});
    }
    // As in the single-date function, the old note is dropped even when no new one follows.
    prepared(m_deleteNote, m_db, QStringLiteral("delete from holiday_note where date=:d"))
        .run({{QStringLiteral(":d"), dateText(day.date)}});
    if (!day.note.isEmpty())
        prepared(m_insertNote, m_db,
                 QStringLiteral("insert into holiday_note (date, note) values (:d, :n)"))
            .run({{QStringLiteral(":d"), dateText(day.date)}, {QStringLiteral(":n"), day.note}});
}

// The same replacement as the free function of this name, with both statements kept prepared
// between calls.
void calendartables::DateWriter::putMakeupDay(const MakeupDay &day)
{
    prepared(m_deleteMakeup, m_db, QStringLiteral("delete from makeup_day where date=:d"))
        .run({{QStringLiteral(":d"), dateText(day.date)}});
    prepared(m_insertMakeup, m_db,
             QStringLiteral("insert into makeup_day (date, weekday, note, standsfor) "
                            "values (:d, :w, :n, :s)"))
        .run({{QStringLiteral(":d"), dateText(day.date)},
              {QStringLiteral(":w"), day.weekday},
              {QStringLiteral(":n"), day.note},
              {QStringLiteral(":s"), optionalDate(day.standsFor)}});
}

// The result counts special, makeup and holiday rows but not notes, which only accompany a holiday
// row: a date with one special day, one holiday row and one note gives 2.
int calendartables::removeDate(const QSqlDatabase &db, const QDate &date)
{
    int removed = 0;
    for (const char *table : {"special_day", "makeup_day", "holiday_note"}) {
        // A table name cannot be bound as a value, so it is put into the text; it comes from the
        // fixed list above.
        const QSqlQuery q = SqlStatement::exec(
            db, QStringLiteral("delete from %1 where date=:d").arg(QLatin1String(table)),
            {{QStringLiteral(":d"), dateText(date)}});
        // qMax keeps a driver's -1 for "unknown" from lowering the sum.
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

QList<calendartables::Term> calendartables::terms(const QSqlDatabase &db)
{
    QList<Term> out;
    if (!hasTable(db, "term"))
        return out;
    // Values are read by position below, so the column order in this select and the order of the
    // fields in Term have to be changed together.
    for (const QSqlRecord &r : SqlStatement::fetchAll(
             db, QStringLiteral("select name, firstday, lastday, timetable from term "
                                "order by firstday, name")))
        out << Term{r.value(0).toString(), QDate::fromString(r.value(1).toString(), kDateFormat),
                    QDate::fromString(r.value(2).toString(), kDateFormat), r.value(3).toString()};
    return out;
}

QList<calendartables::Rotation> calendartables::rotations(const QSqlDatabase &db)
{
    QList<Rotation> out;
    if (!hasTable(db, "rotation") || !hasTable(db, "rotation_week"))
        return out;
    QHash<QString, QStringList> weeks;
    // The order by week matters: the loop only ever appends, so a lower week arriving late would
    // be dropped.
    for (const QSqlRecord &r : SqlStatement::fetchAll(
             db, QStringLiteral("select rotation, week, timetable from rotation_week "
                                "order by rotation, week"))) {
        QStringList &list = weeks[r.value(0).toString()];
        const int week = r.value(1).toInt();
        // Fills gaps so that the position in the list equals the week number. Rows for weeks 0 and
        // 2 with A and C give A, empty text, C.
        while (list.size() < week)
            list << QString();
        // False for a repeated week, whose place is already filled, and for a negative one; such
        // rows are ignored.
        if (list.size() == week)
            list << r.value(2).toString();
    }
    for (const QSqlRecord &r : SqlStatement::fetchAll(
             db, QStringLiteral("select name, anchor, term from rotation order by name"))) {
        const QString name = r.value(0).toString();
        // A rotation without week rows gets an empty list, and week rows whose rotation does not
        // exist are never looked up.
        out << Rotation{name, QDate::fromString(r.value(1).toString(), kDateFormat),
                        r.value(2).toString(), weeks.value(name)};
    }
    return out;
}

void calendartables::putTerm(const QSqlDatabase &db, const Term &term)
{
    // The result is ignored, because a term that did not exist yet is simply added.
    removeTerm(db, term.name);
    SqlStatement::exec(db,
                       QStringLiteral("insert into term (name, firstday, lastday, timetable) "
                                      "values (:n, :f, :l, :t)"),
                       {{QStringLiteral(":n"), term.name},
                        {QStringLiteral(":f"), dateText(term.first)},
                        {QStringLiteral(":l"), dateText(term.last)},
                        {QStringLiteral(":t"), term.timetable}});
}

void calendartables::putRotation(const QSqlDatabase &db, const Rotation &rotation)
{
    // This clears the week rows as well; otherwise a rotation cut from four weeks to two would
    // keep its old weeks 2 and 3.
    removeRotation(db, rotation.name);
    SqlStatement::exec(
        db, QStringLiteral("insert into rotation (name, anchor, term) values (:n, :a, :t)"),
        {{QStringLiteral(":n"), rotation.name},
         {QStringLiteral(":a"), dateText(rotation.anchor)},
         {QStringLiteral(":t"), rotation.term}});
    // Weeks are numbered from 0, as rotations() expects. A week with an empty timetable still gets
    // its row, so the length of the list survives a round trip even when the last weeks are empty.
    for (int i = 0; i < rotation.weeks.size(); ++i)
        SqlStatement::exec(db,
                           QStringLiteral("insert into rotation_week (rotation, week, timetable) "
                                          "values (:r, :w, :t)"),
                           {{QStringLiteral(":r"), rotation.name},
                            {QStringLiteral(":w"), i},
                            {QStringLiteral(":t"), rotation.weeks.at(i)}});
}

bool calendartables::removeTerm(const QSqlDatabase &db, const QString &name)
{
    return SqlStatement::exec(db, QStringLiteral("delete from term where name=:n"),
                              {{QStringLiteral(":n"), name}})
               .numRowsAffected() > 0;
}

// The weeks refer to the rotation by name and are deleted explicitly. The result speaks of the
// rotation row alone, so leftover weeks without a rotation are cleared but give false.
bool calendartables::removeRotation(const QSqlDatabase &db, const QString &name)
{
    SqlStatement::exec(db, QStringLiteral("delete from rotation_week where rotation=:n"),
                       {{QStringLiteral(":n"), name}});
    return SqlStatement::exec(db, QStringLiteral("delete from rotation where name=:n"),
                              {{QStringLiteral(":n"), name}})
               .numRowsAffected() > 0;
}
