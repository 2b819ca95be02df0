/*
 * Keeps an in-memory copy of one timetable's rows from sch_det and writes single entries back to
 * the table. bind() chooses the timetable and load() fetches its rows; saving and deleting end in
 * load() as well while the query is open, so the copy follows the database. post() runs the save
 * check and then inserts, or updates under a test that the stored row is still the one that was
 * read. The test uses the row version where the table has one and otherwise a text of the stored
 * columns; fromRecord() notes whichever applies when the row is read.
 */
#include "store/entryquery.h"

#include "base/textrules.h"
#include "store/entrycheck.h"
#include "store/sqlstatement.h"
#include "store/storeerror.h"
#include "store/values.h"

#include <QMetaType>

namespace
{
// Monday first, as in EntryRecord::weekdays. The names serve as column names and, behind a colon,
// as placeholders, so they must match those in kInsert and kUpdate.
const char *const kWeekdayColumns[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                        "Friday", "Saturday", "Sunday"};

QString text(const QSqlRecord &record, const char *column)
{
    return record.value(QLatin1String(column)).toString();
}

// A null of a definite type, so that engines with strict typing accept the parameter.
QVariant orTypedNull(const QVariant &value, QMetaType::Type type)
{
    return value.isNull() ? QVariant(QMetaType(type)) : value;
}

// Holds what insert and update have in common. The id and the row version are left out because
// kInsert has no placeholders for them; post() appends them for an update.
SqlStatement::Bindings entryBindings(const EntryRecord &e)
{
    SqlStatement::Bindings b{
        {QStringLiteral(":name"), e.name},
        {QStringLiteral(":playtime"), e.playtime},
        {QStringLiteral(":endtime"), e.endtime},
        {QStringLiteral(":filepath"), e.filepath},
        {QStringLiteral(":txtplay"), Values::yesNo(e.txtplay)},
        {QStringLiteral(":playmodel"), e.playmodel},
        {QStringLiteral(":dumpplay"), Values::yesNo(e.dumpplay)},
        {QStringLiteral(":isstop"), Values::yesNo(e.isstop)},
        {QStringLiteral(":scheduling"), e.scheduling},
        {QStringLiteral(":weather"), orTypedNull(e.weather, QMetaType::QString)},
        {QStringLiteral(":stoptime"), orTypedNull(e.stoptime, QMetaType::Int)},
    };
    for (int d = 0; d < 7; ++d)
        b.append({QStringLiteral(":%1").arg(QLatin1String(kWeekdayColumns[d])),
                  Values::yesNo(e.weekdays[d])});
    return b;
}

const QString kInsert = QStringLiteral(
    "insert into sch_det (name,playtime,endtime,filepath,Monday,Tuesday,Wednesday,Thursday,"
    "Friday,Saturday,Sunday,txtplay,playmodel,dumpplay,isstop,scheduling,weather,stoptime) "
    "values (:name,:playtime,:endtime,:filepath,:Monday,:Tuesday,:Wednesday,:Thursday,:Friday,"
    ":Saturday,:Sunday,:txtplay,:playmodel,:dumpplay,:isstop,:scheduling,:weather,:stoptime)");
// The text must go on containing " where id=:id" exactly: kUpdateChecked is made by replacing that
// piece, and a replace that finds nothing would leave it without the version test.
const QString kUpdate = QStringLiteral(
    "update sch_det set name=:name,playtime=:playtime,endtime=:endtime,filepath=:filepath,"
    "Monday=:Monday,Tuesday=:Tuesday,Wednesday=:Wednesday,Thursday=:Thursday,Friday=:Friday,"
    "Saturday=:Saturday,Sunday=:Sunday,txtplay=:txtplay,playmodel=:playmodel,"
    "dumpplay=:dumpplay,isstop=:isstop,scheduling=:scheduling,weather=:weather,"
    "stoptime=:stoptime where id=:id");
// On a shared store: written only over the version the editor read; the row then carries the
// next version and the site that wrote it.
const QString kUpdateChecked = QString(kUpdate).replace(
    QStringLiteral(" where id=:id"),
    QStringLiteral(",rowversion=rowversion+1,changedby=current_setting('tolvane.site', true) "
                   "where id=:id and rowversion=:rowversion"));
const QString kLastId = QStringLiteral("select max(id) from sch_det");

// Every stored column of a row but its key and version, as one text.
QString columnsAsRead(const QSqlRecord &record)
{
    QStringList parts;
    for (int i = 0; i < record.count(); ++i) {
        // Lowered so that neither the exclusions below nor the resulting text depend on the case
        // in which a driver reports column names.
        const QString name = record.fieldName(i).toLower();
        if (name == QLatin1String("id") || name == QLatin1String("rowversion") ||
            name == QLatin1String("changedby"))
            continue;
        const QVariant v = record.value(i);
        // A null is written as \N to keep it apart from an empty text: a null weather gives
        // "weather=\N", an empty one "weather=".
        parts << name + QLatin1Char('=') + (v.isNull() ? QStringLiteral("\\N") : v.toString());
    }
    // A control character separates the columns, since a comma or blank may well occur in a name
    // or path.
    return parts.join(QChar(0x1f));
}

// Reads with "select *" like kSelect, so that the columns come in the same order as in the rows
// from load() and the two columnsAsRead() texts can be compared.
std::optional<QSqlRecord> storedRow(const QSqlDatabase &db, int id)
{
    const QList<QSqlRecord> rows = SqlStatement::fetchAll(
        db, QStringLiteral("select * from sch_det where id=:id"), {{QStringLiteral(":id"), id}});
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}
} // namespace

EntryQuery::EntryQuery(QObject *parent) : QObject(parent) {}

EntryRecord EntryQuery::fromRecord(const QSqlRecord &record)
{
    EntryRecord e;
    e.id = record.value(QStringLiteral("id")).toInt();
    // The presence of the column, not its value, tells the two kinds of store apart. One of
    // rowVersion and readAs is filled here, the other keeps its default, and post() chooses its
    // test by them.
    if (record.contains(QStringLiteral("rowversion")))
        e.rowVersion = record.value(QStringLiteral("rowversion")).toInt();
    else
        e.readAs = columnsAsRead(record);
    e.name = text(record, "name");
    e.playtime = text(record, "playtime");
    e.endtime = text(record, "endtime");
    e.filepath = text(record, "filepath");
    for (int d = 0; d < 7; ++d)
        e.weekdays[d] = Values::isYes(record.value(QLatin1String(kWeekdayColumns[d])));
    e.txtplay = Values::isYes(record.value(QStringLiteral("txtplay")));
    e.playmodel = text(record, "playmodel");
    e.dumpplay = Values::isYes(record.value(QStringLiteral("dumpplay")));
    e.isstop = Values::isYes(record.value(QStringLiteral("isstop")));
    e.scheduling = text(record, "scheduling");
    // Whatever typed null the driver delivers becomes an invalid QVariant here; orTypedNull() puts
    // the type back when the row is written.
    const QVariant weather = record.value(QStringLiteral("weather"));
    e.weather = weather.isNull() ? QVariant() : QVariant(weather.toString());
    // Absent in databases whose sch_det has no such column; then it reads as null.
    const QVariant stoptime = record.value(QStringLiteral("stoptime"));
    e.stoptime = stoptime.isNull() ? QVariant() : stoptime;
    return e;
}

void EntryQuery::bind(const QString &name)
{
    close();
    m_bound = trimBlanks(name);
    m_open = true;
    load(0);
}

void EntryQuery::requery()
{
    if (!m_open)
        return;
    // The id is taken before load() replaces the rows, because the index may shift: with an
    // earlier bell added, the entry at index 2 is found again at index 3. Without a current row 0
    // is passed and the first row becomes current.
    const std::optional<EntryRecord> cur = current();
    load(cur ? cur->id : 0);
}

void EntryQuery::close()
{
    m_open = false;
    m_bound.clear();
    m_rows.clear();
    m_current = -1;
}

// Replaces the rows and picks the current one: the row whose id is keepId, the first row when
// keepId is 0 or no longer among them, or -1 when there are no rows. The index is set before
// dataChanged() is emitted, so listeners may call current().
void EntryQuery::load(int keepId)
{
    try {
        m_rows = SqlStatement::fetchAll(m_db, kSelect, {{QStringLiteral(":aa"), m_bound}});
    } catch (const StoreError &) {
        // Closed rather than left with the old rows, so that they are not taken for the result of
        // the run that failed.
        close();
        throw;
    }
    m_current = m_rows.isEmpty() ? -1 : 0;
    for (int i = 0; keepId != 0 && i < m_rows.size(); ++i) {
        if (m_rows.at(i).value(QStringLiteral("id")).toInt() == keepId)
            m_current = i;
    }
    emit dataChanged();
}

QList<EntryRecord> EntryQuery::rows() const
{
    QList<EntryRecord> out;
    out.reserve(m_rows.size());
    for (const QSqlRecord &r : m_rows)
        out.append(fromRecord(r));
    return out;
}

// The index must be within 0 .. count() - 1; it is not checked here.
EntryRecord EntryQuery::row(int index) const
{
    return fromRecord(m_rows.at(index));
}

void EntryQuery::setCurrentIndex(int index)
{
    // The present index is ignored too, so a listener that sets the same index again while
    // handling dataChanged() starts no endless chain of signals.
    if (index < 0 || index >= m_rows.size() || index == m_current)
        return;
    m_current = index;
    emit dataChanged();
}

std::optional<EntryRecord> EntryQuery::current() const
{
    if (m_current < 0 || m_current >= m_rows.size())
        return std::nullopt;
    return fromRecord(m_rows.at(m_current));
}

QString EntryQuery::staleMessage(const QString &site)
{
    return QStringLiteral("这条铃声刚刚已由 %1 修改，您的修改没有保存。已重新读取，请核对后再改。")
        .arg(site.isEmpty() ? QStringLiteral("另一台打铃电脑") : site);
}

EntryVerdict EntryQuery::post(EntryRecord &entry)
{
    EntryVerdict verdict = Q_mp3BeforePost(entry);
    if (!verdict)
        return verdict;
    // A reference into the verdict: the id, version and readAs set below reach the returned
    // verdict, while `entry` stays as typed until the save has succeeded.
    EntryRecord &checked = verdict.row;

    SqlStatement::Bindings bindings = entryBindings(checked);
    if (checked.id == 0) {
        SqlTransaction transaction(m_db);
        QSqlQuery insert = SqlStatement::exec(m_db, kInsert, bindings);
        const QVariant newId = insert.lastInsertId();
        // Ends the insert's result before further statements and the commit, since an active
        // statement can stand in the way of a commit on some engines.
        insert.finish();
        if (newId.isValid()) {
            checked.id = newId.toInt();
        } else {
            // Drivers without last-insert ids: inside this transaction the highest id is ours.
            QSqlQuery last = SqlStatement::exec(m_db, kLastId);
            if (!last.next())
                throw StoreError(QStringLiteral("读不到新条目的编号"));
            checked.id = last.value(0).toInt();
            last.finish();
        }
        transaction.commit();
    } else {
        bindings.append({QStringLiteral(":id"), checked.id});
        const bool versioned = checked.rowVersion > 0;
        if (versioned)
            bindings.append({QStringLiteral(":rowversion"), checked.rowVersion});
        // On a store file: the row read and the stored one compared and the update written in
        // one transaction, so that a change saved meanwhile elsewhere (the web page, another
        // window) is not overwritten.
        std::optional<SqlTransaction> compared;
        if (!versioned && !checked.readAs.isEmpty()) {
            compared.emplace(m_db);
            const std::optional<QSqlRecord> now = storedRow(m_db, checked.id);
            if (now && columnsAsRead(*now) != checked.readAs) {
                // The transaction is given up before the rows are read again, so that load() and
                // the listeners of dataChanged() run outside it.
                compared.reset();
                EntryVerdict stale;
                stale.field = EntryField::Stale;
                stale.message = kChangedElsewhere;
                stale.row = entry;
                if (m_open)
                    load(checked.id);
                return stale;
            }
        }
        // Read at version 4, the checked update matches only while the stored version is still 4,
        // and it leaves 5 behind. Test and write are one statement, so no other change can come
        // between them.
        QSqlQuery update = SqlStatement::exec(m_db, versioned ? kUpdateChecked : kUpdate, bindings);
        // For a versioned row, no match means changed or deleted; looking again by id alone tells
        // which.
        if (update.numRowsAffected() == 0) {
            update.finish();
            const QList<QSqlRecord> now = SqlStatement::fetchAll(
                m_db, QStringLiteral("select changedby from sch_det where id=:id"),
                {{QStringLiteral(":id"), checked.id}});
            if (!versioned || now.isEmpty())
                throw StoreError(
                    QStringLiteral("这一条已不存在（编号 %1），可能已在别处删除").arg(checked.id));
            // Changed elsewhere since it was read: nothing is overwritten; the rows are read
            // again so that the grid shows what is stored now.
            EntryVerdict stale;
            stale.field = EntryField::Stale;
            stale.message = staleMessage(now.first().value(0).toString());
            // The entry keeps the version it was read with, so posting it again unchanged is
            // refused again. The caller has to start from the row as it is now stored.
            stale.row = entry;
            if (m_open)
                load(checked.id);
            return stale;
        }
        // Follows the increment made by the statement, so that the same entry can be saved again
        // without a fresh read.
        if (versioned)
            ++checked.rowVersion;
        if (compared) {
            update.finish();
            // Taken from the stored row, not from the bound values, because the engine may keep
            // them in another form. Reading it before the commit keeps another writer's change
            // from being taken for part of this one.
            if (const std::optional<QSqlRecord> written = storedRow(m_db, checked.id))
                checked.readAs = columnsAsRead(*written);
            compared->commit();
        }
    }
    entry = checked;
    // An entry saved into another timetable is not among the rows read here, and the first row
    // becomes current then. A StoreError from this read comes after the entry has been written.
    if (m_open)
        load(entry.id);
    return verdict;
}

void EntryQuery::remove(int id)
{
    SqlStatement::exec(m_db, QStringLiteral("delete from sch_det where id=:id"),
                       {{QStringLiteral(":id"), id}});
    if (!m_open)
        return;
    // The position is kept, not the id. With index 2 current among 5 rows, index 2 stays current
    // among the remaining 4; with index 4, min(4, 3) gives 3, the new last row.
    const int keep = m_current;
    load(0);
    if (!m_rows.isEmpty())
        m_current = qMin(qMax(keep, 0), int(m_rows.size()) - 1);
}
