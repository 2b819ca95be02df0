// Two copies of the built program on one shared store (the tests' private PostgreSQL server),
// each with SDL's disk capture: an entry filed after both started rings on both.
#include "base/settings.h"
#include "programprocess.h"
#include "store/tdm.h"
#include "testsupport.h"

#include "common/privatepostgres.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace
{

// The largest absolute value among native 16-bit samples, whichever channel it is in. An empty
// capture gives 0 and an odd last byte is ignored. Samples are widened to int, so -32768 counts as
// 32768.
int capturePeak(const QByteArray &raw)
{
    const auto *s = reinterpret_cast<const int16_t *>(raw.constData());
    int peak = 0;
    for (qsizetype i = 0; i < raw.size() / 2; ++i)
        peak = std::max(peak, std::abs(int(s[i])));
    return peak;
}

// One bell PC: its data directory, runtime directory, capture and ready report.
struct Copy {
    explicit Copy(const QString &n) : name(n) {}
    QString name;
    QString data;
    QString capture;
    QString ready;
    QProcess process;

    // Settings are written before the process starts, because the program reads its store from its
    // data directory. Each copy has its own data and runtime directory; only the database behind
    // `store` is shared.
    void start(const QString &base, const StoreSettings &store)
    {
        data = base + "/" + name;
        QDir().mkpath(data);
        const QString run = base + "/run-" + name;
        QDir().mkpath(run);
        // Access for the owner only (0700), set before the process is given the directory.
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        capture = base + "/" + name + ".raw";
        ready = base + "/" + name + ".ready";
        Settings(data).writeStore(store);
        Settings(data).writeRunplaymp3(true);
        process.setProcessEnvironment(testsupport::programEnvironment(run, capture, ready));
        process.start(TOLVANE_BINARY, {"--data-dir", data, "--clock", "2026-01-05 08:00:00"});
    }
    void stop() { testsupport::stopProgram(process); }
};

// The play log's outcomes for entry `id`, from every copy, through a connection of our own.
QStringList loggedOutcomes(const QString &dbname, int id)
{
    QStringList out;
    {
        // The inner scope destroys the database handle and the query before removeDatabase(),
        // which must not run while either is in use. Removing the connection lets the next poll
        // use the same name again.
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "shared-log");
        db.setHostName(PrivatePostgres::shared().socketDirectory());
        db.setUserName(PrivatePostgres::kAdmin);
        db.setDatabaseName(dbname);
        // A failed connection or query leaves the list empty, which the polling below takes as
        // "not yet" and the final comparison reports as a failure.
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare("select outcome from playlog where entryid = :id order by id");
            q.bindValue(":id", id);
            if (q.exec())
                while (q.next())
                    out << q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("shared-log");
    return out;
}

TEST(SharedStoreEndToEnd, AnEntryFiledAfterBothStartedRingsOnBoth)
{
    PrivatePostgres &server = PrivatePostgres::shared();
    TOLVANE_REQUIRE_POSTGRES(server);
    QString error;
    const QString dbname = server.createDatabase(&error);
    ASSERT_FALSE(dbname.isEmpty()) << error.toStdString();
    QTemporaryDir dir;
    const QString tone = dir.path() + "/tone.wav";
    // One second of a 440 Hz sine at half volume peaks near 16,384 of 32,767, so the limit of
    // 8,000 used below is about half of the tone's peak and far above silence.
    ASSERT_TRUE(testsupport::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth",
                                         "1", "sine", "440", "vol", "0.5"}));
    // The timetable exists before the copies start; its bell is filed once both run.
    const QString editorDir = dir.path() + "/editor";
    QDir().mkpath(editorDir);
    Settings(editorDir).writeStore(server.settingsFor(dbname, QStringLiteral("东楼")));
    TDM editor(editorDir);
    ASSERT_TRUE(editor.DataModuleCreate()) << editor.lastError().toStdString();
    editor.addTimetable(QStringLiteral("作息时间"));

    Copy east(QStringLiteral("east"));
    Copy west(QStringLiteral("west"));
    QElapsedTimer sinceStart;
    // Started before either process, so its reading is at least as long as each copy has run. With
    // 10.3 s elapsed the bell is set for 08:00:14, while neither clock is past 08:00:10.3. Cutting
    // off the fraction costs less than a second, so more than 3 s are left for filing the entry.
    sinceStart.start();
    east.start(dir.path(), server.settingsFor(dbname, QStringLiteral("东楼")));
    west.start(dir.path(), server.settingsFor(dbname, QStringLiteral("西楼")));
    ASSERT_TRUE(east.process.waitForStarted(120000));
    ASSERT_TRUE(west.process.waitForStarted(120000));
    QElapsedTimer t;
    t.start();
    // One limit of 120 s for both ready files together; the assertion after the loop tells success
    // from running out of time.
    while (t.elapsed() < 120000 && !(QFile::exists(east.ready) && QFile::exists(west.ready)))
        QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(east.ready) && QFile::exists(west.ready))
        << "the copies never reported their windows on screen";

    // A few seconds ahead of both clocks (each started at 08:00:00 when its process did).
    const QTime start = QTime(8, 0, 0).addSecs(int(sinceStart.elapsed() / 1000) + 4);
    EntryRecord bell;
    bell.name = QStringLiteral("上课");
    bell.playtime = start.toString("hh:mm:ss");
    bell.endtime = start.addSecs(300).toString("hh:mm:ss");
    bell.filepath = tone;
    // Every weekday is set, so the bell does not depend on the date the copies are started with.
    bell.weekdays = {true, true, true, true, true, true, true};
    bell.playmodel = QStringLiteral("单曲播放");
    bell.scheduling = QStringLiteral("作息时间");
    bell.weather = QStringLiteral("全天侯");
    editor.getgriddata(bell.scheduling);
    // The id is not set here, yet the log is searched by it below: appendEntry() has to fill it
    // in.
    ASSERT_TRUE(editor.appendEntry(bell));

    // Both copies log the bell and both captures hold it (the bell lasts a second).
    const auto rungOnBoth = [&] {
        // The log is asked first, so the growing capture files are read only once two outcomes are
        // there. Any two outcomes will do at this point; what they say is compared at the end.
        return loggedOutcomes(dbname, bell.id).size() >= 2 &&
               capturePeak(testsupport::readFile(east.capture)) > 8000 &&
               capturePeak(testsupport::readFile(west.capture)) > 8000;
    };
    t.restart();
    // Leaves early when a copy has exited, as waiting on could not help. The loop itself fails
    // nothing; the checks after it show which condition was missed.
    while (t.elapsed() < 60000 && east.process.state() == QProcess::Running &&
           west.process.state() == QProcess::Running && !rungOnBoth())
        QThread::msleep(100);
    EXPECT_EQ(east.process.state(), QProcess::Running)
        << east.process.readAllStandardError().toStdString();
    EXPECT_EQ(west.process.state(), QProcess::Running)
        << west.process.readAllStandardError().toStdString();
    east.stop();
    west.stop();
    // Read after both copies have stopped, so nothing more can be added: exactly two entries, one
    // for each copy. Both outcomes are the same word, so it does not matter which copy logged
    // first.
    EXPECT_EQ(loggedOutcomes(dbname, bell.id), QStringList({"sounded", "sounded"}));
    EXPECT_GT(capturePeak(testsupport::readFile(east.capture)), 8000) << "the east did not ring";
    EXPECT_GT(capturePeak(testsupport::readFile(west.capture)), 8000) << "the west did not ring";
    // Goes over pointers because a Copy holds a QProcess and cannot be copied. Neither program may
    // have logged a dialog.
    for (const Copy *c : {&east, &west})
        EXPECT_TRUE(testsupport::readFile(c->data + "/dialogs.log").isEmpty())
            << testsupport::readFile(c->data + "/dialogs.log").toStdString();
    server.dropDatabase(dbname);
}

} // namespace
