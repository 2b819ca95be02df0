#pragma once

#include "services/timesync.h"

#include <QWidget>

class Dialogs;
class QComboBox;
class QLabel;
class QPushButton;
class Settings;
class SystemTimeSetter;

// The tab "时间同步": sets the computer's clock from a chosen SNTP server, going on round the
// list while servers fail. The box also takes a server of the user's own ("host",
// "host:port", "[IPv6]:port"), which is kept in the settings file and listed first, before
// the built-in servers. Where the system keeps its clock in step itself, the tab says so and
// leaves the clock alone.
class TimeSyncPage : public QWidget
{
    Q_OBJECT
public:
    TimeSyncPage(Settings &settings, SystemTimeSetter &setter, Dialogs &dialogs,
                 const QStringList &servers, TimeSync::Options options, QWidget *parent = nullptr);

    // The status line, each time the dialog is shown.
    void FormShow();
    void btn_sntpClick();

    static inline const char kHint[] = QT_TR_NOOP("网络时间同步需要有网络才可以。");
    static inline const char kSystemNtp[] =
        QT_TR_NOOP("本机已由系统自动同步网络时间（NTP 已开启），无需在此同步。");
    // Said once when every server of a round failed, with the number tried.
    static QString allFailedText(int tried);

    const TimeSync &sync() const { return *m_sync; }

private:
    void Tmr_SyncTimeTimer();
    // The index to start the round at, for the box's text: a listed server, none (the
    // user's own server is forgotten), or a new one of the user's, which is stored and listed
    // first. -1 when the text names no server or cannot be stored; the user has been told.
    int chooseStart();

    QLabel *StaticText5;
    QComboBox *cbbTimeSvr;
    QPushButton *btn_sntp;
    QLabel *Label5;

    Settings &m_settings;
    SystemTimeSetter &m_setter;
    Dialogs &m_dialogs;
    quint16 m_defaultPort;
    bool m_hasOwnServer = false; // the first item is the user's own server
    TimeSync *m_sync;
    QString m_statusBeforeTry; // the status line before "正在与 ... 同步时间"
};
