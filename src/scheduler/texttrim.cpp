/*
 * Narrows a begin/end range from both sides, then copies what remains.
 */
#include "scheduler/texttrim.h"

namespace
{
bool isBlankOrControl(QChar c)
{
    return c == u' ' || c.category() == QChar::Other_Control;
}
} // namespace

QString trimBlanksAndControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrControl(text[begin]))
        ++begin;
    // For all-blank text begin has already reached end, so the result is empty.
    while (end > begin && isBlankOrControl(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}
