// The --clock argument: any text either parses to a valid local time that prints back to the
// same text, or is refused.
#include "platform/clock.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const QDateTime t = parseClockArgument(text);
    if (t.isValid() && t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) != text)
        std::abort();
    return 0;
}
