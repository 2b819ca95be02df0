/*
 * Converts network output settings between their one-line text form and the struct, and derives
 * the RTP figures that follow from the codec. Reading runs from fromText() through
 * parseDestinations() to parseEndpoint(), which write their result only once the whole input has
 * passed, so a failed parse leaves the caller's value as it was. Each of them writes to `error` on
 * failure without testing the pointer, so it must not be null. checkInterface() alone asks the
 * operating system about the machine.
 */
#include "audio/networkoutputsettings.h"

#include <QStringList>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace
{
const QString kScheme = QStringLiteral("rtp://");

// inet_pton takes numeric addresses only, so a host name fails here without any lookup. `addr` may
// be null when just the form matters.
bool isIpv4(const QString &text, in_addr *addr)
{
    in_addr a{};
    const bool ok = inet_pton(AF_INET, text.toLatin1().constData(), &a) == 1;
    if (ok && addr)
        *addr = a;
    return ok;
}

bool isIpv6(const QString &text, in6_addr *addr)
{
    in6_addr a{};
    const bool ok = inet_pton(AF_INET6, text.toLatin1().constData(), &a) == 1;
    if (ok && addr)
        *addr = a;
    return ok;
}

bool isMulticastAddress(const QString &address)
{
    in_addr a4{};
    if (isIpv4(address, &a4))
        return IN_MULTICAST(ntohl(a4.s_addr));
    in6_addr a6{};
    return isIpv6(address, &a6) && IN6_IS_ADDR_MULTICAST(&a6);
}

QString addressError(const QString &piece)
{
    return QStringLiteral("网络地址无法识别：“%1”（应为数字地址加端口，如 239.255.0.1:5004）")
        .arg(piece);
}

bool parseEndpoint(const QString &piece, NetworkEndpoint *out, QString *error)
{
    QString host;
    QString portText;
    // IPv6 needs brackets because its own colons would hide the port. For "[ff02::1]:5004" `close`
    // is 8, so the host is the 7 characters from index 1 and the port starts at index 10.
    if (piece.startsWith(QLatin1Char('['))) {
        const int close = piece.indexOf(QStringLiteral("]:"));
        if (close < 0) {
            *error = addressError(piece);
            return false;
        }
        host = piece.mid(1, close - 1);
        portText = piece.mid(close + 2);
        if (!isIpv6(host, nullptr)) {
            *error = addressError(piece);
            return false;
        }
    } else {
        const int colon = piece.lastIndexOf(QLatin1Char(':'));
        if (colon < 0) {
            *error = QStringLiteral("网络地址缺少端口：“%1”（如 239.255.0.1:5004）").arg(piece);
            return false;
        }
        host = piece.left(colon);
        portText = piece.mid(colon + 1);
        // An IPv6 address without brackets ends here too: "::1:5004" splits at its last colon and
        // "::1" is not IPv4.
        if (!isIpv4(host, nullptr)) {
            *error = addressError(piece);
            return false;
        }
    }
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    if (!ok || port < 1 || port > 65535 || portText.startsWith(QLatin1Char('+'))) {
        *error = QStringLiteral("端口无效：“%1”（应为 1 到 65535 的数）").arg(piece);
        return false;
    }
    out->address = host;
    out->port = static_cast<uint16_t>(port);
    return true;
}
} // namespace

bool NetworkOutputSettings::isMulticast() const
{
    return destinations.size() == 1 && isMulticastAddress(destinations.first().address);
}

int NetworkOutputSettings::packetMs() const
{
    // At 10 ms, L16 mono carries 441 samples of 2 bytes, 882 bytes in all.
    return codec == Codec::L16 ? 10 : 20;
}

int NetworkOutputSettings::payloadType() const
{
    switch (codec) {
    case Codec::Pcmu:
        return 0;
    case Codec::L16:
        return 11;
    case Codec::Opus:
        return 96;
    }
    return 0;
}

int NetworkOutputSettings::clockRate() const
{
    // Together with packetMs() this gives the timestamp step per packet: 8000 * 20 / 1000 = 160
    // for PCMU, 441 for L16 and 960 for Opus.
    switch (codec) {
    case Codec::Pcmu:
        return 8000;
    case Codec::L16:
        return 44100;
    case Codec::Opus:
        return 48000;
    }
    return 8000;
}

QString NetworkOutputSettings::codecName(Codec codec)
{
    switch (codec) {
    case Codec::Pcmu:
        return QStringLiteral("pcmu");
    case Codec::L16:
        return QStringLiteral("l16");
    case Codec::Opus:
        return QStringLiteral("opus");
    }
    return QString();
}

QString NetworkOutputSettings::toText() const
{
    QStringList pieces;
    for (const NetworkEndpoint &d : destinations) {
        // A colon in the address means IPv6; the brackets put back here are what parseEndpoint()
        // needs to find the port again.
        const QString host = d.address.contains(QLatin1Char(':'))
                                 ? QStringLiteral("[%1]").arg(d.address)
                                 : d.address;
        pieces << QStringLiteral("%1:%2").arg(host).arg(d.port);
    }
    QString text = kScheme + pieces.join(QLatin1Char(','));
    text += QStringLiteral("?ttl=%1").arg(ttl);
    // Left out when empty, since fromText() refuses an iface item without a value.
    if (!interfaceName.isEmpty())
        text += QStringLiteral("&iface=%1").arg(interfaceName);
    text += QStringLiteral("&codec=%1").arg(codecName(codec));
    return text;
}

bool NetworkOutputSettings::parseDestinations(const QString &text, QVector<NetworkEndpoint> *out,
                                              QString *error)
{
    QVector<NetworkEndpoint> list;
    const QStringList pieces = text.split(QLatin1Char(','));
    for (const QString &raw : pieces) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty())
            continue;
        NetworkEndpoint e;
        if (!parseEndpoint(piece, &e, error))
            return false;
        // Repeats are dropped before the multicast test below, so one group written twice still
        // counts as one destination. The comparison is textual: two spellings of one IPv6 address
        // stay two entries.
        if (!list.contains(e))
            list << e;
    }
    if (list.isEmpty()) {
        *error = QStringLiteral("没有填写网络地址（如 239.255.0.1:5004）");
        return false;
    }
    bool anyMulticast = false;
    for (const NetworkEndpoint &e : list)
        anyMulticast = anyMulticast || isMulticastAddress(e.address);
    // The same group on two ports is also refused, because the entries differ.
    if (anyMulticast && list.size() > 1) {
        *error = QStringLiteral("一个网络分区只能发往一个组播地址，或者若干单播地址：“%1”")
                     .arg(text.trimmed());
        return false;
    }
    *out = list;
    return true;
}

bool NetworkOutputSettings::fromText(const QString &text, NetworkOutputSettings *out,
                                     QString *error)
{
    QString rest = text.trimmed();
    if (!rest.startsWith(kScheme, Qt::CaseInsensitive)) {
        *error = QStringLiteral("网络输出设置无法识别：“%1”（应以 rtp:// 开头）").arg(rest);
        return false;
    }
    rest = rest.mid(kScheme.size());
    const int query = rest.indexOf(QLatin1Char('?'));
    NetworkOutputSettings s;
    if (!parseDestinations(query < 0 ? rest : rest.left(query), &s.destinations, error))
        return false;
    if (query >= 0) {
        const QStringList items = rest.mid(query + 1).split(QLatin1Char('&'), Qt::SkipEmptyParts);
        for (const QString &item : items) {
            const int eq = item.indexOf(QLatin1Char('='));
            // An item without "=" gets an empty value, which each known key rejects below. When a
            // key is repeated, the last value wins.
            const QString key = (eq < 0 ? item : item.left(eq)).trimmed().toLower();
            const QString value = eq < 0 ? QString() : item.mid(eq + 1).trimmed();
            if (key == QLatin1String("ttl")) {
                bool ok = false;
                const int ttl = value.toInt(&ok);
                if (!ok || ttl < 1 || ttl > 255) {
                    *error = QStringLiteral("组播 TTL 无效：“%1”（应为 1 到 255）").arg(value);
                    return false;
                }
                s.ttl = ttl;
            } else if (key == QLatin1String("iface")) {
                // IFNAMSIZ counts the terminating zero, so a name of exactly that length is
                // already too long.
                if (value.isEmpty() || value.size() >= IFNAMSIZ ||
                    value.contains(QLatin1Char('/')) || value.contains(QLatin1Char(' '))) {
                    *error = QStringLiteral("网络接口名称无效：“%1”").arg(value);
                    return false;
                }
                s.interfaceName = value;
            } else if (key == QLatin1String("codec")) {
                const QString c = value.toLower();
                if (c == QLatin1String("pcmu"))
                    s.codec = Codec::Pcmu;
                else if (c == QLatin1String("l16"))
                    s.codec = Codec::L16;
                else if (c == QLatin1String("opus"))
                    s.codec = Codec::Opus;
                else {
                    *error =
                        QStringLiteral("编码无法识别：“%1”（可选 pcmu、l16、opus）").arg(value);
                    return false;
                }
            } else {
                *error = QStringLiteral("网络输出设置中有无法识别的项：“%1”").arg(item);
                return false;
            }
        }
    }
    *out = s;
    return true;
}

QString NetworkOutputSettings::checkInterface() const
{
    if (interfaceName.isEmpty())
        return QString();
    const QByteArray name = interfaceName.toLocal8Bit();
    if (if_nametoindex(name.constData()) == 0)
        return QStringLiteral("网络接口不存在：“%1”").arg(interfaceName);
    // The socket only serves as a handle for the ioctl; nothing is sent through it. If it cannot
    // be opened, the interface's state stays unknown and no error is reported.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QString();
    ifreq req{};
    // Copying at most IFNAMSIZ - 1 bytes into the zeroed struct keeps the name terminated.
    std::strncpy(req.ifr_name, name.constData(), IFNAMSIZ - 1);
    const bool read = ::ioctl(fd, SIOCGIFFLAGS, &req) == 0;
    ::close(fd);
    // A failed flag query raises no objection. IFF_UP tells that the interface is enabled, not
    // that a cable is connected.
    if (read && !(req.ifr_flags & IFF_UP))
        return QStringLiteral("网络接口未启用：“%1”").arg(interfaceName);
    return QString();
}
