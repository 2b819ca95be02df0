#pragma once

#include <QDialog>
#include <functional>

class BackupRestore;
class QListWidget;
class QPushButton;

// "恢复备份": the copies of the store with their dates, timetables and entry counts; "恢复"
// restores the chosen one through the restore act (which asks first). Opened from the
// timetable manager, so only after the password.
class BackupRestoreWindow : public QDialog
{
    Q_OBJECT
public:
    static inline const char kCaption[] = QT_TR_NOOP("恢复备份");

    BackupRestoreWindow(BackupRestore &acts, QWidget *parent = nullptr);
    // Runs after a restore that went through.
    std::function<void()> onRestored;

    // Reads the list of copies again.
    void FormShow();
    void Btn_restoreClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    BackupRestore &m_acts;
    QListWidget *ListBox1;
    QPushButton *Btn_restore;
    QPushButton *Btn_close;
};
