#include "gui/main/qtdialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace
{

// The captions of the three kinds of box; an error box without a caption of its own gets
// kErrorCaption, so that no box shows the program's file name as its title.
const char kWarningCaption[] = QT_TRANSLATE_NOOP("QtDialogs", "警告");
const char kConfirmCaption[] = QT_TRANSLATE_NOOP("QtDialogs", "确认");
const char kInformationCaption[] = QT_TRANSLATE_NOOP("QtDialogs", "提示");
const char kErrorCaption[] = QT_TRANSLATE_NOOP("QtDialogs", "错误");

QString caption(const char *text)
{
    return QCoreApplication::translate("QtDialogs", text);
}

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
    showOk(m_parent, QMessageBox::Warning, caption(kWarningCaption), text);
}

bool QtDialogs::ask(const QString &text, bool defaultNo)
{
    QMessageBox box(QMessageBox::Question, caption(kConfirmCaption), text, QMessageBox::NoButton,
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
    showOk(m_parent, QMessageBox::Information, caption(kInformationCaption), text);
}

void QtDialogs::ShowError(const QString &text, const QString &caption)
{
    showOk(m_parent, QMessageBox::Critical, caption.isEmpty() ? ::caption(kErrorCaption) : caption,
           text);
}
