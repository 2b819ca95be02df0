#pragma once

// The progress bar TrackBar3 as a value: whole seconds, Min 0, Max the track length.
// Three rules hold, and the end-of-track condition rests on them: a position is clamped into
// Min..Max; a Max not above Min becomes Min + 1; lowering Max below the position moves the
// position to Max. Setting the position triggers nothing.
class ProgressBarModel
{
public:
    int min() const { return m_min; }
    int max() const { return m_max; }
    int position() const { return m_position; }
    void setMin(int v);
    void setMax(int v);
    void setPosition(int v);
    bool atEnd() const { return m_position == m_max; } // end-of-track condition

private:
    int m_min = 0;
    int m_max = 10;
    int m_position = 0;
};
