// Speed of a large holiday calendar: reading 3,000 dates from about 1 MB of ICS, and writing
// them into a store in the one transaction of an import (into an empty calendar, then again
// over the same dates, when each is found unchanged).
#include "calendar/icsimport.h"
#include "store/tdm.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace
{

constexpr int kDates = 3000;

// One all-day event per date from 2020 on, every seventh one a make-up workday, each with a
// description long enough that the file comes to about 1 MB, as calendars exported from
// office programs do.
QByteArray bigCalendar()
{
    QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//holidays//CN\r\n";
    const QByteArray description(240, 'x');
    const QDate first(2020, 1, 1);
    for (int i = 0; i < kDates; ++i) {
        const QDate d = first.addDays(i);
        ics += "BEGIN:VEVENT\r\nUID:" + QByteArray::number(i) + "@bench\r\nSUMMARY:" +
               (i % 7 == 3 ? QByteArray("调休补班") : QByteArray("假日 ") + QByteArray::number(i)) +
               "\r\nDESCRIPTION:" + description +
               "\r\nDTSTART;VALUE=DATE:" + d.toString(QStringLiteral("yyyyMMdd")).toLatin1() +
               "\r\nEND:VEVENT\r\n";
    }
    return ics + "END:VCALENDAR\r\n";
}

void BM_ReadIcs(benchmark::State &state)
{
    const QByteArray ics = bigCalendar();
    for (auto _ : state) {
        const calendar::IcsPlan plan = calendar::readIcs(ics);
        if (!plan.error.isEmpty() || plan.noBroadcast.size() + plan.makeup.size() != kDates)
            state.SkipWithError("the calendar was not read whole");
        benchmark::DoNotOptimize(plan.noBroadcast.size());
    }
    state.counters["bytes"] = double(ics.size());
}
BENCHMARK(BM_ReadIcs)->Unit(benchmark::kMillisecond);

void BM_ApplyIcs(benchmark::State &state)
{
    const calendar::IcsPlan plan = calendar::readIcs(bigCalendar());
    const bool again = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        {
            TDM tdm(dir.path());
            if (!tdm.DataModuleCreate()) {
                state.SkipWithError("no store");
                break;
            }
            if (again)
                calendar::apply(tdm.Conn1(), plan);
            state.ResumeTiming();
            const calendar::IcsResult result = calendar::apply(tdm.Conn1(), plan);
            if ((again ? result.unchanged : result.added) != kDates)
                state.SkipWithError("not every date was written");
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
// 0: into an empty calendar; 1: the same file a second time.
BENCHMARK(BM_ApplyIcs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
