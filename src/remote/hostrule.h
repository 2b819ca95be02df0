#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>

// Which Host header a request to the web page may carry. A page of another site that reaches
// this server by renaming its own host to this address (DNS rebinding) sends its own name in
// Host; only the names this server is known by are let through: the address it listens on,
// "localhost" and the loopback addresses, each with the server's port (which a browser leaves
// out only when it is the scheme's default: 80, or 443 with TLS). A server listening on every
// address (0.0.0.0 or ::) is known by each address of this machine.
namespace http
{

class HostRule
{
public:
    HostRule() = default;
    HostRule(const QHostAddress &listening, quint16 port, bool tls);

    bool allows(const QByteArray &host) const;

private:
    QList<QHostAddress> m_addresses;
    quint16 m_port = 0;
    bool m_defaultPort = false;
};

} // namespace http
