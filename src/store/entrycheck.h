#pragma once

#include "store/entryrecord.h"

#include <QString>

class Dialogs;

namespace EntryCheck
{
inline const QString kFormatMessage = QStringLiteral("开始时间或结束时间格式不对! 按ESC取消");
inline const QString kOrderMessage = QStringLiteral("开始时间不能大于结束时间! 按ESC取消");
inline const QString kIntervalMessage = QStringLiteral("重复播放时间间隔不能为 0 ! 按ESC取消");
} // namespace EntryCheck

// The time-format test of a save: both texts, already trimmed, must be at least eight
// characters with ":" at positions 3 and 6, and their hour, minute and second fields must read
// as integers below 24, 60 and 60. Only the first eight characters are examined and only the
// upper bounds are tested, so "-1:00:00" passes.
bool entryTimesWellFormed(const QString &start, const QString &end);

// The check made just before an entry row is written. Returns true when the save may go on
// (and then sets isstop when dumpplay is set); otherwise shows one warning through `dialogs`
// and returns false, leaving the row exactly as it was.
bool Q_mp3BeforePost(EntryRecord &row, Dialogs &dialogs);
