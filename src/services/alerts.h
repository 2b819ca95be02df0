#pragma once

#include "base/settings.h"
#include "services/alertsender.h"
#include "services/playlog.h"

#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

// Alerts: what the operator is told of by e-mail and webhook when a bell does not sound, and
// the daily report.
namespace alerts
{

// The events, by the key the settings and the webhook's "event" field use.
enum class Kind {
    Silent,      // "silent": a launch played only silence
    Missing,     // "missing": its file is not there
    CannotPlay,  // "cannotplay"
    NoDevice,    // "nodevice"
    NoSpeech,    // "nospeech": a reading with no voice set up
    Missed,      // "missed": the program was not running, or the clock jumped over it
    Emergency,   // "emergency": an emergency began (a drill is marked)
    AllClear,    // "allclear"
    Standby,     // "standby": the standby PC took over
    StoreLost,   // "storelost": the shared store stopped answering
    StoreBack,   // "storeback"
    OutputLost,  // "outputlost": the sound output went away
    OutputBack,  // "outputback"
    DailyReport, // "report"
    Test,        // "test": sent from the settings, never queued
};

QString kindKey(Kind kind);
bool kindFromKey(const QString &key, Kind *out);
// What the operator reads: "铃声无声", "铃声文件不存在", ...
// The alerts sent out carry these texts; the settings show kindShown(), the same in the
// interface's language.
QString kindTitle(Kind kind);
QString kindShown(Kind kind);
// Every kind a user may send somewhere, in the settings' order (not Test).
QList<Kind> selectableKinds();
// At most one message per kind and PC in a window; the rest are counted into the next.
bool rateLimited(Kind kind);
// The bell failures: they come in bursts, so their message waits a moment to count them.
bool gathered(Kind kind);
// The kind of a launch's failure; false for an outcome that is no failure.
bool kindOfOutcome(playlog::Outcome outcome, Kind *out);

struct Event {
    Kind kind = Kind::Test;
    QDateTime time; // by the program's clock
    QStringList details;
    bool drill = false;
};

// The event of a failed launch, its detail line "08:00:01 铃声 (bell.mp3): 无声 - reason".
Event launchFailure(const playlog::Record &record);
// The daily report: "今天: N 次成功, N 次无声, N 次错过" and the failures, one line each.
Event dailyReport(const QList<playlog::Record> &rows, const QDateTime &at);

// One message as it is sent: the event's kind, the PC, the first and last time, how many
// events it counts, whether it is a drill, and their details.
struct Message {
    Kind kind = Kind::Test;
    QString pc;
    QDateTime first;
    QDateTime last;
    int count = 1;
    bool drill = false;
    QStringList details;
};
QString mailSubject(const Message &message);
QString mailBody(const Message &message);
// {"event", "title", "pc", "time", "last", "count", "drill", "details"}
QByteArray webhookBody(const Message &message);
// The value of the "X-Tolvane-Signature" header: "sha256=" and the hex HMAC-SHA256 of `body`.
QByteArray signature(const QByteArray &body, const QByteArray &secret);
inline const QByteArray kSignatureHeader = "X-Tolvane-Signature";

// A secret from the environment variable `variable`, else from the file `path`: the file must
// belong to the user and be readable by the owner only; its first line is the secret. Empty,
// with `problem` set, when neither gives one (no problem when neither is configured).
QString readSecret(const QString &variable, const QString &path, QString *problem);
inline const QString kPasswordVariable = QStringLiteral("TOLVANE_SMTP_PASSWORD");
inline const QString kSecretVariable = QStringLiteral("TOLVANE_WEBHOOK_SECRET");

// Everything the sending needs, secrets read.
struct Config {
    bool mailOn = false;
    alertsender::MailServer mail;
    QList<Kind> mailKinds;
    bool webhookOn = false;
    alertsender::Webhook webhook;
    QByteArray secret; // empty: no signature header
    QList<Kind> webhookKinds;
    QString pc;
    QString reportTime; // "hh:nn" of the daily report; empty: none
    QString problem;    // a secret that could not be read
};
// From the settings; `pc` is used when the settings name none.
Config configFrom(const AlertSettings &settings, const QString &pc);

// Sends `message` to the channels in `channels` (kMail, kWebhook); the channels that took it.
constexpr int kMail = 1;
constexpr int kWebhook = 2;
int deliver(const Config &config, const Message &message, int channels, QString *error,
            const std::atomic<bool> *cancel = nullptr);
// The channels `kind` goes to under `config`.
int channelsFor(const Config &config, Kind kind);

// The queue's spans (tests shorten them): at most one message per kind and PC in `windowMs`;
// a bell failure's message waits `gatherMs` to count those that follow it; a failed send is
// tried again after `firstRetryMs`, doubled each time up to `maxRetryMs`.
struct Timing {
    int windowMs = 10 * 60 * 1000;
    int gatherMs = 60 * 1000;
    int firstRetryMs = 30 * 1000;
    int maxRetryMs = 30 * 60 * 1000;
};

} // namespace alerts

// The alerts waiting to be sent, kept in a table of a database so that those made just before
// a crash or while the network is away are sent later, and the worker thread that sends them
// with a connection of its own. raise() returns at once; nothing here ever waits on the network
// or the disk on the caller's thread. A message that fails is tried again after 30 s, 1, 2, 4
// ... up to 30 minutes, each channel until it took it, for a day at most. UI thread only.
class AlertQueue : public QObject
{
    Q_OBJECT
public:
    static constexpr int kGiveUpMs = 24 * 60 * 60 * 1000;
    static constexpr int kMaxDetails = 50; // lines kept in one message

    using Timing = alerts::Timing;

    // Opens a connection of its own like `db` and makes the table when it is missing; the
    // worker then sends what an earlier run left unsent.
    AlertQueue(QSqlDatabase db, alerts::Config config, Timing timing = {},
               QObject *parent = nullptr);
    // The same over an SQLite file of its own (made when missing).
    AlertQueue(const QString &sqliteFile, alerts::Config config, Timing timing = {},
               QObject *parent = nullptr);
    ~AlertQueue() override; // stops a send under way; what is unsent stays in the table

    void raise(const alerts::Event &event);
    void setConfig(alerts::Config config);
    // Has the worker read its configuration from `source` at every round, at least once a
    // minute, so that the settings (and the secrets' files) are read off the caller's thread.
    void setConfigSource(std::function<alerts::Config()> source);
    // The configuration the worker holds now.
    alerts::Config config() const;

    // What the worker did: messages it sent (all channels), tries that failed.
    int sent() const;
    int failures() const;
    int unsent() const;  // rows not yet sent, as the worker last counted them
    int handled() const; // events the worker has taken into the table and acted on
    bool sending() const;
    QString lastError() const;
    static QString table(); // "alertqueue"

signals:
    void delivered(const QString &kindKey);
    // A try failed; it is tried again later. The text names the server, never a secret.
    void deliveryFailed(const QString &error);

private:
    struct Connection {
        QString driver, databaseName, host, user, password, options;
        int port = -1;
    };
    class Worker;
    std::unique_ptr<Worker> m_worker;
};

// "发送测试": sends one test message to every configured channel on a thread of its own and
// reports what came of it. The thread is stopped (the send cancelled) when this ends.
class AlertTester : public QObject
{
    Q_OBJECT
public:
    explicit AlertTester(QObject *parent = nullptr);
    ~AlertTester() override;
    // False when a test is still running.
    bool start(const alerts::Config &config);
    // The same from settings not yet saved; the secrets' files are read on the test's thread.
    bool start(const AlertSettings &settings, const QString &pc);
    bool running() const;

signals:
    // `ok`: every configured channel took it; `text` says what each did.
    void finished(bool ok, const QString &text);

private:
    bool startWith(std::function<alerts::Config()> config);
    struct State;
    std::shared_ptr<State> m_state;
};
