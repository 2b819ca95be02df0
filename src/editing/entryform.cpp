/*
 * Checks the form of a new entry and turns it into the record that is stored. checkNewEntry() has
 * to come first, because entryFromForm() copies the fields without testing them. The chosen source
 * decides which path field is required and how it is written into the record's filepath. The
 * messages are kept as source texts and translated when a refusal is made.
 */
#include "editing/entryform.h"

#include "base/textrules.h"

#include <QCoreApplication>

namespace editing
{

const QStringList kPresetSubjects = {
    QStringLiteral("早自修"),     QStringLiteral("预备铃"),     QStringLiteral("第一节上课"),
    QStringLiteral("第一节下课"), QStringLiteral("第二节上课"), QStringLiteral("第二节下课"),
    QStringLiteral("广播操"),     QStringLiteral("第三节上课"), QStringLiteral("第三节下课"),
    QStringLiteral("第四节上课"), QStringLiteral("第四节下课"), QStringLiteral("午休"),
    QStringLiteral("第五节上课"), QStringLiteral("第五节下课"), QStringLiteral("第六节上课"),
    QStringLiteral("第六节下课"), QStringLiteral("第七节上课"), QStringLiteral("第七节下课"),
    QStringLiteral("第八节上课"), QStringLiteral("第八节下课"), QStringLiteral("晚自修"),
};
const QStringList kPlayModes = {Values::kModeSequential, Values::kModeRandom};
const QStringList kWeathers = {Values::kWeatherAll, Values::kWeatherSunnyOnly,
                               Values::kWeatherRainyOnly};
// Same order as kWeathers, so an index means the same weather in both; only the first differs in
// its shown text.
const QStringList kWeathersShown = {Values::weatherShown(Values::kWeatherAll),
                                    Values::kWeatherSunnyOnly, Values::kWeatherRainyOnly};

// QT_TRANSLATE_NOOP only marks the text for the translation tools. These constants are initialised
// before main() can install a translator, so the lookup waits for shownMessage().
const QString kNoSubject = QStringLiteral(QT_TRANSLATE_NOOP("editing", "请输入主题内容!"));
const QString kBadRange =
    QStringLiteral(QT_TRANSLATE_NOOP("editing", "开始时间不能大于结束时间，请重新输入时间范围!"));
const QString kNoSong = QStringLiteral(QT_TRANSLATE_NOOP("editing", "请选择所需播放的歌曲!"));
const QString kNoDirectory = QStringLiteral(QT_TRANSLATE_NOOP("editing", "请选择所播放的目录!"));
const QString kNoTextFile = QStringLiteral(QT_TRANSLATE_NOOP("editing", "请选择所要朗读的文件!"));
const QString kNoWeekday = QStringLiteral(QT_TRANSLATE_NOOP("editing", "请选择播音日期!"));
const QString kEmptyMusicList =
    QStringLiteral(QT_TRANSLATE_NOOP("editing", "列表框没有音乐，请增加!"));

QString shownMessage(const QString &message)
{
    // The UTF-8 source text is the lookup key; where no translation is found, it is returned as it
    // is.
    return QCoreApplication::translate("editing", message.toUtf8().constData());
}

// Returns the first refusal only, in the order subject, times, source, weekdays. The end must be
// later than the start: 08:00:00 to 08:00:00 is refused, and so is a range across midnight such as
// 23:50:00 to 00:10:00.
std::optional<Refusal> checkNewEntry(const EntryForm &form)
{
    if (trimBlanks(form.subject).isEmpty())
        return Refusal{Refusal::Info, shownMessage(kNoSubject)};
    // Both are "hh:nn:ss" of the time fields: as text they compare as times do.
    if (!(form.end > form.start))
        return Refusal{Refusal::Warning, shownMessage(kBadRange)};
    if (form.source == Source::SingleSong && trimBlanks(form.songPath).isEmpty())
        return Refusal{Refusal::Warning, shownMessage(kNoSong)};
    // Directory and text file share chosenPath, so the source decides which message an empty one
    // gets. The music list needs no path and has no check here.
    if (form.source == Source::Directory && trimBlanks(form.chosenPath).isEmpty())
        return Refusal{Refusal::Warning, shownMessage(kNoDirectory)};
    if (form.source == Source::TextFile && trimBlanks(form.chosenPath).isEmpty())
        return Refusal{Refusal::Warning, shownMessage(kNoTextFile)};
    bool anyDay = false;
    for (bool day : form.weekdays)
        anyDay = anyDay || day;
    if (!anyDay)
        return Refusal{Refusal::Warning, shownMessage(kNoWeekday)};
    return std::nullopt;
}

EntryRecord entryFromForm(const EntryForm &form, const QString &timetable)
{
    EntryRecord e;
    e.name = form.subject;
    // The source is stored within filepath: a song as its bare path, the music list as a fixed
    // value, a directory or text file as a prefix followed by the path.
    switch (form.source) {
    case Source::SingleSong:
        e.filepath = form.songPath;
        // A single song ignores the form's play mode, and it is the only source that takes over
        // the loop choice.
        e.playmodel = Values::kModeSingle;
        e.dumpplay = form.loop;
        break;
    case Source::MusicList:
        e.filepath = Values::kMusicListSource;
        e.playmodel = form.playMode;
        break;
    case Source::Directory:
        e.filepath = Values::kDirectoryPrefix + form.chosenPath;
        e.playmodel = form.playMode;
        break;
    case Source::TextFile:
        e.filepath = Values::kTextFilePrefix + form.chosenPath;
        e.playmodel = form.playMode;
        break;
    }
    e.playtime = form.start;
    e.endtime = form.end;
    // Set the same for every source, even a text file, which is told apart by its filepath prefix.
    e.txtplay = false;
    e.weather = form.weather;
    e.scheduling = timetable;
    e.weekdays = form.weekdays;
    e.isstop = true;
    return e;
}

} // namespace editing
