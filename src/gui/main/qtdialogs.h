/*
 * Shows the program's messages and yes/no questions as modal Qt message boxes and reports the
 * answer.
 */
#pragma once

#include "platform/dialogs.h"

class QWidget;

class QtDialogs : public Dialogs
{
public:
    explicit QtDialogs(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }

    void ShowMessageWarning(const QString &text) override;
    bool AskYesNo(const QString &text) override;
    bool AskYesNoToDelete(const QString &text) override;
    void ShowMessageInfo(const QString &text) override;
    void ShowError(const QString &text, const QString &caption) override;

private:
    bool ask(const QString &text, bool defaultNo);

    /* Not owned; used as the box's parent only when no modal window is active. */
    QWidget *m_parent;
};
