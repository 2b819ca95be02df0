#pragma once

#include "scheduler/tickdecision.h"

#include <QString>

class DayPlan;

// What the day plan is doing now and what it does next, as the tick sees it: the row whose
// sound is on, or the next row the tick will launch today with the wait until its start.
// Paused and no-broadcast days launch nothing, so they have no next row.
namespace nextentry
{

enum class State {
    Playing,      // `row` was launched and its sound is still on
    Next,         // `row` is the next one the tick will launch, in `waitSeconds`
    Paused,       // the bell system is paused: "打铃已暂停"
    NoMusicToday, // a no-broadcast day: "今日不播放"
    NothingLeft,  // no row will be launched any more today
    Held,         // an emergency holds the bells until its all-clear has sounded
};

struct Result {
    State state = State::NothingLeft;
    int row = 0;         // day plan row 1..N for Playing and Next, else 0
    int waitSeconds = 0; // Next: seconds from now to the row's start time (0 inside its window)
    QString text;        // the line the window shows
    // Seconds of the day before which the same row stays the answer (no window of a row
    // that can launch opens or closes before it): until then only the wait moves on, and
    // retimed() gives the line. 0: work it out again at the next second.
    int stableUntil = 0;
};

inline const QString kPlayingPrefix = QStringLiteral("正在播放: ");
inline const QString kNextPrefix = QStringLiteral(QT_TRANSLATE_NOOP("nextentry", "下一个: "));
inline const QString kPaused = QStringLiteral("打铃已暂停");
inline const QString kNoMusicToday = QStringLiteral("今日不播放");
inline const QString kNothingLeft =
    QStringLiteral(QT_TRANSLATE_NOOP("nextentry", "今日已无后续铃声"));
inline const QString kHeld = QStringLiteral("紧急广播进行中：铃声暂停，解除警报后恢复");

// "11 分 52 秒", "2 小时 5 分 0 秒", "7 秒".
QString waitText(int seconds);

// `in` gives now, today's weekday column and the modes (the playback fields are not used);
// `soundingRow` is the row whose launched sound is still on, 0 when none is. A sounding row
// is shown even while paused: pausing does not stop what plays. While `held` by an emergency
// no row sounds (the emergency stopped it) and none is launched.
Result decide(const DayPlan &plan, const tick::Inputs &in, int soundingRow, bool held = false);

// `result` of an earlier decide() at `now` ("HH:mm:ss"), a time before its stableUntil with the
// plan, the modes and the sounding row unchanged: the same row with the wait from `now`.
Result retimed(const DayPlan &plan, const Result &result, const QString &now);

} // namespace nextentry
