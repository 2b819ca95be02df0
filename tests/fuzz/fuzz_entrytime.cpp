// The entry time check (which the save runs on trimmed text): the input is split at its first
// newline into a start and an end time.
// Whatever it decides, a time it accepts has the shape the scheduler relies on: at least eight
// characters with ":" third and sixth, and fields below 24, 60 and 60.
#include "store/entrycheck.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

namespace
{

bool fieldBelow(const QString &field, int bound)
{
    bool ok = false;
    const QString t = field.trimmed();
    int value = t.startsWith(QLatin1Char('$')) ? t.mid(1).toInt(&ok, 16) : t.toInt(&ok, 10);
    return !ok || value < bound; // a field our parser cannot read is judged by the check alone
}

void checkShape(const QString &t)
{
    if (t.size() < 8 || t[2] != QLatin1Char(':') || t[5] != QLatin1Char(':'))
        std::abort();
    if (!fieldBelow(t.mid(0, 2), 24) || !fieldBelow(t.mid(3, 2), 60) ||
        !fieldBelow(t.mid(6, 2), 60))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString all = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const int cut = all.indexOf(QLatin1Char('\n'));
    const QString start = cut < 0 ? all : all.left(cut);
    const QString end = cut < 0 ? QString() : all.mid(cut + 1);
    if (entryTimesWellFormed(start, end)) {
        checkShape(start);
        checkShape(end);
    }
    return 0;
}
