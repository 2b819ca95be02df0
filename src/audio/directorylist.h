#pragma once

#include <QString>
#include <QStringList>

// A file list bound to a directory: the names of the files in it that match "*.MP3;*.WAV"
// (case ignored), in a stable order. Full path = directory + "/" + name.
class DirectoryList
{
public:
    // Points the list at `dir` and re-reads it; a directory that does not exist gives an
    // empty list. The empty text leaves the list where it is.
    void setDirectory(const QString &dir);
    void refresh(); // re-reads the current directory
    QString directory() const { return m_directory; }
    int count() const { return m_names.size(); }
    QString name(int i) const { return (i >= 0 && i < m_names.size()) ? m_names[i] : QString(); }
    QString path(int i) const; // directory + "/" + name(i); empty when out of range
    const QStringList &names() const { return m_names; }

    int selectedIndex = -1;
    QString hint;

private:
    QString m_directory;
    QStringList m_names;
};
