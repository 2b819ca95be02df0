// The cost of the play log on the scheduler's path: a tick with nothing due, and a tick that
// launches a bell (the launch latency up to the library's play call), each with the play log
// on (argument 1) and off (argument 0). The log's batches are written by its own thread with
// its own connection, so what is measured is what the tick itself pays (and the writer's
// share of the machine while it runs).
#include "audio/playerengine.h"
#include "base/settings.h"
#include "core/core.h"
#include "platform/clock.h"
#include "platform/outputmixer.h"
#include "scheduler/dayplan.h"
#include "scheduler/scheduler.h"
#include "services/playlog.h"
#include "services/soundproof.h"
#include "speech/speechvoice.h"
#include "store/tdm.h"
#include "testing/fakeaudiolibrary.h"
#include "testing/fakedialogs.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace
{

constexpr int kRows = 200; // a long school day, every few minutes a bell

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

struct Rig {
    QTemporaryDir dir;
    FakeDialogs dialogs;
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(5, 0, 0))};
    TDM tdm{dir.path()};
    Settings settings{dir.path()};
    FakeAudioLibrary *audio = nullptr;
    std::unique_ptr<Core> core;

    explicit Rig(bool playLog)
    {
        if (!tdm.DataModuleCreate())
            qFatal("draft.dat: %s", qPrintable(tdm.lastError()));
        CoreParts parts;
        auto library = std::make_unique<FakeAudioLibrary>();
        audio = library.get();
        parts.audio = std::move(library);
        parts.voice = std::make_unique<SilentVoice>();
        parts.setupVoice = std::make_unique<SilentVoice>();
        parts.playLog = playLog;
        core = std::make_unique<Core>(tdm, settings, clock, dialogs, std::move(parts));
        FakeOutputMixer mixer(dir.path());
        core->startup(mixer);
        QList<EntryRecord> rows;
        for (int i = 0; i < kRows; ++i) {
            EntryRecord e;
            e.id = i + 1;
            e.name = QStringLiteral("铃声%1").arg(i);
            const int start = 7 * 3600 + i * 60;
            e.playtime = timeText(start);
            e.endtime = timeText(start + 30);
            // The file is there, as a bell's is: the launch goes through to its play call (the
            // library plays it from its script; the launcher looks for it on the disk).
            e.filepath = dir.filePath(QStringLiteral("%1.wav").arg(i));
            QFile file(e.filepath);
            if (!file.open(QIODevice::WriteOnly))
                qFatal("%s: %s", qPrintable(e.filepath), qPrintable(file.errorString()));
            audio->addFile(e.filepath, 10);
            e.weekdays = {true, true, true, true, true, true, true};
            e.playmodel = QStringLiteral("单曲播放");
            e.weather = QStringLiteral("全天侯");
            rows << e;
        }
        core->scheduler().dayPlan().getsgrid2data(rows);
    }
};

void BM_TickNothingDue(benchmark::State &state)
{
    Rig rig(state.range(0) != 0);
    rig.clock.set(QDateTime(QDate(2026, 1, 5), QTime(6, 0, 0)));
    for (auto _ : state)
        rig.core->scheduler().playmp3Timer();
}
BENCHMARK(BM_TickNothingDue)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Each iteration: the tick that launches the next row, through to its play call; the output
// then reports its first sound and the log takes the outcome, outside the timing.
void BM_TickThatLaunches(benchmark::State &state)
{
    Rig rig(state.range(0) != 0);
    int row = 0;
    for (auto _ : state) {
        if (row == kRows) {
            state.PauseTiming();
            for (int r = 1; r <= kRows; ++r)
                rig.core->scheduler().dayPlan().setMark(r, QString());
            row = 0;
            state.ResumeTiming();
        }
        rig.clock.set(QDateTime(QDate(2026, 1, 5), QTime(7, 0, 1).addSecs(row * 60)));
        rig.core->scheduler().playmp3Timer();
        state.PauseTiming();
        rig.audio->advance(0.1);
        // The log's own thread writes the queue once a second meanwhile, as it does in the
        // program; a flush here would leave the disk's aftermath in the timed part.
        if (SoundProof *proof = rig.core->soundProof())
            proof->poll();
        ++row;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TickThatLaunches)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
