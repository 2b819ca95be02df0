// The interface's language: setinfo.ini's Language key first, then the desktop's locale in the
// order the C library reads it.
#include "base/uilanguage.h"

#include <gtest/gtest.h>

namespace
{

TEST(UiLanguage, TheSettingFirstThenTheDesktopsLocale)
{
    struct Case {
        const char *setting, *lcAll, *lcMessages, *lang;
        UiLanguage expected;
    };
    const Case cases[] = {
        {"", "", "", "en_US.UTF-8", UiLanguage::English},
        {"", "", "", "en", UiLanguage::English},
        {"", "", "", "zh_CN.UTF-8", UiLanguage::Chinese},
        {"", "", "", "C.UTF-8", UiLanguage::Chinese},
        {"", "", "", "", UiLanguage::Chinese},
        {"", "", "", "eng_XX", UiLanguage::Chinese}, // not English: "en" must end the name
        {"", "", "en_GB.UTF-8", "zh_CN.UTF-8", UiLanguage::English},
        {"", "zh_CN.UTF-8", "en_GB.UTF-8", "en_US.UTF-8", UiLanguage::Chinese},
        {"", "en_US.UTF-8", "", "zh_CN.UTF-8", UiLanguage::English},
        {"en", "", "", "zh_CN.UTF-8", UiLanguage::English},
        {" en ", "zh_CN.UTF-8", "", "", UiLanguage::English},
        {"zh_CN", "en_US.UTF-8", "", "en_US.UTF-8", UiLanguage::Chinese},
        {"fr", "", "", "en_US.UTF-8", UiLanguage::English}, // unknown: the desktop's
    };
    for (const Case &c : cases)
        EXPECT_EQ(chooseUiLanguage(QString::fromUtf8(c.setting), QString::fromUtf8(c.lcAll),
                                   QString::fromUtf8(c.lcMessages), QString::fromUtf8(c.lang)),
                  c.expected)
            << c.setting << "|" << c.lcAll << "|" << c.lcMessages << "|" << c.lang;
}

} // namespace
