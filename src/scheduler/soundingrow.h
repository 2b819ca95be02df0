#pragma once

#include <QString>

class DayPlan;

// Which day-plan row's sound is on now: the row the tick last launched, for as long as what it
// started still sounds (its music, its reading, or its station). The user's own choice of
// music and an emergency end the row's turn; the next file of a list entry, or the entry's own
// file again, does not. A row whose id changed under it (the plan was rebuilt) is not sounding.
class SoundingRow
{
public:
    // The tick launched entry row `row` (1..N) of id `id`; `kind` as Core::entryLaunched gives it.
    void launched(int row, const QString &kind, const QString &target, const QString &id);
    // A music stream of `path` began; `byHand`: the user started it.
    void playbackStarted(const QString &path, bool byHand);
    void playbackEnded() { m_playing = false; }
    void setReading(bool reading) { m_reading = reading; }
    // An emergency stopped what the entry played.
    void endTurn() { m_row = 0; }

    // The sounding row of `plan`, 0 when none; `radioPlaying`: a station is on.
    int row(const DayPlan &plan, bool radioPlaying) const;

private:
    int m_row = 0;
    QString m_id;
    QString m_kind;
    QString m_target;
    bool m_playing = false;
    bool m_reading = false;
};
