/*
 * Ties a server list, a status line and one button to a TimeSync object, which does the network
 * work and reports back through signals. A click goes through Tmr_SyncTimeTimer, which refuses
 * while a round runs or the system keeps the clock itself, then to chooseStart, which turns the
 * box's text into a start index. The box is the only server list: its items are copied in order
 * for each round, so an index in a signal is also a row in the box. While m_hasOwnServer is true,
 * row 0 is the user's own server, and every change to the rows must keep that so.
 */
#include "gui/services/timesyncpage.h"

#include "base/settings.h"
#include "platform/dialogs.h"
#include "platform/systemtimesetter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// m_defaultPort keeps the port because options is handed on to m_sync here, while chooseStart
// still needs it to parse typed text.
TimeSyncPage::TimeSyncPage(Settings &settings, SystemTimeSetter &setter, Dialogs &dialogs,
                           const QStringList &servers, TimeSync::Options options, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_setter(setter), m_dialogs(dialogs),
      m_defaultPort(options.port), m_sync(new TimeSync(setter, std::move(options), this))
{
    m_sync->setObjectName(QStringLiteral("IdSNTP1"));
    StaticText5 = new QLabel(tr("选择服务器 "), this);
    cbbTimeSvr = new QComboBox(this);
    // Typed text becomes a server only at the synchronisation, which checks and stores it.
    cbbTimeSvr->setEditable(true);
    // Without this, pressing Enter would add the text as a row, unchecked and unknown to
    // m_hasOwnServer.
    cbbTimeSvr->setInsertPolicy(QComboBox::NoInsert);
    const QString own = settings.readTimeServer();
    if (!own.isEmpty()) {
        cbbTimeSvr->addItem(own);
        m_hasOwnServer = true;
    }
    cbbTimeSvr->addItems(servers);
    cbbTimeSvr->setCurrentIndex(0);
    cbbTimeSvr->setToolTip(tr("选择网络服务器"));
    cbbTimeSvr->lineEdit()->setPlaceholderText(
        tr("或输入本单位的服务器，如 ntp.school.lan 或 10.0.0.1:123"));
    btn_sntp = new QPushButton(tr("网络时间同步"), this);
    Label5 = new QLabel(tr(kHint), this);
    Label5->setWordWrap(true);
    StaticText5->setObjectName(QStringLiteral("StaticText5"));
    cbbTimeSvr->setObjectName(QStringLiteral("cbbTimeSvr"));
    btn_sntp->setObjectName(QStringLiteral("btn_sntp"));
    Label5->setObjectName(QStringLiteral("Label5"));

    auto *row = new QHBoxLayout;
    row->addWidget(StaticText5);
    row->addWidget(cbbTimeSvr, 1);
    row->addWidget(btn_sntp);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(Label5);
    layout->addStretch();

    connect(btn_sntp, &QPushButton::clicked, this, &TimeSyncPage::btn_sntpClick);
    // The status line is saved before it is overwritten so that success can put it back. If A
    // fails and B answers, the saved text is A's error; if the first server answers, it is the
    // hint.
    connect(m_sync, &TimeSync::trying, this, [this](int, const QString &host) {
        m_statusBeforeTry = Label5->text();
        Label5->setText(tr("正在与 ") + host + tr(" 同步时间……"));
    });
    connect(m_sync, &TimeSync::attemptFailed, this,
            [this](int index, const QString &host, const QString &reason) {
                Label5->setText(host + tr("同步时间错误（") + reason + tr("）"));
                // The box moves on to the next row, wrapping at the end: with 3 rows, a failure at
                // row 2 shows row 0.
                cbbTimeSvr->setCurrentIndex((index + 1) % cbbTimeSvr->count());
            });
    connect(m_sync, &TimeSync::succeeded, this,
            [this](int index, const QString &, const QDateTime &newTime) {
                cbbTimeSvr->setCurrentIndex(index);
                // A failure before this server stays in view.
                Label5->setText(m_statusBeforeTry);
                btn_sntp->setEnabled(true);
                m_dialogs.ShowMessageInfo(
                    tr("同步时间：") + newTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
            });
    connect(m_sync, &TimeSync::allFailed, this, [this](int tried) {
        btn_sntp->setEnabled(true);
        // The last server's error stays in view after the summary.
        Label5->setText(allFailedText(tried) + tr("。") + Label5->text());
        m_dialogs.ShowMessageWarning(allFailedText(tried));
    });
}

QString TimeSyncPage::allFailedText(int tried)
{
    return tr("%1 个服务器都无法同步").arg(tried);
}

void TimeSyncPage::FormShow()
{
    // A running round keeps its progress text and its disabled button when the dialog is shown
    // again.
    if (m_sync->isRunning())
        return;
    const bool systemNtp = m_setter.systemSynchronisesClock();
    Label5->setText(systemNtp ? tr(kSystemNtp) : tr(kHint));
    btn_sntp->setEnabled(!systemNtp);
}

void TimeSyncPage::btn_sntpClick()
{
    Tmr_SyncTimeTimer();
}

void TimeSyncPage::Tmr_SyncTimeTimer()
{
    if (m_sync->isRunning())
        return;
    // Asked again here because the system's setting may have changed since FormShow enabled the
    // button.
    if (m_setter.systemSynchronisesClock()) {
        Label5->setText(tr(kSystemNtp));
        btn_sntp->setEnabled(false);
        return;
    }
    const int start = chooseStart();
    if (start < 0)
        return;
    QStringList servers;
    for (int i = 0; i < cbbTimeSvr->count(); ++i)
        servers << cbbTimeSvr->itemText(i);
    // Disabled before start(), so that a round ending inside that call can enable it again through
    // its signal. The check afterwards covers a start that leaves nothing running.
    btn_sntp->setEnabled(false);
    m_sync->start(servers, start);
    if (!m_sync->isRunning())
        btn_sntp->setEnabled(true);
}

int TimeSyncPage::chooseStart()
{
    const QString text = cbbTimeSvr->currentText().trimmed();
    const int listed = cbbTimeSvr->findText(text, Qt::MatchExactly);
    // A listed server is used as it stands and nothing is written, so the user's own server stays
    // stored even when another one is chosen.
    if (listed >= 0) {
        cbbTimeSvr->setCurrentIndex(listed);
        return listed;
    }
    try {
        if (text.isEmpty()) {
            if (m_hasOwnServer) {
                // Written before the row goes: if the write throws, the row and the flag still
                // match the settings.
                m_settings.writeTimeServer(QString());
                cbbTimeSvr->removeItem(0);
                m_hasOwnServer = false;
            }
            cbbTimeSvr->setCurrentIndex(0);
            return 0;
        }
        QString error;
        if (!parseTimeServer(text, m_defaultPort, &error)) {
            m_dialogs.ShowMessageWarning(error);
            return -1;
        }
        // Only text that parses is stored, trimmed but otherwise as typed. The list changes after
        // the write, so a failed write leaves it alone.
        m_settings.writeTimeServer(text);
    } catch (const SettingsWriteError &e) {
        m_dialogs.ShowError(QString::fromStdString(e.what()));
        return -1;
    }
    // There is at most one own server. With rows A, B, typing C gives C, A, B; typing D after that
    // gives D, A, B.
    if (m_hasOwnServer)
        cbbTimeSvr->setItemText(0, text);
    else
        cbbTimeSvr->insertItem(0, text);
    m_hasOwnServer = true;
    cbbTimeSvr->setCurrentIndex(0);
    return 0;
}
