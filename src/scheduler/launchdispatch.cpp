/*
 * Maps a row's source, play mode and loop mark to an Action without touching files or playback.
 * The source prefix can settle the kind alone; otherwise the mode picks it, and an unknown mode
 * yields Nothing.
 */
#include "scheduler/launchdispatch.h"

#include "base/textencoding.h"
#include "base/textrules.h"
#include "scheduler/dayplan.h"
#include "store/values.h"

namespace launch
{

QString remainder(const QString &source, int maxBytes)
{
    // The cut comes before the trim, so leading blanks use up part of the limit. At two GBK bytes
    // per Chinese character, 150 bytes hold 75 of them.
    return trimBlanksAndControls(textencoding::gbkPrefix(source.mid(2), maxBytes));
}

Action decide(const QString &source, const QString &mode, const QString &loopMark)
{
    // The source prefix is tested before the play mode: a text file is read aloud whatever
    // its mode says.
    if (source.startsWith(Values::kTextFilePrefix))
        return {Kind::ReadText, remainder(source, kTextLimitBytes), false};
    if (source.startsWith(Values::kStationPrefix))
        return {Kind::Radio, remainder(source, kTextLimitBytes), false};
    const bool directory = source.startsWith(Values::kDirectoryPrefix);
    // The directory prefix is not looked at in this mode, and only here does the loop mark count.
    if (mode == Values::kModeSingle)
        return {Kind::SingleFile, source, loopMark == DayPlan::kYes};
    if (mode == Values::kModeSequential) {
        if (directory)
            return {Kind::SequentialDirectory, remainder(source, kDirectoryLimitBytes), false};
        return {Kind::SequentialMusicList, QString(), false};
    }
    if (mode == Values::kModeRandom) {
        if (directory)
            return {Kind::RandomDirectory, remainder(source, kDirectoryLimitBytes), false};
        return {Kind::RandomMusicList, QString(), false};
    }
    return {};
}

} // namespace launch
