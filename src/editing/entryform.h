#pragma once

#include "store/entryrecord.h"
#include "store/values.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The upper panel of the entry editor as values: what the user composed for one new entry.
namespace editing
{

enum class Source { SingleSong, MusicList, Directory, TextFile };

struct EntryForm {
    QString subject;                                                          // edit1, as typed
    QString start = QStringLiteral("00:00:00");                               // TimeEdit1, hh:nn:ss
    QString end = QStringLiteral("00:00:00");                                 // TimeEdit2, hh:nn:ss
    std::array<bool, 7> weekdays{true, true, true, true, true, false, false}; // Monday .. Sunday
    Source source = Source::SingleSong;                                       // RB1, RB2, RB3, RB5
    QString songPath;                           // status bar panel 0: the chosen single song
    QString chosenPath;                         // Edit2: the chosen directory or text file
    QString playMode = Values::kModeSequential; // Comb1
    bool loop = false;                          // chk_dump
    QString weather = Values::kWeatherAll;      // Comb2
    QString zones;                              // ZoneEdit: zone and group names; none: default
};

// Why "增加列表" refused the panel: the message and whether it is an information box (only the
// missing subject) or a warning.
struct Refusal {
    enum Box { Info, Warning };
    Box box = Warning;
    QString message;
};

extern const QStringList kPresetSubjects; // the 21 subjects of edit1, in order
extern const QStringList kPlayModes;      // "顺序播放", "随机播放"
extern const QStringList kWeathers;       // "全天侯", "仅晴天", "仅雨天", as stored
extern const QStringList kWeathersShown;  // the same as the user reads them: "全天候" ...

extern const QString kNoSubject; // "请输入主题内容!"
extern const QString kBadRange; // "开始时间不能大于结束时间，请重新输入时间范围!"
extern const QString kNoSong;         // "请选择所需播放的歌曲!"
extern const QString kNoDirectory;    // "请选择所播放的目录!"
extern const QString kNoTextFile;     // "请选择所要朗读的文件!"
extern const QString kNoWeekday;      // "请选择播音日期!"
extern const QString kEmptyMusicList; // "列表框没有音乐，请增加!"
// One of the texts above as shown, in the interface's language.
QString shownMessage(const QString &message);

// The checks of "增加列表", in their order; the first that fails decides. Nothing when the
// panel may be added.
std::optional<Refusal> checkNewEntry(const EntryForm &form);

// The row "增加列表" writes for the panel, filed under `timetable`.
EntryRecord entryFromForm(const EntryForm &form, const QString &timetable);

} // namespace editing
