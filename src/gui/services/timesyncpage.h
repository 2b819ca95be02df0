#pragma once

#include "services/timesync.h"

#include <QWidget>

class Dialogs;
class QComboBox;
class QLabel;
class QPushButton;
class SystemTimeSetter;

// The tab "时间同步": sets the computer's clock from a chosen SNTP server, going on round the
// list while servers fail. Where the system keeps its clock in step itself, the tab says so
// and leaves the clock alone.
class TimeSyncPage : public QWidget
{
    Q_OBJECT
public:
    TimeSyncPage(SystemTimeSetter &setter, Dialogs &dialogs, const QStringList &servers,
                 TimeSync::Options options, QWidget *parent = nullptr);

    // The status line, each time the dialog is shown.
    void FormShow();
    void btn_sntpClick();

    static inline const QString kHint = QStringLiteral("网络时间同步需要有网络才可以。");
    static inline const QString kSystemNtp =
        QStringLiteral("本机已由系统自动同步网络时间（NTP 已开启），无需在此同步。");

    const TimeSync &sync() const { return *m_sync; }

private:
    void Tmr_SyncTimeTimer();

    QLabel *StaticText5;
    QComboBox *cbbTimeSvr;
    QPushButton *btn_sntp;
    QLabel *Label5;

    SystemTimeSetter &m_setter;
    Dialogs &m_dialogs;
    TimeSync *m_sync;
    QString m_statusBeforeTry; // the status line before "正在与 ... 同步时间"
};
