#include "gui/main/qtdialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace
{

// The captions of the three kinds of box; an error box without a caption of its own gets
// kErrorCaption, so that no box shows the program's file name as its title.
const QString kWarningCaption = QStringLiteral("警告");
const QString kConfirmCaption = QStringLiteral("确认");
const QString kInformationCaption = QStringLiteral("提示");
const QString kErrorCaption = QStringLiteral("错误");

// Over the modal window the user is in (the entry editor, the timetable manager), so that the
// box is not hidden behind it; over the main window otherwise.
QWidget *boxParent(QWidget *fallback)
{
    QWidget *modal = QApplication::activeModalWidget();
    return modal != nullptr ? modal : fallback;
}

void showOk(QWidget *parent, QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    QMessageBox box(icon, caption, text, QMessageBox::NoButton, boxParent(parent));
    box.setTextFormat(Qt::PlainText); // shown as it stands: a path with "<" is not markup
    box.addButton(QMessageBox::Ok);
    box.exec();
}

} // namespace

void QtDialogs::ShowMessageWarning(const QString &text)
{
    showOk(m_parent, QMessageBox::Warning, kWarningCaption, text);
}

bool QtDialogs::ask(const QString &text, bool defaultNo)
{
    QMessageBox box(QMessageBox::Question, kConfirmCaption, text, QMessageBox::NoButton,
                    boxParent(m_parent));
    box.setTextFormat(Qt::PlainText);
    QPushButton *yes = box.addButton(QMessageBox::Yes);
    QPushButton *no = box.addButton(QMessageBox::No);
    box.setDefaultButton(defaultNo ? no : yes);
    box.setEscapeButton(no);
    box.exec();
    // Esc or the close box leave clickedButton() at No or null: only Yes counts.
    return box.clickedButton() == yes;
}

bool QtDialogs::AskYesNo(const QString &text)
{
    return ask(text, false);
}

bool QtDialogs::AskYesNoToDelete(const QString &text)
{
    return ask(text, true);
}

void QtDialogs::ShowMessageInfo(const QString &text)
{
    showOk(m_parent, QMessageBox::Information, kInformationCaption, text);
}

void QtDialogs::ShowError(const QString &text, const QString &caption)
{
    showOk(m_parent, QMessageBox::Critical, caption.isEmpty() ? kErrorCaption : caption, text);
}
