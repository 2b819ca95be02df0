#pragma once

#include <QString>

// The program's message boxes. The real one shows modal QMessageBoxes; tests script a fake.
class Dialogs
{
public:
    virtual ~Dialogs() = default;
    // Warning icon, caption "警告", one OK button.
    virtual void ShowMessageWarning(const QString &text) = 0;
    // Question icon, caption "确认", Yes and No; true only for Yes. Yes is the
    // default button.
    virtual bool AskYesNo(const QString &text) = 0;
    // The same box for a question whose Yes deletes something (a song list, an entry, a
    // timetable): No is the default button, so Enter keeps the data, and Esc answers No.
    // Every deleting question asks through this one.
    virtual bool AskYesNoToDelete(const QString &text) = 0;
    // Information icon, caption "提示", one OK button.
    virtual void ShowMessageInfo(const QString &text) = 0;
    // Error icon with the given caption ("错误" when empty), one OK button; used for start-up
    // failures and for errors the program does not handle itself.
    virtual void ShowError(const QString &text, const QString &caption = QString()) = 0;
};
