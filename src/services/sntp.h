#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The packets of a Simple Network Time Protocol exchange (RFC 4330), client side.
namespace sntp
{

constexpr int kPacketSize = 48;
constexpr quint16 kPort = 123;

// Milliseconds since 1970 (UTC) as a 64-bit NTP timestamp (seconds since 1900 and a binary
// fraction), and back. The era is the one of 1968..2104.
quint64 toNtp(qint64 msSinceEpoch);
qint64 fromNtp(quint64 ntp);

// The 48-byte request: leap indicator 0, version 3, mode 3 (client), `transmit` as its
// transmit timestamp, every other byte zero.
QByteArray request(quint64 transmit);

// The fields of an answer the checks and the arithmetic use.
struct Answer {
    int leap = 0;
    int version = 0;
    int mode = 0;
    int stratum = 0;
    quint64 originate = 0;
    quint64 receive = 0;
    quint64 transmit = 0;
};

enum class Verdict {
    Good,
    Truncated,      // fewer than 48 bytes
    NotServerMode,  // mode other than 4
    Unsynchronised, // leap indicator 3
    BadStratum,     // stratum 0 (kiss-o'-death) or above 15
    ZeroTransmit,   // transmit timestamp zero
    NotOurRequest,  // originate timestamp is not the transmit timestamp we sent
};

// Reads `bytes` and checks them against the request whose transmit timestamp was `sent`.
Verdict check(const QByteArray &bytes, quint64 sent, Answer *answer = nullptr);

// A short text of a refusal, for the status line.
QString verdictText(Verdict verdict);

// The round-trip delay and the local clock's offset, in milliseconds, from the answer and
// the local arrival time t4 (ms since 1970): d = (T4 - T1) - (T3 - T2), t = ((T2 - T1) + (T3 - T4))
// / 2.
struct Timing {
    qint64 delayMs = 0;
    qint64 offsetMs = 0;
};
Timing timing(const Answer &answer, qint64 arrivalMs);

} // namespace sntp
