#include "audio/directorylist.h"

#include "base/textrules.h"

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
    // The file system's listing order plays no part.
    std::sort(m_names.begin(), m_names.end(), fileNameLess);
    if (selectedIndex >= m_names.size())
        selectedIndex = -1;
}

QString DirectoryList::path(int i) const
{
    if (i < 0 || i >= m_names.size())
        return QString();
    return m_directory + QLatin1Char('/') + m_names[i];
}
