#pragma once

// The servers alert tests send to, started by the test on 127.0.0.1 and stopped at its end:
// an SMTP server (aiosmtpd, with STARTTLS or TLS and a login, over a certificate made for the
// test) and an HTTP receiver, both from alertpeers.py; and a listener that never answers.
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace alertpeers
{

// A Python that has aiosmtpd; empty when none does (the tests then skip).
inline QString python()
{
    for (const QString &p : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")})
        if (testsupport::run(p, {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")}))
            return p;
    return QString();
}

inline int freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// A self-signed certificate for 127.0.0.1, made now in `dir`: cert.pem and key.pem.
inline bool makeCertificate(const QString &dir)
{
    return testsupport::run(QStringLiteral("openssl"),
                            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                             dir + "/key.pem", "-out", dir + "/cert.pem", "-days", "1", "-subj",
                             "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
}

class Peer
{
public:
    Peer() { QDir().mkpath(m_dir.path() + "/in"); }
    ~Peer() { stop(); }

    // Starts `kind` ("smtp" or "http") on `port` with the extra arguments; true once it listens.
    bool start(const QString &kind, int port, const QStringList &extra = {})
    {
        m_port = port;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(
            python(), QStringList{QStringLiteral(TOLVANE_SOURCE_DIR "/tests/common/alertpeers.py"),
                                  kind, QString::number(port), received()} +
                          extra);
        if (!m_process.waitForStarted(10000))
            return false;
        return QTest::qWaitFor(
                   [&] {
                       m_process.waitForReadyRead(50);
                       m_out += m_process.readAllStandardOutput();
                       return m_out.contains("ready") || m_process.state() == QProcess::NotRunning;
                   },
                   20000) &&
               m_out.contains("ready");
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }
    QString received() const { return m_dir.path() + "/in"; }
    // What arrived, in order: the .eml files' bytes or the .json records.
    QList<QByteArray> items() const
    {
        QDir d(received());
        QStringList names = d.entryList({"*.eml", "*.json"}, QDir::Files);
        auto number = [](const QString &name) { return name.section('.', 0, 0).toInt(); };
        std::sort(names.begin(), names.end(),
                  [&](const QString &a, const QString &b) { return number(a) < number(b); });
        QList<QByteArray> out;
        for (const QString &n : names)
            out << testsupport::readFile(d.filePath(n));
        return out;
    }
    int count() const { return int(items().size()); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_out;
    int m_port = 0;
};

// An e-mail as received: its text, headers and body decoded.
struct Mail {
    QStringList rcpt;
    QString subject;
    QString body;
};
inline Mail parseMail(const QByteArray &raw)
{
    Mail m;
    const qsizetype split = raw.indexOf("\r\n\r\n");
    const QByteArray head = raw.left(split);
    QByteArray unfolded = head;
    unfolded.replace("\r\n ", " ");
    for (const QByteArray &line : unfolded.split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.startsWith("X-Rcpt-To: "))
            m.rcpt << QString::fromUtf8(l.mid(11));
        if (l.startsWith("Subject: ")) {
            for (QByteArray word : l.mid(9).split(' '))
                if (word.startsWith("=?UTF-8?B?") && word.endsWith("?="))
                    m.subject +=
                        QString::fromUtf8(QByteArray::fromBase64(word.mid(10, word.size() - 12)));
        }
    }
    m.body = QString::fromUtf8(QByteArray::fromBase64(raw.mid(split + 4)));
    return m;
}

// A webhook call as received.
struct Call {
    QJsonObject headers;
    QByteArray body;
    QJsonObject json;
};
inline Call parseCall(const QByteArray &record)
{
    Call c;
    const QJsonObject o = QJsonDocument::fromJson(record).object();
    c.headers = o.value("headers").toObject();
    c.body = QByteArray::fromBase64(o.value("body").toString().toLatin1());
    c.json = QJsonDocument::fromJson(c.body).object();
    return c;
}

// A port that takes connections and never says a word: a send there runs into its timeout.
class Silent
{
public:
    Silent()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&a), len) == 0 && ::listen(m_fd, 8) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            m_port = ntohs(a.sin_port);
    }
    ~Silent() { ::close(m_fd); }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace alertpeers
