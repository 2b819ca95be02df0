/*
 * Turns the source text of a timetable entry into one playback action and carries it out at once.
 * decide() is a pure mapping from the text to a kind and a target. play() first asks the engine
 * whether playing by hand is refused, then hands the target to the reader, the launcher, the
 * sequencer or playFile(). The plain-file path is the one that checks existence and ends the list
 * modes itself.
 */
#include "scheduler/audition.h"

#include <QCoreApplication>

#include "audio/fileexists.h"
#include "audio/playerengine.h"
#include "audio/sequencer.h"
#include "platform/dialogs.h"
#include "scheduler/dayplan.h"
#include "scheduler/entrylauncher.h"
#include "scheduler/launchdispatch.h"
#include "speech/textreader.h"
#include "store/values.h"

namespace audition
{

Action decide(const QString &source)
{
    if (source.startsWith(Values::kTextFilePrefix))
        return {Kind::ReadText, launch::remainder(source, launch::kTextLimitBytes)};
    if (source.startsWith(Values::kStationPrefix))
        return {Kind::Radio, launch::remainder(source, launch::kTextLimitBytes)};
    // Compared whole, not as a prefix: the same words with more text after them end up as a file
    // path.
    if (source == Values::kMusicListSource)
        return {Kind::MusicList, QString()};
    if (source.startsWith(Values::kDirectoryPrefix))
        return {Kind::Directory, launch::remainder(source, launch::kDirectoryLimitBytes)};
    return {Kind::File, source};
}

} // namespace audition

namespace
{

// A single file auditioned by hand: no list is walked any more.
void endListModes(Sequencer &sequencer)
{
    sequencer.setModes(false, false);
}

} // namespace

QString ManualAudition::missingFileMessage(const QString &path)
{
    return path + QCoreApplication::translate("scheduler", " 文件不存在!");
}

ManualAudition::ManualAudition(const DayPlan &plan, PlayerEngine &engine, Sequencer &sequencer,
                               TextReader &reader, EntryLauncher &launcher, Dialogs &dialogs)
    : m_plan(plan), m_engine(engine), m_sequencer(sequencer), m_reader(reader),
      m_launcher(launcher), m_dialogs(dialogs)
{
}

void ManualAudition::N21Click(int row)
{
    // Row 0 has to be refused here: cell() answers it with the column heading, which decide()
    // would take for a file path.
    if (row < 1 || row > m_plan.entryCount())
        return;
    play(m_plan.cell(row, DayPlan::Source));
}

void ManualAudition::play(const QString &source)
{
    if (m_engine.refuseByHand())
        return;
    const audition::Action action = audition::decide(source);
    switch (action.kind) {
    case audition::Kind::ReadText:
        m_reader.readtext(action.target, true);
        break;
    case audition::Kind::Radio:
        m_launcher.playradio(action.target, true);
        break;
    case audition::Kind::MusicList:
        m_sequencer.N44Click();
        break;
    case audition::Kind::Directory:
        // A directory entry that names no directory has nothing to play; the list would
        // otherwise stay where it was and play another directory's music.
        if (action.target.isEmpty())
            break;
        // N56Click() takes no path, so the sequencer must be given the directory first.
        m_sequencer.showTimedDirectory(action.target);
        m_sequencer.N56Click();
        break;
    case audition::Kind::File:
        playFile(action.target);
        break;
    }
}

void ManualAudition::playFile(const QString &path)
{
    // Looked at before anything is switched, so a missing file leaves the modes and the current
    // playback as they were.
    if (!fileExists(path)) {
        m_dialogs.ShowMessageWarning(missingFileMessage(path));
        return;
    }
    // Playback by hand (ManualPlayOn) with Stop and Pause enabled; then the file, once.
    m_engine.setmanualplay();
    endListModes(m_sequencer);
    m_engine.bassplay(path);
}
