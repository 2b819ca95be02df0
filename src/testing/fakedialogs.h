#pragma once

#include "platform/dialogs.h"

#include <QList>
#include <QString>

// Records every box shown and answers the questions from a script (false once the script is
// used up); a deleting question is recorded with defaultNo set.
class FakeDialogs : public Dialogs
{
public:
    struct Shown {
        QString kind; // "warning", "question", "info" or "error"
        QString text;
        QString caption;
        bool defaultNo = false; // a question asked with No as its default (a deleting one)
    };

    void ShowMessageWarning(const QString &text) override { m_shown.append({"warning", text, {}}); }
    bool AskYesNo(const QString &text) override
    {
        m_shown.append({"question", text, {}});
        return m_answers.isEmpty() ? false : m_answers.takeFirst();
    }
    bool AskYesNoToDelete(const QString &text) override
    {
        m_shown.append({"question", text, {}, true});
        return m_answers.isEmpty() ? false : m_answers.takeFirst();
    }
    void ShowMessageInfo(const QString &text) override { m_shown.append({"info", text, {}}); }
    void ShowError(const QString &text, const QString &caption) override
    {
        m_shown.append({"error", text, caption});
    }

    void answer(bool yes) { m_answers.append(yes); }
    const QList<Shown> &shown() const { return m_shown; }
    QStringList texts() const
    {
        QStringList out;
        for (const Shown &s : m_shown)
            out << s.text;
        return out;
    }
    void clear() { m_shown.clear(); }

private:
    QList<bool> m_answers;
    QList<Shown> m_shown;
};
