// Crash runs: crashwriter writes settings and timetable rows through the program's own code and
// is killed with SIGKILL at random moments. After every kill the data directory is opened the
// way the next start opens it, and must hold exactly the state after the last reported write or
// after the one in flight: every settings key, every timetable and every entry row, column by
// column. The writer then goes on from what is on disk.
//
// TOLVANE_CRASH_SEED replays the delays of a run (its seed is printed at the start);
// TOLVANE_CRASH_KILLS sets the number of kills.

#include "crashsteps.h"

#include "base/profilefile.h"
#include "base/settings.h"
#include "store/entryquery.h"
#include "store/schema.h"
#include "store/sqlstatement.h"
#include "store/storeerror.h"
#include "store/tdm.h"
#include "testing/fakedialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

using namespace crashsteps;

namespace
{

const QString kSettingsFile = QStringLiteral("setinfo.ini");

// What the user had in setinfo.ini before any of the writes; it must survive every kill.
const QByteArray kSeededSettings = "; 铃声设置\n"
                                   "[System]\n"
                                   "Pwd=seeded-hash\n"
                                   "unknownKey = keep me\n"
                                   "\n"
                                   "[Other]\n"
                                   "x=1\n";

quint64 seedFromEnvironment()
{
    bool ok = false;
    const quint64 seed = qEnvironmentVariable("TOLVANE_CRASH_SEED").toULongLong(&ok);
    return ok ? seed : QRandomGenerator::system()->generate64();
}

int killsFromEnvironment()
{
    bool ok = false;
    const int kills = qEnvironmentVariableIntValue("TOLVANE_CRASH_KILLS", &ok);
    return ok && kills > 0 ? kills : 80;
}

// The state on disk after the first `position` operations, one line per key, timetable and
// entry.
QStringList expectedState(qint64 position)
{
    const int done = stepOf(position) - 1;     // steps complete
    const int partial = operationOf(position); // operations of the next step complete
    QStringList lines;
    for (int i = 0; i < kSettingCount; ++i) {
        const SettingWrite &w = kSettingWrites[i];
        const int step = i < partial ? done + 1 : done;
        lines << QStringLiteral("setting %1/%2 %3")
                     .arg(QLatin1String(w.section), QLatin1String(w.key),
                          step == 0 ? QStringLiteral("absent") : w.value(step));
    }
    const int timetables = partial > kAddTimetable ? done + 1 : done;
    for (int n = 1; n <= timetables; ++n)
        lines << QStringLiteral("timetable id=%1 name=%2").arg(n).arg(timetableName(n));
    for (int n = 1; n <= done + 1; ++n) {
        EntryRecord e;
        if (n <= done)
            e = updatedEntry(n);
        else if (partial > kAppendEntry)
            e = appendedEntry(n);
        else
            break;
        e.id = n;
        lines << describe(e);
    }
    return lines;
}

// The state after the first `position` operations of the copy sequence: the source timetable
// whole, and the copies that are added and not yet deleted, each with every row of the source.
QStringList expectedCopyState(qint64 position)
{
    using namespace copies;
    QStringList lines = expectedState(0); // the settings keys, none written
    const int added = int((position + 1) / 2);
    const int deleted = qMax(0, int(position / 2) - 1);
    lines << QStringLiteral("timetable id=1 name=%1").arg(sourceName());
    for (int c = deleted + 1; c <= added; ++c)
        lines << QStringLiteral("timetable id=%1 name=%2").arg(c + 1).arg(copyName(c));
    for (int row = 1; row <= kSourceRows; ++row) {
        EntryRecord e = sourceEntry(row);
        e.id = row;
        lines << describe(e);
    }
    for (int c = deleted + 1; c <= added; ++c) {
        for (int row = 1; row <= kSourceRows; ++row) {
            EntryRecord e = copiedEntry(c, row);
            e.id = c * kSourceRows + row;
            lines << describe(e);
        }
    }
    return lines;
}

// Problems of the settings file as a file: it must be UTF-8 as seeded, every line must read as
// a section, a key, a comment or a blank, no key may appear twice in a section, and the seeded
// lines must be there unchanged.
QStringList settingsFileProblems(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot read %1").arg(path)};
    const QByteArray bytes = file.readAll();
    QStringList problems;
    QString decodingCheck = QString::fromUtf8(bytes);
    if (decodingCheck.toUtf8() != bytes)
        problems << QStringLiteral("not UTF-8 any more");
    for (const char *line :
         {"; 铃声设置\n", "Pwd=seeded-hash\n", "unknownKey = keep me\n", "\n[Other]\nx=1\n"}) {
        if (!bytes.contains(line))
            problems << QStringLiteral("the line \"%1\" is gone")
                            .arg(QString::fromUtf8(line).replace(QLatin1Char('\n'), "\\n"));
    }
    static const QRegularExpression keyLine(QStringLiteral("^([^=;\\[][^=]*)=.*$"));
    QString section;
    QSet<QString> keys;
    const QStringList lines = decodingCheck.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.toLower();
            continue;
        }
        const QRegularExpressionMatch m = keyLine.match(line);
        if (!m.hasMatch()) {
            problems << QStringLiteral("line %1 does not parse: %2").arg(i + 1).arg(line);
            continue;
        }
        const QString key = section + QLatin1Char('/') + m.captured(1).trimmed().toLower();
        if (keys.contains(key))
            problems << QStringLiteral("key %1 twice").arg(key);
        keys.insert(key);
    }
    return problems;
}

// Names the next start may find in the data directory besides its two files: the temporary
// files of a settings write or of creating the database, and SQLite's rollback journal.
const QRegularExpression kLeftover(QStringLiteral(
    "^(setinfo\\.ini\\.[0-9a-z]+\\.tmp|draft\\.dat\\.[0-9A-Za-z]{6}\\.new(-journal)?|"
    "draft\\.dat-journal)$"));

// SQLite's test for a journal it must roll back: one whose first byte is not zero. A journal
// killed before its header was synced starts with zeros and is ignored, as the file was not
// touched yet.
bool isHotJournal(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray first = file.read(1);
    return !first.isEmpty() && first.at(0) != 0;
}

struct Observed {
    QStringList state;
    QStringList problems; // anything wrong that the state lines do not show
    bool databaseExists = false;
    bool hotJournal = false; // a rollback journal that the open had to roll back
    int leftovers = 0;
};

// Opens the data directory as the next start does: the settings through Settings and the
// profile layer, the database through the data module. Changes nothing but what SQLite itself
// rolls back.
Observed observe(const QString &dir)
{
    Observed o;
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) {
        if (name == kSettingsFile || name == TDM::kDatabaseFileName)
            continue;
        if (kLeftover.match(name).hasMatch())
            ++o.leftovers;
        else
            o.problems << QStringLiteral("unexpected file %1").arg(name);
    }

    const QString settingsPath = QDir(dir).filePath(kSettingsFile);
    if (!QFileInfo::exists(settingsPath))
        o.problems << QStringLiteral("setinfo.ini is gone");
    else
        o.problems << settingsFileProblems(settingsPath);
    const Settings settings(dir);
    const ProfileFile profile(settingsPath);
    if (settings.readPwd() != QLatin1String("seeded-hash"))
        o.problems << QStringLiteral("Pwd reads %1").arg(settings.readPwd());
    for (const SettingWrite &w : kSettingWrites) {
        const QString section = QLatin1String(w.section);
        const QString key = QLatin1String(w.key);
        o.state << QStringLiteral("setting %1/%2 %3")
                       .arg(section, key,
                            profile.hasKey(section, key) ? w.read(settings)
                                                         : QStringLiteral("absent"));
    }

    const QString journal = QDir(dir).filePath(QStringLiteral("draft.dat-journal"));
    o.hotJournal = isHotJournal(journal);
    o.databaseExists = QFileInfo::exists(QDir(dir).filePath(TDM::kDatabaseFileName));
    if (!o.databaseExists)
        return o;
    TDM dm(dir);
    if (!dm.DataModuleCreate()) {
        o.problems << QStringLiteral("the data module refuses draft.dat: %1").arg(dm.lastError());
        return o;
    }
    try {
        const QList<QSqlRecord> check =
            SqlStatement::fetchAll(dm.Conn1(), QStringLiteral("pragma integrity_check"));
        if (check.size() != 1 || check.first().value(0).toString() != QLatin1String("ok"))
            o.problems << QStringLiteral("integrity_check: %1")
                              .arg(check.isEmpty() ? QString() : check.first().value(0).toString());
        QStringList tips;
        for (const QSqlRecord &r : SqlStatement::fetchAll(
                 dm.Conn1(), QStringLiteral("select remark from reminder order by id")))
            tips << r.value(0).toString();
        if (tips != Schema::starterTips())
            o.problems << QStringLiteral("the starting tips changed");
        for (const QSqlRecord &r : SqlStatement::fetchAll(
                 dm.Conn1(), QStringLiteral("select id, scheduling from scheduling order by id")))
            o.state << QStringLiteral("timetable id=%1 name=%2")
                           .arg(r.value(0).toString(), r.value(1).toString());
        for (const QSqlRecord &r : SqlStatement::fetchAll(
                 dm.Conn1(), QStringLiteral("select * from sch_det order by id")))
            o.state << describe(EntryQuery::fromRecord(r));
    } catch (const StoreError &e) {
        o.problems << QStringLiteral("reading draft.dat: %1").arg(e.message());
    }
    if (isHotJournal(journal))
        o.problems << QStringLiteral("the rollback journal is still hot after the open");
    return o;
}

QString diff(const QStringList &expected, const QStringList &actual)
{
    QStringList lines;
    for (const QString &line : expected)
        if (!actual.contains(line))
            lines << QStringLiteral("missing: ") + line;
    for (const QString &line : actual)
        if (!expected.contains(line))
            lines << QStringLiteral("found:   ") + line;
    if (lines.isEmpty())
        return QStringLiteral("\n    (same lines, other order)");
    // A half-made copy differs in hundreds of rows; the first few tell the story.
    constexpr int kShown = 12;
    const qsizetype more = lines.size() - kShown;
    if (more > 0) {
        lines = lines.mid(0, kShown);
        lines << QStringLiteral("... and %1 more lines").arg(more);
    }
    return QStringLiteral("\n    ") + lines.join(QStringLiteral("\n    "));
}

QString operationName(int operation)
{
    if (operation < kSettingCount)
        return QLatin1String(kSettingWrites[operation].key);
    if (operation == kAddTimetable)
        return QStringLiteral("timetable");
    return operation == kAppendEntry ? QStringLiteral("append") : QStringLiteral("update");
}

struct WriterRun {
    qint64 reported = 0;       // operations done by the writer's last line, or its start position
    bool selfExit = false;     // ended before it was killed
    qint64 firstReportMs = -1; // from the start to its first progress line
    QString log;
};

// Starts the writer at `position`, kills it after `delayMs` (or as soon as it reports its first
// write) and returns what it reported.
WriterRun runAndKill(const QString &dir, qint64 position, const QStringList &mode, int delayMs,
                     bool atFirstReport)
{
    WriterRun run;
    run.reported = position;
    QProcess writer;
    writer.start(QStringLiteral(CRASHWRITER), QStringList{dir, QString::number(position)} + mode);
    if (!writer.waitForStarted(10000)) {
        run.selfExit = true;
        run.log = writer.errorString();
        return run;
    }
    QElapsedTimer clock;
    clock.start();
    // Read while waiting, so a full pipe never holds the writer still.
    QByteArray out;
    while (clock.elapsed() < delayMs && writer.state() == QProcess::Running) {
        writer.waitForReadyRead(int(qMax<qint64>(1, delayMs - clock.elapsed())));
        out += writer.readAllStandardOutput();
        if (run.firstReportMs < 0 && out.contains('\n')) {
            run.firstReportMs = clock.elapsed();
            if (atFirstReport)
                break;
        }
    }
    if (writer.state() != QProcess::Running) {
        run.selfExit = true;
    } else {
        writer.kill();
        writer.waitForFinished(10000);
    }
    out += writer.readAllStandardOutput();
    run.log = QString::fromLocal8Bit(writer.readAllStandardError());
    if (writer.exitStatus() != QProcess::CrashExit)
        run.selfExit = true;

    // Only whole lines count: a line is written in one go, but be strict about it.
    const QList<QByteArray> lines = out.split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i) {
        bool ok = false;
        const qint64 n = lines.at(i).toLongLong(&ok);
        if (!ok || n != run.reported + 1) {
            run.selfExit = true;
            run.log += QStringLiteral("\nprogress line out of order: %1 after %2")
                           .arg(QString::fromLatin1(lines.at(i)))
                           .arg(run.reported);
            break;
        }
        run.reported = n;
    }
    return run;
}

void seedSettings(const QString &dir)
{
    QFile file(QDir(dir).filePath(kSettingsFile));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(kSeededSettings), kSeededSettings.size());
}

class CrashRuns : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_seed = seedFromEnvironment();
        m_random.seed(m_seed);
        std::printf("crash runs: seed %llu (TOLVANE_CRASH_SEED=%llu replays the delays)\n",
                    static_cast<unsigned long long>(m_seed),
                    static_cast<unsigned long long>(m_seed));
        std::fflush(stdout);
        RecordProperty("seed", std::to_string(m_seed));
    }

    int delay(int lowMs, int highMs)
    {
        return std::uniform_int_distribution<int>(lowMs, highMs)(m_random);
    }

    // One kill and the check that follows it. Returns the position found on disk, or -1 after
    // a failure, which keeps the directory for a look.
    qint64 killAndCheck(QTemporaryDir &dir, qint64 position, int delayMs, int kill,
                        bool atFirstReport = false)
    {
        const WriterRun run = runAndKill(dir.path(), position, m_mode, delayMs, atFirstReport);
        m_firstReportMs = run.firstReportMs;
        const QString where = QStringLiteral("kill %1 after %2 ms, seed %3, writer started at %4, "
                                             "last reported %5, directory %6")
                                  .arg(kill)
                                  .arg(delayMs)
                                  .arg(m_seed)
                                  .arg(position)
                                  .arg(run.reported)
                                  .arg(dir.path());
        if (run.selfExit) {
            dir.setAutoRemove(false);
            ADD_FAILURE() << "the writer ended by itself: " << where.toStdString() << "\n"
                          << run.log.toStdString();
            return -1;
        }
        Observed o = observe(dir.path());
        m_hotJournals += o.hotJournal;
        m_leftovers = o.leftovers;
        qint64 found = -1;
        for (qint64 candidate : {run.reported, run.reported + 1}) {
            if (o.state == m_expected(candidate)) {
                found = candidate;
                break;
            }
        }
        // Nothing is written before the data module has opened the database.
        if (!o.databaseExists && found > 0)
            o.problems << QStringLiteral("draft.dat is missing after a completed write");
        if (found < 0 || !o.problems.isEmpty()) {
            dir.setAutoRemove(false);
            QString message = where;
            for (const QString &p : o.problems)
                message += QStringLiteral("\n  ") + p;
            if (found < 0)
                message += QStringLiteral("\n  matches neither the last reported write:") +
                           diff(m_expected(run.reported), o.state) +
                           QStringLiteral("\n  nor the one in flight:") +
                           diff(m_expected(run.reported + 1), o.state);
            ADD_FAILURE() << message.toStdString();
            return -1;
        }
        m_inFlightDone += found != run.reported;
        if (run.reported > position)
            ++m_killsWhileWriting[m_kindOf(run.reported)];
        return found;
    }

    void printSummary(qint64 position)
    {
        QStringList kinds;
        for (auto it = m_killsWhileWriting.cbegin(); it != m_killsWhileWriting.cend(); ++it)
            kinds << QStringLiteral("%1 %2").arg(operationName(it.key())).arg(it.value());
        std::printf("crash runs: %lld operations (%d steps) on disk; killed in flight: %s; "
                    "in-flight write found done %d times; hot journals rolled back %d; "
                    "leftover temporary files at the end %d\n",
                    static_cast<long long>(position), stepOf(position) - 1,
                    qPrintable(kinds.join(QStringLiteral(", "))), m_inFlightDone, m_hotJournals,
                    m_leftovers);
        std::fflush(stdout);
    }

    quint64 m_seed = 0;
    std::mt19937_64 m_random;
    // The writer's sequence: its extra arguments and the state it leaves after n operations.
    QStringList m_mode;
    QStringList (*m_expected)(qint64) = expectedState;
    int (*m_kindOf)(qint64) = operationOf; // which kind of write follows n operations
    QMap<int, int> m_killsWhileWriting;    // operation in flight -> kills
    int m_inFlightDone = 0;
    int m_hotJournals = 0;
    int m_leftovers = 0;
    qint64 m_firstReportMs = -1;
};

// The main run: one data directory, the writer killed again and again, going on each time from
// what the check found on disk.
TEST_F(CrashRuns, EveryKillLeavesTheLastOrTheInFlightWrite)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_NO_FATAL_FAILURE(seedSettings(dir.path()));
    const int kills = killsFromEnvironment();
    // The first kill comes with the first write and measures how long the writer takes to
    // start, so that on a slow machine the delays still reach past its start-up.
    qint64 position = killAndCheck(dir, 0, 10000, 1, true);
    ASSERT_GE(position, 0);
    ASSERT_GE(m_firstReportMs, 0) << "the writer never reported a write";
    const int longest = int(2 * m_firstReportMs) + 120;
    std::printf("crash runs: first write after %lld ms; delays up to %d ms\n",
                static_cast<long long>(m_firstReportMs), longest);
    for (int kill = 2; kill <= kills; ++kill) {
        position = killAndCheck(dir, position, delay(0, longest), kill);
        ASSERT_GE(position, 0);
    }
    printSummary(position);
    // A run whose kills mostly land before the first write proves little.
    int whileWriting = 0;
    for (int n : m_killsWhileWriting)
        whileWriting += n;
    EXPECT_GE(whileWriting, kills / 4) << "too few kills while writing; seed " << m_seed;
    EXPECT_GE(position, 2 * kOperationsPerStep) << "the writer hardly wrote; seed " << m_seed;
}

// Kills early in the first start, while the database is still being created: the next start
// finds either no draft.dat, and makes one, or a complete one, never a half-made file.
TEST_F(CrashRuns, KillsDuringTheFirstStartLeaveNoHalfMadeDatabase)
{
    constexpr int kKills = 20;
    int withoutDatabase = 0;
    int duringCreation = 0; // the database's temporary file was left behind
    qint64 startUpMs = -1;
    for (int kill = 1; kill <= kKills; ++kill) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_NO_FATAL_FAILURE(seedSettings(dir.path()));
        // The first start is timed up to its first write; the others are killed within that.
        const bool timing = startUpMs < 0;
        const qint64 position =
            killAndCheck(dir, 0, timing ? 10000 : delay(0, int(startUpMs)), kill, timing);
        ASSERT_GE(position, 0);
        if (timing) {
            startUpMs = m_firstReportMs;
            ASSERT_GE(startUpMs, 0) << "the writer never reported a write";
            continue;
        }
        if (!QDir(dir.path()).entryList({QStringLiteral("draft.dat.*.new")}, QDir::Files).isEmpty())
            ++duringCreation;
        if (!QFileInfo::exists(QDir(dir.path()).filePath(TDM::kDatabaseFileName))) {
            ++withoutDatabase;
            TDM dm(dir.path());
            ASSERT_TRUE(dm.DataModuleCreate())
                << "a start after a kill during creation: " << dm.lastError().toStdString()
                << "; seed " << m_seed;
            EXPECT_TRUE(dm.timetableNames().isEmpty());
        }
    }
    std::printf("crash runs: start-up %lld ms; of %d early kills %d left no draft.dat, %d of them "
                "while it was being made\n",
                static_cast<long long>(startUpMs), kKills - 1, withoutDatabase, duringCreation);
}

// Copying a timetable of many rows and deleting one are transactions over many pages: a kill in
// the middle of either, or of SQLite's rollback at the next start, leaves all of it or none.
TEST_F(CrashRuns, CopiesOfALargeTimetableAreAllOrNothing)
{
    using namespace copies;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_NO_FATAL_FAILURE(seedSettings(dir.path()));
    {
        TDM dm(dir.path());
        ASSERT_TRUE(dm.DataModuleCreate()) << dm.lastError().toStdString();
        // Only this set-up connection skips the syncs; the writer keeps SQLite's defaults.
        SqlStatement::exec(dm.Conn1(), QStringLiteral("pragma synchronous=off"));
        ASSERT_EQ(dm.addTimetable(sourceName()), 1);
        for (int row = 1; row <= kSourceRows; ++row) {
            EntryRecord e = sourceEntry(row);
            ASSERT_TRUE(dm.appendEntry(e));
        }
    }
    m_mode = {QStringLiteral("copies")};
    m_expected = expectedCopyState;
    m_kindOf = [](qint64 done) { return isCopy(done) ? 0 : 1; };
    const int kills = qMax(30, killsFromEnvironment() / 2);
    qint64 position = killAndCheck(dir, 0, 10000, 1, true);
    ASSERT_GE(position, 0);
    ASSERT_GE(m_firstReportMs, 0) << "the writer never reported a write";
    const int longest = int(2 * m_firstReportMs) + 120;
    for (int kill = 2; kill <= kills; ++kill) {
        position = killAndCheck(dir, position, delay(0, longest), kill);
        ASSERT_GE(position, 0);
    }
    std::printf("crash runs: %lld copies made, %d kills while copying, %d while deleting; "
                "hot journals rolled back %d\n",
                static_cast<long long>((position + 1) / 2), m_killsWhileWriting.value(0),
                m_killsWhileWriting.value(1), m_hotJournals);
    EXPECT_GE(m_killsWhileWriting.value(0) + m_killsWhileWriting.value(1), kills / 4)
        << "too few kills while writing; seed " << m_seed;
}

} // namespace
