#include "remote/clientlimits.h"

#include <gtest/gtest.h>

namespace
{

using remote::LoginGuard;

// A client is counted by its IPv4 address, however written, or by its IPv6 /64 network.
TEST(ClientLimits, PeerKeyGroupsAnIpv6NetworkAndUnwrapsMappedIpv4)
{
    const auto key = [](const char *address) {
        return remote::peerKey(QHostAddress(QString::fromLatin1(address)));
    };
    EXPECT_EQ(key("::ffff:127.0.0.20"), key("127.0.0.20"));
    EXPECT_NE(key("127.0.0.20"), key("127.0.0.21"));
    EXPECT_EQ(key("2001:db8:0:1::1"), key("2001:db8:0:1:ffff:ffff:ffff:ffff"));
    EXPECT_NE(key("2001:db8:0:1::1"), key("2001:db8:0:2::1"));
}

// The cap leaves the reserve free below any limit, and never exceeds its most.
TEST(ClientLimits, ConnectionCapLeavesTheReserveBelowTheFileLimit)
{
    const int most = 128;
    const int reserve = 256;
    EXPECT_EQ(remote::connectionCap(-1, most, reserve), most) << "unknown limit";
    EXPECT_EQ(remote::connectionCap(1024, most, reserve), most);
    EXPECT_EQ(remote::connectionCap(300, most, reserve), 300 - reserve - 1);
    for (qint64 limit : {qint64(260), qint64(385), qint64(1024), qint64(524288)}) {
        const int cap = remote::connectionCap(limit, most, reserve);
        EXPECT_LT(cap + reserve, limit) << limit;
        EXPECT_GE(cap, 1) << limit;
    }
}

// Attempts whose check has not answered yet hold their place: many sent at once from one
// address get no more tries than its lockout allows.
TEST(ClientLimits, AttemptsInFlightCountTowardsTheAddressLockout)
{
    LoginGuard guard(5, 60000, 100, 4096);
    const QString a = QStringLiteral("127.0.0.1");
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(guard.admit(a, 0), LoginGuard::Verdict::Allowed) << i;
    EXPECT_EQ(guard.admit(a, 0), LoginGuard::Verdict::AddressLocked);
    EXPECT_EQ(guard.admit(QStringLiteral("127.0.0.2"), 0), LoginGuard::Verdict::Allowed);

    guard.withdrawn(a); // a check that could not be made gives its place back
    EXPECT_EQ(guard.admit(a, 0), LoginGuard::Verdict::Allowed);
    for (int i = 0; i < 5; ++i)
        guard.failed(a, 10);
    EXPECT_EQ(guard.admit(a, 10 + 60000 - 1), LoginGuard::Verdict::AddressLocked);
    EXPECT_EQ(guard.admit(a, 10 + 60000), LoginGuard::Verdict::Allowed);
    guard.succeeded(a);
    EXPECT_EQ(guard.admit(a, 10 + 60000), LoginGuard::Verdict::Allowed);
}

// Beyond its bound, the guard forgets the addresses that are neither locked nor being checked.
TEST(ClientLimits, TrackedAddressesStayBounded)
{
    LoginGuard guard(5, 60000, 1 << 20, 100);
    for (int i = 0; i < 1000; ++i) {
        const QString key = QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250);
        ASSERT_EQ(guard.admit(key, i), LoginGuard::Verdict::Allowed);
        guard.failed(key, i);
    }
    EXPECT_LE(guard.trackedAddresses(), 101);
}

} // namespace
