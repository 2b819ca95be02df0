/*
 * Keeps an append-only log of changes in the changelog table and renders it as CSV. The table has
 * to exist before rows are appended or read, and neither of those calls creates it. Rows read back
 * newest first can go straight to the CSV writer, which keeps the order it is given. No state is
 * held between calls; everything lives in the database passed in.
 */
#include "store/changerecord.h"

#include "store/sqlstatement.h"
#include "store/values.h"

#include <QStringList>

namespace ChangeRecord
{

namespace
{
// The apostrophe goes in before the quoting, so it ends up inside the quotes: =A1,"x" becomes
// "'=A1,""x""". Plain values are marked too: -5 comes out as '-5.
QString csvCell(QString text)
{
    // "=", "+", "-", "@" and a tab or carriage return at the start make a spreadsheet formula.
    if (!text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front()))
        text.prepend(QLatin1Char('\''));
    if (text.contains(QLatin1Char('"')) || text.contains(QLatin1Char(',')) ||
        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
               QLatin1Char('"');
    return text;
}
} // namespace

QString entrySummary(const EntryRecord &e)
{
    // Position matches the weekday index, 0 being Monday: flags 0 and 2 give 周一三, and no flags
    // leave a bare 周.
    static const QString names = QStringLiteral("一二三四五六日");
    QString days;
    for (int d = 0; d < 7; ++d)
        if (e.weekdays[d])
            days += names.at(d);
    // One arg call fills all the places in a single pass; chained calls would expand a "%1"
    // occurring inside a name or path.
    return QStringLiteral("%1-%2 %3 %4 %5 周%6 %7")
        .arg(e.playtime, e.endtime, e.name, e.filepath, e.playmodel, days,
             Values::weatherShown(e.weather.toString()));
}

void ensureTable(QSqlDatabase &db)
{
    // Looked up first: a server would note each "if not exists" that finds it there.
    if (db.tables().contains(QStringLiteral("changelog"), Qt::CaseInsensitive))
        return;
    // The engines spell a self-numbering key differently. Reading the newest rows relies on ids
    // that grow with each insert.
    const QString key = db.driverName().startsWith(QLatin1String("QPSQL"))
                            ? QStringLiteral("id serial primary key")
                            : QStringLiteral("id integer primary key autoincrement");
    // "if not exists" still matters after the lookup, as another PC may create the table in
    // between.
    SqlStatement::exec(db, QStringLiteral("create table if not exists changelog (%1, happened "
                                          "varchar(19) not null, who text, origin text, what "
                                          "text, beforetext text, aftertext text)")
                               .arg(key));
}

void append(QSqlDatabase &db, const Row &row)
{
    // The id is left to the engine, and the time is stored as the caller gives it.
    SqlStatement::exec(db,
                       QStringLiteral("insert into changelog (happened, who, origin, what, "
                                      "beforetext, aftertext) values (:t, :w, :o, :x, :b, :a)"),
                       {{QStringLiteral(":t"), row.happened},
                        {QStringLiteral(":w"), row.who},
                        {QStringLiteral(":o"), row.origin},
                        {QStringLiteral(":x"), row.what},
                        {QStringLiteral(":b"), row.before},
                        {QStringLiteral(":a"), row.after}});
}

QList<Row> latest(const QSqlDatabase &db, int limit)
{
    QList<Row> out;
    // Sorted by id, not by time, so a clock set back doesn't reorder the record.
    for (const QSqlRecord &r : SqlStatement::fetchAll(
             db, QStringLiteral("select * from changelog order by id desc limit :n"),
             {{QStringLiteral(":n"), limit}}))
        out.append({r.value(QStringLiteral("happened")).toString(),
                    r.value(QStringLiteral("who")).toString(),
                    r.value(QStringLiteral("origin")).toString(),
                    r.value(QStringLiteral("what")).toString(),
                    r.value(QStringLiteral("beforetext")).toString(),
                    r.value(QStringLiteral("aftertext")).toString()});
    return out;
}

QByteArray toCsv(const QList<Row> &rows)
{
    QString out = QStringLiteral("时间,操作者,来源,内容,修改前,修改后\r\n");
    // Every row ends in CRLF, the last included; no rows leave just the header.
    for (const Row &r : rows)
        out += QStringList{csvCell(r.happened), csvCell(r.who),    csvCell(r.origin),
                           csvCell(r.what),     csvCell(r.before), csvCell(r.after)}
                   .join(QLatin1Char(',')) +
               QStringLiteral("\r\n");
    return QByteArrayLiteral("\xEF\xBB\xBF") + out.toUtf8();
}

} // namespace ChangeRecord
