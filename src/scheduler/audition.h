#pragma once

#include <QString>

class DayPlan;
class Dialogs;
class EntryLauncher;
class PlayerEngine;
class Sequencer;
class TextReader;

// The manual audition of a day-plan row ("手动试听"): the operator tries an entry out at once.
// It plays by hand, so the tick neither stops nor silences it, and it leaves the row's mark
// alone: the entry still fires at its time.
namespace audition
{

enum class Kind {
    ReadText,  // "文件" + path: read aloud
    Radio,     // "电台" + address: a station, silence
    MusicList, // exactly "播放列表框音乐": the music list in sequence
    Directory, // "目录" + directory: its files in sequence
    File,      // anything else: the whole source is an audio file path
};

struct Action {
    Kind kind = Kind::File;
    QString target; // the text file, station, directory or file; empty for the music list
};

// Decided from the source text (column 4) alone; the play mode, loop mark, weekdays and
// weather do not count. Whether a file exists is looked at when the audition acts.
Action decide(const QString &source);

} // namespace audition

// Carries the audition out with the program's own play commands. UI thread only.
class ManualAudition
{
public:
    static QString missingFileMessage(const QString &path); // path + " 文件不存在!"

    ManualAudition(const DayPlan &plan, PlayerEngine &engine, Sequencer &sequencer,
                   TextReader &reader, EntryLauncher &launcher, Dialogs &dialogs);

    // Auditions entry row `row` (1..N); a row out of range (no row selected, an empty plan)
    // does nothing.
    void N21Click(int row);
    // Auditions an entry's source text (as sch_det.filepath holds it), of whatever day.
    void auditionSource(const QString &source);

private:
    void playFile(const QString &path);

    const DayPlan &m_plan;
    PlayerEngine &m_engine;
    Sequencer &m_sequencer;
    TextReader &m_reader;
    EntryLauncher &m_launcher;
    Dialogs &m_dialogs;
};
