#pragma once

#include <QString>

class QObject;

// The language the windows, the messages and the command line speak. Chinese is the source
// text of every message; English is a translation loaded at start.
enum class UiLanguage { Chinese, English };

// Key Language of setinfo.ini: "en" English, "zh_CN" Chinese, empty (or anything else) the
// desktop's. The desktop's is the first set of LC_ALL, LC_MESSAGES and LANG, as the C library
// takes them: English when it names English ("en", "en_US.UTF-8", ...), Chinese otherwise.
UiLanguage chooseUiLanguage(const QString &setting, const QString &lcAll, const QString &lcMessages,
                            const QString &lang);

// The same, from the process's environment.
UiLanguage chooseUiLanguage(const QString &setting);

// Installs the program's translation for `language` and Qt's own (the standard buttons, the file
// dialogs), and makes its locale the default one (month and day names). Chinese needs no
// translation of the program's texts. The translators are children
// of `owner` and are removed with it. False when a translation that should be there could not
// be loaded; the texts then stay as written.
bool installUiTranslations(QObject &owner, UiLanguage language);
