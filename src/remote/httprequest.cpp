#include "remote/httprequest.h"

#include <QList>

namespace http
{

namespace
{

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArray("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (!isTokenChar(c))
            return false;
    return true;
}

// Visible characters only in the target: no blanks, no control characters.
bool isTarget(const QByteArray &text)
{
    if (text.isEmpty() || text.front() != '/')
        return false;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f)
            return false;
    }
    return true;
}

ParseResult status(ParseStatus s)
{
    ParseResult r;
    r.status = s;
    return r;
}

} // namespace

ParseResult parse(const QByteArray &bytes, qsizetype maxHeaderBytes, qsizetype maxBodyBytes)
{
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0 || end + 4 > maxHeaderBytes) {
        if (bytes.size() > maxHeaderBytes || (end >= 0 && end + 4 > maxHeaderBytes))
            return status(ParseStatus::HeaderTooLarge);
        // A request line that is already wrong need not wait for the rest.
        const qsizetype firstLine = bytes.indexOf("\r\n");
        if (firstLine < 0 && bytes.contains('\n'))
            return status(ParseStatus::Malformed);
        return status(ParseStatus::Incomplete);
    }

    // Every line of the head ends with CR LF; the split leaves an empty last piece.
    QList<QByteArray> lines = bytes.left(end + 2).split('\n');
    lines.removeLast();
    ParseResult result;
    Request &request = result.request;

    QByteArray requestLine = lines.first();
    if (!requestLine.endsWith('\r'))
        return status(ParseStatus::Malformed);
    requestLine.chop(1);
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || !isTarget(parts[1]) ||
        (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0"))
        return status(ParseStatus::Malformed);
    request.method = parts[0];
    const qsizetype mark = parts[1].indexOf('?');
    request.path = mark < 0 ? parts[1] : parts[1].left(mark);
    request.query = mark < 0 ? QByteArray() : parts[1].mid(mark + 1);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (!line.endsWith('\r'))
            return status(ParseStatus::Malformed);
        line.chop(1);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return status(ParseStatus::Malformed);
        const QByteArray name = line.left(colon).toLower();
        if (!isToken(name))
            return status(ParseStatus::Malformed); // also a folded line, which starts blank
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (request.headers.contains(name) && request.headers.value(name) != value)
            return status(ParseStatus::Malformed); // a repeated header with another value
        request.headers.insert(name, value);
    }

    if (request.headers.contains("transfer-encoding"))
        return status(ParseStatus::Malformed);
    qsizetype length = 0;
    if (request.headers.contains("content-length")) {
        const QByteArray text = request.headers.value("content-length");
        if (text.isEmpty() || text.size() > 18)
            return status(text.isEmpty() ? ParseStatus::Malformed : ParseStatus::BodyTooLarge);
        for (char c : text)
            if (c < '0' || c > '9')
                return status(ParseStatus::Malformed);
        length = text.toLongLong();
    }
    // Beyond here the head is known: a caller may judge by it whether a larger body may come.
    if (length > maxBodyBytes) {
        result.status = ParseStatus::BodyTooLarge;
        return result;
    }
    const qsizetype bodyStart = end + 4;
    if (bytes.size() - bodyStart < length)
        return result; // Incomplete, with the head
    request.body = bytes.mid(bodyStart, length);
    result.status = ParseStatus::Complete;
    return result;
}

} // namespace http
