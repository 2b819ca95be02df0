#pragma once

#include <QByteArray>
#include <QHash>

// One HTTP/1.x request read from the bytes a client sent, with hard limits: the request line
// and headers must fit in `maxHeaderBytes`, and a body is accepted only with a Content-Length
// of at most `maxBodyBytes`, judged before any of the body is read. Chunked bodies and folded
// header lines are refused. Nothing here touches the file system.
namespace http
{

struct Request {
    QByteArray method;                     // "GET", "POST", ...
    QByteArray path;                       // the target before any '?', exactly as sent
    QByteArray query;                      // after the '?', without it
    QHash<QByteArray, QByteArray> headers; // names in lower case, values trimmed
    QByteArray body;
};

enum class ParseStatus {
    Incomplete,     // more bytes are needed
    Complete,       // `request` holds the request
    Malformed,      // 400
    HeaderTooLarge, // 431
    BodyTooLarge,   // 413
};

struct ParseResult {
    ParseStatus status = ParseStatus::Incomplete;
    // Complete: the whole request. BodyTooLarge, and Incomplete once the head has come: the
    // head alone (method, path, headers; no body). Otherwise empty.
    Request request;
};

ParseResult parse(const QByteArray &bytes, qsizetype maxHeaderBytes, qsizetype maxBodyBytes);

} // namespace http
