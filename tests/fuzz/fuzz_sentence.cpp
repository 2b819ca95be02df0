// The reader's sentence split walked over any text from its start: every step moves the cursor
// forward inside the text, no piece is longer than the reading window in GBK bytes, and the
// walk ends.
#include "base/textencoding.h"
#include "speech/sentencesplit.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text =
        textencoding::decode(QByteArray(reinterpret_cast<const char *>(data), int(size))).text;
    int cursor = 0;
    int steps = 0;
    while (cursor < text.size()) {
        const SentenceStep step = nextSentence(text, cursor);
        if (step.start != cursor || step.length <= 0 || step.start + step.length > text.size())
            std::abort();
        if (!step.blankWindow &&
            textencoding::gbkByteLength(text.mid(step.start, step.length)) > kReadingWindowBytes)
            std::abort();
        cursor = step.start + step.length;
        if (++steps > text.size() + 1)
            std::abort();
    }
    const SentenceStep atEnd = nextSentence(text, text.size());
    if (!atEnd.blankWindow || atEnd.length != 0)
        std::abort();
    return 0;
}
