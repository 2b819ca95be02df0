/*
 * Decides whether an entry row may be saved: format of both times, then their order, then the
 * interval of a repeated text, with the first failure ending the check. The tests work on the
 * caller's row but never alter it; the verdict carries a copy, and the one adjustment is made
 * there.
 */
#include "store/entrycheck.h"

#include "base/textrules.h"

namespace
{
constexpr int kTimeLength = 8;

// Reads the two-character field at `pos` (0-based) and tests it against its upper bound.
bool fieldBelow(const QString &time, int pos, int bound)
{
    const std::optional<int> value = parseIntegerField(time.mid(pos, 2));
    return value && *value < bound;
}

EntryVerdict refused(const EntryRecord &row, EntryField field, const QString &message)
{
    return EntryVerdict{field, message, row};
}
} // namespace

bool entryTimeWellFormed(const QString &time)
{
    // Guards the at() calls below, which need positions 2 and 5 to exist.
    if (time.size() < kTimeLength)
        return false;
    if (time.at(2) != QLatin1Char(':') || time.at(5) != QLatin1Char(':'))
        return false;
    return fieldBelow(time, 0, 24) && fieldBelow(time, 3, 60) && fieldBelow(time, 6, 60);
}

bool entryTimesWellFormed(const QString &start, const QString &end)
{
    return entryTimeWellFormed(start) && entryTimeWellFormed(end);
}

EntryVerdict Q_mp3BeforePost(const EntryRecord &row)
{
    // Trimming serves this test alone: the row keeps its blanks.
    if (!entryTimeWellFormed(trimBlanks(row.playtime)))
        return refused(row, EntryField::Playtime, EntryCheck::kFormatMessage);
    if (!entryTimeWellFormed(trimBlanks(row.endtime)))
        return refused(row, EntryField::Endtime, EntryCheck::kFormatMessage);
    // Compared as stored, untrimmed, code unit by code unit like the day plan compares times.
    if (row.playtime > row.endtime)
        return refused(row, EntryField::Playtime, EntryCheck::kOrderMessage);
    if (row.txtplay && row.dumpplay) {
        bool isNumber = false;
        const int interval = row.stoptime.toInt(&isNumber);
        if (row.stoptime.isNull() || !isNumber || interval <= 0)
            return refused(row, EntryField::Stoptime, EntryCheck::kIntervalMessage);
    }
    EntryVerdict verdict{EntryField::None, QString(), row};
    // A row with dumpplay leaves with isstop set even if it came in off; other rows keep theirs.
    if (row.dumpplay)
        verdict.row.isstop = true;
    return verdict;
}
