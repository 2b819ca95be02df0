#include "base/settings.h"
#include "base/statusbarmodel.h"
#include "programrig.h"
#include "remote/remoteserver.h"

#include <QTcpServer>
#include <gtest/gtest.h>

namespace
{

// The web page is off unless switched on; on, it listens where the settings say; an address
// or TLS files that cannot be used leave the program running and say so in the status bar.
TEST(RemoteWiring, OffByDefaultOnWhereTheSettingsSayAndABadAddressReported)
{
    {
        ProgramRig rig;
        ASSERT_EQ(rig.start(), Program::Running);
        EXPECT_EQ(rig.program->remote(), nullptr);
    }
    {
        ProgramRig rig;
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        Settings settings(rig.dataDir());
        settings.writeRemoteOn(true);
        settings.writeRemotePort(port);
        ASSERT_EQ(rig.start(), Program::Running);
        ASSERT_NE(rig.program->remote(), nullptr);
        EXPECT_EQ(rig.program->remote()->port(), port);
    }
    {
        ProgramRig rig;
        QTcpServer taken;
        ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
        Settings settings(rig.dataDir());
        settings.writeRemoteOn(true);
        settings.writeRemotePort(taken.serverPort());
        ASSERT_EQ(rig.start(), Program::Running);
        EXPECT_EQ(rig.program->remote(), nullptr);
        EXPECT_TRUE(rig.program->status().panel(3).startsWith(QStringLiteral("网页遥控未能启动")))
            << rig.program->status().panel(3).toStdString();
    }
    {
        // A certificate that cannot be read: refused with its reason, no plain HTTP instead.
        ProgramRig rig;
        Settings settings(rig.dataDir());
        settings.writeRemoteOn(true);
        settings.writeRemotePort(1); // never bound: the refusal comes first
        settings.writeRemoteCertFile(rig.path("missing-cert.pem"));
        settings.writeRemoteKeyFile(rig.path("missing-key.pem"));
        ASSERT_EQ(rig.start(), Program::Running);
        EXPECT_EQ(rig.program->remote(), nullptr);
        EXPECT_TRUE(rig.program->status().panel(3).contains(rig.path("missing-cert.pem")))
            << rig.program->status().panel(3).toStdString();
    }
}

} // namespace
