#pragma once

#include "audio/unplayablefilecheck.h"

#include <QDialog>
#include <QString>

#include <functional>

class AudioLibrary;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The check for music files that cannot be played: choose a directory, test its MP3 and WAV
// files, and see the ones that cannot be played, each with its reason. The check runs on a
// worker thread, so the window, the clock and the bells go on meanwhile; it can be stopped.
class TFcheckunplay : public QDialog
{
    Q_OBJECT
public:
    static inline const char kFoundText[] = QT_TR_NOOP("以下文件不能播放，请删除!");
    static inline const char kNothingFoundText[] = QT_TR_NOOP("没有发现不能播放的音乐!");

    explicit TFcheckunplay(AudioLibrary &audio, QWidget *owner = nullptr);

    // The directory chooser of "选择音乐目录": given the window and the directory to start
    // from, the directory chosen, or empty when the user cancelled. Default: Qt's directory
    // dialog, which can also make a new directory.
    std::function<QString(QWidget *parent, const QString &start)> chooseDirectory;

    // The main window's mp3_check: shows the window modally.
    void mp3_checkClick();

    QString directory() const { return m_directory; }
    bool isChecking() const { return m_check.isRunning(); }

public slots:
    void Button8Click();  // choose the directory
    void Button9Click();  // run the check
    void Button10Click(); // stop the check

protected:
    void showEvent(QShowEvent *event) override;

public:
    void done(int result) override; // closing the window stops a running check

private:
    void FormShow();
    void setDirectory(const QString &directory);
    void fillFileList();
    void setChecking(bool checking);
    void onProgress(int done, int total, const QString &path);
    void onUnplayable(const QString &line);
    void onFinished(const UnplayableFileCheck::Summary &summary);

    QLabel *m_banner = nullptr;
    QPushButton *Button8 = nullptr;
    QPushButton *Button9 = nullptr;
    QPushButton *Button10 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QListWidget *DefaultListBox1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *Label1 = nullptr;

    UnplayableFileCheck m_check;
    QString m_directory; // the hidden directory box DF_DirectoryListBox
    // The window it opens over (the main window, the entry editor); not its parent.
    QWidget *m_owner = nullptr;
};
