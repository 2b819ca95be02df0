/*
 * Holds one text with its cursor, selection and line starts behind a single mutex, so that the
 * thread replacing the text and the one reading it can share it. setText builds the line table
 * once; lineCount and lineOf answer from it without scanning the text. Two calls in a row are not
 * one step: the text may change between them.
 */
#include "speech/textbuffer.h"

#include <algorithm>

void TextBuffer::setText(const QString &text)
{
    // Built before the lock is taken, so other threads wait only for the assignments below.
    QVector<int> starts{0};
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\n'))
            starts.append(i + 1);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text = text;
    m_lineStarts = std::move(starts);
    m_cursor = 0;
    m_selectionLength = 0;
}

QString TextBuffer::text() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_text;
}

int TextBuffer::cursor() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cursor;
}

void TextBuffer::setCursor(int position)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cursor = std::clamp(position, 0, static_cast<int>(m_text.size()));
    m_selectionLength = 0;
}

void TextBuffer::select(int start, int length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cursor = std::clamp(start, 0, static_cast<int>(m_text.size()));
    m_selectionLength = std::clamp(length, 0, static_cast<int>(m_text.size()) - m_cursor);
}

int TextBuffer::selectionLength() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_selectionLength;
}

int TextBuffer::lineCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int lines = static_cast<int>(m_lineStarts.size());
    // The line after a final break is empty and, as in the box, not counted; nor is the one
    // line of an empty text.
    return m_lineStarts.last() == m_text.size() ? lines - 1 : lines;
}

int TextBuffer::lineOf(int position) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return lineOfLocked(position);
}

int TextBuffer::lineOfLocked(int position) const
{
    const int p = std::clamp(position, 0, static_cast<int>(m_text.size()));
    // The last line start at or before p.
    const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), p);
    // The table begins with 0 and p is at least 0, so this is never negative. "a\nb\n" has the
    // starts 0, 2 and 4: position 3 gives 1.
    return static_cast<int>(it - m_lineStarts.begin()) - 1;
}
