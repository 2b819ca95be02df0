#pragma once

#include <QString>
#include <optional>

// Text helpers that read stored values the way the original platform's runtime did, so that
// rows written by older installations are judged the same.

// Removes leading and trailing characters at or below U+0020 (blanks and control characters);
// other Unicode spaces, such as the ideographic space, are kept.
QString trimBlanks(const QString &text);

// Reads an integer field: optional leading blanks, an optional sign, then decimal digits or "$"
// followed by hexadecimal digits, and nothing after them. Decimal values must fit in 32 bits;
// hexadecimal values up to $FFFFFFFF are taken as 32-bit patterns (so $FFFFFFFF is -1).
std::optional<int> parseIntegerField(const QString &text);
