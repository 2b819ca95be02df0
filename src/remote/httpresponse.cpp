/*
 * Turns a status and a JSON object into the bytes of a whole HTTP/1.1 answer. errorResponse()
 * builds its object and passes it to jsonResponse(), which fills a Response; serialize() then
 * writes that Response into one buffer. No state is kept between calls.
 */
#include "remote/httpresponse.h"

#include <QJsonDocument>

namespace http
{

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 421:
        return "Misdirected Request";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    // A status without a case still gets a usable status line: 418 would go out as "HTTP/1.1 418
    // Error".
    default:
        return "Error";
    }
}

Response errorResponse(int status, const QString &message)
{
    QJsonObject o{{"error", QString::fromLatin1(reasonPhrase(status))}};
    if (!message.isEmpty())
        o.insert("message", message);
    return jsonResponse(o, status);
}

Response jsonResponse(const QJsonObject &object, int status)
{
    Response r;
    r.status = status;
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return r;
}

QByteArray serialize(const Response &response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                     reasonPhrase(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    // Counts bytes, not characters: the JSON is UTF-8, where a common Chinese character takes
    // three bytes.
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n";
    out += "Cache-Control: no-store\r\n";
    out += "X-Content-Type-Options: nosniff\r\n";
    out += "X-Frame-Options: DENY\r\n";
    out += "Referrer-Policy: no-referrer\r\n";
    out += "Content-Security-Policy: default-src 'none'; script-src 'unsafe-inline'; "
           "style-src 'unsafe-inline'; connect-src 'self'; form-action 'none'; "
           "frame-ancestors 'none'\r\n";
    // These are added after the fixed headers and replace none of them, so a name already written
    // above would be sent twice.
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    // The empty line ends the head; the body must follow it directly.
    out += "\r\n";
    out += response.body;
    return out;
}

} // namespace http
