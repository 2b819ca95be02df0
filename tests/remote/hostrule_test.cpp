#include "remote/hostrule.h"

#include <QNetworkInterface>
#include <gtest/gtest.h>

namespace
{

// A browser leaves the port out only when it is the scheme's default; a LAN address is known
// by itself, the loopback names always.
TEST(HostRule, TheListeningAddressWithItsPortOrTheDefaultOne)
{
    const http::HostRule plain(QHostAddress(QStringLiteral("127.0.0.20")), 80, false);
    const http::HostRule tls(QHostAddress(QStringLiteral("127.0.0.20")), 443, true);
    const http::HostRule v6(QHostAddress(QStringLiteral("fd00::20")), 8080, false);
    const QList<std::tuple<const http::HostRule *, const char *, bool>> cases = {
        {&plain, "127.0.0.20", true},      {&plain, "127.0.0.20:80", true},
        {&plain, "127.0.0.20:443", false}, {&plain, "127.0.0.21", false},
        {&plain, "localhost", true},       {&plain, "bells.example", false},
        {&plain, "127.0.0.20:", false},    {&plain, "127.0.0.20:+80", false},
        {&tls, "127.0.0.20", true},        {&tls, "127.0.0.20:80", false},
        {&v6, "[fd00::20]:8080", true},    {&v6, "[FD00:0::20]:8080", true},
        {&v6, "fd00::20", false},          {&v6, "[fd00::20]", false},
        {&v6, "[fd00::21]:8080", false},   {&v6, "[127.0.0.1]:8080", false},
        {&v6, "[::1]:8080", true},         {&v6, "[fd00::20]8080", false},
    };
    for (const auto &[rule, host, allowed] : cases)
        EXPECT_EQ(rule->allows(host), allowed) << host;
}

// Listening on every address, the server is known by each address of this machine.
TEST(HostRule, AnyAddressAcceptsEachOfThisMachinesAddresses)
{
    const http::HostRule any(QHostAddress(QHostAddress::AnyIPv4), 8080, false);
    for (const QHostAddress &mine : QNetworkInterface::allAddresses()) {
        if (mine.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        EXPECT_TRUE(any.allows(mine.toString().toLatin1() + ":8080"))
            << qPrintable(mine.toString());
    }
    EXPECT_FALSE(any.allows("evil.example:8080"));
    EXPECT_FALSE(any.allows("127.0.0.99:8080"));
}

} // namespace
