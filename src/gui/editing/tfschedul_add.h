#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class Scheduler;
class TimetableManager;

// The new-timetable dialog: asks for a name and creates the timetable, empty or as a copy of
// the one shown in the manager (CopyMode). Stays open after a success.
class TFschedul_add : public QDialog
{
    Q_OBJECT
public:
    static inline const char kNewCaption[] = QT_TR_NOOP("建立新的作息时间表");
    static inline const char kCopyCaption[] = QT_TR_NOOP("复制新的作息时间表");

    TFschedul_add(TimetableManager &manager, const Scheduler &scheduler, QWidget *parent = nullptr);

    bool CopyMode = false;
    // Told after a timetable was created, so that the manager shows its list again.
    std::function<void()> onCreated;

    void FormShow();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TimetableManager &m_manager;
    const Scheduler &m_scheduler;
    QLabel *StaticText1;
    QLineEdit *Edit1;
    QPushButton *BitBtn1;
};
