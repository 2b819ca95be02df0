// What a start makes of the day so far, from the play log and the last run's stamp: the bells
// missed while no copy of the program ran, and the bells that already rang, on a special day
// too. Each run is a core of its own over one store and data directory, as the program's runs.
#include "base/settings.h"
#include "core/core.h"
#include "platform/clock.h"
#include "platform/outputmixer.h"
#include "scheduler/planrows.h"
#include "scheduler/scheduler.h"
#include "services/playlog.h"
#include "services/runstamp.h"
#include "services/soundproof.h"
#include "store/calendartables.h"
#include "store/tdm.h"
#include "testing/fakeaudiolibrary.h"
#include "testing/fakedialogs.h"
#include "testing/fakespeechvoice.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

using O = playlog::Outcome;

// 2026-01-05 is a Monday; the program starts sunny with the first timetable active.
class LaterStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(tdm.DataModuleCreate());
        QFile f(bell);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void TearDown() override { core.reset(); }

    static QDateTime at(const QTime &t) { return QDateTime(QDate(2026, 1, 5), t); }
    // Files a single bell under `timetable`; its entry id.
    int add(const QString &timetable, const QString &start, const QString &end)
    {
        if (!tdm.findTimetable(timetable))
            tdm.addTimetable(timetable);
        tdm.getgriddata(timetable);
        EntryRecord e = PlanRow{start, end, bell}.record();
        e.scheduling = timetable;
        EXPECT_TRUE(tdm.appendEntry(e));
        return e.id;
    }
    void start(const QTime &t)
    {
        clock.set(at(t));
        CoreParts parts;
        auto library = std::make_unique<FakeAudioLibrary>();
        audio = library.get();
        audio->setSteadyClock([this] { return steady; });
        audio->addFile(bell, 3);
        parts.steadyClock = [this] { return steady; };
        parts.audio = std::move(library);
        parts.voice = std::make_unique<FakeSpeechVoice>();
        parts.setupVoice = std::make_unique<FakeSpeechVoice>();
        core = std::make_unique<Core>(tdm, settings, clock, dialogs, std::move(parts));
        FakeOutputMixer mixer(dir.path());
        core->startup(mixer);
        ASSERT_NE(core->soundProof(), nullptr);
    }
    void end(const QTime &t)
    {
        clock.set(at(t));
        core.reset();
    }
    // A tick at `t`, and the bell it launched plays for a second.
    void tickAt(const QTime &t)
    {
        clock.set(at(t));
        core->scheduler().playmp3Timer();
        for (int i = 0; i < 2; ++i) {
            steady += 500 * 1000 * 1000;
            audio->advance(0.5);
            core->soundProof()->poll();
        }
    }
    // The log as the running core sees it (its queue included), or as the next start reads it.
    QList<playlog::Record> logged()
    {
        const QDate day(2026, 1, 5);
        if (core)
            return core->playLog()->rows(day, day);
        PlayLog log(tdm.Conn1());
        return log.rows(day, day);
    }
    QList<int> missed()
    {
        QList<int> ids;
        for (const playlog::Record &r : logged())
            if (r.outcome == O::Missed)
                ids << r.entryId;
        return ids;
    }

    QTemporaryDir dir;
    FakeDialogs dialogs;
    ManualClock clock{at(QTime(7, 0))};
    TDM tdm{dir.path()};
    Settings settings{dir.path()};
    const QString bell = dir.filePath("bell.wav");
    FakeAudioLibrary *audio = nullptr;
    int64_t steady = 1000 * 1000 * 1000;
    std::unique_ptr<Core> core;
};

// A run until 09:10, during which bells are added for a time already past (b) and to come (c);
// one more is added while nothing runs (d), as another bell PC on a shared store does. The next
// start at 10:00 finds missed only c: b came due while the program ran, d did not exist then.
// A data directory without the stamp (an older version's) judges every passed bell as before.
class MissedSinceLastRun : public LaterStart, public ::testing::WithParamInterface<bool>
{
};

TEST_P(MissedSinceLastRun, OnlyBellsThatCameDueWhileNothingRan)
{
    const bool stampKept = GetParam();
    const QString timetable = QStringLiteral("作息时间");
    const int a = add(timetable, "08:00:00", "08:05:00");
    start(QTime(7, 0));
    tickAt(QTime(8, 0, 1));
    clock.set(at(QTime(9, 0)));
    const int b = add(timetable, "08:30:00", "08:35:00");
    const int c = add(timetable, "09:20:00", "09:25:00");
    core->scheduler().getsgrid2data();
    end(QTime(9, 10));
    const QString stamp = dir.filePath(runstamp::kFileName);
    ASSERT_TRUE(QFile::exists(stamp));
    const int d = add(timetable, "09:30:00", "09:35:00");
    if (!stampKept) {
        ASSERT_TRUE(QFile::remove(stamp));
    }

    start(QTime(10, 0));
    EXPECT_TRUE(core->soundProof()->flagged());
    EXPECT_EQ(missed(), stampKept ? QList<int>{c} : (QList<int>{b, c, d}));
    EXPECT_EQ(logged().first().entryId, a);
    EXPECT_EQ(logged().first().outcome, O::Sounded);
    // The stamp now says this run.
    core.reset();
    EXPECT_EQ(runstamp::read(stamp).ran, at(QTime(10, 0)));
    EXPECT_EQ(runstamp::read(stamp).lastEntryId, d);
}

INSTANTIATE_TEST_SUITE_P(Stamp, MissedSinceLastRun, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "kept" : "none"; });

// On a special day the log names the timetable whose bell rang, the day plan shows its outcome,
// and a restart inside the window does not ring it again.
TEST_F(LaterStart, ASpecialDaysBellIsLoggedUnderItsOwnTimetable)
{
    add(QStringLiteral("作息"), "09:00:00", "09:05:00");
    const int exam = add(QStringLiteral("考试"), "08:00:00", "08:10:00");
    calendartables::putSpecialDay(tdm.Conn1(), {QDate(2026, 1, 5), QStringLiteral("考试"), {}});
    start(QTime(7, 59));
    ASSERT_EQ(core->scheduler().activeTimetableName(), QStringLiteral("作息"));
    tickAt(QTime(8, 0, 1));
    ASSERT_EQ(audio->played(), QStringList{bell});
    ASSERT_EQ(logged().size(), 1);
    EXPECT_EQ(logged().first().timetable, QStringLiteral("考试"));
    EXPECT_EQ(logged().first().entryId, exam);
    EXPECT_EQ(core->scheduler().dayPlan().outcome(1), DayPlan::Outcome::Sounded);
    end(QTime(8, 1));

    start(QTime(8, 2));
    tickAt(QTime(8, 2, 1));
    EXPECT_TRUE(audio->played().isEmpty()) << "rung again after the restart";
    EXPECT_EQ(core->scheduler().dayPlan().outcome(1), DayPlan::Outcome::Sounded);
    EXPECT_EQ(logged().size(), 1);
}

} // namespace
