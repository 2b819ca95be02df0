#include "store/entrycheck.h"

#include "base/textrules.h"
#include "platform/dialogs.h"

namespace
{
constexpr int kTimeLength = 8;

// Reads the two-character field at `pos` (0-based) and tests it against its upper bound.
bool fieldBelow(const QString &time, int pos, int bound)
{
    const std::optional<int> value = parseIntegerField(time.mid(pos, 2));
    return value && *value < bound;
}
} // namespace

bool entryTimesWellFormed(const QString &start, const QString &end)
{
    if (start.size() < kTimeLength || end.size() < kTimeLength)
        return false;
    for (const QString *t : {&start, &end}) {
        if (t->at(2) != QLatin1Char(':') || t->at(5) != QLatin1Char(':'))
            return false;
    }
    // Hours of both, then minutes of both, then seconds of both.
    const struct {
        int pos;
        int bound;
    } fields[] = {{0, 24}, {3, 60}, {6, 60}};
    for (const auto &f : fields) {
        if (!fieldBelow(start, f.pos, f.bound) || !fieldBelow(end, f.pos, f.bound))
            return false;
    }
    return true;
}

bool Q_mp3BeforePost(EntryRecord &row, Dialogs &dialogs)
{
    if (!entryTimesWellFormed(trimBlanks(row.playtime), trimBlanks(row.endtime))) {
        dialogs.ShowMessageWarning(EntryCheck::kFormatMessage);
        return false;
    }
    // Compared as stored, untrimmed, code unit by code unit like the day plan compares times.
    if (row.playtime > row.endtime) {
        dialogs.ShowMessageWarning(EntryCheck::kOrderMessage);
        return false;
    }
    if (row.txtplay && row.dumpplay) {
        bool isNumber = false;
        const int interval = row.stoptime.toInt(&isNumber);
        if (row.stoptime.isNull() || !isNumber || interval <= 0) {
            dialogs.ShowMessageWarning(EntryCheck::kIntervalMessage);
            return false;
        }
    }
    if (row.dumpplay)
        row.isstop = true;
    return true;
}
