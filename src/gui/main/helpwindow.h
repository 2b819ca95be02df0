#pragma once

#include <QUrl>
#include <QWidget>

class QTextBrowser;
class QToolButton;

// The manual "使用说明", built into the program as a resource: a contents list at the top of
// the page and a section for each task, shown in a window of its own. Not modal, so that the
// main window stays usable while the manual is open beside it. Pictures in the manual named
// "picture:<name>" are the toolbar's own button pictures.
class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    static inline const char kCaption[] = QT_TR_NOOP("Tolvane 使用说明");
    static inline const QUrl kManual = QUrl(QStringLiteral("qrc:/manual/manual.html"));
    static inline const QUrl kEnglishManual = QUrl(QStringLiteral("qrc:/manual/manual.en.html"));
    // The manual in the interface's language: English where the start chose English (its
    // locale is the default one), Chinese otherwise.
    static QUrl manual();

    // `owner` is the window it opens over; not its parent, so that the names of the controls
    // stay apart from the owner's.
    explicit HelpWindow(QWidget *owner = nullptr);

    // Shows the window in front, at the contents.
    void open();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QTextBrowser *Browser;
    QToolButton *ContentsButton; // "目录": back to the contents list
    QToolButton *BackButton;     // "后退"
    QToolButton *CloseButton;    // "关闭"
    QWidget *m_owner;
    bool m_placed = false; // centred on the screen at the first showing only
};
