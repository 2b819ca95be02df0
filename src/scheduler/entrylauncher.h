#pragma once

#include "scheduler/launchdispatch.h"

#include <QString>
#include <functional>

class DayPlan;
class PlayerEngine;
class Sequencer;
class StatusBarModel;
class TextReader;
struct PlaybackFlags;

// Turns one due row of the day plan into sound: marks it done, hands playback to the
// scheduler and dispatches on the row's source and play mode. UI thread only.
class EntryLauncher
{
public:
    static const QString kAutomaticPlay;    // status panel 1 after a launch
    static const QString kPlayingDirectory; // hint prefix of a sequential directory
    static const QString kCurrentDirectory; // hint prefix of a random directory

    EntryLauncher(DayPlan &plan, PlayerEngine &engine, Sequencer &sequencer, TextReader &reader,
                  StatusBarModel &status, PlaybackFlags &flags);

    // The launch of entry row `row` (1..N); `id` is the row's id text. A single file of an
    // entry with zones sounds in those zones alone and leaves the default output as it is.
    void playmp3file2(const QString &id, int row);
    // The dispatch of entry row `row`.
    void playmp3file1(int row);
    // A broadcast-station entry: silence, no sound; `address` is not used.
    void playradio(const QString &address, bool manual);

    // Told of every dispatch of a row, with what it was decided to do, before it is done.
    std::function<void(int row, const launch::Action &action)> onLaunch;

private:
    // The launch in the entry's zones; false when the entry has none (or is not a single
    // file), and the default output's launch follows.
    bool playInZones(const QString &id, int row);
    void playSingleFile(const QString &path, bool loop, const QString &endTime);
    void playDirectory(const QString &dir, bool random, const QString &endTime);

    DayPlan &m_plan;
    PlayerEngine &m_engine;
    Sequencer &m_sequencer;
    TextReader &m_reader;
    StatusBarModel &m_status;
    PlaybackFlags &m_flags;
};
