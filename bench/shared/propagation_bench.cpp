// The time from a commit on one bell PC ("东楼", a data module) to the rebuilt day plan of
// another ("西楼", a whole core over the fakes) on one shared store: `changes` entries added
// one by one, each timed from just before its commit until the west's day plan holds it.
// Prints "shared_change_ms_median: X ms" and "shared_change_ms_worst: Y ms".
// Usage: propagation_bench [changes]   (default 50)
#include "base/settings.h"
#include "core/core.h"
#include "core/storefollower.h"
#include "platform/clock.h"
#include "platform/outputmixer.h"
#include "scheduler/dayplan.h"
#include "scheduler/scheduler.h"
#include "speech/textreader.h"
#include "store/tdm.h"
#include "testing/fakeaudiolibrary.h"
#include "testing/fakedialogs.h"
#include "testing/fakespeechvoice.h"

#include "common/privatepostgres.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace
{
// Runs the event loop until `done` holds, waking at least every 20 ms; false after `ms`.
template <typename F> bool waitFor(F done, int ms)
{
    // WaitForMoreEvents sleeps until an event arrives, so without this timer a quiet loop would
    // never look at done() or the limit again.
    QTimer wake;
    wake.start(20);
    QElapsedTimer t;
    t.start();
    while (!done()) {
        // The condition is tested before the limit, so a change that arrives during the last wait
        // still counts as success.
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}
} // namespace

// Returns 1 as soon as the set-up or a single change fails, so the two result lines appear only
// after a full run.
int main(int argc, char **argv)
{
    // The environment has to be set before QGuiApplication is built, because Qt picks its platform
    // plugin there; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TOLVANE_PLATFORM", "fake");
    qputenv("SDL_AUDIODRIVER", "dummy");
    QGuiApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, and max raises that to 1, so at least one sample
    // exists when the median and the worst are read at the end.
    const int changes = argc > 1 ? std::max(1, atoi(argv[1])) : 50;

    PrivatePostgres server(PrivatePostgres::Own{});
    if (!server.available()) {
        std::fprintf(stderr, "propagation_bench: %s\n", qPrintable(server.problem()));
        return 1;
    }
    QString error;
    const QString db = server.createDatabase(&error);
    if (db.isEmpty()) {
        std::fprintf(stderr, "propagation_bench: %s\n", qPrintable(error));
        return 1;
    }
    // Each module gets its own directory, so the database is the only store the two have in
    // common.
    QTemporaryDir eastDir;
    QTemporaryDir westDir;
    // Both settings name the same database and differ in the second argument; they are written
    // before either module connects.
    Settings(eastDir.path()).writeStore(server.settingsFor(db, QStringLiteral("东楼")));
    Settings(westDir.path()).writeStore(server.settingsFor(db, QStringLiteral("西楼")));
    Settings westSettings(westDir.path());
    westSettings.writeRunplaymp3(true);

    TDM east(eastDir.path());
    if (!east.DataModuleCreate()) {
        std::fprintf(stderr, "propagation_bench: %s\n", qPrintable(east.lastError()));
        return 1;
    }
    // Each entry added below names this timetable in its scheduling field.
    east.addTimetable(QStringLiteral("夏季"));
    TDM west(westDir.path());
    if (!west.DataModuleCreate()) {
        std::fprintf(stderr, "propagation_bench: %s\n", qPrintable(west.lastError()));
        return 1;
    }
    FakeDialogs dialogs;
    // The clock stands an hour before the first entry at 07:00, and nothing here moves it on
    // during the run.
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(6, 0, 0))};
    CoreParts parts;
    parts.audio = std::make_unique<FakeAudioLibrary>();
    const QList<SpeechVoice::Voice> voices{{QStringLiteral("cmn"), QStringLiteral("Chinese")}};
    parts.voice = std::make_unique<FakeSpeechVoice>(voices);
    parts.setupVoice = std::make_unique<FakeSpeechVoice>(voices);
    // Declared outside the block, so the samples outlive the core, which is destroyed before the
    // database is dropped.
    QList<double> ms;
    {
        Core core(west, westSettings, clock, dialogs, std::move(parts));
        FakeOutputMixer mixer(westDir.path());
        core.startup(mixer);
        // A reference, not a copy: the wait below has to see the plan as the event handlers
        // rebuild it.
        DayPlan &plan = core.scheduler().dayPlan();
        east.getgriddata(QStringLiteral("夏季"));
        for (int i = 0; i < changes; ++i) {
            EntryRecord e;
            e.name = QStringLiteral("铃 %1").arg(i);
            // Entries start a minute apart and last 30 seconds, so none overlap: i = 0 runs from
            // 07:00:00 to 07:00:30, i = 49 from 07:49:00 to 07:49:30.
            e.playtime = QTime(7, 0).addSecs(60 * i).toString(QStringLiteral("hh:mm:ss"));
            e.endtime = QTime(7, 0).addSecs(60 * i + 30).toString(QStringLiteral("hh:mm:ss"));
            e.filepath = QStringLiteral("/srv/bells/ring.mp3");
            e.weekdays = {true, true, true, true, true, true, true};
            e.playmodel = QStringLiteral("单曲播放");
            e.scheduling = QStringLiteral("夏季");
            e.weather = QStringLiteral("全天侯");
            QElapsedTimer t;
            // Started before appendEntry, so the time of the commit itself is part of the sample.
            t.start();
            if (!east.appendEntry(e)) {
                std::fprintf(stderr, "propagation_bench: the entry was refused\n");
                return 1;
            }
            // The expected count rises by one each round, and the next entry is added only after
            // this one has arrived, so samples never overlap.
            if (!waitFor([&] { return plan.entryCount() == i + 1; }, 10000)) {
                std::fprintf(stderr, "propagation_bench: change %d never arrived\n", i + 1);
                return 1;
            }
            ms << t.nsecsElapsed() / 1e6;
            // Progress goes to stderr, which leaves stdout with just the two result lines.
            std::fprintf(stderr, "propagation_bench: change %d: %.1f ms\n", i + 1, ms.last());
        }
    }
    server.dropDatabase(db);
    std::sort(ms.begin(), ms.end());
    // With an even count this is the upper of the two middle values, not their mean: 50 samples
    // give index 25, the 26th smallest.
    std::printf("shared_change_ms_median: %.1f ms\n", ms.at(ms.size() / 2));
    std::printf("shared_change_ms_worst: %.1f ms\n", ms.last());
    return 0;
}
