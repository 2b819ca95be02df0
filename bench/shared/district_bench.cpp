// A district on one store: `followers` bell PCs (whole cores over the fakes, each with its own
// data module, so its own connection that LISTENs) follow one shared store on a private
// PostgreSQL server, while another PC ("教育局", a data module) adds `changes` entries one by one.
// Each change is timed from just before its commit until each follower's day plan holds it;
// the figures are over every follower of every change. The server's CPU (the postmaster and all
// its backends, from /proc) is counted over the changes, and its connections are counted by
// pg_stat_activity once everyone is connected.
//
// Each follower's core runs on a thread of its own, as each PC's would on its computer; they
// share this machine's cores and disk (each writes its local copy after a change) with the
// server, which a district's PCs would not. "district_rebuild_ms_median" is one follower's
// rebuild of its day plan alone.
//
// Usage: district_bench [followers] [changes]   (default 50 and 20)
// Prints district_change_ms_median, district_change_ms_worst, district_first_ms_median (the
// first follower's), district_rebuild_ms_median, district_server_cpu_ms_per_change,
// district_server_connections and district_connections_per_follower.
#include "base/settings.h"
#include "core/core.h"
#include "core/storefollower.h"
#include "platform/clock.h"
#include "platform/outputmixer.h"
#include "scheduler/dayplan.h"
#include "scheduler/scheduler.h"
#include "store/tdm.h"
#include "testing/fakeaudiolibrary.h"
#include "testing/fakedialogs.h"
#include "testing/fakespeechvoice.h"

#include "common/privatepostgres.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{

// Runs the event loop until `done` holds, waking at least every 20 ms; false after `ms`.
template <typename F> bool waitFor(F done, int ms)
{
    QTimer wake;
    wake.start(20);
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The postmaster's pid, from its data directory.
long postmasterPid(const QString &serverDir)
{
    QFile file(serverDir + QStringLiteral("/data/postmaster.pid"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return QString::fromLatin1(file.readLine()).trimmed().toLong();
}

// User and system CPU of the postmaster and every process it started, in milliseconds. A
// backend that ended before the reading is not counted: the followers' connections stay open.
double serverCpuMs(long postmaster)
{
    double ticks = 0;
    const long perSecond = sysconf(_SC_CLK_TCK);
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const long pid = entry.toLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The fields after the command's closing parenthesis: state, ppid, ... utime (12th
        // after it), stime (13th).
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (f.size() < 13)
            continue;
        if (pid != postmaster && f[1].toLong() != postmaster)
            continue;
        ticks += f[11].toDouble() + f[12].toDouble();
    }
    return ticks * 1000.0 / double(perSecond);
}

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The commit being followed: when it was made and how many entries it leaves.
std::atomic<qint64> commitNs{0};
std::atomic<int> expected{0};

// One bell PC: its core lives on a thread of its own, as on its own computer.
struct Follower {
    QThread thread;
    QObject *home = nullptr; // lives on the thread; runs the PC's work there
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<TDM> tdm;
    FakeDialogs dialogs;
    std::unique_ptr<Core> core;
    std::unique_ptr<FakeOutputMixer> mixer;
    std::atomic<qint64> arrivedNs{-1}; // this change's arrival, from the commit
    std::atomic<qint64> rebuildNs{0};  // the time its last rebuild took
    std::atomic<int> followed{0};      // changes it has finished with, local copy included
    qint64 rebuildStart = 0;
    bool started = false;

    // Builds the PC on its thread; false (and `error`) when its data module cannot be made.
    bool start(const StoreSettings &store, const Clock &clock, QString *error)
    {
        thread.start();
        home = new QObject;
        home->moveToThread(&thread);
        QMetaObject::invokeMethod(
            home, [&] { build(store, clock, error); }, Qt::BlockingQueuedConnection);
        return started;
    }
    void build(const StoreSettings &store, const Clock &clock, QString *error)
    {
        Settings(dir.path()).writeStore(store);
        settings = std::make_unique<Settings>(dir.path());
        settings->writeRunplaymp3(true);
        tdm = std::make_unique<TDM>(dir.path());
        if (!tdm->DataModuleCreate()) {
            *error = tdm->lastError();
            return;
        }
        const QList<SpeechVoice::Voice> voices{{QStringLiteral("cmn"), QStringLiteral("Chinese")}};
        CoreParts parts;
        parts.audio = std::make_unique<FakeAudioLibrary>();
        parts.voice = std::make_unique<FakeSpeechVoice>(voices);
        parts.setupVoice = std::make_unique<FakeSpeechVoice>(voices);
        core = std::make_unique<Core>(*tdm, *settings, clock, dialogs, std::move(parts));
        mixer = std::make_unique<FakeOutputMixer>(dir.path());
        core->startup(*mixer);
        DayPlan &plan = core->scheduler().dayPlan();
        QObject::connect(&plan, &QAbstractItemModel::modelAboutToBeReset, home,
                         [this] { rebuildStart = steadyNs(); });
        QObject::connect(&plan, &QAbstractItemModel::modelReset, home, [this, &plan] {
            const qint64 now = steadyNs();
            rebuildNs = now - rebuildStart;
            if (arrivedNs < 0 && plan.entryCount() == expected)
                arrivedNs = now - commitNs;
        });
        QObject::connect(&core->storeFollower(), &StoreFollower::followed, home,
                         [this] { ++followed; });
        started = true;
    }
    ~Follower()
    {
        if (home) {
            // Everything it made goes on its own thread.
            QMetaObject::invokeMethod(
                home,
                [this] {
                    core.reset();
                    mixer.reset();
                    tdm.reset();
                    settings.reset();
                },
                Qt::BlockingQueuedConnection);
            home->deleteLater();
        }
        thread.quit();
        thread.wait();
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TOLVANE_PLATFORM", "fake");
    qputenv("SDL_AUDIODRIVER", "dummy");
    QGuiApplication app(argc, argv);
    const int followers = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const int changes = argc > 2 ? std::max(1, atoi(argv[2])) : 20;

    PrivatePostgres server(PrivatePostgres::Own{});
    if (!server.available()) {
        std::fprintf(stderr, "district_bench: %s\n", qPrintable(server.problem()));
        return 1;
    }
    QString error;
    const QString db = server.createDatabase(&error);
    if (db.isEmpty()) {
        std::fprintf(stderr, "district_bench: %s\n", qPrintable(error));
        return 1;
    }
    const QString timetable = QStringLiteral("夏季");
    QTemporaryDir officeDir;
    Settings(officeDir.path()).writeStore(server.settingsFor(db, QStringLiteral("教育局")));
    TDM office(officeDir.path());
    if (!office.DataModuleCreate()) {
        std::fprintf(stderr, "district_bench: %s\n", qPrintable(office.lastError()));
        return 1;
    }
    office.addTimetable(timetable);

    // The server's connections to the store's database, as pg_stat_activity counts them.
    QSqlDatabase watch = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("w"));
    watch.setHostName(server.socketDirectory());
    watch.setUserName(PrivatePostgres::kAdmin);
    watch.setDatabaseName(QStringLiteral("postgres"));
    auto countConnections = [&] {
        if (!watch.isOpen() && !watch.open())
            return -1;
        QSqlQuery q(watch);
        if (!q.exec(QStringLiteral("select count(*) from pg_stat_activity where datname = '%1' "
                                   "and backend_type = 'client backend'")
                        .arg(db)) ||
            !q.next())
            return -1;
        return q.value(0).toInt();
    };
    const int officeConnections = countConnections();

    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(6, 0, 0))};
    std::vector<std::unique_ptr<Follower>> pcs;
    for (int k = 0; k < followers; ++k) {
        pcs.push_back(std::make_unique<Follower>());
        if (!pcs.back()->start(server.settingsFor(db, QStringLiteral("学校%1").arg(k + 1)), clock,
                               &error)) {
            std::fprintf(stderr, "district_bench: follower %d: %s\n", k + 1, qPrintable(error));
            return 1;
        }
    }
    std::fprintf(stderr, "district_bench: %d followers started\n", followers);

    const int connections = countConnections();
    const long postmaster = postmasterPid(server.directory());
    // Whatever the start-up left for the followers is done before the first change.
    waitFor([] { return false; }, 500);
    office.getgriddata(timetable);
    std::vector<double> all, first, rebuild, followMs;
    double cpuToArrival = 0, cpuTotal = 0;
    QElapsedTimer phase;
    phase.start();
    for (int i = 0; i < changes; ++i) {
        EntryRecord e;
        e.name = QStringLiteral("铃 %1").arg(i);
        e.playtime = QTime(7, 0).addSecs(60 * i).toString(QStringLiteral("hh:mm:ss"));
        e.endtime = QTime(7, 0).addSecs(60 * i + 30).toString(QStringLiteral("hh:mm:ss"));
        e.filepath = QStringLiteral("/srv/bells/ring.mp3");
        e.weekdays = {true, true, true, true, true, true, true};
        e.playmodel = QStringLiteral("单曲播放");
        e.scheduling = timetable;
        e.weather = QStringLiteral("全天侯");
        for (auto &pc : pcs)
            pc->arrivedNs = -1;
        expected = i + 1;
        const double cpuCommit = serverCpuMs(postmaster);
        commitNs = steadyNs();
        if (!office.appendEntry(e)) {
            std::fprintf(stderr, "district_bench: the entry was refused\n");
            return 1;
        }
        const bool arrived = waitFor(
            [&] {
                return std::all_of(pcs.begin(), pcs.end(),
                                   [](const auto &pc) { return pc->arrivedNs >= 0; });
            },
            20000);
        if (!arrived) {
            std::fprintf(stderr, "district_bench: change %d did not reach every follower\n", i + 1);
            return 1;
        }
        const double cpuArrived = serverCpuMs(postmaster);
        // A district's changes come seconds apart: the followers finish this one (their local
        // copies written) before the next is made.
        if (!waitFor(
                [&] {
                    return std::all_of(pcs.begin(), pcs.end(),
                                       [&](const auto &pc) { return pc->followed >= i + 1; });
                },
                20000)) {
            std::fprintf(stderr, "district_bench: change %d was never finished with\n", i + 1);
            return 1;
        }
        const double cpuFinished = serverCpuMs(postmaster);
        followMs.push_back((steadyNs() - commitNs) / 1e6);
        std::vector<double> ms;
        for (auto &pc : pcs) {
            ms.push_back(pc->arrivedNs / 1e6);
            rebuild.push_back(pc->rebuildNs / 1e6);
        }
        std::sort(ms.begin(), ms.end());
        first.push_back(ms.front());
        all.insert(all.end(), ms.begin(), ms.end());
        cpuToArrival += cpuArrived - cpuCommit;
        cpuTotal += cpuFinished - cpuCommit;
        std::fprintf(stderr,
                     "district_bench: change %d: first %.1f ms, median %.1f, last %.1f; all "
                     "finished after %.0f ms; server CPU %.0f ms until the last plan, %.0f ms "
                     "in all\n",
                     i + 1, ms.front(), median(ms), ms.back(), followMs.back(),
                     cpuArrived - cpuCommit, cpuFinished - cpuCommit);
        waitFor([] { return false; }, 200);
    }
    const double phaseMs = phase.nsecsElapsed() / 1e6;
    pcs.clear();
    watch.close();
    watch = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("w"));
    server.dropDatabase(db);

    std::printf("district_change_ms_median: %.1f ms\n", median(all));
    std::printf("district_change_ms_worst: %.1f ms\n", *std::max_element(all.begin(), all.end()));
    std::printf("district_first_ms_median: %.1f ms\n", median(first));
    std::printf("district_rebuild_ms_median: %.2f ms\n", median(rebuild));
    std::printf("district_all_finished_ms_median: %.1f ms\n", median(followMs));
    // The server's work for one change, over all followers: until the last day plan, and in all
    // (the local copies' reads included).
    std::printf("district_server_cpu_ms_per_change_to_plans: %.1f ms\n", cpuToArrival / changes);
    std::printf("district_server_cpu_ms_per_change: %.1f ms\n", cpuTotal / changes);
    std::printf("district_server_cpu_percent: %.1f %%\n", 100.0 * cpuTotal / phaseMs);
    std::printf("district_server_connections: %d connections\n", connections);
    std::printf("district_connections_per_follower: %.2f connections\n",
                double(connections - officeConnections) / followers);
    return 0;
}
