/*
 * Builds the client's time request, judges the server's answer and works out how far the local
 * clock is off. An exchange runs toNtp() and request(), then check() with the same transmit value,
 * then timing() on a Good answer with the local arrival time. Nothing is kept between the calls,
 * so the caller has to hold the value it sent until the answer is there.
 */
#include "services/sntp.h"

#include <QCoreApplication>
#include <QtEndian>

namespace sntp
{

namespace
{
// Seconds from 1900-01-01 to 1970-01-01.
constexpr qint64 kEpochOffset = 2208988800LL;

quint64 readStamp(const QByteArray &bytes, int at)
{
    return qFromBigEndian<quint64>(reinterpret_cast<const uchar *>(bytes.constData() + at));
}
} // namespace

quint64 toNtp(qint64 msSinceEpoch)
{
    const qint64 ms = msSinceEpoch + kEpochOffset * 1000;
    const quint64 seconds = static_cast<quint64>(ms / 1000) & 0xFFFFFFFFULL;
    const quint64 fraction = (static_cast<quint64>(ms % 1000) << 32) / 1000;
    return (seconds << 32) | fraction;
}

qint64 fromNtp(quint64 ntp)
{
    qint64 seconds = static_cast<qint64>(ntp >> 32);
    // Era 1 starts in 2036: a seconds field below 1968 stands for a time after 2036.
    if (seconds < 0x7C558180LL) // 1968-01-20
        seconds += 0x100000000LL;
    // Half a unit is added before the shift because toNtp() cuts the fraction: 1 ms is stored as
    // 4294967, which times 1000 falls just short of 2^32 and would come back as 0.
    const qint64 ms = static_cast<qint64>(((ntp & 0xFFFFFFFFULL) * 1000 + 0x80000000ULL) >> 32);
    return (seconds - kEpochOffset) * 1000 + ms;
}

QByteArray request(quint64 transmit)
{
    QByteArray packet(kPacketSize, '\0');
    packet[0] = char(0x1B);
    qToBigEndian<quint64>(transmit, reinterpret_cast<uchar *>(packet.data() + 40));
    return packet;
}

Verdict check(const QByteArray &bytes, quint64 sent, Answer *answer)
{
    if (bytes.size() < kPacketSize)
        return Verdict::Truncated;
    Answer a;
    const auto first = static_cast<quint8>(bytes.at(0));
    a.leap = first >> 6;
    a.version = (first >> 3) & 7;
    a.mode = first & 7;
    a.stratum = static_cast<quint8>(bytes.at(1));
    a.originate = readStamp(bytes, 24);
    a.receive = readStamp(bytes, 32);
    a.transmit = readStamp(bytes, 40);
    // Handed out before the checks, so the fields of a refused answer can still be read; a
    // truncated one leaves `answer` as it was.
    if (answer)
        *answer = a;
    if (a.mode != 4)
        return Verdict::NotServerMode;
    if (a.leap == 3)
        return Verdict::Unsynchronised;
    if (a.stratum < 1 || a.stratum > 15)
        return Verdict::BadStratum;
    if (a.transmit == 0)
        return Verdict::ZeroTransmit;
    if (a.originate != sent)
        return Verdict::NotOurRequest;
    return Verdict::Good;
}

QString verdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Good:
        return QString();
    case Verdict::Truncated:
        return QCoreApplication::translate("services", "应答不完整");
    case Verdict::NotServerMode:
        return QCoreApplication::translate("services", "应答不是服务器模式");
    case Verdict::Unsynchronised:
        return QCoreApplication::translate("services", "服务器时钟未同步");
    case Verdict::BadStratum:
        return QCoreApplication::translate("services", "服务器层级无效");
    case Verdict::ZeroTransmit:
        return QCoreApplication::translate("services", "应答没有发送时间");
    case Verdict::NotOurRequest:
        return QCoreApplication::translate("services", "应答不属于本次请求");
    }
    return QString();
}

Timing timing(const Answer &answer, qint64 arrivalMs)
{
    const qint64 t1 = fromNtp(answer.originate);
    const qint64 t2 = fromNtp(answer.receive);
    const qint64 t3 = fromNtp(answer.transmit);
    const qint64 t4 = arrivalMs;
    Timing t;
    // With T1 = 1000, T2 = 1510, T3 = 1520 and T4 = 1030 the delay is 30 - 10 = 20 ms and the
    // offset (510 + 490) / 2 = 500 ms: the local clock is half a second behind.
    t.delayMs = (t4 - t1) - (t3 - t2);
    t.offsetMs = ((t2 - t1) + (t3 - t4)) / 2;
    return t;
}

} // namespace sntp
