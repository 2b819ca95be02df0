// The holiday calendar reader on any bytes: it answers without crashing, and its plan holds
// only valid dates, make-up weekdays 1..7, and either an error or dates, never both.
#include "calendar/icsimport.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const calendar::IcsPlan plan = calendar::readIcs(bytes);
    if (!plan.error.isEmpty() && !plan.empty())
        std::abort();
    for (const auto &d : plan.noBroadcast)
        if (!d.date.isValid())
            std::abort();
    for (const auto &d : plan.makeup)
        if (!d.date.isValid() || d.weekday < 1 || d.weekday > 7)
            std::abort();
    calendar::describe(plan);
    return 0;
}
