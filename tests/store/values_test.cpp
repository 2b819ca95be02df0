#include "store/values.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace
{

TEST(Values, TextsAreTheStoredOnes)
{
    // Compared as UTF-8 bytes: the stored texts must match rows written by older installations.
    EXPECT_EQ(Values::kTextFilePrefix.toUtf8(), QByteArray("\xe6\x96\x87\xe4\xbb\xb6"));
    EXPECT_EQ(Values::kStationPrefix, QString::fromUtf8("电台"));
    EXPECT_EQ(Values::kDirectoryPrefix, QString::fromUtf8("目录"));
    EXPECT_EQ(Values::kMusicListSource, QString::fromUtf8("播放列表框音乐"));
    EXPECT_EQ(Values::kModeSingle, QString::fromUtf8("单曲播放"));
    EXPECT_EQ(Values::kModeSequential, QString::fromUtf8("顺序播放"));
    EXPECT_EQ(Values::kModeRandom, QString::fromUtf8("随机播放"));
    // "侯", not "候": the stored text keeps the original spelling.
    EXPECT_EQ(Values::kWeatherAll.toUtf8(), QByteArray("\xe5\x85\xa8\xe5\xa4\xa9\xe4\xbe\xaf"));
    EXPECT_EQ(Values::kWeatherSunnyOnly, QString::fromUtf8("仅晴天"));
    EXPECT_EQ(Values::kWeatherRainyOnly, QString::fromUtf8("仅雨天"));
    EXPECT_EQ(Values::yesNo(true), -1);
    EXPECT_EQ(Values::yesNo(false), 0);
    for (const QVariant &v :
         {QVariant(-1), QVariant(1), QVariant(7), QVariant(QStringLiteral("-1"))})
        EXPECT_TRUE(Values::isYes(v)) << v.toString().toStdString();
    for (const QVariant &v : {QVariant(0), QVariant(), QVariant(QMetaType(QMetaType::Int))})
        EXPECT_FALSE(Values::isYes(v));
}

// The value texts are defined once, in values.h; other code refers to the constants. Texts that
// are also captions elsewhere (the play modes, the short prefixes) are not searched for.
TEST(Values, DefinedOnlyInValuesHeader)
{
    const QString src = QStringLiteral(TOLVANE_SOURCE_DIR "/src");
    const QStringList valueOnly = {QStringLiteral("\"播放列表框音乐\""),
                                   QStringLiteral("\"全天侯\""), QStringLiteral("\"仅晴天\""),
                                   QStringLiteral("\"仅雨天\"")};
    const QRegularExpression redefinition(QStringLiteral(
        R"(\b(kTextFilePrefix|kStationPrefix|kDirectoryPrefix|kMusicListSource|kModeSingle|)"
        R"(kModeSequential|kModeRandom|kWeatherAll|kWeatherSunnyOnly|kWeatherRainyOnly|kTrue|kFalse)\s*=[^=])"));
    QStringList offenders;
    QDirIterator it(src, {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    int scanned = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String("/store/values.h")))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        // Comments may quote the texts; only code counts.
        QString text = QString::fromUtf8(file.readAll());
        text.remove(QRegularExpression(QStringLiteral(R"(/\*.*?\*/)"),
                                       QRegularExpression::DotMatchesEverythingOption));
        text.remove(QRegularExpression(QStringLiteral("//[^\n]*")));
        ++scanned;
        for (const QString &literal : valueOnly) {
            if (text.contains(literal))
                offenders << path + ": " + literal;
        }
        if (redefinition.match(text).hasMatch())
            offenders << path + ": " + redefinition.match(text).captured(0);
    }
    EXPECT_GT(scanned, 0);
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join('\n').toStdString();
}

} // namespace
