#include "audio/directorylist.h"

#include <QDir>
#include <algorithm>

void DirectoryList::setDirectory(const QString &dir)
{
    if (dir.isEmpty())
        return;
    m_directory = dir;
    selectedIndex = -1;
    refresh();
}

void DirectoryList::refresh()
{
    m_names.clear();
    if (!m_directory.isEmpty()) {
        const QDir dir(m_directory);
        // Name filters of QDir ignore case unless told otherwise; hidden files are left out.
        if (dir.exists())
            m_names = dir.entryList({QStringLiteral("*.mp3"), QStringLiteral("*.wav")}, QDir::Files,
                                    QDir::NoSort);
    }
    // Case-insensitive order, with a case-sensitive tie-break, so that the order does not
    // depend on the file system's listing order.
    std::sort(m_names.begin(), m_names.end(), [](const QString &a, const QString &b) {
        const int folded = QString::compare(a, b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    if (selectedIndex >= m_names.size())
        selectedIndex = -1;
}

QString DirectoryList::path(int i) const
{
    if (i < 0 || i >= m_names.size())
        return QString();
    return m_directory + QLatin1Char('/') + m_names[i];
}
