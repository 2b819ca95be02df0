#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

// The play log: one row for every launch of the schedule, every play by hand and every reading,
// with what came of it. UI thread only.
namespace playlog
{

enum class Trigger { Auto, Manual, Audition };
enum class Outcome {
    Sounded,        // the output carried sound
    Silent,         // it played, but nothing but silence reached the device
    FileMissing,    // the file is not there
    CannotPlay,     // the file is there but could not be opened
    NoDevice,       // no output device
    SpeechNotSetUp, // a reading with no voice set up
    Station,        // a broadcast station: nothing sounds here
    StoppedEarly,   // stopped before it sounded
    Missed,         // due, but never launched
    ZoneLost,       // in zones, and the output of one or more of them was gone
};

QString triggerText(Trigger trigger);  // "自动", "手动", "试听", as stored
QString triggerShown(Trigger trigger); // the same in the interface's language
// The stored form, one word each: "sounded", "silent", "missing", "cannotplay", "nodevice",
// "nospeech", "station", "stopped", "missed", "zonelost".
QString outcomeKey(Outcome outcome);
bool outcomeFromKey(const QString &key, Outcome *out);
// What the operator reads: "已播放", "无声", "文件不存在", "不能播放", "没有声音设备",
// "语音未设置", "电台", "提前停止", "错过", "区域输出不可用".
// They are the log's own texts (the CSV export, the messages compared by tests); a window shows
// outcomeShown(), the same in the interface's language.
QString outcomeText(Outcome outcome);
QString outcomeShown(Outcome outcome);
// Whether the outcome is one the operator must be told of.
bool isFailure(Outcome outcome);

struct Record {
    QString key; // unique per launch
    QDateTime launched;
    QString timetable;
    int entryId = 0; // 0 for a play by hand
    QString subject;
    QString source;
    Trigger trigger = Trigger::Auto;
    Outcome outcome = Outcome::Sounded;
    int delayMs = -1; // from the launch to the first sound; -1 when it never sounded
    int peak = -1;    // the highest level, 0..32768; -1 when nothing was measured
    QDateTime ended;  // invalid while it plays on
    QString detail;   // the reason of a failure, for the operator
    QString site;     // the bell PC that made it, on a store shared by several; else empty
    // A launch in zones: each zone with its outcome, "东楼:已播放、西楼:区域输出不可用"
    // (zoneOutcomes); empty for the default output.
    QString zones;
};

// The zones' part of a record: each zone's name with what came of it there; the zones that
// started the launch share its outcome `started` (their streams are proved together).
QString zoneOutcomes(const QStringList &started, Outcome startedOutcome, const QStringList &lost);

// "今天: 41 次成功, 1 次无声, 0 次错过" over `rows` (one day's), with ", 2 次失败" added when
// other failures happened.
QString daySummary(const QList<Record> &rows);

// The rows as CSV for spreadsheet programs: UTF-8 with a byte-order mark, a heading line, CRLF
// line ends, every field quoted with inner quotes doubled.
QByteArray toCsv(const QList<Record> &rows);
// The CSV keeps the stored texts in any language; a window shows shownHeadings() over
// shownFields(), whose source prefix, way and outcome are in the interface's language.
QStringList csvHeadings();
QStringList csvFields(const Record &record);
enum Column {
    Launched,
    Timetable,
    EntryId,
    Subject,
    Source,
    Way,
    Result,
    Delay,
    Peak,
    Ended,
    Detail
};
QStringList shownHeadings();
QStringList shownFields(const Record &record);

} // namespace playlog

// Writes the log through a queue: add() and finish() return at once, and a writer thread of
// its own, with its own connection to the same file, writes the queue in one transaction at
// most once a second, so a slow or locked disk never holds up the tick. A refused batch is kept
// and tried again a second later; the destructor writes what is still queued. The table is
// created on an older database when the log is built. The methods are for the thread that made
// the log.
class PlayLog : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultKeepDays = 400;
    static constexpr int kFlushIntervalMs = 1000;
    // How long the writer waits for a database another connection holds locked, each try.
    static constexpr int kBusyTimeoutMs = 5000;
    // Tries of the last batch at exit before what is left is given up (and reported).
    static constexpr int kExitTries = 3;

    // Throws StoreError when the table cannot be made.
    explicit PlayLog(QSqlDatabase db, QObject *parent = nullptr);
    ~PlayLog() override; // writes what is still queued

    // Rows added without a site get this one (the PC's name on a shared store).
    void setSite(const QString &site) { m_site = site; }
    void add(const playlog::Record &record);
    // The launch `key` ended at `ended`; `peak` (when >= 0) replaces the one written.
    void finish(const QString &key, const QDateTime &ended, int peak);

    // Has the writer try the queue now and waits for that try. False (and the queue kept) when
    // it failed; lastError() says why.
    bool flush();
    int queued() const;
    QString lastError() const;
    // The writer's wait for a locked database, from its next batch on.
    void setBusyTimeoutMs(int ms);
    // A batch is being written now (the writer may be waiting for a lock).
    bool writing() const;
    // Batches the writer has tried so far, written or refused.
    int writeTries() const;

    // Has the writer write the run stamp file `path` (runstamp): `ran` and the highest entry id
    // of the store, read on the writer's connection. A request not yet written is replaced by a
    // newer one; the destructor writes the last. The file keeps what it held when the write fails.
    void stampRun(const QString &path, const QDateTime &ran);
    // Stamps the writer has written so far (tests wait on it).
    int stampsWritten() const;

    // Deletes the rows launched before `today` minus `keepDays` days; the number deleted, -1 on
    // failure. The queue is written first.
    int prune(const QDate &today, int keepDays = kDefaultKeepDays);

    // The rows launched on the days from..to (both included), oldest first, those still queued
    // included.
    QList<playlog::Record> rows(const QDate &from, const QDate &to);

signals:
    // After every written batch (tests and the log window follow it).
    void written();

private:
    struct Op {
        bool insert = true;
        playlog::Record record; // the row to insert; for a finish: key, ended and peak
    };
    class Writer;
    void enqueue(Op op);

    QSqlDatabase m_db;
    std::unique_ptr<Writer> m_writer;
    QString m_lastError; // of the reads and the pruning
    QString m_site;
};
