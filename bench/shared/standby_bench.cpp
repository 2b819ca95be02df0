// The standby lease of a group of bell PCs on a private PostgreSQL server:
// - takeover: `rounds` times a holder stops renewing (as a killed PC does) and a standby takes
//   the lease; timed from the holder's end to the moment the standby may ring, with the
//   default settings (renewal every 2 s, lease 10 s). Prints "standby_takeover_ms_median" and
//   "standby_takeover_ms_worst".
// - the cost of standing by: the process's CPU time per minute with one standby lease worker
//   running ("standby_cpu_ms_per_min"), and the time the bell thread's gate takes per launch
//   ("standby_gate_ns").
// Usage: standby_bench [rounds]   (default 6)
#include "services/standbylease.h"
#include "store/pgstore.h"

#include "common/privatepostgres.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
template <typename F> bool waitFor(F done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

void sleepInEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 6;
    PrivatePostgres server(PrivatePostgres::Own{});
    if (!server.available()) {
        std::fprintf(stderr, "standby_bench: %s\n", qPrintable(server.problem()));
        return 1;
    }
    QString error;
    const QString db = server.createDatabase(&error);
    if (db.isEmpty()) {
        std::fprintf(stderr, "standby_bench: %s\n", qPrintable(error));
        return 1;
    }
    StandbySettings settings;
    settings.group = QStringLiteral("主楼");
    auto pc = [&](const QString &site) {
        auto lease = std::make_unique<StandbyLease>(
            postgresConnectionSpec(server.settingsFor(db, site)), settings, site);
        lease->start();
        return lease;
    };

    std::vector<double> takeovers;
    std::unique_ptr<StandbyLease> holder = pc(QStringLiteral("pc0"));
    if (!waitFor([&] { return holder->mayRing(); }, 30000)) {
        std::fprintf(stderr, "standby_bench: no holder\n");
        return 1;
    }
    for (int r = 0; r < rounds; ++r) {
        std::unique_ptr<StandbyLease> standby = pc(QStringLiteral("pc%1").arg(r + 1));
        if (!waitFor([&] { return standby->snapshot().role == StandbyLease::Role::Standby; },
                     30000))
            return 1;
        // A random point between two renewals, as a failure comes.
        QThread::msleep(500 + 300 * (r % 5));
        QElapsedTimer t;
        holder.reset();
        t.start();
        if (!waitFor([&] { return standby->mayRing(); }, 60000)) {
            std::fprintf(stderr, "standby_bench: no takeover\n");
            return 1;
        }
        takeovers.push_back(double(t.nsecsElapsed()) / 1e6);
        std::fprintf(stderr, "takeover %d: %.0f ms\n", r + 1, takeovers.back());
        holder = std::move(standby);
    }
    std::sort(takeovers.begin(), takeovers.end());
    std::printf("standby_takeover_ms_median: %.0f ms\n", takeovers[takeovers.size() / 2]);
    std::printf("standby_takeover_ms_worst: %.0f ms\n", takeovers.back());

    // One standby beside the holder, for 20 s: the CPU it costs this process. The main thread
    // sleeps in its event loop meanwhile, as the program's does, so that only the lease's work
    // (its worker and what it hands to the owner's thread) is counted.
    const double before = cpuMs();
    {
        std::unique_ptr<StandbyLease> standby = pc(QStringLiteral("standby"));
        sleepInEventLoop(20000);
    }
    const double idleBefore = cpuMs();
    sleepInEventLoop(20000);
    const double idleAfter = cpuMs();
    const double standbyMs = (idleBefore - before) - (idleAfter - idleBefore);
    std::printf("standby_cpu_ms_per_min: %.1f ms\n", std::max(0.0, standbyMs) * 3.0);

    constexpr int kCalls = 1000000;
    int open = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i)
        open += holder->mayRing(300) ? 1 : 0;
    const auto t1 = std::chrono::steady_clock::now();
    std::printf("standby_gate_ns: %.1f ns\n",
                std::chrono::duration<double, std::nano>(t1 - t0).count() / kCalls);
    std::fprintf(stderr, "gate open %d of %d\n", open, kCalls);
    holder.reset();
    server.dropDatabase(db);
    return 0;
}
