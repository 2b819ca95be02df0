#pragma once

#include <QList>
#include <QString>

// The music list ListView1 as values: one row per filelist record, in query order.
class MusicList
{
public:
    struct Row {
        QString filename; // caption
        QString filepath; // first sub-item: the path that is played
        int id = 0;       // second sub-item
    };

    int count() const { return m_rows.size(); }
    const Row &row(int i) const { return m_rows.at(i); }
    QString path(int i) const
    {
        return (i >= 0 && i < m_rows.size()) ? m_rows[i].filepath : QString();
    }
    void setRows(const QList<Row> &rows);
    void removeAt(int i);
    void clear();

    int selectedIndex = -1; // first selected row, -1 when none

private:
    QList<Row> m_rows;
};
