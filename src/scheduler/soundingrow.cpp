/*
 * Keeps the last launched row and flags for music and reading, and works out on each query whether
 * that row still sounds.
 */
#include "scheduler/soundingrow.h"

#include "scheduler/dayplan.h"

void SoundingRow::launched(int row, const QString &kind, const QString &target, const QString &id)
{
    m_row = kind != QLatin1String("none") ? row : 0;
    m_kind = kind;
    m_target = target;
    m_id = id;
}

void SoundingRow::playbackStarted(const QString &path, bool byHand)
{
    m_playing = true;
    if (byHand && path != m_target)
        m_row = 0;
}

int SoundingRow::row(const DayPlan &plan, bool radioPlaying) const
{
    if (m_row <= 0 || plan.cell(m_row, DayPlan::Id) != m_id)
        return 0;
    // A station makes its sound outside m_playing and m_reading, so only the caller's radioPlaying
    // counts for it.
    const bool station = m_kind == QLatin1String("station");
    return (station ? radioPlaying : (m_playing || m_reading)) ? m_row : 0;
}
