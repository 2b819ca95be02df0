// Speed of a 100,000-row CSV import (parse and check, then the one transaction that writes it)
// and of the daily copy of the store that holds it.
#include "store/backup.h"
#include "store/exchange.h"
#include "store/tdm.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTime>
#include <benchmark/benchmark.h>

namespace
{

constexpr int kRows = 100000;

// Builds the rows as records and lets Exchange::toCsv write them, so the parser is measured on the
// format the exchange code itself produces.
QByteArray bigCsv()
{
    QList<EntryRecord> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        EntryRecord e;
        // The comma and the quotes force the field to be quoted and its quotes doubled, so each
        // row takes the slower path through a CSV parser.
        e.name = QStringLiteral("第%1节, \"上课\"").arg(i);
        // The remainder keeps starts between 00:00:00 and 22:13:19, so adding a minute cannot pass
        // midnight; row 80000 starts at 00:00:00 again.
        const QTime start = QTime(0, 0).addSecs(i % 80000);
        e.playtime = start.toString(QStringLiteral("hh:mm:ss"));
        e.endtime = start.addSecs(60).toString(QStringLiteral("hh:mm:ss"));
        // Zero-padded hh:mm:ss text sorts in time order, so comparing the strings is enough.
        if (e.endtime < e.playtime)
            e.endtime = e.playtime;
        e.filepath = QStringLiteral("/srv/bells/%1.mp3").arg(i);
        e.weekdays = {true, true, true, true, true, false, false};
        e.playmodel = QStringLiteral("单曲播放");
        e.weather = QStringLiteral("全天侯");
        rows << e;
    }
    return Exchange::toCsv({{QStringLiteral("大表"), rows}});
}

void BM_ParseCsv(benchmark::State &state)
{
    // Built once outside the loop, so making the text is not timed.
    const QByteArray csv = bigCsv();
    for (auto _ : state) {
        const Exchange::Parsed parsed = Exchange::parseCsv(csv);
        if (!parsed.ok() || !parsed.refused.isEmpty())
            state.SkipWithError("the file was refused");
        benchmark::DoNotOptimize(parsed.timetables.size());
    }
}
BENCHMARK(BM_ParseCsv)->Unit(benchmark::kMillisecond);

// Each round imports into a new store in a new directory, because an import adds rows and a reused
// store would grow from round to round.
void BM_ImportAndCopy(benchmark::State &state)
{
    const Exchange::Parsed parsed = Exchange::parseCsv(bigCsv());
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        {
            TDM tdm(dir.path());
            if (!tdm.DataModuleCreate()) {
                state.SkipWithError("no store");
                break;
            }
            // The clock runs only once the empty store is open, so creating it is not counted.
            state.ResumeTiming();
            if (!Exchange::importTimetables(tdm, parsed).isEmpty())
                state.SkipWithError("the import was refused");
            const StoreBackup::Result copy = StoreBackup::backupNow(
                tdm.Conn1(), StoreBackup::directoryOf(dir.path()), QDate(2026, 3, 1), false);
            // Any outcome but Taken is an error here, since the measured time would then not
            // include a copy.
            if (copy.outcome != StoreBackup::Outcome::Taken)
                state.SkipWithError("the copy failed");
            // Paused before the inner block ends, so closing the store is not counted.
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
// The fixed count keeps the library from choosing its own number of rounds, each of which writes
// 100,000 rows.
BENCHMARK(BM_ImportAndCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
