#pragma once

#include <QString>

// Removes blanks and control characters from both ends of `text`, the trim that entry
// sources and timetable names get. Other white space (an ideographic blank) is kept.
QString trimBlanksAndControls(const QString &text);
