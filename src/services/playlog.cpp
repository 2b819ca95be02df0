#include "services/playlog.h"

#include "store/schema.h"
#include "store/sqlstatement.h"
#include "store/storeerror.h"

#include <QSqlRecord>

namespace
{
const char *const kStampFormat = "yyyy-MM-dd HH:mm:ss.zzz";

QString stamp(const QDateTime &t)
{
    return t.isValid() ? t.toString(QLatin1String(kStampFormat)) : QString();
}

QDateTime fromStamp(const QString &text)
{
    return text.isEmpty() ? QDateTime() : QDateTime::fromString(text, QLatin1String(kStampFormat));
}

struct OutcomeName {
    playlog::Outcome outcome;
    const char *key;
    const char *text;
};

const OutcomeName kOutcomes[] = {
    {playlog::Outcome::Sounded, "sounded", "已播放"},
    {playlog::Outcome::Silent, "silent", "无声"},
    {playlog::Outcome::FileMissing, "missing", "文件不存在"},
    {playlog::Outcome::CannotPlay, "cannotplay", "不能播放"},
    {playlog::Outcome::NoDevice, "nodevice", "没有声音设备"},
    {playlog::Outcome::SpeechNotSetUp, "nospeech", "语音未设置"},
    {playlog::Outcome::Station, "station", "电台"},
    {playlog::Outcome::StoppedEarly, "stopped", "提前停止"},
    {playlog::Outcome::Missed, "missed", "错过"},
};
} // namespace

QString playlog::triggerText(Trigger trigger)
{
    switch (trigger) {
    case Trigger::Auto:
        return QStringLiteral("自动");
    case Trigger::Manual:
        return QStringLiteral("手动");
    case Trigger::Audition:
        return QStringLiteral("试听");
    }
    return QString();
}

QString playlog::outcomeKey(Outcome outcome)
{
    for (const OutcomeName &n : kOutcomes)
        if (n.outcome == outcome)
            return QLatin1String(n.key);
    return QString();
}

bool playlog::outcomeFromKey(const QString &key, Outcome *out)
{
    for (const OutcomeName &n : kOutcomes)
        if (key == QLatin1String(n.key)) {
            *out = n.outcome;
            return true;
        }
    return false;
}

QString playlog::outcomeText(Outcome outcome)
{
    for (const OutcomeName &n : kOutcomes)
        if (n.outcome == outcome)
            return QString::fromUtf8(n.text);
    return QString();
}

bool playlog::isFailure(Outcome outcome)
{
    return outcome != Outcome::Sounded && outcome != Outcome::Station &&
           outcome != Outcome::StoppedEarly;
}

QString playlog::daySummary(const QList<Record> &rows)
{
    int sounded = 0, silent = 0, missed = 0, failed = 0;
    for (const Record &r : rows) {
        if (r.outcome == Outcome::Sounded)
            ++sounded;
        else if (r.outcome == Outcome::Silent)
            ++silent;
        else if (r.outcome == Outcome::Missed)
            ++missed;
        else if (isFailure(r.outcome))
            ++failed;
    }
    QString text = QStringLiteral("今天: %1 次成功, %2 次无声, %3 次错过")
                       .arg(sounded)
                       .arg(silent)
                       .arg(missed);
    if (failed > 0)
        text += QStringLiteral(", %1 次失败").arg(failed);
    return text;
}

QStringList playlog::csvHeadings()
{
    return {QStringLiteral("时间"), QStringLiteral("时间表"),     QStringLiteral("编号"),
            QStringLiteral("项目"), QStringLiteral("来源"),       QStringLiteral("方式"),
            QStringLiteral("结果"), QStringLiteral("延迟(毫秒)"), QStringLiteral("峰值"),
            QStringLiteral("结束"), QStringLiteral("原因")};
}

QStringList playlog::csvFields(const Record &r)
{
    return {stamp(r.launched),
            r.timetable,
            r.entryId > 0 ? QString::number(r.entryId) : QString(),
            r.subject,
            r.source,
            triggerText(r.trigger),
            outcomeText(r.outcome),
            r.delayMs >= 0 ? QString::number(r.delayMs) : QString(),
            r.peak >= 0 ? QString::number(r.peak) : QString(),
            stamp(r.ended),
            r.detail};
}

QByteArray playlog::toCsv(const QList<Record> &rows)
{
    auto line = [](const QStringList &fields) {
        QStringList quoted;
        for (QString f : fields)
            quoted << QLatin1Char('"') + f.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                          QLatin1Char('"');
        return quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    };
    QString text = line(csvHeadings());
    for (const Record &r : rows)
        text += line(csvFields(r));
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

PlayLog::PlayLog(QSqlDatabase db, QObject *parent) : QObject(parent), m_db(db)
{
    Schema::ensurePlayLog(m_db);
    m_timer.setSingleShot(true);
    m_timer.setInterval(kFlushIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!flush())
            m_timer.start(); // the disk may come back: try again in a second
    });
}

PlayLog::~PlayLog()
{
    flush();
}

void PlayLog::enqueue(Op op)
{
    m_queue.append(std::move(op));
    if (!m_timer.isActive())
        m_timer.start();
}

void PlayLog::add(const playlog::Record &r)
{
    enqueue({QStringLiteral("insert into playlog (launchkey, launchdate, launched, timetable, "
                            "entryid, subject, source, startedby, outcome, delayms, peak, ended, "
                            "detail) values (:key, :date, :launched, :timetable, :entryid, "
                            ":subject, :source, :startedby, :outcome, :delayms, :peak, :ended, "
                            ":detail)"),
             {{QStringLiteral(":key"), r.key},
              {QStringLiteral(":date"), r.launched.date().toString(Qt::ISODate)},
              {QStringLiteral(":launched"), stamp(r.launched)},
              {QStringLiteral(":timetable"), r.timetable},
              {QStringLiteral(":entryid"), r.entryId},
              {QStringLiteral(":subject"), r.subject},
              {QStringLiteral(":source"), r.source},
              {QStringLiteral(":startedby"), playlog::triggerText(r.trigger)},
              {QStringLiteral(":outcome"), playlog::outcomeKey(r.outcome)},
              {QStringLiteral(":delayms"), r.delayMs},
              {QStringLiteral(":peak"), r.peak},
              {QStringLiteral(":ended"), stamp(r.ended)},
              {QStringLiteral(":detail"), r.detail}}});
}

void PlayLog::finish(const QString &key, const QDateTime &ended, int peak)
{
    if (peak >= 0)
        enqueue({QStringLiteral("update playlog set ended = :ended, peak = :peak where "
                                "launchkey = :key"),
                 {{QStringLiteral(":ended"), stamp(ended)},
                  {QStringLiteral(":peak"), peak},
                  {QStringLiteral(":key"), key}}});
    else
        enqueue({QStringLiteral("update playlog set ended = :ended where launchkey = :key"),
                 {{QStringLiteral(":ended"), stamp(ended)}, {QStringLiteral(":key"), key}}});
}

bool PlayLog::flush()
{
    if (m_queue.isEmpty())
        return true;
    try {
        SqlTransaction transaction(m_db);
        for (const Op &op : m_queue)
            SqlStatement::exec(m_db, op.sql, op.bindings);
        transaction.commit();
    } catch (const StoreError &e) {
        m_lastError = e.message();
        return false;
    }
    m_queue.clear();
    m_timer.stop();
    emit written();
    return true;
}

int PlayLog::prune(const QDate &today, int keepDays)
{
    if (!flush() || keepDays < 0)
        return -1;
    try {
        SqlTransaction transaction(m_db);
        QSqlQuery q = SqlStatement::exec(
            m_db, QStringLiteral("delete from playlog where launchdate < :cutoff"),
            {{QStringLiteral(":cutoff"), today.addDays(-keepDays).toString(Qt::ISODate)}});
        const int deleted = q.numRowsAffected();
        transaction.commit();
        return deleted;
    } catch (const StoreError &e) {
        m_lastError = e.message();
        return -1;
    }
}

QList<playlog::Record> PlayLog::rows(const QDate &from, const QDate &to)
{
    QList<playlog::Record> out;
    flush();
    QList<QSqlRecord> found;
    try {
        found = SqlStatement::fetchAll(
            m_db,
            QStringLiteral("select * from playlog where launchdate >= :from and launchdate <= "
                           ":to order by launched, id"),
            {{QStringLiteral(":from"), from.toString(Qt::ISODate)},
             {QStringLiteral(":to"), to.toString(Qt::ISODate)}});
    } catch (const StoreError &e) {
        m_lastError = e.message();
        return out;
    }
    for (const QSqlRecord &rec : found) {
        playlog::Record r;
        r.key = rec.value(QStringLiteral("launchkey")).toString();
        r.launched = fromStamp(rec.value(QStringLiteral("launched")).toString());
        r.timetable = rec.value(QStringLiteral("timetable")).toString();
        r.entryId = rec.value(QStringLiteral("entryid")).toInt();
        r.subject = rec.value(QStringLiteral("subject")).toString();
        r.source = rec.value(QStringLiteral("source")).toString();
        const QString by = rec.value(QStringLiteral("startedby")).toString();
        for (playlog::Trigger t :
             {playlog::Trigger::Auto, playlog::Trigger::Manual, playlog::Trigger::Audition})
            if (by == playlog::triggerText(t))
                r.trigger = t;
        playlog::outcomeFromKey(rec.value(QStringLiteral("outcome")).toString(), &r.outcome);
        r.delayMs = rec.value(QStringLiteral("delayms")).toInt();
        r.peak = rec.value(QStringLiteral("peak")).toInt();
        r.ended = fromStamp(rec.value(QStringLiteral("ended")).toString());
        r.detail = rec.value(QStringLiteral("detail")).toString();
        out << r;
    }
    return out;
}
