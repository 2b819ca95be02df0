/*
 * Holds the trims, integer parsers and name order that the rest of the program shares. Both
 * parsers walk the text once and return no value, rather than 0, when there are no digits, a stray
 * character or too large a number. They compare with the limit after each digit, so the 64-bit
 * running value cannot overflow however long the text is.
 */
#include "base/textrules.h"

#include <cstdint>
#include <limits>

QString trimBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 0x20)
        --last;
    // For text made only of blanks `first` has reached `last`, so the result is empty.
    return text.mid(first, last - first);
}

namespace
{
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}
} // namespace

std::optional<int> parseIntegerField(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i >= n)
        return std::nullopt;

    if (text.at(i) == QLatin1Char('$')) {
        ++i;
        if (i >= n)
            return std::nullopt;
        std::uint64_t value = 0;
        for (; i < n; ++i) {
            const int d = hexDigit(text.at(i));
            if (d < 0)
                return std::nullopt;
            value = value * 16 + static_cast<std::uint64_t>(d);
            if (value > 0xFFFFFFFFull)
                return std::nullopt;
        }
        auto pattern = static_cast<std::uint32_t>(value);
        // Negation is done on the unsigned pattern, where wrapping is defined: "-$1" becomes
        // 0xFFFFFFFF and is returned as -1.
        if (negative)
            pattern = 0u - pattern;
        return static_cast<int>(static_cast<std::int32_t>(pattern));
    }

    std::int64_t value = 0;
    // A negative number may be one larger, so "-2147483648" is read while "2147483648" is refused.
    // The minimum is widened to 64 bits before the sign is changed, as its opposite does not fit
    // in an int.
    const std::int64_t limit = negative
                                   ? -static_cast<std::int64_t>(std::numeric_limits<int>::min())
                                   : std::numeric_limits<int>::max();
    for (; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < '0' || u > '9')
            return std::nullopt;
        value = value * 10 + (u - '0');
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<int>(negative ? -value : value);
}

bool isBlankOrControl(QChar c)
{
    return c == u' ' || c.category() == QChar::Other_Control;
}

// Goes further than trimBlanks, which leaves DEL and the C1 controls such as U+0085 in place.
QString trimBlanksAndControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrControl(text[begin]))
        ++begin;
    while (end > begin && isBlankOrControl(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Unlike parseIntegerField, this one also skips leading tabs and accepts the "0x" prefix.
std::optional<int> parseSettingsInteger(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < n && text.at(i) == QLatin1Char('$')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0') &&
               (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // Catches a bare sign or prefix: "-", "$" and "0x" give no value, while a single "0" is left
    // for the decimal loop.
    if (i >= n)
        return std::nullopt;
    const quint64 limit =
        hex ? 0xFFFFFFFFull
            : static_cast<quint64>(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    quint64 magnitude = 0;
    for (; i < n; ++i) {
        // isDigit is also true for digits of other scripts, so the test below 0x80 is needed
        // before '0' is subtracted.
        const int digit =
            hex ? hexDigit(text.at(i))
                : (text.at(i).isDigit() && text.at(i).unicode() < 0x80 ? text.at(i).unicode() - '0'
                                                                       : -1);
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<quint64>(digit);
        if (magnitude > limit)
            return std::nullopt;
    }
    // Hexadecimal text names the 32 bits, so $FFFFFFFF is -1.
    const auto bits = static_cast<quint32>(negative ? (~magnitude + 1) : magnitude);
    // For "-5" the complement plus one leaves 0xFFFFFFFB in the low 32 bits, which reads as -5.
    return static_cast<int>(bits);
}

bool fileNameLess(const QString &a, const QString &b)
{
    // The second comparison runs only on a tie: "A.mp3" and "a.mp3" fold to equal, and then
    // "A.mp3" comes first.
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}
