#pragma once

#include <QString>
#include <optional>

// The program's text rules, each in one place: the two blank rules and the integer parser of
// stored fields. They read values the way the original platform's runtime did, so that rows
// and files written by older installations are judged the same.

// Removes leading and trailing characters at or below U+0020 (blanks and control characters);
// other Unicode spaces, such as the ideographic space, are kept.
QString trimBlanks(const QString &text);

// True for a blank or a control character (C0, DEL, C1); an ideographic blank is not one.
bool isBlankOrControl(QChar c);

// Removes blanks and control characters from both ends of `text`, the trim that entry
// sources, paths and timetable names get. Other white space (an ideographic blank) is kept.
QString trimBlanksAndControls(const QString &text);

// Reads an integer field: optional leading blanks, an optional sign, then decimal digits or "$"
// followed by hexadecimal digits, and nothing after them. Decimal values must fit in 32 bits;
// hexadecimal values up to $FFFFFFFF are taken as 32-bit patterns (so $FFFFFFFF is -1).
std::optional<int> parseIntegerField(const QString &text);

// Reads an integer value of the settings file: optional leading blanks and tabs, an optional
// sign, then decimal digits, "$" or "0x" followed by hexadecimal digits, and nothing after them.
// Decimal values must fit in 32 bits; hexadecimal ones name the 32 bits ($FFFFFFFF is -1).
std::optional<int> parseSettingsInteger(const QString &text);
// The order of file names in every list the user sees: case ignored, then (for names equal
// but for case) case-sensitive; names in other scripts, Chinese ones too, by their code
// points, so the order never depends on the locale or the listing order.
bool fileNameLess(const QString &a, const QString &b);
