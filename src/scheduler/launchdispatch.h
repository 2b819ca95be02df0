#pragma once

#include <QString>

// What the dispatch of a launched row does, decided from the row's texts alone: source
// (column 4), play mode (column 12) and loop mark (column 13). The EntryLauncher carries it
// out; file and directory checks happen there, when it acts.
namespace launch
{

enum class Kind {
    Nothing,             // a play mode that is none of the three
    ReadText,            // "文件" + path: read aloud
    Radio,               // "电台" + address: a station, silence
    SingleFile,          // "单曲播放": the whole source is a file path
    SequentialDirectory, // "顺序播放" of "目录" + directory
    SequentialMusicList, // "顺序播放" of anything else: the music list
    RandomMusicList,     // "随机播放" of anything but a directory
    RandomDirectory,     // "随机播放" of "目录" + directory
};

struct Action {
    Kind kind = Kind::Nothing;
    QString target;    // the text file, station, file or directory; empty for the music list
    bool loop = false; // single file repeated until the end time
};

constexpr int kTextLimitBytes = 150;      // text file and station remainders
constexpr int kDirectoryLimitBytes = 145; // directory remainders

// The text after the two-character prefix, cut to at most `maxBytes` bytes of its GBK form
// (never inside a character), then trimmed of blanks and control characters at both ends.
QString remainder(const QString &source, int maxBytes);

Action decide(const QString &source, const QString &mode, const QString &loopMark);

// The name of what a launch does, as the core's entryLaunched event gives it: "none", "text",
// "station", "file", "loop" (a single file repeated until the end time), "directory",
// "randomdirectory", "musiclist" or "randommusiclist".
QString eventKind(const Action &action);

} // namespace launch
