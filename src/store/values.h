#pragma once

#include <QCoreApplication>
#include <QString>
#include <QVariant>

// The texts stored in sch_det's columns that several parts of the program interpret.
namespace Values
{
// Source prefixes of sch_det.filepath (the first two characters decide the kind).
inline const QString kTextFilePrefix = QStringLiteral("文件");
inline const QString kStationPrefix = QStringLiteral("电台");
inline const QString kDirectoryPrefix = QStringLiteral("目录");
inline const QString kMusicListSource = QStringLiteral("播放列表框音乐");
// Play modes of sch_det.playmodel.
inline const QString kModeSingle = QStringLiteral("单曲播放");
inline const QString kModeSequential = QStringLiteral("顺序播放");
inline const QString kModeRandom = QStringLiteral("随机播放");
// Weather conditions of sch_det.weather; any other text means all weather.
inline const QString kWeatherAll = QStringLiteral("全天侯");
inline const QString kWeatherSunnyOnly = QStringLiteral("仅晴天");
inline const QString kWeatherRainyOnly = QStringLiteral("仅雨天");
// The all-weather condition as the user reads it: the stored text keeps its old spelling
// (existing files and other programs sharing them read it), windows show the right word.
inline const QString kWeatherAllShown = QStringLiteral("全天候");
inline QString weatherShown(const QString &stored)
{
    return stored == kWeatherAll ? kWeatherAllShown : stored;
}
inline QString weatherStored(const QString &shown)
{
    return shown == kWeatherAllShown ? kWeatherAll : shown;
}
// The stored texts of the weather and the play mode as a window shows them, in the language of
// the interface; what is stored, compared and exchanged stays the text above.
inline constexpr const char *kShownTexts[] = {
    QT_TRANSLATE_NOOP("Values", "全天候"),        QT_TRANSLATE_NOOP("Values", "仅晴天"),
    QT_TRANSLATE_NOOP("Values", "仅雨天"),        QT_TRANSLATE_NOOP("Values", "单曲播放"),
    QT_TRANSLATE_NOOP("Values", "顺序播放"),      QT_TRANSLATE_NOOP("Values", "随机播放"),
    QT_TRANSLATE_NOOP("Values", "播放列表框音乐")};
inline QString shown(const QString &stored)
{
    const QByteArray text = weatherShown(stored).toUtf8();
    return QCoreApplication::translate("Values", text.constData());
}
// A source column (sch_det.filepath) as shown: its kind's prefix in the interface's language.
inline QString sourceShown(const QString &stored)
{
    static constexpr const char *kPrefixes[] = {QT_TRANSLATE_NOOP("Values", "文件"),
                                                QT_TRANSLATE_NOOP("Values", "目录"),
                                                QT_TRANSLATE_NOOP("Values", "电台")};
    if (stored == kMusicListSource)
        return shown(stored);
    for (const char *prefix : kPrefixes)
        if (stored.startsWith(QString::fromUtf8(prefix)))
            return QCoreApplication::translate("Values", prefix) + stored.mid(2);
    return stored;
}
// Yes/no columns.
constexpr int kTrue = -1;
constexpr int kFalse = 0;
// What a yes/no column is written as.
constexpr int yesNo(bool value)
{
    return value ? kTrue : kFalse;
}
// How a yes/no column is read: any non-zero value is true, null and zero are false.
inline bool isYes(const QVariant &value)
{
    return !value.isNull() && value.toLongLong() != 0;
}
} // namespace Values
