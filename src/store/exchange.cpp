/*
 * Turns timetables into CSV or JSON and back, and moves them between the store and these forms.
 * Both parsers fill a Parsed: a fault of the whole file goes into its error and ends the reading,
 * a fault of one row goes into refused with its row number and reading goes on. Rows that can be
 * read pass through take(), which applies the same check as EntryQuery::post() and files them
 * under their timetable. importTimetables() asks importRefusal() first, so one refused row keeps
 * the whole file out, and then writes everything in one transaction.
 */
#include "store/exchange.h"

#include "base/textrules.h"
#include "store/entrycheck.h"
#include "store/sqlstatement.h"
#include "store/storeerror.h"
#include "store/tdm.h"
#include "store/values.h"
#include "store/zonetables.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMetaType>
#include <QSet>
#include <QStringDecoder>

namespace
{
// Monday first, as in EntryRecord::weekdays. The names are JSON keys and also the column and
// placeholder names in kInsert.
const char *const kWeekdays[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                  "Friday", "Saturday", "Sunday"};
const QString kYes = QStringLiteral("√");

// CSV column order.
enum Column {
    // The values index the cells of a record and, up to Stoptime, the list of csvHeadings(), so
    // this order, the headings and the order of writing in toCsv() must change together. Monday is
    // 5, which makes Txtplay 12, Stoptime 17 and Zones 18.
    TimetableColumn,
    Name,
    Playtime,
    Endtime,
    Filepath,
    Monday, // .. Sunday follow
    Txtplay = Monday + 7,
    Playmodel,
    Dumpplay,
    Isstop,
    Weather,
    Stoptime,
    Zones,
    ColumnCount
};

// A cell that a spreadsheet would take for a formula ("=HYPERLINK(...)", "+1:00:00", "@SUM",
// or one of these behind a tab or a line break) is written behind an apostrophe, which makes
// the spreadsheet show it as text; so is a cell that itself begins with an apostrophe, so that
// reading it back only ever removes the one written here. Every column is written so, the
// times and the interval too: the entry check lets "-1:00:00" or a tab before a time through,
// and the reader takes the apostrophe off before it reads any cell, so no column breaks.
bool startsLikeAFormula(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r' ||
           c == u'\'';
}

QString asSpreadsheetText(const QString &text)
{
    return startsLikeAFormula(text) ? QLatin1Char('\'') + text : text;
}

QString fromSpreadsheetText(const QString &cell)
{
    // Only one apostrophe goes: "=A1" is written as "'=A1" and "'x" as "''x", and both come back
    // as they were.
    return cell.startsWith(QLatin1Char('\'')) ? cell.mid(1) : cell;
}

QString csvField(const QString &text)
{
    // The last condition quotes a field with blanks at either end, which some readers would trim
    // if it stood bare.
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) &&
        text.trimmed() == text)
        return text;
    // Quotes inside are doubled before the outer pair is added, so 5"x becomes "5""x"; the other
    // way round the outer pair would be doubled too.
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString yesNoText(bool value)
{
    return value ? kYes : QString();
}

// Gives nothing for a text that is neither yes nor no, so that the caller refuses the row instead
// of guessing. Empty counts as no because yesNoText() writes it so.
std::optional<bool> readYesNo(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == kYes || t == QLatin1String("1") || t == QLatin1String("true") || t == u"是")
        return true;
    if (t.isEmpty() || t == QLatin1String("0") || t == QLatin1String("false") || t == u"否")
        return false;
    return std::nullopt;
}

// RFC 4180 records: fields split at commas, quoted fields may hold commas, doubled quotes and
// line breaks. Returns false on a quote left open or text after a closing quote.
bool splitCsv(const QString &text, QList<QStringList> &records, QString *error)
{
    // One pass over the characters with two states. Inside quotes everything but a quote is taken
    // as it stands; outside, a comma ends the field and a line break the record. The line
    // a,"b,""c" gives two fields, a and b,"c
    QStringList record;
    QString field;
    bool quoted = false;    // inside quotes
    bool wasQuoted = false; // the current field was quoted and has been closed
    bool any = false;       // the current record has begun
    int line = 1;
    int quoteLine = 0; // the line on which the open quote began
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote stands for one quote in the text. The second is skipped, or it
                // would close the field.
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                    wasQuoted = true;
                }
            } else {
                // Breaks inside a field count as well, so that a later error names the right line
                // of the file.
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
            wasQuoted = false;
            any = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF is one line end; without the skip the LF would raise the line count a second
            // time.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            // A blank line has begun nothing and gives no record, while a line with a single comma
            // has set `any` and gives two empty fields.
            if (any || !field.isEmpty() || wasQuoted) {
                record << field;
                records << record;
            }
            record.clear();
            field.clear();
            wasQuoted = false;
            any = false;
            ++line;
        } else if (c == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
            // A quote opens a quoted field only as its first character; further on, as in 5"x, it
            // is an ordinary character.
            quoted = true;
            quoteLine = line;
            any = true;
        } else if (wasQuoted) {
            *error = QStringLiteral("第%1行: 引号后面还有文字").arg(line);
            return false;
        } else {
            field += c;
            any = true;
        }
    }
    // An open quote swallows the rest of the text, so the error names the line where it began and
    // not the last one.
    if (quoted) {
        *error = QStringLiteral("第%1行: 引号没有结束").arg(quoteLine);
        return false;
    }
    // The last record need not end in a line break.
    if (any || !field.isEmpty() || wasQuoted) {
        record << field;
        records << record;
    }
    return true;
}

// The entry check reads only the first eight characters of a time. A file is outside input: its
// time must be exactly "hh:nn:ss" once its surrounding blanks are gone, so that nothing behind it
// ("10:00:00\0x") reaches the store, the day plan's text comparisons or the next export.
bool timeHasNothingAfter(const QString &time)
{
    constexpr int kTimeLength = 8;
    // Shorter texts pass here and are left to the entry check, which asks for at least eight
    // characters; the two tests together let through exactly eight.
    return time.size() <= kTimeLength;
}

// Checks a row with the entry check and files it, or records why it is refused. The times are
// kept without their surrounding blanks, as the check reads them.
void take(Exchange::Parsed &parsed, const QString &timetable, EntryRecord entry, int row,
          const QString &zones)
{
    entry.scheduling = timetable;
    // Trimmed before the length is tested: a time with one blank on each side has ten characters
    // and is still accepted as eight.
    entry.playtime = trimBlanks(entry.playtime);
    entry.endtime = trimBlanks(entry.endtime);
    if (!timeHasNothingAfter(entry.playtime) || !timeHasNothingAfter(entry.endtime)) {
        parsed.refused << Exchange::Refusal{row, EntryCheck::kFormatMessage};
        return;
    }
    const EntryVerdict verdict = Q_mp3BeforePost(entry);
    if (!verdict) {
        parsed.refused << Exchange::Refusal{row, verdict.message};
        return;
    }
    EntryRecord checked = verdict.row;
    // The name is held once, in Timetable::name, so that an import under a new name need not touch
    // the entries.
    checked.scheduling.clear();
    for (Exchange::Timetable &t : parsed.timetables) {
        if (t.name == timetable) {
            // zones runs parallel to entries by index. With 3 entries and 1 zone text, two empty
            // ones are added, and the new text then lands at index 3 beside the new entry. Filling
            // up after the entry is appended would put it one place too far.
            while (t.zones.size() < t.entries.size())
                t.zones << QString();
            t.entries << checked;
            t.zones << zones;
            return;
        }
    }
    // The first accepted row of a name creates its timetable, so the rows of one timetable need
    // not stand together in a CSV file. A CSV timetable whose rows are all refused is not listed.
    parsed.timetables << Exchange::Timetable{timetable, {checked}, {zones}};
}

QJsonValue jsonText(const QVariant &value)
{
    // JSON keeps a null apart from an empty text, which a CSV cell cannot do.
    return value.isNull() ? QJsonValue() : QJsonValue(value.toString());
}

// The placeholders are bound in importTimetables(). EntryQuery's insert names the same columns, so
// a change to sch_det concerns both statements.
const QString kInsert = QStringLiteral(
    "insert into sch_det (name,playtime,endtime,filepath,Monday,Tuesday,Wednesday,Thursday,"
    "Friday,Saturday,Sunday,txtplay,playmodel,dumpplay,isstop,scheduling,weather,stoptime) "
    "values (:name,:playtime,:endtime,:filepath,:Monday,:Tuesday,:Wednesday,:Thursday,:Friday,"
    ":Saturday,:Sunday,:txtplay,:playmodel,:dumpplay,:isstop,:scheduling,:weather,:stoptime)");

QVariant orTypedNull(const QVariant &value, QMetaType::Type type)
{
    return value.isNull() ? QVariant(QMetaType(type)) : value;
}
} // namespace

const QString Exchange::kZoneHeading = QStringLiteral("播放区域");

std::optional<Exchange::Format> Exchange::formatOfPath(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv"))
        return Format::Csv;
    if (suffix == QLatin1String("json"))
        return Format::Json;
    return std::nullopt;
}

QStringList Exchange::csvHeadings()
{
    // In the order of Column up to Stoptime. The zone heading is missing on purpose: toCsv()
    // appends it and parseCsv() takes it off before comparing, so that files without it still
    // match.
    return {QStringLiteral("作息时间表"), QStringLiteral("主题"),     QStringLiteral("开始时间"),
            QStringLiteral("结束时间"),   QStringLiteral("播放内容"), QStringLiteral("星期一"),
            QStringLiteral("星期二"),     QStringLiteral("星期三"),   QStringLiteral("星期四"),
            QStringLiteral("星期五"),     QStringLiteral("星期六"),   QStringLiteral("星期日"),
            QStringLiteral("文本播放"),   QStringLiteral("播放模式"), QStringLiteral("循环播放"),
            QStringLiteral("停止标记"),   QStringLiteral("天气"),     QStringLiteral("重复间隔")};
}

QByteArray Exchange::toCsv(const QList<Timetable> &timetables)
{
    QString out = (csvHeadings() << kZoneHeading).join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const Timetable &t : timetables) {
        // The timetable's name is repeated in each of its rows, so a timetable without entries
        // leaves no trace in CSV; toJson() keeps it with an empty list.
        for (int i = 0; i < t.entries.size(); ++i) {
            const EntryRecord &e = t.entries.at(i);
            QStringList f;
            f << t.name << e.name << e.playtime << e.endtime << e.filepath;
            for (bool day : e.weekdays)
                f << yesNoText(day);
            f << yesNoText(e.txtplay) << e.playmodel << yesNoText(e.dumpplay) << yesNoText(e.isstop)
              << e.weather.toString()
              << (e.stoptime.isNull() ? QString() : QString::number(e.stoptime.toInt()))
              << t.zonesOf(i);
            // The apostrophe belongs to the cell's text and so comes before the quoting: =A,B
            // becomes '=A,B and then "'=A,B". parseCsv() undoes the two in the reverse order.
            for (QString &field : f)
                field = csvField(asSpreadsheetText(field));
            out += f.join(QLatin1Char(',')) + QStringLiteral("\r\n");
        }
    }
    // The byte order mark tells spreadsheets that the text is UTF-8.
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

QByteArray Exchange::toJson(const QList<Timetable> &timetables)
{
    QJsonArray list;
    for (const Timetable &t : timetables) {
        QJsonArray entries;
        for (int i = 0; i < t.entries.size(); ++i) {
            const EntryRecord &e = t.entries.at(i);
            QJsonObject o{{QStringLiteral("name"), e.name},
                          {QStringLiteral("playtime"), e.playtime},
                          {QStringLiteral("endtime"), e.endtime},
                          {QStringLiteral("filepath"), e.filepath},
                          {QStringLiteral("txtplay"), e.txtplay},
                          {QStringLiteral("playmodel"), e.playmodel},
                          {QStringLiteral("dumpplay"), e.dumpplay},
                          {QStringLiteral("isstop"), e.isstop},
                          {QStringLiteral("weather"), jsonText(e.weather)},
                          {QStringLiteral("stoptime"),
                           e.stoptime.isNull() ? QJsonValue() : QJsonValue(e.stoptime.toInt())}};
            for (int d = 0; d < 7; ++d)
                o.insert(QLatin1String(kWeekdays[d]), e.weekdays[d]);
            const QString zones = t.zonesOf(i);
            // An entry without zones gets no key at all, which parseJson() reads like an empty
            // list. The text is split at the same mark with which parseJson() joins the names
            // again.
            if (!zones.isEmpty())
                o.insert(QStringLiteral("zones"),
                         QJsonArray::fromStringList(zones.split(QStringLiteral("、"))));
            entries << o;
        }
        list << QJsonObject{{QStringLiteral("name"), t.name}, {QStringLiteral("entries"), entries}};
    }
    // parseJson() refuses a file whose "tolvane" value is not 1, so the number here and the one
    // tested there belong together.
    const QJsonObject root{{QStringLiteral("tolvane"), 1}, {QStringLiteral("timetables"), list}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QByteArray Exchange::write(const QList<Timetable> &timetables, Format format)
{
    return format == Format::Csv ? toCsv(timetables) : toJson(timetables);
}

Exchange::Parsed Exchange::parseCsv(const QByteArray &bytes)
{
    Parsed parsed;
    QByteArray body = bytes;
    // The mark is not part of the first heading. A file without it is read the same way.
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    // The whole file is decoded in one call, so no state has to be carried over to a next one.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    // Bytes that are not UTF-8 do not stop decode(), which puts replacement characters in their
    // place; without this test those would end up in names and paths.
    if (decoder.hasError()) {
        parsed.error = QStringLiteral("文件不是UTF-8编码 (请在表格程序中另存为 CSV UTF-8)");
        return parsed;
    }
    QList<QStringList> records;
    if (!splitCsv(text, records, &parsed.error))
        return parsed;
    if (records.isEmpty()) {
        parsed.error = QStringLiteral("文件是空的");
        return parsed;
    }
    QStringList headings = records.first();
    for (QString &h : headings)
        h = h.trimmed();
    // Files of versions without zones have no zone column.
    const bool withZones = !headings.isEmpty() && headings.last() == kZoneHeading;
    if (withZones)
        headings.removeLast();
    // Zones is 18, which is also the number of columns in front of it; ColumnCount is 19. The
    // heading line thus decides how many cells the rows must have.
    const int columns = withZones ? int(ColumnCount) : int(Zones);
    // Once the lists differ the file is refused in any case; the loops only look for the clearest
    // message. A missing heading is named first, then an unknown one. If neither is found, the
    // order is wrong or a heading is repeated.
    if (headings != csvHeadings()) {
        for (const QString &wanted : csvHeadings()) {
            if (!headings.contains(wanted)) {
                parsed.error = QStringLiteral("缺少列: %1").arg(wanted);
                return parsed;
            }
        }
        for (const QString &h : headings) {
            if (!csvHeadings().contains(h)) {
                parsed.error = QStringLiteral("多余的列: %1").arg(h);
                return parsed;
            }
        }
        parsed.error = QStringLiteral("列的顺序不对, 应为: %1").arg(csvHeadings().join(u','));
        return parsed;
    }
    for (int r = 1; r < records.size(); ++r) {
        QStringList f = records.at(r);
        // Done for the whole row before a cell is read, so that a time written as "'-1:00:00"
        // reaches the entry check as "-1:00:00".
        for (QString &cell : f)
            cell = fromSpreadsheetText(cell);
        // The heading line is row 1, so the first entry is row 2. Records are counted, so a line
        // break inside a quoted cell does not raise the number.
        const int row = r + 1;
        // The accesses by Column below rely on this test; a shorter row would be read past its
        // end.
        if (f.size() != columns) {
            parsed.refused << Refusal{
                row, QStringLiteral("有%1列, 应为%2列").arg(f.size()).arg(columns)};
            continue;
        }
        EntryRecord e;
        // Holds the first fault found in the row; later ones do not replace it, and the row is
        // refused once its cells have been read.
        QString bad;
        auto flag = [&](int column, bool &target) {
            const std::optional<bool> v = readYesNo(f.at(column));
            if (v)
                target = *v;
            else if (bad.isEmpty())
                bad = QStringLiteral("%1: \"%2\" 应为 √ 或空")
                          .arg(csvHeadings().at(column), f.at(column));
        };
        e.name = f.at(Name);
        e.playtime = f.at(Playtime);
        e.endtime = f.at(Endtime);
        e.filepath = f.at(Filepath);
        for (int d = 0; d < 7; ++d)
            flag(Monday + d, e.weekdays[d]);
        flag(Txtplay, e.txtplay);
        e.playmodel = f.at(Playmodel);
        flag(Dumpplay, e.dumpplay);
        flag(Isstop, e.isstop);
        // An empty cell leaves the weather null, so an empty text that was exported to CSV comes
        // back as null.
        if (!f.at(Weather).isEmpty())
            e.weather = f.at(Weather);
        const QString stop = f.at(Stoptime).trimmed();
        // An empty cell leaves stoptime null; whether the entry needs an interval is decided by
        // the entry check in take(). Texts such as "2.5" or a number too large for an int fail in
        // toInt() and refuse the row.
        if (!stop.isEmpty()) {
            bool ok = false;
            const int value = stop.toInt(&ok);
            if (ok)
                e.stoptime = value;
            else if (bad.isEmpty())
                bad = QStringLiteral("%1: \"%2\" 不是整数").arg(csvHeadings().at(Stoptime), stop);
        }
        const QString timetable = trimBlanks(f.at(TimetableColumn));
        if (bad.isEmpty() && timetable.isEmpty())
            bad = QStringLiteral("作息时间表的名称是空的");
        if (!bad.isEmpty()) {
            parsed.refused << Refusal{row, bad};
            continue;
        }
        take(parsed, timetable, e, row, withZones ? f.at(Zones).trimmed() : QString());
    }
    return parsed;
}

Exchange::Parsed Exchange::parseJson(const QByteArray &bytes)
{
    Parsed parsed;
    QJsonParseError jsonError{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &jsonError);
    if (jsonError.error != QJsonParseError::NoError) {
        parsed.error = QStringLiteral("不是有效的JSON: %1").arg(jsonError.errorString());
        return parsed;
    }
    // Gives an empty object when the document holds an array, so it may be called ahead of the
    // isObject() test.
    const QJsonObject root = doc.object();
    // toInt() gives 0 for a missing or non-numeric value, so such files are refused here along
    // with other numbers.
    if (!doc.isObject() || root.value(QStringLiteral("tolvane")).toInt() != 1 ||
        !root.value(QStringLiteral("timetables")).isArray()) {
        parsed.error = QStringLiteral("不是本程序导出的作息时间表文件");
        return parsed;
    }
    for (const QJsonValue &tv : root.value(QStringLiteral("timetables")).toArray()) {
        const QJsonObject t = tv.toObject();
        // Unlike a bad entry, a bad timetable ends the reading, since without a name its entries
        // could not be filed anywhere.
        if (!tv.isObject() || !t.value(QStringLiteral("name")).isString() ||
            !t.value(QStringLiteral("entries")).isArray()) {
            parsed.error = QStringLiteral("作息时间表应有名称(name)和铃声列表(entries)");
            return parsed;
        }
        const QString timetable = trimBlanks(t.value(QStringLiteral("name")).toString());
        if (timetable.isEmpty()) {
            parsed.error = QStringLiteral("作息时间表的名称是空的");
            return parsed;
        }
        // A timetable is listed even when all its rows are refused, so its name is checked.
        bool listed = false;
        // A name that comes twice in the file is listed once, and take() gathers the entries of
        // both under it.
        for (const Timetable &known : parsed.timetables)
            listed = listed || known.name == timetable;
        if (!listed)
            parsed.timetables << Timetable{timetable, {}};
        const QJsonArray entries = t.value(QStringLiteral("entries")).toArray();
        for (int i = 0; i < entries.size(); ++i) {
            // Rows count from 1 within their own timetable, as JSON entries have no line of their
            // own to point to.
            const int row = i + 1;
            if (!entries.at(i).isObject()) {
                parsed.refused << Refusal{row, QStringLiteral("不是一条铃声")};
                continue;
            }
            const QJsonObject o = entries.at(i).toObject();
            EntryRecord e;
            QString bad;
            // A missing key and a null both leave the field at its default, an empty text. A value
            // of another type, such as the number 7, refuses the row and is not converted.
            auto text = [&](const char *key, QString &target) {
                const QJsonValue v = o.value(QLatin1String(key));
                if (v.isString())
                    target = v.toString();
                else if (!v.isNull() && !v.isUndefined() && bad.isEmpty())
                    bad = QStringLiteral("%1 应为文字").arg(QLatin1String(key));
            };
            // A missing key keeps the default of EntryRecord, so an absent isstop means true,
            // whereas an empty CSV cell means false. A null is refused here, other than for the
            // texts.
            auto flag = [&](const char *key, bool &target) {
                const QJsonValue v = o.value(QLatin1String(key));
                if (v.isBool())
                    target = v.toBool();
                else if (!v.isUndefined() && bad.isEmpty())
                    bad = QStringLiteral("%1 应为 true 或 false").arg(QLatin1String(key));
            };
            text("name", e.name);
            text("playtime", e.playtime);
            text("endtime", e.endtime);
            text("filepath", e.filepath);
            for (int d = 0; d < 7; ++d)
                flag(kWeekdays[d], e.weekdays[d]);
            flag("txtplay", e.txtplay);
            text("playmodel", e.playmodel);
            flag("dumpplay", e.dumpplay);
            flag("isstop", e.isstop);
            const QJsonValue weather = o.value(QStringLiteral("weather"));
            if (weather.isString())
                e.weather = weather.toString();
            else if (!weather.isNull() && !weather.isUndefined() && bad.isEmpty())
                bad = QStringLiteral("weather 应为文字");
            const QJsonValue stop = o.value(QStringLiteral("stoptime"));
            // JSON numbers are doubles, and the comparison lets through only whole ones that fit
            // an int: 5 and 5.0 pass, while for 2.5 toInt() gives 0, which is not equal to 2.5.
            if (stop.isDouble() && stop.toDouble() == static_cast<double>(stop.toInt()))
                e.stoptime = stop.toInt();
            else if (!stop.isNull() && !stop.isUndefined() && bad.isEmpty())
                bad = QStringLiteral("stoptime 应为整数");
            QStringList zoneNames;
            const QJsonValue zones = o.value(QStringLiteral("zones"));
            if (zones.isArray()) {
                for (const QJsonValue &z : zones.toArray()) {
                    if (z.isString())
                        zoneNames << z.toString().trimmed();
                    else if (bad.isEmpty())
                        bad = QStringLiteral("zones 应为文字的列表");
                }
            } else if (!zones.isNull() && !zones.isUndefined() && bad.isEmpty()) {
                bad = QStringLiteral("zones 应为文字的列表");
            }
            if (!bad.isEmpty()) {
                parsed.refused << Refusal{row, bad};
                continue;
            }
            // Blank names are dropped before joining, or the text would hold an empty part between
            // two marks.
            zoneNames.removeAll(QString());
            take(parsed, timetable, e, row, zoneNames.join(QStringLiteral("、")));
        }
    }
    return parsed;
}

Exchange::Parsed Exchange::parse(const QByteArray &bytes, Format format)
{
    return format == Format::Csv ? parseCsv(bytes) : parseJson(bytes);
}

QList<Exchange::Timetable> Exchange::readTimetables(const TDM &tdm, const QString &onlyName)
{
    QList<Timetable> out;
    // The zone tables are read only with a connection; otherwise an empty setup takes their place.
    const ZoneSetup zones = tdm.isConnected() ? ZoneTables::load(tdm.Conn1()) : ZoneSetup{};
    const QString wanted = trimBlanks(onlyName);
    QSet<QString> seen;
    for (const QString &stored : tdm.timetableNames()) {
        const QString name = trimBlanks(stored);
        // Stored names that differ only in surrounding blanks count as one timetable, and the
        // first of them is taken. An empty or blank onlyName selects them all.
        if ((!wanted.isEmpty() && name != wanted) || seen.contains(name))
            continue;
        seen.insert(name);
        Timetable t{name, tdm.entriesOf(name), {}};
        // One text is added for each entry, in the same order, so that the two lists can be read
        // by a common index.
        for (const EntryRecord &e : t.entries)
            t.zones << zones.describe(zones.entryTargets.value(e.id));
        out << t;
    }
    return out;
}

QString Exchange::importRefusal(const TDM &tdm, const Parsed &parsed)
{
    // Comes first because a parse that broke off may have left some timetables behind; they must
    // not be judged as if they were the whole file.
    if (!parsed.ok())
        return parsed.error;
    // The message lists all refused rows at once, so that the file can be corrected in one go.
    if (!parsed.refused.isEmpty()) {
        QStringList lines;
        for (const Refusal &r : parsed.refused)
            lines << QStringLiteral("第%1行: %2").arg(r.row).arg(r.reason);
        return QStringLiteral("有%1行不能导入:\n").arg(parsed.refused.size()) +
               lines.join(QLatin1Char('\n'));
    }
    if (parsed.timetables.isEmpty())
        return QStringLiteral("文件里没有作息时间表");
    // Both sides are compared without surrounding blanks because importTimetables() writes the
    // trimmed name: "A " in the store and "A" in the file are a clash.
    QSet<QString> existing;
    for (const QString &name : tdm.timetableNames())
        existing.insert(trimBlanks(name));
    QSet<QString> inFile;
    for (const Timetable &t : parsed.timetables) {
        const QString name = trimBlanks(t.name);
        if (name.isEmpty())
            return QStringLiteral("作息时间表的名称是空的");
        if (existing.contains(name))
            return QStringLiteral("作息时间表 \"%1\" 已经存在").arg(name);
        if (inFile.contains(name))
            return QStringLiteral("作息时间表 \"%1\" 在文件里出现了两次").arg(name);
        inFile.insert(name);
    }
    // The zones are the store's: a name it does not know would leave the entry silent there.
    ZoneSetup zones;
    for (const Timetable &t : parsed.timetables) {
        for (int i = 0; i < t.entries.size(); ++i) {
            if (t.zonesOf(i).isEmpty())
                continue;
            // Loaded at the first entry that has zones, so a file without them does not touch the
            // zone tables here.
            if (zones.zones.isEmpty())
                zones = ZoneTables::load(tdm.Conn1());
            // Only a trial: the targets are dropped, and importTimetables() parses the same text
            // again when it writes. What counts here is the unknown name for the message.
            QList<ZoneTarget> targets;
            QString unknown;
            if (!zones.parse(t.zonesOf(i), targets, &unknown))
                return QStringLiteral("作息时间表 \"%1\" 的 \"%2\": 没有叫 \"%3\" 的区域或区域组")
                    .arg(trimBlanks(t.name), t.entries.at(i).name, unknown);
        }
    }
    return QString();
}

QString Exchange::importTimetables(TDM &tdm, Parsed parsed, const QString &newName)
{
    // The new name is set ahead of importRefusal(), so that it and not the name in the file is
    // tested against the existing timetables. `parsed` is this method's own copy, so the caller's
    // keeps the old name. A file with an error skips the block and is refused below with its own
    // message.
    if (!newName.isEmpty() && parsed.ok()) {
        if (parsed.timetables.size() != 1)
            return QStringLiteral("只有一个作息时间表的文件才能改名导入");
        parsed.timetables.first().name = newName;
    }
    const QString refusal = importRefusal(tdm, parsed);
    if (!refusal.isEmpty())
        return refusal;
    QSqlDatabase db = tdm.Conn1();
    const ZoneSetup zones = ZoneTables::load(db);
    // Everything from here to commit() belongs together: a StoreError at the last entry leaves the
    // method without committing the timetables and entries inserted before it.
    SqlTransaction transaction(db);
    for (const Timetable &t : parsed.timetables) {
        // The same trimmed name goes into the scheduling table and into the scheduling column of
        // the entries. EntryQuery finds entries by that column, and the field in the record itself
        // was cleared by take().
        const QString name = trimBlanks(t.name);
        SqlStatement::exec(db, QStringLiteral("insert into scheduling (scheduling) values (:aa)"),
                           {{QStringLiteral(":aa"), name}});
        for (int i = 0; i < t.entries.size(); ++i) {
            const EntryRecord &e = t.entries.at(i);
            SqlStatement::Bindings b{
                {QStringLiteral(":name"), e.name},
                {QStringLiteral(":playtime"), e.playtime},
                {QStringLiteral(":endtime"), e.endtime},
                {QStringLiteral(":filepath"), e.filepath},
                {QStringLiteral(":txtplay"), Values::yesNo(e.txtplay)},
                {QStringLiteral(":playmodel"), e.playmodel},
                {QStringLiteral(":dumpplay"), Values::yesNo(e.dumpplay)},
                {QStringLiteral(":isstop"), Values::yesNo(e.isstop)},
                {QStringLiteral(":scheduling"), name},
                {QStringLiteral(":weather"), orTypedNull(e.weather, QMetaType::QString)},
                {QStringLiteral(":stoptime"), orTypedNull(e.stoptime, QMetaType::Int)},
            };
            for (int d = 0; d < 7; ++d)
                b.append({QStringLiteral(":%1").arg(QLatin1String(kWeekdays[d])),
                          Values::yesNo(e.weekdays[d])});
            QSqlQuery insert = SqlStatement::exec(db, kInsert, b);
            // Each target becomes one entry_zone row with its kind as text and an id. The kind for
            // all zones points to no single one, so 0 is stored as its id.
            QList<ZoneTarget> targets;
            // Only an entry with targets needs the id of its new row; the others go on without
            // looking it up.
            if (t.zonesOf(i).isEmpty() || !zones.parse(t.zonesOf(i), targets) || targets.isEmpty())
                continue;
            // Asked for before finish(), which makes the query inactive; after that a driver need
            // not give the id any more.
            QVariant id = insert.lastInsertId();
            insert.finish();
            if (!id.isValid()) {
                // Drivers without last-insert ids: inside this transaction the highest is ours.
                QSqlQuery last =
                    SqlStatement::exec(db, QStringLiteral("select max(id) from sch_det"));
                if (!last.next())
                    throw StoreError(QStringLiteral("读不到新条目的编号"));
                id = last.value(0);
            }
            // Inside this transaction: the file's entries and their zones go in together.
            for (const ZoneTarget &target : targets)
                SqlStatement::exec(
                    db,
                    QStringLiteral("insert into entry_zone (entryid, target, "
                                   "targetid) values (:e, :k, :i)"),
                    {{QStringLiteral(":e"), id.toInt()},
                     {QStringLiteral(":k"),
                      target.kind == ZoneTarget::Kind::All    ? QStringLiteral("all")
                      : target.kind == ZoneTarget::Kind::Zone ? QStringLiteral("zone")
                                                              : QStringLiteral("group")},
                     {QStringLiteral(":i"), target.kind == ZoneTarget::Kind::All ? 0 : target.id}});
        }
    }
    // The empty string returned after the commit means success. A reason against the import comes
    // back as text, a failure of the engine as a StoreError.
    transaction.commit();
    return QString();
}
