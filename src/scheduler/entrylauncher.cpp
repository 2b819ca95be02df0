#include "scheduler/entrylauncher.h"

#include "audio/playerengine.h"
#include "audio/sequencer.h"
#include "base/playbackflags.h"
#include "base/statusbarmodel.h"
#include "scheduler/dayplan.h"
#include "scheduler/launchdispatch.h"
#include "speech/textreader.h"

#include "audio/fileexists.h"

namespace
{

// A timer that is already running keeps its rhythm, as an enabled timer does.
void enable(QTimer &timer)
{
    if (!timer.isActive())
        timer.start();
}

} // namespace

const QString EntryLauncher::kAutomaticPlay = QStringLiteral("自动播放");
const QString EntryLauncher::kPlayingDirectory = QStringLiteral("播放目录");
const QString EntryLauncher::kCurrentDirectory = QStringLiteral("当前目录");

EntryLauncher::EntryLauncher(DayPlan &plan, PlayerEngine &engine, Sequencer &sequencer,
                             TextReader &reader, StatusBarModel &status, PlaybackFlags &flags)
    : m_plan(plan), m_engine(engine), m_sequencer(sequencer), m_reader(reader), m_status(status),
      m_flags(flags)
{
}

void EntryLauncher::playmp3file2(const QString &id, int row)
{
    Q_UNUSED(id);
    // Marked before anything can fail, so that a row that makes no sound is not retried.
    m_plan.setMark(row, DayPlan::kDone);
    m_engine.ManualPlayOn = false;
    m_engine.buttons.play = false;
    m_engine.buttons.stop = true;
    m_engine.buttons.pause = true;
    m_status.setPanel(1, kAutomaticPlay);
    playmp3file1(row);
    emit m_engine.changed();
    emit m_sequencer.changed();
}

void EntryLauncher::playmp3file1(int row)
{
    const launch::Action action =
        launch::decide(m_plan.cell(row, DayPlan::Source), m_plan.cell(row, DayPlan::PlayMode),
                       m_plan.cell(row, DayPlan::Loop));
    const QString endTime = m_plan.cell(row, DayPlan::End);
    switch (action.kind) {
    case launch::Kind::ReadText:
        m_reader.readtext(action.target, false);
        break;
    case launch::Kind::Radio:
        playradio(action.target, false);
        break;
    case launch::Kind::SingleFile:
        playSingleFile(action.target, action.loop, endTime);
        break;
    case launch::Kind::SequentialDirectory:
        playDirectory(action.target, false, endTime);
        break;
    case launch::Kind::RandomDirectory:
        playDirectory(action.target, true, endTime);
        break;
    case launch::Kind::SequentialMusicList:
        playMusicList(false, endTime);
        break;
    case launch::Kind::RandomMusicList:
        playMusicList(true, endTime);
        break;
    case launch::Kind::Nothing:
        break;
    }
}

void EntryLauncher::playradio(const QString &address, bool manual)
{
    Q_UNUSED(address); // producing the station's sound is not part of this program
    m_flags.RadioPlaying = true;
    m_engine.ManualPlayOn = manual;
    m_engine.ReleaseCurrentStream();
    m_engine.buttons.play = false;
    m_engine.buttons.stop = true;
    emit m_engine.changed();
}

void EntryLauncher::playSingleFile(const QString &path, bool loop, const QString &endTime)
{
    if (!fileExists(path)) {
        m_status.setPanel(3, QStringLiteral("文件：") + path + QStringLiteral(" 不存在"));
        return;
    }
    m_engine.buttons.play = false;
    m_engine.buttons.stop = true;
    m_engine.buttons.pause = true;
    m_engine.label31Visible = true;
    m_engine.progress().setMin(0);
    if (loop) {
        enable(m_engine.Timer5);
        m_engine.LoopEndTime = endTime;
        m_engine.LoopFilePath = path;
        m_engine.LoopSingleOn = true;
    } else {
        m_engine.Timer5.stop();
        m_engine.LoopSingleOn = false;
    }
    m_sequencer.SequentialOn = false;
    m_sequencer.RandomOn = false;
    m_engine.bassplay1(path);
}

void EntryLauncher::playDirectory(const QString &dir, bool random, const QString &endTime)
{
    DirectoryList &list = m_sequencer.timedList();
    list.setDirectory(dir);
    m_sequencer.PlayDirectory = dir;
    list.hint = (random ? kCurrentDirectory : kPlayingDirectory) + dir;
    if (list.count() == 0)
        return;
    m_sequencer.PlaySource = 3;
    m_sequencer.SequentialOn = !random;
    m_sequencer.RandomOn = random;
    if (random) {
        const int i = firstRandomIndex(list.count());
        m_engine.bassplay(dir + QLatin1Char('/') + list.name(i));
        m_engine.ListEndTime = endTime;
        return;
    }
    m_engine.bassplay(m_sequencer.PlayDirectory + QLatin1Char('/') + list.name(0));
    m_engine.buttons.stop = true;
    m_engine.buttons.pause = true;
    m_engine.buttons.play = false;
    m_engine.label31Visible = true;
    m_engine.progress().setMin(0);
    m_engine.Timer5.stop();
    m_engine.LoopSingleOn = false;
    enable(m_engine.Cycle_timer);
    m_sequencer.PlayIndex = 0;
    m_engine.ListEndTime = endTime;
}

void EntryLauncher::playMusicList(bool random, const QString &endTime)
{
    MusicList &list = m_sequencer.musicList();
    if (list.count() == 0)
        return;
    m_sequencer.PlaySource = 1;
    m_sequencer.SequentialOn = !random;
    m_sequencer.RandomOn = random;
    if (random) {
        const int i = firstRandomIndex(list.count());
        list.selectedIndex = i;
        m_engine.bassplay(list.path(i));
        m_engine.ListEndTime = endTime; // PlayIndex stays where it was
        return;
    }
    list.selectedIndex = 0;
    m_engine.bassplay(list.path(0));
    m_sequencer.PlayIndex = 0;
    m_engine.ListEndTime = endTime;
}

int EntryLauncher::firstRandomIndex(int count)
{
    return count <= 1 ? 0 : m_sequencer.random(count - 1);
}
