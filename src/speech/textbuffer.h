#pragma once

#include <QString>
#include <QVector>
#include <mutex>

// The hidden text box Memo1 of the reader: the text being read, the cursor (its selection
// start) and the selection of the sentence being spoken, with the line arithmetic the reader
// needs. Lines are separated by "\n" ("\r\n" counts as one break); a last line that is empty
// is not counted, so "a\nb\n" and "a\nb" both have 2 lines and "" has none.
//
// Threads: the UI thread replaces the text (readtext); the reading worker reads it and moves
// the cursor. Every member takes the one mutex, so each call sees a whole text.
class TextBuffer
{
public:
    void setText(const QString &text); // also puts the cursor at 0 and clears the selection
    QString text() const;              // shares the text; cheap
    int cursor() const;
    void setCursor(int position); // kept within 0..length
    // Selection from `start` over `length`, kept within the text; the cursor moves to start.
    void select(int start, int length);
    int selectionLength() const;

    int lineCount() const;
    // The line the position lies on (0-based); a position past the end lies on the line of
    // the end.
    int lineOf(int position) const;

private:
    int lineOfLocked(int position) const;

    mutable std::mutex m_mutex;
    QString m_text;
    QVector<int> m_lineStarts{0}; // position of the first character of each line
    int m_cursor = 0;
    int m_selectionLength = 0;
};
