#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// One answer of the web page's server and its bytes on the wire. Every answer closes its
// connection and carries the same security headers.
namespace http
{

struct Response {
    int status = 200;
    QByteArray contentType = QByteArrayLiteral("application/json; charset=utf-8");
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

QByteArray reasonPhrase(int status);
// {"error": <reason phrase>, "message": `message`} with `status`; no message when empty.
Response errorResponse(int status, const QString &message = {});
Response jsonResponse(const QJsonObject &object, int status = 200);
// The status line, the headers and the body.
QByteArray serialize(const Response &response);

} // namespace http
