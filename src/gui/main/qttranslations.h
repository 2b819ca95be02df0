#pragma once

class QCoreApplication;

// Qt's own texts (the standard buttons of the message boxes, the file and directory dialogs)
// in Chinese, as the rest of the program speaks. Loads the installed Qt translations for
// zh_CN into `app`; false when they are not installed, and Qt then speaks English.
bool installQtChineseTranslations(QCoreApplication &app);
