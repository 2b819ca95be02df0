#pragma once

#include <QDialog>

class DailyTips;
class Dialogs;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

// The daily tips window "每日提醒": one tip at each showing, paging through the others, and
// the "启动时提醒" box that says whether the tips open at start. Not modal: a tip asks
// nothing, so the main window stays usable while it is open.
class Tfreminder : public QDialog
{
    Q_OBJECT
public:
    Tfreminder(DailyTips &tips, Dialogs &dialogs, QWidget *owner = nullptr);

public slots:
    void BitBtn1Click(); // previous
    void BitBtn2Click(); // next
    void CheckBox1Click();
    void Button1Click(); // hidden: add the text as a new tip
    void Button2Click(); // hidden: store the text into the current tip

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void showTip();

    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *m_position = nullptr; // the status bar's one panel

    DailyTips &m_tips;
    Dialogs &m_dialogs;
    // The window it opens over (the main window, the entry editor); not its parent.
    QWidget *m_owner = nullptr;
};
