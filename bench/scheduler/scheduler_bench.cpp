// Speed of the scheduler's per-tick work and of a day plan rebuild, over 10,000 entries.
// The tick runs every 100 ms on the UI thread; the goal is at most 1 ms per tick.
#include "audio/playerengine.h"
#include "audio/sequencer.h"
#include "base/playbackflags.h"
#include "base/settings.h"
#include "base/statusbarmodel.h"
#include "platform/clock.h"
#include "scheduler/scheduler.h"
#include "speech/speechvoice.h"
#include "speech/textreader.h"
#include "store/tdm.h"
#include "testing/fakeaudiolibrary.h"
#include "testing/fakedialogs.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace
{

constexpr int kRows = 10000;

// A voice that says nothing: the benchmarks never read aloud.
class SilentVoice : public SpeechVoice
{
public:
    QList<Voice> GetVoices() override { return {}; }
    void SetVoice(int) override {}
    void SetRate(int) override {}
    void SetVolume(int) override {}
    void Speak(const QString &) override {}
    void SpeakAsync(const QString &) override {}
    void Purge() override {}
};

QString timeText(int seconds)
{
    return QTime(0, 0).addSecs(seconds).toString(QStringLiteral("hh:mm:ss"));
}

// kRows entries spread over the day: each a few seconds long, so that at most a handful of
// windows are open at any time, as in a real timetable but much longer.
QList<EntryRecord> entries()
{
    QList<EntryRecord> out;
    out.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        EntryRecord e;
        e.id = i + 1;
        e.name = QStringLiteral("铃声%1").arg(i);
        const int start = 6 * 3600 + i * 5;
        e.playtime = timeText(start);
        e.endtime = timeText(start + 3);
        e.filepath = QStringLiteral("/srv/bells/%1.mp3").arg(i);
        e.weekdays = {true, true, true, true, true, false, false};
        e.playmodel = QStringLiteral("单曲播放");
        e.weather = QStringLiteral("全天侯");
        e.scheduling = QStringLiteral("作息");
        out << e;
    }
    return out;
}

// The scheduler with everything it drives, over a store in a temporary directory.
struct Rig {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(5, 0, 0))};
    TDM tdm{dir.path()};
    Settings settings{dir.path()};
    FakeAudioLibrary audio;
    StatusBarModel status;
    PlaybackFlags flags;
    PlayerEngine engine{audio, clock, status, flags};
    Sequencer sequencer{engine, clock, status};
    SilentVoice voice;
    TextReader reader{engine, voice, status, flags};
    Scheduler scheduler{tdm, settings, clock, dialogs, engine, sequencer, reader, status, flags};

    Rig()
    {
        if (!tdm.DataModuleCreate())
            qFatal("draft.dat: %s", qPrintable(tdm.lastError()));
        scheduler.dayPlan().getsgrid2data(entries());
    }

    // Stores the entries once, in one transaction.
    bool fillStore()
    {
        QSqlDatabase db = tdm.Conn1();
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("insert into sch_det (name, playtime, endtime, filepath, Monday, "
                                 "Tuesday, Wednesday, Thursday, Friday, playmodel, scheduling, "
                                 "weather) values (?, ?, ?, ?, -1, -1, -1, -1, -1, ?, ?, ?)"));
        for (const EntryRecord &e : entries()) {
            q.addBindValue(e.name);
            q.addBindValue(e.playtime);
            q.addBindValue(e.endtime);
            q.addBindValue(e.filepath);
            q.addBindValue(e.playmodel);
            q.addBindValue(e.scheduling);
            q.addBindValue(e.weather);
            if (!q.exec()) {
                qWarning("sch_det: %s", qPrintable(q.lastError().text()));
                db.rollback();
                return false;
            }
        }
        storeFilled = db.commit();
        return storeFilled;
    }

    bool storeFilled = false;
};

Rig &rig()
{
    static Rig instance;
    return instance;
}

// No window open anywhere: both scans walk all rows and the Stop command runs.
void BM_TickNoWindowOpen(benchmark::State &state)
{
    Rig &r = rig();
    r.scheduler.dayPlan().getsgrid2data(entries());
    r.clock.set(QDateTime(QDate(2026, 1, 5), QTime(5, 0, 0)));
    for (auto _ : state)
        r.scheduler.playmp3Timer();
}
BENCHMARK(BM_TickNoWindowOpen)->Unit(benchmark::kMicrosecond);

// The same in the last tenths of a second, when the tick also looks ahead to the rows due at
// the next second boundary: a third scan of all rows.
void BM_TickBeforeABoundary(benchmark::State &state)
{
    Rig &r = rig();
    r.scheduler.dayPlan().getsgrid2data(entries());
    r.clock.set(QDateTime(QDate(2026, 1, 5), QTime(5, 0, 0, 902)));
    for (auto _ : state)
        r.scheduler.playmp3Timer();
}
BENCHMARK(BM_TickBeforeABoundary)->Unit(benchmark::kMicrosecond);

// The first tick of each clock second, which also works out the now/next line again (a scan
// of every row once a second): the clock steps between two seconds at every tick.
void BM_TickAtANewSecond(benchmark::State &state)
{
    Rig &r = rig();
    r.scheduler.dayPlan().getsgrid2data(entries());
    const QDateTime first(QDate(2026, 1, 5), QTime(5, 0, 0));
    bool odd = false;
    for (auto _ : state) {
        r.clock.set(first.addSecs(odd ? 1 : 0));
        odd = !odd;
        r.scheduler.playmp3Timer();
    }
}
BENCHMARK(BM_TickAtANewSecond)->Unit(benchmark::kMicrosecond);

// Late in the day with every row already dealt with and the last row's window open: the
// open-window scan walks to the end and the due-row pass tests every row.
void BM_TickLastRowOpenAllMarked(benchmark::State &state)
{
    Rig &r = rig();
    DayPlan &plan = r.scheduler.dayPlan();
    plan.getsgrid2data(entries());
    for (int row = 1; row <= plan.entryCount(); ++row)
        plan.setMark(row, DayPlan::kDone);
    const QTime lastStart = QTime::fromString(plan.cell(kRows, DayPlan::Start), "hh:mm:ss");
    r.clock.set(QDateTime(QDate(2026, 1, 5), lastStart.addSecs(1)));
    for (auto _ : state)
        r.scheduler.playmp3Timer();
}
BENCHMARK(BM_TickLastRowOpenAllMarked)->Unit(benchmark::kMicrosecond);

// Rebuilding the day plan from 10,000 records already read.
void BM_LoadDayPlanFromRecords(benchmark::State &state)
{
    const QList<EntryRecord> records = entries();
    DayPlan plan;
    for (auto _ : state) {
        plan.getsgrid2data(records);
        benchmark::DoNotOptimize(plan.entryCount());
    }
}
BENCHMARK(BM_LoadDayPlanFromRecords)->Unit(benchmark::kMillisecond);

// getsgrid2data as the program runs it: from the entry query's current rows in the store.
void BM_LoadDayPlanFromStore(benchmark::State &state)
{
    Rig &r = rig();
    if (!r.storeFilled && !r.fillStore()) {
        state.SkipWithError("the entries could not be stored");
        return;
    }
    r.tdm.getgriddata(QStringLiteral("作息"));
    if (r.tdm.entryCount() != kRows)
        state.SkipWithError(
            qPrintable(QStringLiteral("the store holds %1 entries").arg(r.tdm.entryCount())));
    for (auto _ : state) {
        r.scheduler.getsgrid2data();
        benchmark::DoNotOptimize(r.scheduler.dayPlan().entryCount());
    }
}
BENCHMARK(BM_LoadDayPlanFromStore)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
