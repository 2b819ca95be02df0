/*
 * Carries out the launch of one due row by trying three routes in turn: the entry's own zones, a
 * bell over the music, then the general dispatch. The first two return true once they have dealt
 * with the row, and the launch ends there. Every route takes its decision afresh from the row's
 * source, play mode and loop cells, and reports it through onLaunch before it starts a sound.
 * playmp3file2 is the full launch; playmp3file1 only dispatches, so calling it directly skips the
 * marking, the zones and the bell over music.
 */
#include "scheduler/entrylauncher.h"

#include <QCoreApplication>

#include "audio/playerengine.h"
#include "audio/sequencer.h"
#include "audio/zonerouter.h"
#include "base/playbackflags.h"
#include "base/statusbarmodel.h"
#include "scheduler/dayplan.h"
#include "scheduler/launchdispatch.h"
#include "speech/textreader.h"

#include "audio/fileexists.h"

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
    // Marked before anything can fail, so that a row that makes no sound is not retried.
    m_plan.markLaunched(row);
    // Zones are asked first, so a file routed to zones never reaches playOverMusic, which would
    // sound it on the default output. A route that returns true has already called onLaunch, so
    // going on would report the row twice.
    if (playInZones(id, row) || playOverMusic(id, row))
        return;
    // Music by hand that steps aside for a reading or a station stays the user's.
    const launch::Kind kind =
        launch::decide(m_plan.cell(row, DayPlan::Source), m_plan.cell(row, DayPlan::PlayMode),
                       m_plan.cell(row, DayPlan::Loop))
            .kind;
    const bool stepsAside = kind == launch::Kind::ReadText || kind == launch::Kind::Radio;
    // A reading over sounding music by hand, with ducking on, keeps the flag; a directory row
    // clears it even then.
    m_engine.setManualPlayOn(stepsAside && keepsMusicByHand());
    m_engine.setButtons({false, true, true});
    m_status.setPanel(1, kAutomaticPlay);
    playmp3file1(row);
}

void EntryLauncher::playmp3file1(int row)
{
    const launch::Action action =
        launch::decide(m_plan.cell(row, DayPlan::Source), m_plan.cell(row, DayPlan::PlayMode),
                       m_plan.cell(row, DayPlan::Loop));
    // Files, directories and music lists get the end time; readings and stations are started
    // without one.
    const QString endTime = m_plan.cell(row, DayPlan::End);
    if (onLaunch)
        onLaunch(row, action);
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
        m_sequencer.startScheduledMusicList(false, endTime);
        break;
    case launch::Kind::RandomMusicList:
        m_sequencer.startScheduledMusicList(true, endTime);
        break;
    case launch::Kind::Nothing:
        break;
    }
}

bool EntryLauncher::playInZones(const QString &id, int row)
{
    ZoneRouter &zones = m_engine.zones();
    // Both refusals come before the panel or onLaunch is touched, so the next route starts with
    // nothing to undo.
    if (!zones.routes(id))
        return false;
    const launch::Action action =
        launch::decide(m_plan.cell(row, DayPlan::Source), m_plan.cell(row, DayPlan::PlayMode),
                       m_plan.cell(row, DayPlan::Loop));
    // Only a single file sounds in zones of its own; the other kinds take the default output.
    if (action.kind != launch::Kind::SingleFile)
        return false;
    m_status.setPanel(1, kAutomaticPlay);
    if (onLaunch)
        onLaunch(row, action);
    // The default output's player, its controls and its music are not this launch's.
    zones.launchFile(id, action.target, action.loop, m_plan.cell(row, DayPlan::End));
    return true;
}

bool EntryLauncher::keepsMusicByHand() const
{
    // The manual flag alone does not show that anything is playing, hence the third test.
    return m_engine.duckingOn() && m_engine.manualPlayOn() && m_engine.musicSounding();
}

bool EntryLauncher::playOverMusic(const QString &id, int row)
{
    if (!m_engine.duckingOn())
        return false;
    const launch::Action action =
        launch::decide(m_plan.cell(row, DayPlan::Source), m_plan.cell(row, DayPlan::PlayMode),
                       m_plan.cell(row, DayPlan::Loop));
    if (action.kind != launch::Kind::SingleFile)
        return false;
    m_status.setPanel(1, kAutomaticPlay);
    if (onLaunch)
        onLaunch(row, action);
    if (!fileExists(action.target)) {
        m_status.setPanel(3, QStringLiteral("文件：") + action.target + QStringLiteral(" 不存在"));
        // True although nothing sounds: false would send the row on to playmp3file1 and report it
        // a second time. The manual flag and the buttons stay as they were.
        return true;
    }
    // Music played by hand goes on under the bell and stays the user's; with none playing the
    // scheduler is in charge, as with any launch.
    if (!(m_engine.manualPlayOn() && m_engine.musicSounding())) {
        // Also reached when the flag is on but no music sounds. Music that the scheduler started
        // keeps its buttons, as the inner test skips them.
        m_engine.setManualPlayOn(false);
        if (!m_engine.musicSounding())
            m_engine.setButtons({false, true, false});
    }
    m_engine.playBell(id, action.target, action.loop, m_plan.cell(row, DayPlan::End));
    return true;
}

void EntryLauncher::playradio(const QString &address, bool manual)
{
    Q_UNUSED(address); // producing the station's sound is not part of this program
    m_flags.RadioPlaying = true;
    // In a scheduled launch playmp3file2 has already set this flag by the same test, so music by
    // hand that it kept is still found here.
    m_engine.setManualPlayOn(manual || keepsMusicByHand());
    m_engine.giveWayTo(SoundPriority::Announcement);
    m_engine.setStationOn(true);
    m_engine.showOtherSound();
}

void EntryLauncher::playSingleFile(const QString &path, bool loop, const QString &endTime)
{
    if (!fileExists(path)) {
        m_status.setPanel(3, QCoreApplication::translate("scheduler", "文件：") + path +
                                 QCoreApplication::translate("scheduler", " 不存在"));
        // The row stays marked, and the controls stay as the launch set them.
        return;
    }
    m_sequencer.setModes(false, false);
    m_engine.startScheduledFile(path, loop, endTime);
}

void EntryLauncher::playDirectory(const QString &dir, bool random, const QString &endTime)
{
    // The hint is prefix and path with no separator: a random "D:/a" gives "当前目录D:/a".
    m_sequencer.startScheduledDirectory(
        dir, random, (random ? kCurrentDirectory : kPlayingDirectory) + dir, endTime);
}
