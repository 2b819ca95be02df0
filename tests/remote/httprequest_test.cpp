/*
 * Tests the HTTP request parser as a function of the bytes received so far and two limits, one for
 * the head and one for the body. A table of inputs checks the status: finished, waiting for more
 * bytes, malformed or too large. A second test checks how a complete request is split into its
 * parts.
 */
#include "remote/httprequest.h"

#include <gtest/gtest.h>

namespace
{

using http::ParseStatus;

// One row of the table; `what` is printed when the row fails, since the bytes alone are hard to
// recognise.
struct Case {
    const char *what;
    QByteArray bytes;
    ParseStatus expected;
};

// What the parser makes of a request head and body, limits 200 bytes of head, 10 of body.
TEST(HttpRequest, StatusOfEachForm)
{
    // Incomplete is for input that more bytes could finish, such as 2 of 5 promised body bytes.
    // Size errors must not wait for the rest: a length of 10485760 is refused before any body
    // arrives, and an unfinished head is refused once it passes 200 bytes. A length too big for 64
    // bits still counts as BodyTooLarge, not Malformed.
    const QList<Case> cases = {
        {"a plain GET", "GET /api/state?x=1 HTTP/1.1\r\nHost: a\r\n\r\n", ParseStatus::Complete},
        {"no headers at all", "GET / HTTP/1.0\r\n\r\n", ParseStatus::Complete},
        {"head not finished", "GET / HTTP/1.1\r\nHost: a\r\n", ParseStatus::Incomplete},
        {"body not all there", "POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nab",
         ParseStatus::Incomplete},
        {"bare LF line ends", "GET / HTTP/1.1\nHost: a\n\n", ParseStatus::Malformed},
        {"LF inside the head", "GET / HTTP/1.1\r\nHost: a\nX: b\r\n\r\n", ParseStatus::Malformed},
        {"unknown version", "GET / HTTP/2.0\r\n\r\n", ParseStatus::Malformed},
        {"target without slash", "GET api HTTP/1.1\r\n\r\n", ParseStatus::Malformed},
        {"absolute target", "GET http://a/ HTTP/1.1\r\n\r\n", ParseStatus::Malformed},
        {"two blanks", "GET  / HTTP/1.1\r\n\r\n", ParseStatus::Malformed},
        {"control byte in target", "GET /\x01 HTTP/1.1\r\n\r\n", ParseStatus::Malformed},
        {"garbage", "\x16\x03\x01\x02\r\n\r\n", ParseStatus::Malformed},
        {"header without colon", "GET / HTTP/1.1\r\nHost a\r\n\r\n", ParseStatus::Malformed},
        {"folded header", "GET / HTTP/1.1\r\nX: a\r\n b\r\n\r\n", ParseStatus::Malformed},
        {"chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
         ParseStatus::Malformed},
        {"length not a number", "POST / HTTP/1.1\r\nContent-Length: 1e3\r\n\r\n",
         ParseStatus::Malformed},
        {"negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
         ParseStatus::Malformed},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
         ParseStatus::Malformed},
        {"length over the limit, no body sent",
         "POST / HTTP/1.1\r\nContent-Length: 10485760\r\n\r\n", ParseStatus::BodyTooLarge},
        {"huge length", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n",
         ParseStatus::BodyTooLarge},
        {"head over the limit", "GET / HTTP/1.1\r\nX: " + QByteArray(300, 'a') + "\r\n\r\n",
         ParseStatus::HeaderTooLarge},
        {"endless head", "GET / HTTP/1.1\r\nX: " + QByteArray(300, 'a'),
         ParseStatus::HeaderTooLarge},
    };
    for (const Case &c : cases)
        EXPECT_EQ(http::parse(c.bytes, 200, 10).status, c.expected) << c.what;
}

TEST(HttpRequest, PartsOfACompleteRequest)
{
    // Content-Length 4 covers "{}" and the CRLF after it, so "extra" stays out of the body. The
    // spaces around the token are there to be trimmed.
    const http::ParseResult r = http::parse(
        "POST /api/weather?a=b HTTP/1.1\r\nX-Tolvane-Token:  abc \r\nContent-Length: 4\r\n\r\n"
        "{}\r\nextra",
        200, 10);
    // The parts are meaningful only for a complete request, so the test stops here on any other
    // status.
    ASSERT_EQ(r.status, ParseStatus::Complete);
    EXPECT_EQ(r.request.method, "POST");
    EXPECT_EQ(r.request.path, "/api/weather");
    EXPECT_EQ(r.request.query, "a=b");
    // The header was sent as X-Tolvane-Token and is found under its lower-case name, so code that
    // reads headers should look them up in lower case.
    EXPECT_EQ(r.request.headers.value("x-tolvane-token"), "abc");
    EXPECT_EQ(r.request.body, "{}\r\n") << "exactly Content-Length bytes";
}

} // namespace
