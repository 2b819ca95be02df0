// The web page's request parser: any bytes either give a request that keeps the parser's
// promises, or one of its refusals; never a crash, and never more bytes held than its limits.
#include "remote/hostrule.h"
#include "remote/httprequest.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

namespace
{

void check(const QByteArray &bytes, qsizetype maxHeader, qsizetype maxBody)
{
    const http::ParseResult r = http::parse(bytes, maxHeader, maxBody);
    if (r.status == http::ParseStatus::Incomplete && bytes.size() > maxHeader + maxBody)
        std::abort(); // the server's buffer is bounded by this
    if (r.status != http::ParseStatus::Complete)
        return;
    const http::Request &q = r.request;
    if (q.method.isEmpty() || !q.path.startsWith('/') || q.path.contains('?') ||
        q.body.size() > maxBody)
        std::abort();
    for (auto it = q.headers.cbegin(); it != q.headers.cend(); ++it)
        if (it.key() != it.key().toLower() || it.key().isEmpty())
            std::abort();
    // The body is exactly as long as its Content-Length says; none without one.
    if (q.body.size() != q.headers.value("content-length", "0").toLongLong())
        std::abort();
    // Bytes after one whole request change nothing of it.
    const http::ParseResult more =
        http::parse(bytes + "GET / HTTP/1.1\r\n\r\n", maxHeader, maxBody);
    if (more.status != http::ParseStatus::Complete || more.request.method != q.method ||
        more.request.path != q.path || more.request.query != q.query ||
        more.request.body != q.body || more.request.headers != q.headers)
        std::abort();
    static const http::HostRule rule(QHostAddress(QStringLiteral("127.0.0.20")), 8080, false);
    rule.allows(q.headers.value("host"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    check(bytes, 8 * 1024, 4 * 1024);
    check(bytes, 64, 16);
    return 0;
}
