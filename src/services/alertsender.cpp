/*
 * Checks the input, runs one libcurl transfer and turns its outcome into a Result. sendMail() and
 * postJson() take the same path: refuse bad settings, call initCurl(), create an Easy, apply
 * setCommon(), add their own options, perform, and let failure() word a transfer error. The once
 * flag in initCurl() is the only state kept between calls. libcurl holds plain pointers to the
 * error buffer, the lists, the Reader and the JSON body, so these must stay alive and unmoved
 * until curl_easy_perform() returns.
 */
#include "services/alertsender.h"

#include <QDateTime>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace
{
// Must run before curl_easy_init(), which would otherwise do the global set-up itself, possibly
// from two worker threads at once.
void initCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns one handle, so that each early return cleans it up. It must not be copied: both copies
// would clean up the same handle. The handle is null when libcurl could not start, which callers
// test before use.
struct Easy {
    Easy() : handle(curl_easy_init()) {}
    ~Easy()
    {
        if (handle)
            curl_easy_cleanup(handle);
    }
    CURL *handle;
};

// Owns a libcurl string list and must not be copied either. curl_slist_append() copies the text,
// so add() may be given a temporary such as the result of bracketed().
struct List {
    ~List() { curl_slist_free_all(head); }
    void add(const QByteArray &line) { head = curl_slist_append(head, line.constData()); }
    curl_slist *head = nullptr;
};

// A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which failure() words as a
// cancelled sending. A null `cancel` never stops the transfer.
int progress(void *data, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *cancel = static_cast<const std::atomic<bool> *>(data);
    return cancel && cancel->load() ? 1 : 0;
}

// Claims the whole block as handled, since a smaller count would make libcurl fail with a write
// error. Without this callback the webhook's answer would be printed to standard output.
size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

struct Reader {
    QByteArray data;
    qsizetype at = 0;
};

// Hands out the next piece of the message and moves `at` past it; returning 0 tells libcurl that
// the message has ended. With 40000 bytes and room for 16384, the calls return 16384, 16384, 7232
// and then 0.
size_t readMessage(char *buffer, size_t size, size_t count, void *data)
{
    auto *reader = static_cast<Reader *>(data);
    const size_t room = size * count;
    const size_t left = size_t(reader->data.size() - reader->at);
    const size_t n = std::min(room, left);
    memcpy(buffer, reader->data.constData() + reader->at, n);
    reader->at += qsizetype(n);
    return n;
}

// The settings common to both kinds of transfer.
void setCommon(CURL *curl, const QString &caFile, int timeoutSeconds,
               const std::atomic<bool> *cancel, char *errors, const QByteArray &ca)
{
    // Keeps libcurl from using signals for its timeouts, which would disturb the other threads of
    // the program.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(timeoutSeconds));
    // This limit covers the whole transfer, connecting included. A value of 0 would mean no limit
    // here.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors);
    // The progress callback is called only while NOPROGRESS is 0; without this line `cancel` would
    // have no effect.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    // The option takes a pointer to non-const, hence the cast; progress() only reads the flag.
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool> *>(cancel));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
}

// What went wrong, named by `where` (a host, never a URL that may carry a token).
QString failure(CURLcode code, const char *errors, const QString &where)
{
    switch (code) {
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("%1 拒绝了登录 (用户名或密码错误)").arg(where);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("连接 %1 超时").arg(where);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("无法连接 %1").arg(where);
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("找不到服务器 %1").arg(where);
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("发送到 %1 已取消").arg(where);
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("%1 不支持 STARTTLS 加密").arg(where);
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("%1 的证书未通过验证: %2").arg(where, QString::fromUtf8(errors));
    default:
        break;
    }
    // The buffer stays empty when libcurl has no details to give; the general text for the code is
    // used then.
    const QString detail =
        errors[0] ? QString::fromUtf8(errors) : QString::fromUtf8(curl_easy_strerror(code));
    // Both values go in with one arg() call, so a "%2" inside `where` would not be taken for the
    // second placeholder.
    return QStringLiteral("发送到 %1 失败: %2").arg(where, detail);
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// "=?UTF-8?B?...?=" words of at most 45 bytes of text each, so no line grows too long.
QByteArray encodedWords(const QString &text)
{
    QByteArray out;
    QString chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toUtf8().toBase64() + "?=";
        chunk.clear();
    };
    for (const QChar c : text) {
        // The size is tested in UTF-8 bytes before the character is added: fifteen Chinese
        // characters of 3 bytes fill 45, and the sixteenth would make 48, so it starts a new word.
        // Those 45 bytes become 60 base64 characters, 72 with the markers. A low surrogate never
        // starts a word, as that would split its pair and spoil the character.
        if ((chunk + c).toUtf8().size() > 45 && !c.isLowSurrogate())
            flush();
        chunk += c;
    }
    flush();
    return out;
}

// Used for the headers and for the SMTP envelope alike, so both carry the same form of an address.
QByteArray bracketed(const QString &address)
{
    return "<" + address.trimmed().toUtf8() + ">";
}
} // namespace

QByteArray alertsender::mailMessage(const MailServer &server, const QString &subject,
                                    const QString &body, const QByteArray &date)
{
    QString oneLine = subject;
    // Each CR and LF becomes a space, so that a subject of several lines cannot end its header
    // early.
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    QByteArray to;
    for (const QString &r : server.to)
        to += (to.isEmpty() ? "" : ", ") + bracketed(r);
    QByteArray text = body.toUtf8().toBase64();
    QByteArray wrapped;
    // Lines of 76 characters, the longest MIME allows for base64. A body of 120 bytes gives 160
    // characters, cut into 76, 76 and 8; an empty body gives no line at all.
    for (qsizetype i = 0; i < text.size(); i += 76)
        wrapped += text.mid(i, 76) + "\r\n";
    return "Date: " + date + "\r\nFrom: " + bracketed(server.from) + "\r\nTo: " + to +
           "\r\nSubject: " + encodedWords(oneLine) +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           wrapped;
}

alertsender::Result alertsender::sendMail(const MailServer &server, const QString &subject,
                                          const QString &body, const std::atomic<bool> *cancel)
{
    Result result;
    if (server.host.isEmpty() || server.from.isEmpty() || server.to.isEmpty()) {
        result.error = QStringLiteral("邮件设置不完整: 需要服务器、发件人和收件人");
        return result;
    }
    // Addresses go into the SMTP dialogue and the headers: a line break there would add lines.
    bool broken = hasLineBreak(server.from) || server.from.contains(QLatin1Char('<'));
    // bracketed() adds the angle brackets itself, so an address that already has one, such as
    // "Name <a@b>", is refused as well.
    for (const QString &r : server.to)
        broken = broken || hasLineBreak(r) || r.contains(QLatin1Char('<'));
    if (broken) {
        result.error = QStringLiteral("邮件地址中有不允许的字符");
        return result;
    }
    // A password never goes over a connection anyone on the way can read.
    if (!server.user.isEmpty() && server.security == Security::None) {
        result.error = QStringLiteral("不加密的连接上不发送登录密码: 请选择 STARTTLS 或 TLS");
        return result;
    }
    initCurl();
    Easy easy;
    if (!easy.handle) {
        result.error = QStringLiteral("libcurl 无法初始化");
        return result;
    }
    CURL *curl = easy.handle;
    char errors[CURL_ERROR_SIZE] = {0};
    const QByteArray ca = server.caFile.toLocal8Bit();
    setCommon(curl, server.caFile, server.timeoutSeconds, cancel, errors, ca);
    QUrl url;
    // With smtps the connection is encrypted from its first byte; STARTTLS begins as plain smtp
    // and is upgraded by the option set below.
    url.setScheme(server.security == Security::Tls ? QStringLiteral("smtps")
                                                   : QStringLiteral("smtp"));
    url.setHost(server.host);
    url.setPort(server.port);
    const QByteArray urlText = url.toEncoded();
    curl_easy_setopt(curl, CURLOPT_URL, urlText.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Encryption is required, not merely tried: a server without STARTTLS ends the transfer with
    // CURLE_USE_SSL_FAILED before any login or message is sent.
    if (server.security == Security::StartTls)
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    const QByteArray user = server.user.toUtf8();
    const QByteArray password = server.password.toUtf8();
    if (!server.user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    const QByteArray from = bracketed(server.from);
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    List recipients;
    for (const QString &r : server.to)
        recipients.add(bracketed(r));
    // libcurl does not copy this list, so `recipients` has to outlive the transfer.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.head);
    Reader reader;
    reader.data = mailMessage(server, subject, body,
                              QDateTime::currentDateTime().toString(Qt::RFC2822Date).toUtf8());
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
    // Makes libcurl send a message, which it pulls through readMessage() from `reader`.
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK)
        result.ok = true;
    else
        result.error = failure(code, errors, QStringLiteral("邮件服务器 %1").arg(server.host));
    return result;
}

alertsender::Result alertsender::postJson(const Webhook &hook, const QByteArray &body,
                                          const QList<QPair<QByteArray, QByteArray>> &headers,
                                          const std::atomic<bool> *cancel)
{
    Result result;
    // Strict parsing makes an address with forbidden characters invalid instead of quietly
    // correcting it.
    const QUrl url(hook.url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        result.error = QStringLiteral("webhook 地址无效: 需要 http:// 或 https:// 开头的网址");
        return result;
    }
    initCurl();
    Easy easy;
    if (!easy.handle) {
        result.error = QStringLiteral("libcurl 无法初始化");
        return result;
    }
    CURL *curl = easy.handle;
    char errors[CURL_ERROR_SIZE] = {0};
    const QByteArray ca = hook.caFile.toLocal8Bit();
    setCommon(curl, hook.caFile, hook.timeoutSeconds, cancel, errors, ca);
    const QByteArray urlText = url.toEncoded();
    curl_easy_setopt(curl, CURLOPT_URL, urlText.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The body is not copied, and its length is given separately so that a zero byte in it does
    // not cut it short.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    List lines;
    lines.add("Content-Type: application/json; charset=utf-8");
    // A name without a value removes the header that libcurl may add for larger bodies, and with
    // it the wait for the server's go-ahead.
    lines.add("Expect:");
    // A pair that fails these tests is left out without an error, and the request still goes.
    for (const auto &h : headers)
        if (!h.first.contains('\n') && !h.second.contains('\n') && !h.second.contains('\r'))
            lines.add(h.first + ": " + h.second);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, lines.head);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    const CURLcode code = curl_easy_perform(curl);
    // The host only: the path or the query of a webhook may hold its token.
    const QString where = QStringLiteral("webhook %1").arg(url.host());
    if (code != CURLE_OK) {
        result.error = failure(code, errors, where);
        return result;
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // libcurl reports CURLE_OK for any complete answer, a 404 included, so the status decides.
    // Redirects are not followed here: a 301 counts as a failure.
    if (status < 200 || status > 299) {
        result.error = QStringLiteral("%1 回应 HTTP %2").arg(where).arg(status);
        return result;
    }
    result.ok = true;
    return result;
}
