/*
 * Stores the emergency presets in table emergency and the history of what happened in
 * emergencylog, turning rows into structs and back. No flag records that an emergency is on:
 * running works it out from the newest start or all-clear row, so the log must be appended to in
 * the order things happen. Reading the log goes by id, not by clock time. The CSV export works on
 * rows already read and needs no database.
 */
#include "store/emergencystore.h"

#include "store/sqlstatement.h"

namespace
{
// Used for writing, reading and the export alike. It keeps neither milliseconds nor a time zone:
// 14:05:09.700 comes back as 14:05:09, taken as local time.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

EmergencyPreset presetFrom(const QSqlRecord &r)
{
    EmergencyPreset p;
    p.id = r.value(QStringLiteral("id")).toInt();
    p.name = r.value(QStringLiteral("name")).toString();
    p.soundFile = r.value(QStringLiteral("soundfile")).toString();
    p.soundText = r.value(QStringLiteral("soundtext")).toString();
    // Tested against zero and not against 1, because savePreset writes true as -1.
    p.toneFirst = r.value(QStringLiteral("tonefirst")).toInt() != 0;
    // A null or negative number reads as 0. savePreset applies the same lower limit, so a preset
    // reads back as it was stored.
    p.repeatMinutes = qMax(0, r.value(QStringLiteral("repeatminutes")).toInt());
    p.clearFile = r.value(QStringLiteral("clearfile")).toString();
    p.clearText = r.value(QStringLiteral("cleartext")).toString();
    return p;
}

EmergencyLogRow logFrom(const QSqlRecord &r)
{
    EmergencyLogRow row;
    // Text that does not fit the format gives an invalid QDateTime; the row is kept with its other
    // fields.
    row.happened =
        QDateTime::fromString(r.value(QStringLiteral("happened")).toString(), kTimeFormat);
    row.name = r.value(QStringLiteral("name")).toString();
    row.event = r.value(QStringLiteral("event")).toString();
    row.origin = r.value(QStringLiteral("origin")).toString();
    row.drill = r.value(QStringLiteral("drill")).toInt() != 0;
    return row;
}
} // namespace

QList<EmergencyPreset> EmergencyLog::presets(const QSqlDatabase &db)
{
    QList<EmergencyPreset> list;
    for (const QSqlRecord &r :
         SqlStatement::fetchAll(db, QStringLiteral("select * from emergency order by id")))
        list << presetFrom(r);
    return list;
}

std::optional<EmergencyPreset> EmergencyLog::preset(const QSqlDatabase &db, const QString &name)
{
    const QList<QSqlRecord> found =
        SqlStatement::fetchAll(db, QStringLiteral("select * from emergency where name = :name"),
                               {{QStringLiteral(":name"), name}});
    if (found.isEmpty())
        return std::nullopt;
    return presetFrom(found.first());
}

// An id of 0 marks a preset not yet stored, which is inserted; any other id updates that row, so a
// preset can be renamed. An id that matches no row changes nothing and raises no error.
void EmergencyLog::savePreset(const QSqlDatabase &db, EmergencyPreset &preset)
{
    const SqlStatement::Bindings values = {
        {QStringLiteral(":name"), preset.name},
        {QStringLiteral(":file"), preset.soundFile},
        {QStringLiteral(":text"), preset.soundText},
        {QStringLiteral(":tone"), preset.toneFirst ? -1 : 0},
        {QStringLiteral(":repeat"), qMax(0, preset.repeatMinutes)},
        {QStringLiteral(":clearfile"), preset.clearFile},
        {QStringLiteral(":cleartext"), preset.clearText},
    };
    if (preset.id == 0) {
        SqlStatement::exec(db,
                           QStringLiteral("insert into emergency (name, soundfile, soundtext, "
                                          "tonefirst, repeatminutes, clearfile, cleartext) values "
                                          "(:name, :file, :text, :tone, :repeat, :clearfile, "
                                          ":cleartext)"),
                           values);
        // The insert leaves the id to the engine, so it is read back by name, which relies on the
        // name belonging to one preset. With the id filled in, saving the same object again
        // updates its row instead of adding another.
        const std::optional<EmergencyPreset> saved = EmergencyLog::preset(db, preset.name);
        if (saved)
            preset.id = saved->id;
        return;
    }
    // The id goes into a copy because the insert has no :id placeholder; the shared list holds
    // just the values both statements use.
    SqlStatement::Bindings withId = values;
    withId.append({QStringLiteral(":id"), preset.id});
    SqlStatement::exec(db,
                       QStringLiteral("update emergency set name = :name, soundfile = :file, "
                                      "soundtext = :text, tonefirst = :tone, repeatminutes = "
                                      ":repeat, clearfile = :clearfile, cleartext = :cleartext "
                                      "where id = :id"),
                       withId);
}

// Log rows carry the preset's name and not its id, so the history still reads the same after the
// preset is gone.
void EmergencyLog::removePreset(const QSqlDatabase &db, int id)
{
    SqlStatement::exec(db, QStringLiteral("delete from emergency where id = :id"),
                       {{QStringLiteral(":id"), id}});
}

void EmergencyLog::append(const QSqlDatabase &db, const EmergencyLogRow &row)
{
    SqlStatement::exec(db,
                       QStringLiteral("insert into emergencylog (happened, name, event, origin, "
                                      "drill) values (:happened, :name, :event, :origin, :drill)"),
                       {{QStringLiteral(":happened"), row.happened.toString(kTimeFormat)},
                        {QStringLiteral(":name"), row.name},
                        {QStringLiteral(":event"), row.event},
                        {QStringLiteral(":origin"), row.origin},
                        {QStringLiteral(":drill"), row.drill ? -1 : 0}});
}

QList<EmergencyLogRow> EmergencyLog::rows(const QSqlDatabase &db)
{
    QList<EmergencyLogRow> list;
    for (const QSqlRecord &r :
         SqlStatement::fetchAll(db, QStringLiteral("select * from emergencylog order by id")))
        list << logFrom(r);
    return list;
}

std::optional<EmergencyLogRow> EmergencyLog::running(const QSqlDatabase &db)
{
    // Repeat rows are filtered out, so they cannot hide the start before them: start, repeat,
    // repeat still finds the start. Sorting by id keeps the answer right when the clock is set
    // back between two events.
    const QList<QSqlRecord> last = SqlStatement::fetchAll(
        db,
        QStringLiteral("select * from emergencylog where event in (:start, :clear) "
                       "order by id desc limit 1"),
        {{QStringLiteral(":start"), kStart}, {QStringLiteral(":clear"), kAllClear}});
    if (last.isEmpty())
        return std::nullopt;
    EmergencyLogRow row = logFrom(last.first());
    // The newest of the two kinds is an all-clear, so whatever started before it has ended. A
    // drill counts like a real start; the returned row's drill field tells them apart.
    if (row.event != kStart)
        return std::nullopt;
    return row;
}

namespace
{
// Quotes a field only if it holds a comma, a quote or a line break. Hall "A", east becomes "Hall
// ""A"", east".
QString csvField(const QString &value)
{
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    // Inner quotes are doubled before the outer pair is added; the other way round, the outer pair
    // would be doubled too.
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString eventName(const QString &event)
{
    if (event == EmergencyLog::kStart)
        return QStringLiteral("开始");
    if (event == EmergencyLog::kRepeat)
        return QStringLiteral("重复");
    if (event == EmergencyLog::kAllClear)
        return QStringLiteral("解除");
    // An event without a label here is exported under its stored name, so the row is not lost.
    return event;
}
} // namespace

QByteArray EmergencyLog::csv(const QList<EmergencyLogRow> &rows)
{
    QString text = QStringLiteral("时间,名称,事件,来源,演练\r\n");
    for (const EmergencyLogRow &r : rows) {
        // The order must match the header line above. An invalid time gives an empty first field,
        // which keeps the columns aligned.
        const QStringList fields{r.happened.toString(kTimeFormat), r.name, eventName(r.event),
                                 r.origin, r.drill ? QStringLiteral("是") : QStringLiteral("否")};
        QStringList out;
        for (const QString &f : fields)
            out << csvField(f);
        text += out.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    // The three leading bytes are the UTF-8 byte order mark, by which spreadsheet programs such as
    // Excel recognise the encoding; without it the Chinese text may show garbled.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}
