/*
 * Decides whether a request's Host value names this server. The constructor collects the addresses
 * the server can be reached at, and allows() splits the value into name and port, checks the port
 * first and then the name. Only "localhost" and literal addresses from that list pass; no other
 * host name is looked up.
 */
#include "remote/hostrule.h"

#include <QNetworkInterface>

namespace http
{

HostRule::HostRule(const QHostAddress &listening, quint16 port, bool tls)
    : m_port(port), m_defaultPort(port == (tls ? 443 : 80))
{
    m_addresses = {QHostAddress(QHostAddress::LocalHost),
                   QHostAddress(QHostAddress::LocalHostIPv6)};
    // A wildcard is no address a client could name, so the machine's own addresses take its place.
    // They are read once, and one gained later is not recognised.
    if (listening == QHostAddress::Any || listening == QHostAddress::AnyIPv4 ||
        listening == QHostAddress::AnyIPv6)
        m_addresses += QNetworkInterface::allAddresses();
    else
        m_addresses.append(listening);
}

bool HostRule::allows(const QByteArray &host) const
{
    QByteArray name = host;
    QByteArray port;
    if (name.startsWith('[')) {
        // An IPv6 literal: "[addr]" or "[addr]:port".
        const qsizetype close = name.indexOf(']');
        if (close < 0)
            return false;
        const QByteArray rest = name.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(':'))
            return false;
        port = rest.isEmpty() ? QByteArray() : rest.mid(1);
        // A bare trailing colon is refused here, or it would pass for a missing port.
        if (!rest.isEmpty() && port.isEmpty())
            return false;
        name = name.mid(1, close - 1);
        if (!name.contains(':'))
            return false; // brackets hold IPv6 only
    } else {
        const qsizetype colon = name.indexOf(':');
        if (colon >= 0) {
            port = name.mid(colon + 1);
            name = name.left(colon);
            if (port.isEmpty() || port.contains(':'))
                return false;
        }
    }

    if (port.isEmpty()) {
        // Leaving out the port means 443 with TLS and 80 without, so it is accepted only when the
        // server listens there.
        if (!m_defaultPort)
            return false;
    } else {
        // Five digits hold any port up to 65535 and keep toUInt() from overflowing.
        if (port.size() > 5)
            return false;
        for (char c : port)
            if (c < '0' || c > '9')
                return false;
        if (port.toUInt() != m_port)
            return false;
    }

    if (name.compare("localhost", Qt::CaseInsensitive) == 0)
        return true;
    // Only an address written in full: "127.1" or a decimal number are no names a browser
    // would send for this server.
    QHostAddress address;
    if (name.isEmpty() || !address.setAddress(QString::fromLatin1(name)))
        return false;
    // setAddress() also takes short forms; writing the address out again and comparing shows them
    // up.
    if (address.protocol() == QAbstractSocket::IPv4Protocol &&
        address.toString().toLatin1() != name)
        return false;
    if (address.protocol() == QAbstractSocket::IPv6Protocol && !host.startsWith('['))
        return false;
    // Scope ids are cleared on both sides, since an interface's link-local address carries one
    // that the Host value may lack.
    address.setScopeId(QString());
    for (QHostAddress known : m_addresses) {
        known.setScopeId(QString());
        if (known.isEqual(address, QHostAddress::StrictConversion))
            return true;
    }
    return false;
}

} // namespace http
