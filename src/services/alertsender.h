#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>

// The two ways an alert leaves the PC, over libcurl: an e-mail through an SMTP server and an
// HTTP(S) POST to a webhook. Both block until the server answered, the timeout passed or
// `cancel` was set; they are for worker threads only. Certificates are always checked.
namespace alertsender
{

enum class Security { None, StartTls, Tls };

struct MailServer {
    QString host;
    int port = 587;
    Security security = Security::StartTls;
    QString user; // empty: no login
    QString password;
    QString from;
    QStringList to;
    QString caFile; // the certificates (PEM) the server's must chain to; empty: the system's
    int timeoutSeconds = 30;
};

struct Webhook {
    QString url;
    QString caFile;
    int timeoutSeconds = 30;
};

struct Result {
    bool ok = false;
    QString error; // for the operator; never holds a password or a secret
};

// The whole message as sent: headers (Subject encoded for its UTF-8), a blank line, the body in
// base64. `dateUtc` is the Date header.
QByteArray mailMessage(const MailServer &server, const QString &subject, const QString &body,
                       const QByteArray &date);

Result sendMail(const MailServer &server, const QString &subject, const QString &body,
                const std::atomic<bool> *cancel = nullptr);
// A 2xx answer is success; any other status is a failure that names it.
Result postJson(const Webhook &hook, const QByteArray &body,
                const QList<QPair<QByteArray, QByteArray>> &headers,
                const std::atomic<bool> *cancel = nullptr);

} // namespace alertsender
