#pragma once

#include "store/entryrecord.h"

#include <QString>

namespace EntryCheck
{
inline const QString kFormatMessage = QStringLiteral("开始时间或结束时间格式不对! 按ESC取消");
inline const QString kOrderMessage = QStringLiteral("开始时间不能大于结束时间! 按ESC取消");
inline const QString kIntervalMessage = QStringLiteral("重复播放时间间隔不能为 0 ! 按ESC取消");
} // namespace EntryCheck

// The field of an entry that a refused save points at.
// Stale: no field is at fault, the row was changed on another bell PC since it was read.
enum class EntryField { None, Playtime, Endtime, Stoptime, Stale };

// What the check before a save decided. Accepted when no field is at fault; otherwise
// `message` is the warning the caller shows (the store itself shows nothing) and `field` the
// field the editor goes back to. `row` is the row as it is to be written: on acceptance with
// isstop set when dumpplay is, on refusal exactly the row that was checked, so the caller can
// keep the typed values.
struct EntryVerdict {
    EntryField field = EntryField::None;
    QString message;
    EntryRecord row;

    bool accepted() const { return field == EntryField::None; }
    explicit operator bool() const { return accepted(); }
};

// The time-format test of one time text, already trimmed: at least eight characters with ":"
// at positions 3 and 6, and hour, minute and second fields that read as integers below 24, 60
// and 60. Only the first eight characters are examined and only the upper bounds are tested,
// so "-1:00:00" passes.
bool entryTimeWellFormed(const QString &time);
// Both texts pass entryTimeWellFormed.
bool entryTimesWellFormed(const QString &start, const QString &end);

// The check made just before an entry row is written. Refusals, first match wins: a start or
// end time that is not well formed (after removing surrounding blanks; the start is named
// when both are bad), a start after the end (compared as stored), and a repeated text whose
// stoptime interval is missing, not a number or not positive.
EntryVerdict Q_mp3BeforePost(const EntryRecord &row);
