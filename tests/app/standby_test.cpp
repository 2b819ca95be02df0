// Two copies of the built program in one group on the tests' private PostgreSQL server, each
// with its own data and runtime directory and SDL's disk capture: the holder of the lease
// rings, the standby takes over when the holder is frozen, killed or cut off, and no bell is
// ever rung by both. What rang is read from the captures (one burst a bell) and from the shared
// play log (which PC rang each bell).
#include "alertpeers.h"
#include "base/settings.h"
#include "programprocess.h"
#include "store/tdm.h"
#include "testsupport.h"

#include "common/privatepostgres.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace
{

const QString kGroup = QStringLiteral("主楼");
const QString kTimetable = QStringLiteral("作息时间");
const QTime kClockStart(8, 0, 0);

// Bursts of sound in a capture (S16LE stereo, 44100 Hz): runs of loud 10 ms blocks after at
// least 300 ms of quiet.
int bursts(const QByteArray &raw)
{
    const auto *s = reinterpret_cast<const int16_t *>(raw.constData());
    const qsizetype block = 441 * 2;
    int count = 0;
    int quiet = 1000;
    for (qsizetype at = 0; at + block <= raw.size() / 2; at += block) {
        int peak = 0;
        for (qsizetype i = at; i < at + block; ++i)
            peak = std::max(peak, std::abs(int(s[i])));
        if (peak > 4000) {
            if (quiet >= 30)
                ++count;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return count;
}

bool waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// The group's database, through a connection of the test's own.
class Shared
{
public:
    Shared(PrivatePostgres &server, QString dbname) : m_server(server), m_dbname(std::move(dbname))
    {
    }
    ~Shared()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(kName, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(kName);
    }
    // The rows of a select; empty on a failure (the server may be away).
    QList<QSqlRecord> rows(const QString &sql, const QVariantList &values = {})
    {
        QSqlDatabase db = QSqlDatabase::database(kName, false);
        if (!db.isValid()) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kName);
            db.setHostName(m_server.socketDirectory());
            db.setUserName(PrivatePostgres::kAdmin);
            db.setDatabaseName(m_dbname);
        }
        QList<QSqlRecord> out;
        if (!db.isOpen() && !db.open())
            return out;
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec()) {
            db.close(); // a server started again: the next call connects anew
            return out;
        }
        while (q.next())
            out << q.record();
        return out;
    }
    QString holder()
    {
        const QList<QSqlRecord> r = rows("select site from standbylease where grp = ?", {kGroup});
        return r.isEmpty() ? QString() : r.first().value(0).toString();
    }
    qint64 epoch()
    {
        const QList<QSqlRecord> r = rows("select epoch from standbylease where grp = ?", {kGroup});
        return r.isEmpty() ? 0 : r.first().value(0).toLongLong();
    }
    // Whether `site` has run a round of its lease since the server's time `since`.
    bool seenSince(const QString &site, const QDateTime &since)
    {
        return !rows("select 1 from standbymember where grp = ? and site = ? and seen > ?",
                     {kGroup, site, since})
                    .isEmpty();
    }
    QDateTime serverNow()
    {
        const QList<QSqlRecord> r = rows("select now()");
        return r.isEmpty() ? QDateTime() : r.first().value(0).toDateTime();
    }
    // Entry id -> the sites whose play log rows say it sounded; every launch is listed.
    std::map<int, QStringList> rang()
    {
        std::map<int, QStringList> out;
        for (const QSqlRecord &r : rows("select entryid, site, outcome from playlog order by id"))
            out[r.value(0).toInt()] << r.value(1).toString() + ":" + r.value(2).toString();
        return out;
    }

private:
    static inline const QString kName = QStringLiteral("standby-test");
    PrivatePostgres &m_server;
    QString m_dbname;
};

// One bell PC of the group.
struct Pc {
    explicit Pc(QString n) : name(std::move(n)) {}
    QString name;
    QString data;
    QString capture;
    QString ready;
    QProcess process;

    void start(const QString &base, const StoreSettings &store, const StandbySettings &standby,
               const QTime &clock, const AlertSettings &alerts = {})
    {
        data = base + "/" + name;
        QDir().mkpath(data);
        const QString run = base + "/run-" + name;
        QDir().mkpath(run);
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        capture = base + "/" + name + ".raw";
        ready = base + "/" + name + ".ready";
        Settings settings(data);
        settings.writeStore(store);
        settings.writeStandby(standby);
        settings.writeRunplaymp3(true);
        settings.writeAlerts(alerts);
        process.setProcessEnvironment(testsupport::programEnvironment(run, capture, ready));
        process.start(TOLVANE_BINARY,
                      {"--data-dir", data, "--clock", "2026-01-05 " + clock.toString("hh:mm:ss")});
    }
    void signal(int sig)
    {
        killed = killed || sig == SIGKILL;
        ::kill(pid_t(process.processId()), sig);
    }
    bool killed = false;
    int heard() const { return bursts(testsupport::readFile(capture)); }
    void stop()
    {
        if (process.state() != QProcess::NotRunning) {
            signal(SIGCONT);
            testsupport::stopProgram(process);
        }
    }
};

class StandbyEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TOLVANE_REQUIRE_POSTGRES(server());
        QString error;
        dbname = server().createDatabase(&error);
        ASSERT_FALSE(dbname.isEmpty()) << error.toStdString();
        tone = dir.path() + "/tone.wav";
        ASSERT_TRUE(testsupport::run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", tone,
                                             "synth", "0.4", "sine", "440", "vol", "0.5"}));
        const QString editorDir = dir.path() + "/editor";
        QDir().mkpath(editorDir);
        Settings(editorDir).writeStore(server().settingsFor(dbname, QStringLiteral("editor")));
        editor = std::make_unique<TDM>(editorDir);
        ASSERT_TRUE(editor->DataModuleCreate()) << editor->lastError().toStdString();
        editor->addTimetable(kTimetable);
        shared = std::make_unique<Shared>(server(), dbname);
    }
    void TearDown() override
    {
        a.stop();
        b.stop();
        editor.reset();
        shared.reset();
        server().dropDatabase(dbname);
    }
    virtual PrivatePostgres &server() { return PrivatePostgres::shared(); }

    // Files a bell of a 2 s window at the PCs' clock time `at`; returns its entry id.
    int bell(const QTime &at)
    {
        EntryRecord e;
        e.name = QStringLiteral("铃") + at.toString("hhmmss");
        e.playtime = at.toString("hh:mm:ss");
        e.endtime = at.addSecs(2).toString("hh:mm:ss");
        e.filepath = tone;
        e.weekdays = {true, true, true, true, true, true, true};
        e.playmodel = QStringLiteral("单曲播放");
        e.scheduling = kTimetable;
        e.weather = QStringLiteral("全天侯");
        editor->getgriddata(kTimetable);
        EXPECT_TRUE(editor->appendEntry(e));
        return e.id;
    }
    // Both clocks run from 08:00:00 at `since`'s start: the second PC is started on a whole
    // second of the first's clock, at that second.
    QTime clockNow() const { return kClockStart.addMSecs(int(since.elapsed())); }

    // Starts A, waits until it holds the lease, then B until it stands by.
    void startBoth(const StandbySettings &standby, const AlertSettings &alerts = {})
    {
        since.start();
        a.start(dir.path(), server().settingsFor(dbname, a.name), standby, kClockStart, alerts);
        ASSERT_TRUE(a.process.waitForStarted(120000));
        ASSERT_TRUE(waitUntil([&] { return shared->holder() == a.name; }, 60000))
            << a.process.readAllStandardError().toStdString();
        QThread::msleep(1000 - since.elapsed() % 1000);
        b.start(dir.path(), server().settingsFor(dbname, b.name), standby,
                kClockStart.addSecs(int((since.elapsed() + 500) / 1000)), alerts);
        ASSERT_TRUE(b.process.waitForStarted(120000));
        const QDateTime t = shared->serverNow();
        ASSERT_TRUE(waitUntil([&] { return shared->seenSince(b.name, t); }, 60000))
            << b.process.readAllStandardError().toStdString();
        ASSERT_TRUE(
            waitUntil([&] { return QFile::exists(a.ready) && QFile::exists(b.ready); }, 120000));
        EXPECT_EQ(shared->holder(), a.name);
    }
    // Stops both, so that their play logs are written, and checks nothing was shown.
    void stopBoth()
    {
        for (Pc *pc : {&a, &b}) {
            if (pc->killed)
                continue;
            EXPECT_EQ(pc->process.state(), QProcess::Running)
                << pc->name.toStdString() << pc->process.readAllStandardError().toStdString();
            pc->stop();
            EXPECT_TRUE(testsupport::readFile(pc->data + "/dialogs.log").isEmpty())
                << testsupport::readFile(pc->data + "/dialogs.log").toStdString();
        }
    }
    // What the group's tables say, for a failure's message.
    std::string state()
    {
        QString text = QStringLiteral("holder %1 epoch %2; heard %3/%4; log:")
                           .arg(shared->holder())
                           .arg(shared->epoch())
                           .arg(a.heard())
                           .arg(b.heard());
        for (const auto &[id, rows] : shared->rang())
            text += QStringLiteral(" %1=%2").arg(id).arg(rows.join(','));
        return text.toStdString();
    }
    bool loggedBy(int id, const QString &site)
    {
        const auto all = shared->rang();
        const auto it = all.find(id);
        return it != all.end() && it->second.contains(site + ":sounded");
    }

    QTemporaryDir dir;
    QString dbname;
    QString tone;
    std::unique_ptr<TDM> editor;
    std::unique_ptr<Shared> shared;
    QElapsedTimer since;
    Pc a{QStringLiteral("east")};
    Pc b{QStringLiteral("west")};
};

// Frozen (and thawed) or killed 15 s before a bell: the standby rings it; a thawed holder
// stands by and the next bell rings once. The takeover is told once, by webhook from the PC
// that took the lease (both send their takeover alerts to one receiver).
class HolderGone : public StandbyEndToEnd, public ::testing::WithParamInterface<int>
{
};

TEST_P(HolderGone, TheStandbyRingsTheNextBellAndNoBellRingsTwice)
{
    alertpeers::Peer receiver;
    AlertSettings alerts;
    const bool told = !alertpeers::python().isEmpty();
    if (told) {
        ASSERT_TRUE(receiver.start("http", alertpeers::freePort()));
        alerts.webhookUrl = QStringLiteral("http://127.0.0.1:%1/in").arg(receiver.port());
        alerts.webhookEvents = QStringList{"standby"};
    }
    startBoth(StandbySettings{kGroup, 2000, 10000}, alerts);
    const int first = bell(clockNow().addSecs(16));
    QThread::msleep(1000); // the bell reaches both copies
    a.signal(GetParam());
    ASSERT_TRUE(waitUntil([&] { return shared->holder() == b.name; }, 30000));
    EXPECT_EQ(shared->epoch(), 2);
    ASSERT_TRUE(waitUntil([&] { return loggedBy(first, b.name); }, 30000))
        << "the standby did not ring the bell after the takeover";

    int second = 0;
    if (GetParam() == SIGSTOP) {
        const QDateTime thawed = shared->serverNow();
        a.signal(SIGCONT);
        ASSERT_TRUE(waitUntil([&] { return shared->seenSince(a.name, thawed); }, 15000));
        second = bell(clockNow().addSecs(4));
        ASSERT_TRUE(waitUntil([&] { return loggedBy(second, b.name); }, 30000));
        EXPECT_EQ(shared->holder(), b.name) << "the old holder took the lease back";
    }
    if (told) {
        ASSERT_TRUE(waitUntil([&] { return receiver.count() >= 1; }, 30000));
    }
    stopBoth();
    const auto rang = shared->rang();
    EXPECT_EQ(rang.at(first), QStringList({b.name + ":sounded"}));
    if (second) {
        EXPECT_EQ(rang.at(second), QStringList({b.name + ":sounded"}));
    }
    EXPECT_EQ(a.heard(), 0) << "the frozen holder rang too";
    EXPECT_EQ(b.heard(), second ? 2 : 1);
    if (!told)
        return;
    ASSERT_EQ(receiver.count(), 1) << "the takeover was not told once";
    const QJsonObject event = alertpeers::parseCall(receiver.items().first()).json;
    EXPECT_EQ(event.value("event").toString(), "standby");
    EXPECT_EQ(event.value("pc").toString(), b.name);
    EXPECT_EQ(event.value("details").toArray().at(0).toString(),
              QStringLiteral("%1 接替 %2 打铃 (第 2 次交接)").arg(b.name, a.name));
}

INSTANTIATE_TEST_SUITE_P(Signal, HolderGone, ::testing::Values(SIGSTOP, SIGKILL),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == SIGSTOP ? "Frozen" : "Killed");
                         });

TEST_F(StandbyEndToEnd, AHolderWhoseConnectionIsCutRingsOnAndStaysTheHolder)
{
    startBoth(StandbySettings{kGroup, 2000, 10000});
    const int id = bell(clockNow().addSecs(4));
    QThread::msleep(1000);
    const QList<QSqlRecord> cut =
        shared->rows("select count(pg_terminate_backend(pid)) from pg_stat_activity where "
                     "application_name like 'tolvane-lease-east%' and datname = "
                     "current_database()");
    ASSERT_EQ(cut.size(), 1);
    EXPECT_EQ(cut.first().value(0).toInt(), 1);
    ASSERT_TRUE(waitUntil([&] { return loggedBy(id, a.name); }, 30000));
    stopBoth();
    EXPECT_EQ(shared->rang().at(id), QStringList({a.name + ":sounded"}));
    EXPECT_EQ(shared->holder(), a.name);
    EXPECT_EQ(shared->epoch(), 1);
    EXPECT_EQ(a.heard(), 1);
    EXPECT_EQ(b.heard(), 0);
}

// The server of the test's own, stopped and started again while both copies run.
class StandbyServerRestart : public StandbyEndToEnd
{
protected:
    PrivatePostgres &server() override { return own().get(); }
    static void TearDownTestSuite() { own().stop(); }
    static SuitePostgres &own()
    {
        static SuitePostgres server;
        return server;
    }
};

TEST_F(StandbyServerRestart, TheHolderRingsThroughTheOutageAndKeepsTheLease)
{
    startBoth(StandbySettings{kGroup, 2000, 10000});
    // One bell during the outage, one after it.
    const int during = bell(clockNow().addSecs(5));
    QThread::msleep(1000);
    ASSERT_TRUE(server().stopOwn());
    // Longer than the lease: by the server's clock it has expired when the server is back.
    QThread::msleep(12000);
    EXPECT_EQ(a.heard(), 1) << "the holder did not ring while the store was away";
    EXPECT_EQ(b.heard(), 0);
    ASSERT_TRUE(server().startOwnAgain());
    QDateTime back;
    ASSERT_TRUE(waitUntil(
        [&] {
            back = shared->serverNow();
            return back.isValid();
        },
        30000));
    ASSERT_TRUE(waitUntil([&] { return shared->seenSince(a.name, back); }, 30000)) << state();
    ASSERT_TRUE(editor->reopenServerConnection());
    const int after = bell(clockNow().addSecs(14));
    ASSERT_TRUE(waitUntil([&] { return loggedBy(after, a.name); }, 40000)) << state();
    stopBoth();
    const auto rang = shared->rang();
    EXPECT_EQ(rang.at(during), QStringList({a.name + ":sounded"}));
    EXPECT_EQ(rang.at(after), QStringList({a.name + ":sounded"}));
    EXPECT_EQ(shared->holder(), a.name);
    EXPECT_EQ(shared->epoch(), 1);
    EXPECT_EQ(a.heard(), 2);
    EXPECT_EQ(b.heard(), 0);
}

// Twenty takeovers in a row, with a bell every second: every bell due more than the lease and a
// renewal after a failure rings, none rings twice. Each round waits for the first such bell's
// time to pass.
TEST_F(StandbyEndToEnd, TwentyAlternationsLoseNoBellOutsideTheTakeoverAndRingNoneTwice)
{
    const StandbySettings quick{kGroup, 300, 1200};
    const int excuseMs = quick.leaseMs + quick.renewMs + 500;
    // The bells before the copies start: from 08:00:08, every second for two and a half minutes.
    std::map<int, QTime> bells;
    for (int k = 0; k < 150; ++k) {
        const QTime at = kClockStart.addSecs(8 + k);
        bells[bell(at)] = at;
    }
    startBoth(quick);
    const QTime begun = clockNow();
    std::vector<QTime> failures;
    Pc *holder = &a, *standby = &b;
    for (int round = 0; round < 20; ++round) {
        const QTime failed = clockNow();
        failures.push_back(failed);
        holder->signal(SIGSTOP);
        ASSERT_TRUE(waitUntil([&] { return shared->holder() == standby->name; }, 20000))
            << "round " << round;
        const QDateTime thawed = shared->serverNow();
        holder->signal(SIGCONT);
        ASSERT_TRUE(waitUntil([&] { return shared->seenSince(holder->name, thawed); }, 20000));
        // The first bell the new holder must ring.
        const QTime from = std::max(failed.addMSecs(excuseMs + 100), clockNow().addMSecs(300));
        const auto next = std::find_if(bells.begin(), bells.end(),
                                       [&](const auto &b) { return b.second >= from; });
        ASSERT_NE(next, bells.end());
        // Its launch is past once the clock is beyond its second; the log is judged at the end.
        ASSERT_TRUE(waitUntil([&] { return clockNow() > next->second.addMSecs(1300); }, 10000));
        std::swap(holder, standby);
    }
    const QTime ended = clockNow();
    stopBoth();

    const auto rang = shared->rang();
    int sounded = 0;
    int required = 0;
    for (const auto &[id, at] : bells) {
        const auto it = rang.find(id);
        const QStringList rows = it == rang.end() ? QStringList() : it->second;
        EXPECT_LE(rows.size(), 1) << "rung twice: " << at.toString().toStdString() << " "
                                  << rows.join(' ').toStdString();
        sounded += int(rows.filter(":sounded").size());
        if (at < begun.addSecs(1) || at > ended.addSecs(-1))
            continue;
        // Lost only when due within the lease and a renewal (and half a second) of a failure.
        const bool excused = std::any_of(failures.begin(), failures.end(), [&](const QTime &f) {
            return f.msecsTo(at) >= -1000 && f.msecsTo(at) <= excuseMs;
        });
        if (excused)
            continue;
        ++required;
        EXPECT_EQ(rows.filter(":sounded").size(), 1)
            << "lost: " << at.toString().toStdString() << " " << rows.join(' ').toStdString();
    }
    EXPECT_GE(required, 20);
    EXPECT_EQ(a.heard() + b.heard(), sounded) << "the captures and the play log disagree";
    EXPECT_EQ(shared->epoch(), 21);
}

} // namespace
