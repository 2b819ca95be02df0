#pragma once

#include <QString>
#include <QStringView>

// How the reader cuts a text into the pieces it speaks, one at a time from a cursor.
//
// Positions and lengths count UTF-16 units of the QString (a character outside the Basic
// Multilingual Plane takes two and is never split). The limit of one piece is measured in
// bytes of the text's GBK form, as the program always has: 500 bytes, so 500 ASCII or 250
// Chinese characters.

// The marks that end a sentence: six full-width ones (。；：？！，) and the ASCII semicolon,
// colon, question mark, blank and exclamation mark. Line breaks and the ASCII comma do not.
inline const QString &SentenceDelimiters()
{
    static const QString delimiters = QStringLiteral("。；：？！，;:? !");
    return delimiters;
}

constexpr int kReadingWindowBytes = 500;

struct SentenceStep {
    // The window holds only blanks and control characters (or nothing): skip it unspoken.
    bool blankWindow = false;
    int start = 0; // where the window starts: the cursor, kept within the text
    // The sentence's length, up to and including its delimiter; for a blank window the length
    // of the window, which the cursor moves over. A blank window holds only one-byte
    // characters, so it covers 500 characters, or the rest of the text when that is shorter,
    // or 499 when a two-byte character follows: that character is read, not stepped over.
    int length = 0;
};

// Blanks and control characters only (C0, DEL and C1), or empty.
bool isBlankText(QStringView text);

// The next piece to speak from `cursor`: the window of at most kReadingWindowBytes of GBK
// from the cursor on, cut after its first delimiter. Pure; any cursor is accepted (one below
// 0 counts as 0, one past the end as the end, which gives an empty, blank window).
SentenceStep nextSentence(const QString &text, int cursor);
