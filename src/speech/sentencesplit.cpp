#include "speech/sentencesplit.h"

#include "base/textencoding.h"
#include "base/textrules.h"

#include <algorithm>

bool isBlankText(QStringView text)
{
    return std::all_of(text.begin(), text.end(), isBlankOrControl);
}

SentenceStep nextSentence(const QString &text, int cursor)
{
    SentenceStep step;
    step.start = std::clamp(cursor, 0, static_cast<int>(text.size()));
    // No character has fewer than one GBK byte, and none takes more than two UTF-16 units, so
    // twice the byte limit in units always holds the whole window.
    const QString window =
        textencoding::gbkPrefix(text.mid(step.start, 2 * kReadingWindowBytes), kReadingWindowBytes);
    if (isBlankText(window)) {
        step.blankWindow = true;
        step.length = static_cast<int>(window.size());
        return step;
    }
    const QString &delimiters = SentenceDelimiters();
    const auto end =
        std::find_if(window.begin(), window.end(), [&](QChar c) { return delimiters.contains(c); });
    step.length = end == window.end() ? static_cast<int>(window.size())
                                      : static_cast<int>(end - window.begin()) + 1;
    return step;
}
