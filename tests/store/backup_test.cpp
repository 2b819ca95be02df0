#include "storefixture.h"

#include "common/testsupport.h"
#include "store/backup.h"

#include "common/testsupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSqlRecord>
#include <atomic>
#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace
{

// Text that is not a real yyyy-MM-dd date gives an invalid QDate, not an error.
QDate d(const char *text)
{
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd"));
}

// Every day from `first` to `last`.
QList<QDate> days(const QDate &first, const QDate &last)
{
    // Both ends are included, and the list is empty when first is later than last.
    QList<QDate> out;
    for (QDate day = first; day <= last; day = day.addDays(1))
        out << day;
    return out;
}

TEST(BackupRotation, KeepsThirtyDailyAndTwelveMonthly)
{
    struct Case {
        const char *what;
        QList<QDate> dates;
        QList<QDate> expected; // newest first
    };
    // March 2 to March 31 is exactly thirty days; reversed because datesToKeep answers newest
    // first.
    QList<QDate> lastThirty = days(d("2026-03-02"), d("2026-03-31"));
    std::reverse(lastThirty.begin(), lastThirty.end());
    // Fourteen months of daily copies: the thirty newest days, then the last day of each of
    // the eleven months before March 2026 (March itself is the twelfth month).
    QList<QDate> fourteenMonths = lastThirty;
    // Runs from February 2026 back to April 2025, eleven months. Stepping from the first of a
    // month keeps addMonths from clamping the day, and daysInMonth then gives the month's last
    // date. The input starts in February 2025, so that month and March 2025 are the two that drop
    // out.
    for (QDate month = d("2026-02-01"); month >= d("2025-04-01"); month = month.addMonths(-1))
        fourteenMonths << QDate(month.year(), month.month(), month.daysInMonth());
    // The thirty daily places go to the newest copies that exist, not to the last thirty calendar
    // days. That is why the last case keeps both June 2021 dates: four copies do not fill thirty
    // places. In the month boundary case March 1 goes, since March 2 to 31 take the daily places
    // and March's newest day is already among them, while February 28 stays for its month.
    const QList<Case> cases = {
        {"nothing yet", {}, {}},
        {"one copy", {d("2026-03-01")}, {d("2026-03-01")}},
        {"duplicates and any order",
         {d("2026-01-05"), d("2026-01-07"), d("2026-01-05")},
         {d("2026-01-07"), d("2026-01-05")}},
        {"thirty-one days in one month: the oldest goes", days(d("2026-03-01"), d("2026-03-31")),
         lastThirty},
        {"a month boundary: the first month's newest day stays as its monthly copy",
         days(d("2026-02-20"), d("2026-03-31")), lastThirty + QList<QDate>{d("2026-02-28")}},
        {"fourteen months: twelve monthly copies, the two oldest months go",
         days(d("2025-02-01"), d("2026-03-31")), fourteenMonths},
        {"sparse copies over years: one per month, newest twelve months",
         {d("2020-01-15"), d("2021-06-01"), d("2021-06-20"), d("2022-02-02")},
         {d("2022-02-02"), d("2021-06-20"), d("2021-06-01"), d("2020-01-15")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StoreBackup::datesToKeep(c.dates), c.expected) << c.what;
}

TEST(BackupRotation, FileNamesAndTheirDates)
{
    EXPECT_EQ(StoreBackup::fileName(d("2026-03-01")), "draft-2026-03-01.dat");
    EXPECT_EQ(StoreBackup::dateOfFileName("draft-2026-03-01.dat"), d("2026-03-01"));
    // Rejected in turn: no date, a day that does not exist, text after the extension, text before
    // the prefix, and a month and day without leading zeros. The name must match as a whole, so a
    // leftover temporary name is not taken for a copy.
    for (const char *other : {"draft.dat", "draft-2026-02-30.dat", "draft-2026-03-01.dat.x.new",
                              "xdraft-2026-03-01.dat", "draft-2026-3-1.dat"})
        EXPECT_FALSE(StoreBackup::dateOfFileName(QString::fromLatin1(other)).isValid()) << other;
}

class BackupTest : public StoreFixture
{
protected:
    QString backups() const { return StoreBackup::directoryOf(m_dir.path()); }
    QString copyOf(const char *date) const
    {
        return QDir(backups()).filePath(StoreBackup::fileName(d(date)));
    }
    // With replace false an intact copy for that date is left alone and reported as AlreadyTaken;
    // with true it is written again.
    StoreBackup::Result backup(const char *date, bool replace = false)
    {
        return StoreBackup::backupNow(m_dm->Conn1(), backups(), d(date), replace);
    }
    // The count of sch_det rows in a copy, read on a connection of its own.
    static int entriesIn(const QString &path)
    {
        const QString name = QStringLiteral("backup-test-read");
        // Stays -1 when the file cannot be opened or queried, so a failed read differs from an
        // empty table.
        int count = -1;
        {
            // The handle lives in an inner scope because Qt requires that no QSqlDatabase or query
            // still uses a connection when removeDatabase is called.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("select count(*) from sch_det")) && q.next())
                    count = q.value(0).toInt();
                q.finish();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
        return count;
    }
    static QByteArray contents(const QString &path)
    {
        // A file that cannot be opened reads as empty, the same as a file of zero length.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(BackupTest, CopyHoldsTheDataOnceADayAndRotates)
{
    m_dm->addTimetable("夏季");
    addEntry("夏季", "08:00:00", "08:45:00");

    StoreBackup::Result first = backup("2026-03-01");
    ASSERT_EQ(first.outcome, StoreBackup::Outcome::Taken) << first.error.toStdString();
    EXPECT_EQ(first.path, copyOf("2026-03-01"));
    EXPECT_TRUE(StoreBackup::isWholeCopy(first.path));
    EXPECT_EQ(entriesIn(first.path), 1);

    addEntry("夏季", "09:00:00", "09:45:00");
    EXPECT_EQ(backup("2026-03-01").outcome, StoreBackup::Outcome::AlreadyTaken);
    EXPECT_EQ(entriesIn(first.path), 1) << "the day's copy is taken once";
    ASSERT_EQ(backup("2026-03-01", true).outcome, StoreBackup::Outcome::Taken);
    EXPECT_EQ(entriesIn(first.path), 2) << "before an import the day's copy is renewed";

    // A damaged copy for today is not counted as taken.
    QFile damaged(first.path);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    // The SQLite header is the first 100 bytes, so it stays intact and the damage lies in the page
    // content behind it. Recognising the file by its header would not be enough to notice.
    damaged.seek(100);
    damaged.write(QByteArray(2000, 'x'));
    damaged.close();
    ASSERT_EQ(backup("2026-03-01").outcome, StoreBackup::Outcome::Taken);
    EXPECT_TRUE(StoreBackup::isWholeCopy(first.path));

    // Copies from late February to April: the rotation removes the oldest daily copies but
    // keeps February's last as its monthly copy; stray files are never touched.
    ASSERT_TRUE(QFile(QDir(backups()).filePath("notes.txt")).open(QIODevice::WriteOnly));
    // March 1 already has a copy, so that day gives AlreadyTaken; hence the check is for anything
    // but Failed.
    for (const QDate &day : days(d("2026-02-27"), d("2026-04-10")))
        ASSERT_NE(StoreBackup::backupNow(m_dm->Conn1(), backups(), day, false).outcome,
                  StoreBackup::Outcome::Failed);
    QStringList names = QDir(backups()).entryList(QDir::Files, QDir::Name);
    // The thirty daily copies are April 10 back to April 1 and March 31 back to March 12. February
    // 28 is the one extra monthly copy, as March's newest day is already a daily one, and
    // notes.txt is the last file.
    EXPECT_EQ(names.size(), 30 + 1 + 1);
    EXPECT_TRUE(names.contains("notes.txt"));
    EXPECT_TRUE(names.contains("draft-2026-02-28.dat")) << "February's monthly copy";
    EXPECT_FALSE(names.contains("draft-2026-02-27.dat"));
    EXPECT_TRUE(names.contains("draft-2026-03-12.dat")) << "the oldest daily copy";
    EXPECT_FALSE(names.contains("draft-2026-03-11.dat"));
    EXPECT_FALSE(names.contains("draft-2026-03-01.dat"));
}

// Lowering the file-size limit makes every write past it fail, as on a full disk, also for root.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // The default action of SIGXFSZ ends the process. Ignored, the write returns an error
        // instead, which the code under test can report.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Only the soft limit is lowered, so the destructor can raise it again without privileges.
        // The limit holds for the whole process, so keep the object's scope short.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the signal handler; the other way round, a write in between
        // could still end the process.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

TEST_F(BackupTest, FailedCopyLeavesTheOlderCopiesWhole)
{
    m_dm->addTimetable("夏季");
    for (const char *day : {"2026-01-31", "2026-02-27", "2026-02-28"})
        ASSERT_EQ(backup(day).outcome, StoreBackup::Outcome::Taken);
    QMap<QString, QByteArray> before;
    for (const QString &name : QDir(backups()).entryList(QDir::Files))
        before[name] = contents(QDir(backups()).filePath(name));
    // The store grows past the limit; the older copies are smaller.
    raw("insert into reminder (id, remark) values (100, ?)", {QString(200000, QChar(u'铃'))});

    StoreBackup::Result full;
    {
        FileSizeLimit limit(static_cast<rlim_t>(QFileInfo(copyOf("2026-02-28")).size() + 4096));
        full = backup("2026-03-01");
    }
    EXPECT_EQ(full.outcome, StoreBackup::Outcome::Failed);
    EXPECT_FALSE(full.error.isEmpty());

    // A backups path that is a file, not a directory.
    QTemporaryDir other;
    const QString blocked = QDir(other.path()).filePath("backups");
    ASSERT_TRUE(QFile(blocked).open(QIODevice::WriteOnly));
    const StoreBackup::Result refused =
        StoreBackup::backupNow(m_dm->Conn1(), blocked, d("2026-03-01"), false);
    EXPECT_EQ(refused.outcome, StoreBackup::Outcome::Failed);
    // Shown on the status bar: in Chinese, naming the directory.
    EXPECT_TRUE(refused.error.contains(blocked)) << refused.error.toStdString();
    EXPECT_EQ(testsupport::englishWords(refused.error, {blocked}), QStringList())
        << refused.error.toStdString();

    if (geteuid() != 0) {
        QFile::setPermissions(backups(), QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_EQ(backup("2026-03-02").outcome, StoreBackup::Outcome::Failed);
        QFile::setPermissions(backups(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QMap<QString, QByteArray> after;
    for (const QString &name : QDir(backups()).entryList(QDir::Files | QDir::Hidden))
        after[name] = contents(QDir(backups()).filePath(name));
    EXPECT_EQ(after, before) << "no older copy removed or changed, no temporary file left";
}

TEST_F(BackupTest, CopiesTakenWhileAnotherConnectionWritesAreConsistent)
{
    m_dm->addTimetable("夏季");
    const QString dbPath = m_dm->databasePath();
    std::atomic<bool> stop{false};
    std::atomic<int> committed{0};
    // The writer adds entries two at a time in one transaction: a consistent copy always
    // holds an even number of them.
    std::thread writer([&] {
        // A Qt database connection may only be used in the thread that created it, so the writer
        // opens its own under its own name.
        const QString name = QStringLiteral("backup-test-writer");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(dbPath);
            // Lets the writer wait up to 30 seconds for a lock held by a running copy instead of
            // failing at once.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
            if (db.open()) {
                while (!stop.load()) {
                    if (!db.transaction())
                        continue;
                    QSqlQuery q(db);
                    bool ok = q.prepare(
                        QStringLiteral("insert into sch_det (name, playtime, endtime, scheduling) "
                                       "values (?, '08:00:00', '08:45:00', '夏季')"));
                    for (int i = 0; ok && i < 2; ++i) {
                        q.addBindValue(QStringLiteral("上课 %1").arg(i));
                        ok = q.exec();
                    }
                    q.finish();
                    // The counter moves only after a successful commit; a pair that fails halfway
                    // is rolled back whole, which keeps the number of rows even.
                    if (ok && db.commit())
                        committed += 2;
                    else
                        db.rollback();
                    // A writer that never lets go would starve every reader; the program's
                    // own writers commit at most a few times a second.
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
    });
    // Also when an assertion below ends the test early.
    const auto joinWriter = qScopeGuard([&] {
        // The flag must be set before the join, or the loop would never end. Without the join,
        // destroying a running std::thread terminates the program.
        stop = true;
        writer.join();
    });

    QList<int> counts;
    for (const QDate &day : days(d("2026-03-01"), d("2026-03-12"))) {
        // Each copy waits for the writer to have committed more, so copies fall between writes.
        const int seen = committed.load();
        // The bound keeps a stalled writer from hanging the test; after it the copy is simply
        // taken anyway.
        for (int spin = 0; committed.load() == seen && spin < 100000; ++spin)
            std::this_thread::yield();
        const StoreBackup::Result r = StoreBackup::backupNow(m_dm->Conn1(), backups(), day, false);
        ASSERT_EQ(r.outcome, StoreBackup::Outcome::Taken) << r.error.toStdString();
        ASSERT_TRUE(StoreBackup::isWholeCopy(r.path));
        counts << entriesIn(r.path);
    }
    ASSERT_GT(committed.load(), 0);
    // A count of -1 from an unreadable copy fails here too, since -1 % 2 is -1.
    for (int count : counts)
        EXPECT_EQ(count % 2, 0) << "a copy holds half a transaction: " << count;
    // The writer only inserts, so a later copy can never hold fewer rows than an earlier one.
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_GT(counts.last(), 0);
}

// A copy holds everything the store holds: only its owner reads it, whatever the umask, and a
// backups directory that others could enter (an earlier version's) is closed to them.
TEST_F(BackupTest, CopiesAreReadableByTheirOwnerOnly)
{
    const testsupport::ScopedUmask noMask(0);
    ASSERT_TRUE(QDir().mkpath(backups()));
    ASSERT_TRUE(QFile::setPermissions(
        backups(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                       QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    m_dm->addTimetable("夏季");
    const StoreBackup::Result daily = backup("2026-03-01");
    ASSERT_EQ(daily.outcome, StoreBackup::Outcome::Taken) << daily.error.toStdString();
    EXPECT_EQ(testsupport::permissionsOf(daily.path), 0600) << "the daily copy";
    EXPECT_EQ(testsupport::permissionsOf(backups()), 0700) << "the backups directory";
    ASSERT_EQ(backup("2026-03-01", true).outcome, StoreBackup::Outcome::Taken);
    EXPECT_EQ(testsupport::permissionsOf(daily.path), 0600) << "the renewed copy";

    const QString before = QDir(backups()).filePath("draft-before-restore-2026-03-01-101500.dat");
    ASSERT_EQ(StoreBackup::copyTo(m_dm->Conn1(), before), QString());
    EXPECT_EQ(testsupport::permissionsOf(before), 0600) << "a copy before a restore";
    EXPECT_TRUE(StoreBackup::isWholeCopy(before));
}

TEST_F(BackupTest, DatabaseServerHasNoFileToCopy)
{
    // A default-constructed connection has no driver and no database file behind it.
    QSqlDatabase none;
    EXPECT_EQ(StoreBackup::backupNow(none, backups(), d("2026-03-01"), false).outcome,
              StoreBackup::Outcome::NoFile);
    // The refusal comes before the backups directory is created.
    EXPECT_FALSE(QFileInfo::exists(backups()));
}

} // namespace

namespace
{

using RestoreTest = BackupTest;

TEST_F(RestoreTest, RestoreBringsBackTheCopyAndRefusesADamagedOne)
{
    m_dm->addTimetable("夏季");
    addEntry("夏季", "08:00:00", "08:45:00");
    addEntry("夏季", "09:00:00", "09:45:00");
    m_dm->addMusicRow("a.mp3", "/srv/a.mp3");
    ASSERT_EQ(backup("2026-03-01").outcome, StoreBackup::Outcome::Taken);

    // The day's work after the copy: a timetable deleted, another added.
    m_dm->deleteTimetable("夏季");
    m_dm->addTimetable("冬季");
    addEntry("冬季", "07:00:00", "07:10:00");
    m_dm->deleteAllMusic();

    const QList<StoreBackup::CopyInfo> copies = StoreBackup::listCopies(backups());
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies.first().date, d("2026-03-01"));
    EXPECT_EQ(copies.first().timetables, (QList<QPair<QString, int>>{{"夏季", 2}}));
    EXPECT_TRUE(copies.first().error.isEmpty());

    EXPECT_EQ(StoreBackup::restoreFrom(m_dm->Conn1(), copyOf("2026-03-01")), QString());
    EXPECT_EQ(m_dm->timetableNames(), QStringList{"夏季"});
    EXPECT_EQ(m_dm->entriesOf("夏季").size(), 2);
    EXPECT_TRUE(m_dm->entriesOf("冬季").isEmpty());
    EXPECT_EQ(m_dm->musicCount(), 1);
    // New rows after the restore get fresh ids.
    m_dm->addTimetable("秋季");
    EXPECT_EQ(m_dm->timetableNames(), (QStringList{"夏季", "秋季"}));

    // A damaged copy and one without a table are refused, the store left as it is.
    QFile::copy(copyOf("2026-03-01"), copyOf("2026-03-02"));
    QFile damaged(copyOf("2026-03-02"));
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    // Past the 100-byte file header: the first page's b-tree, which holds the schema.
    damaged.seek(100);
    damaged.write(QByteArray(3000, '\xff'));
    damaged.close();
    EXPECT_FALSE(StoreBackup::restoreFrom(m_dm->Conn1(), copyOf("2026-03-02")).isEmpty());
    EXPECT_FALSE(StoreBackup::listCopies(backups()).first().error.isEmpty());

    {
        const QString name = QStringLiteral("restore-test-strip");
        QFile::copy(copyOf("2026-03-01"), copyOf("2026-03-03"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(copyOf("2026-03-03"));
            ASSERT_TRUE(db.open());
            QSqlQuery(db).exec(QStringLiteral("drop table holiday"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    // Refused in Chinese, naming the copy (and the missing table).
    for (const char *day : {"2026-03-03", "2026-01-01"}) {
        const QString refusal = StoreBackup::restoreFrom(m_dm->Conn1(), copyOf(day));
        EXPECT_TRUE(refusal.contains(copyOf(day))) << refusal.toStdString();
        EXPECT_EQ(testsupport::englishWords(refusal, {copyOf(day), QStringLiteral("holiday")}),
                  QStringList())
            << refusal.toStdString();
    }
    EXPECT_TRUE(StoreBackup::restoreFrom(m_dm->Conn1(), copyOf("2026-03-03")).contains("holiday"));
    EXPECT_EQ(m_dm->timetableNames(), (QStringList{"夏季", "秋季"}));
    EXPECT_EQ(m_dm->entriesOf("夏季").size(), 2);
}

} // namespace
