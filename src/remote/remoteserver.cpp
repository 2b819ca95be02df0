/*
 * Sets up the web server from the settings and the limits, starts it on its own thread and takes
 * it down again. RemoteActs stays on this object's thread, while the WebServer moves to m_thread
 * at the first listen(); notices of change cross over as queued calls, starting and stopping as
 * blocking ones. For HTTPS, setTlsFiles() must come before listen(), which hands over the
 * certificates, the key and the store's connection details. The web server uses the acts and both
 * pools, which fixes the order of the destructor.
 */
#include "remote/remoteserver.h"

#include "audio/audiolibrary.h"
#include "base/queuedcall.h"
#include "base/settings.h"
#include "core/core.h"
#include "platform/filelimit.h"
#include "remote/remoteacts.h"
#include "remote/webserver.h"
#include "store/tdm.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSslSocket>

#include <memory>

namespace
{

std::function<qint64()> steadyMs()
{
    // Counts from this call and not from the wall clock, so setting the computer's time neither
    // ends sessions nor shortens a lockout. The timer is shared by all copies of the returned
    // function and lives as long as the last of them.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

} // namespace

bool RemoteServer::setTlsFiles(const QString &certFile, const QString &keyFile)
{
    // Both flags are set before the first check, so every early return leaves the files refused
    // and listen() fails instead of falling back to plain HTTP. Only the last step lifts the
    // refusal.
    m_tls = true;
    m_tlsRefused = true;
    if (!QSslSocket::supportsSsl()) {
        m_error = QCoreApplication::translate("remote", "这台电脑没有可用的 TLS (OpenSSL)");
        return false;
    }
    QFile cert(certFile);
    QFile key(keyFile);
    if (certFile.isEmpty() || !cert.open(QIODevice::ReadOnly)) {
        m_error = QCoreApplication::translate("remote", "证书文件不能读取: ") + certFile;
        return false;
    }
    if (keyFile.isEmpty() || !key.open(QIODevice::ReadOnly)) {
        m_error = QCoreApplication::translate("remote", "密钥文件不能读取: ") + keyFile;
        return false;
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(cert.readAll());
    if (certificates.isEmpty() || certificates.first().isNull()) {
        m_error = QCoreApplication::translate("remote", "证书文件不是 PEM 证书: ") + certFile;
        return false;
    }
    const QByteArray keyText = key.readAll();
    QSslKey parsed;
    // QSslKey must be told the algorithm and gives a null key when it does not fit, so each is
    // tried until one parses.
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        parsed = QSslKey(keyText, algorithm);
        if (!parsed.isNull())
            break;
    }
    if (parsed.isNull()) {
        m_error = QCoreApplication::translate("remote", "密钥文件不是 PEM 私钥: ") + keyFile;
        return false;
    }
    m_certificates = certificates;
    m_key = parsed;
    m_tlsRefused = false;
    return true;
}

RemoteServer::RemoteServer(Core &core, std::function<qint64()> monotonicMs, QObject *parent)
    : QObject(parent), m_acts(std::make_unique<RemoteActs>(core))
{
    // One check at a time: each takes tens of milliseconds and 64 MiB.
    m_checks.setMaxThreadCount(1);
    m_work.setMaxThreadCount(1);
    m_thread.setObjectName(QStringLiteral("tolvane-web"));

    m_connectionCap = remote::connectionCap(filelimit::current(), kMaxConnections, kReservedFiles);
    remote::WebServer::Limits limits;
    limits.connections = m_connectionCap;
    limits.perAddress = kMaxConnectionsPerAddress;
    limits.readTimeoutMs = kReadTimeoutMs;
    limits.maxHeaderBytes = kMaxHeaderBytes;
    limits.maxBodyBytes = kMaxBodyBytes;
    // Widened before multiplying: 2048 MB is 2147483648 bytes, one more than a 32-bit int can
    // hold.
    limits.maxUploadBytes = qint64(core.settings().readRemoteUploadMb()) * 1024 * 1024;
    limits.uploadTimeoutMs = kUploadTimeoutMs;
    limits.uploadsAtOnce = kUploadsAtOnce;
    limits.maxSessions = kMaxSessions;
    limits.sessionIdleMs = kSessionIdleMs;
    remote::WebAdmin::Setup admin;
    // The media directory lies beside the settings file: /data/bell.ini would give /data/media.
    admin.mediaDir = QDir(QFileInfo(core.settings().path()).absolutePath()).filePath(kMediaDirName);
    admin.uploadLimit = limits.maxUploadBytes;
    // The library's decoding test runs on any thread; the core outlives this server.
    AudioLibrary *audio = &core.audio();
    admin.playable = [audio](const QString &path) { return audio->StreamTestFile(path); };
    m_web = std::make_unique<remote::WebServer>(
        *m_acts, core.settings(), m_checks, m_work, std::move(admin),
        monotonicMs ? std::move(monotonicMs) : steadyMs(), limits,
        remote::LoginGuard(kMaxFailedLogins, kLockoutMs, kMaxGuessesPerMinute,
                           kMaxTrackedAddresses),
        remote::WebServer::Messages{shown(kNoPasswordMessage), shown(kWrongPasswordMessage),
                                    shown(kLockedOutMessage), shown(kAccountLockedMessage),
                                    shown(kForbiddenMessage), shown(kMustChangeMessage)});
    // The pages' push channel hears of every change; the web server's thread builds no state
    // of its own and asks for it when it is sent.
    connect(m_acts.get(), &RemoteActs::changed, this,
            [web = m_web.get()] { queueCall(web, [web] { web->stateChanged(); }); });
}

RemoteServer::~RemoteServer()
{
    // No further change may queue a call to the web server while it is being taken down.
    disconnect(m_acts.get(), nullptr, this, nullptr);
    if (m_thread.isRunning()) {
        QThread *home = thread();
        remote::WebServer *web = m_web.get();
        // Must come before quit(): the call runs on the web thread and needs its event loop still
        // turning.
        blockingCall(web, [web, home] { web->stop(home); });
        m_thread.quit();
        m_thread.wait();
    }
    // The checks still running hand their answers to the web server: it goes after them.
    m_checks.waitForDone();
    m_work.waitForDone();
    m_web.reset();
    // Last, because the web server was built on a reference to it.
    m_acts.reset();
}

bool RemoteServer::listen(const QString &address, quint16 port)
{
    QHostAddress host;
    if (!host.setAddress(address.trimmed())) {
        m_error = QCoreApplication::translate("remote", "地址不对: ") + address;
        return false;
    }
    if (m_tlsRefused)
        return false; // errorString() tells why
    // A later listen() finds the thread running and reuses it. The move is possible only here,
    // while the web server still lives on the calling thread.
    if (!m_thread.isRunning()) {
        m_web->moveToThread(&m_thread);
        connect(
            &m_thread, &QThread::started, m_web.get(), [] { remote::WebServer::yieldToTheBells(); },
            Qt::DirectConnection);
        m_thread.start();
    }
    bool ok = false;
    QString error;
    quint16 bound = 0;
    remote::WebServer *web = m_web.get();
    const bool tls = m_tls;
    const QList<QSslCertificate> certificates = m_certificates;
    const QSslKey key = m_key;
    // Taken now, on the store's thread: the store is open by the time the page is served.
    const ConnectionSpec store = m_acts->storeSpec();
    // Capturing the locals by reference holds because this thread waits until the lambda has
    // returned. The store is set before the socket opens, so the first request already finds it.
    blockingCall(web, [&] {
        web->setStore(store);
        ok = web->listen(host, port, tls, certificates, key, &error);
        bound = web->port();
    });
    m_error = ok ? QString() : error;
    // The port actually bound, which differs from the one asked for when that was 0; after a
    // failure it is 0.
    m_port = ok ? bound : 0;
    return ok;
}

int RemoteServer::pushedPages() const
{
    return m_web ? m_web->pushedPages() : 0;
}

int RemoteServer::openConnections() const
{
    return m_web ? m_web->openConnections() : 0;
}

QString RemoteServer::listenFailedMessage(const QString &address, int port, const QString &why)
{
    return QCoreApplication::translate("remote", "网页遥控未能启动 (%1:%2): %3")
        .arg(address)
        .arg(port)
        .arg(why);
}
