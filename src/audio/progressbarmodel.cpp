#include "audio/progressbarmodel.h"

#include <algorithm>

void ProgressBarModel::setMin(int v)
{
    m_min = v;
    if (m_max <= m_min)
        m_max = m_min + 1;
    m_position = std::clamp(m_position, m_min, m_max);
}

void ProgressBarModel::setMax(int v)
{
    // A bar needs a range of at least one step; a zero-second track gets Max 1 and so never
    // reports its end while its position stays at 0.
    m_max = v <= m_min ? m_min + 1 : v;
    m_position = std::clamp(m_position, m_min, m_max);
}

void ProgressBarModel::setPosition(int v)
{
    m_position = std::clamp(v, m_min, m_max);
}
