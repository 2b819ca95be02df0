#pragma once

#include "platform/dialogs.h"

#include <QString>

// Message boxes for runs of the real program that nobody watches (tests of the built binary,
// TOLVANE_DIALOGS=log): each box becomes one line of <data dir>/dialogs.log instead of a
// window that would wait for a click forever. Questions are answered No.
class LogDialogs : public Dialogs
{
public:
    static constexpr const char *kVariable = "TOLVANE_DIALOGS";
    static inline const QString kFileName = QStringLiteral("dialogs.log");

    // True when the environment asks for logged boxes.
    static bool requested();

    explicit LogDialogs(const QString &dataDir);

    void ShowMessageWarning(const QString &text) override;
    bool AskYesNo(const QString &text) override;
    bool AskYesNoToDelete(const QString &text) override;
    void ShowMessageInfo(const QString &text) override;
    void ShowError(const QString &text, const QString &caption) override;

private:
    void append(const QString &kind, const QString &text, const QString &caption);

    QString m_path;
};
