#include "base/uilanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace
{

bool namesEnglish(const QString &locale)
{
    return locale == QLatin1String("en") || locale.startsWith(QLatin1String("en_")) ||
           locale.startsWith(QLatin1String("en.")) || locale.startsWith(QLatin1String("en@"));
}

bool install(QObject &owner, const QString &file, const QString &directory)
{
    auto *translator = new QTranslator(&owner);
    if (!translator->load(file, directory)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace

UiLanguage chooseUiLanguage(const QString &setting, const QString &lcAll, const QString &lcMessages,
                            const QString &lang)
{
    const QString chosen = setting.trimmed();
    if (chosen == QLatin1String("en"))
        return UiLanguage::English;
    if (chosen == QLatin1String("zh_CN"))
        return UiLanguage::Chinese;
    const QString desktop = !lcAll.isEmpty() ? lcAll : !lcMessages.isEmpty() ? lcMessages : lang;
    return namesEnglish(desktop) ? UiLanguage::English : UiLanguage::Chinese;
}

UiLanguage chooseUiLanguage(const QString &setting)
{
    return chooseUiLanguage(setting, qEnvironmentVariable("LC_ALL"),
                            qEnvironmentVariable("LC_MESSAGES"), qEnvironmentVariable("LANG"));
}

bool installUiTranslations(QObject &owner, UiLanguage language)
{
    const QString qtDirectory = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Month and day names of the calendar and date widgets follow the interface's language, not
    // the desktop's. Nothing stored goes through the locale: stored dates and times are written
    // with fixed formats.
    QLocale::setDefault(language == UiLanguage::English
                            ? QLocale(QLocale::English, QLocale::UnitedStates)
                            : QLocale(QLocale::Chinese, QLocale::China));
    if (language == UiLanguage::Chinese)
        return install(owner, QStringLiteral("qt_zh_CN"), qtDirectory);
    // The English of Qt's own texts is their source; its catalogue may still be missing.
    install(owner, QStringLiteral("qt_en"), qtDirectory);
    return install(owner, QStringLiteral("tolvane_en"), QStringLiteral(":/translations"));
}
