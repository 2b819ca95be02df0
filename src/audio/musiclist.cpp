#include "audio/musiclist.h"

void MusicList::setRows(const QList<Row> &rows)
{
    m_rows = rows;
    selectedIndex = -1;
}

void MusicList::removeAt(int i)
{
    if (i < 0 || i >= m_rows.size())
        return;
    m_rows.removeAt(i);
    // The selection follows its row; removing the selected row leaves none selected.
    if (selectedIndex == i)
        selectedIndex = -1;
    else if (selectedIndex > i)
        --selectedIndex;
}

void MusicList::clear()
{
    m_rows.clear();
    selectedIndex = -1;
}
