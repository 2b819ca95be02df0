// The settings of a network loudspeaker zone: the text a zone stores, what it parses to, and the
// message for each kind of bad input.
#include "audio/networkoutput.h"
#include "audio/networkoutputsettings.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using Codec = NetworkOutputSettings::Codec;

// Each text is parsed, checked, written out with toText() and parsed again. The second pass
// compares fields, not text, because parsing normalises: a repeated address in the input is gone
// from the settings and cannot be written back.
TEST(NetworkOutputSettings, ParsesWhatAZoneStoresAndWritesItBack)
{
    struct Case {
        const char *text;
        QVector<NetworkEndpoint> destinations;
        int ttl;
        const char *iface;
        Codec codec;
        bool multicast;
    };
    const Case cases[] = {
        {"rtp://239.255.0.1:5004", {{"239.255.0.1", 5004}}, 1, "", Codec::Pcmu, true},
        {"RTP://239.255.0.1:5004?ttl=4&iface=eth0&codec=OPUS",
         {{"239.255.0.1", 5004}},
         4,
         "eth0",
         Codec::Opus,
         true},
        {"rtp:// 127.0.0.21:5004 , 127.0.0.22:6000,127.0.0.21:5004 ?codec=l16",
         {{"127.0.0.21", 5004}, {"127.0.0.22", 6000}},
         1,
         "",
         Codec::L16,
         false},
        {"rtp://[::1]:5004", {{"::1", 5004}}, 1, "", Codec::Pcmu, false},
        {"rtp://[ff15::1]:5004", {{"ff15::1", 5004}}, 1, "", Codec::Pcmu, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        NetworkOutputSettings s;
        QString error;
        ASSERT_TRUE(NetworkOutputSettings::fromText(QString::fromUtf8(c.text), &s, &error))
            << error.toStdString();
        EXPECT_EQ(s.destinations, c.destinations);
        EXPECT_EQ(s.ttl, c.ttl);
        EXPECT_EQ(s.interfaceName, QString::fromUtf8(c.iface));
        EXPECT_EQ(s.codec, c.codec);
        EXPECT_EQ(s.isMulticast(), c.multicast);

        NetworkOutputSettings again;
        // A fresh object, so that a field toText() left out would show its default here and not
        // the value from the first parse.
        ASSERT_TRUE(NetworkOutputSettings::fromText(s.toText(), &again, &error))
            << s.toText().toStdString() << ": " << error.toStdString();
        EXPECT_EQ(again.destinations, s.destinations);
        EXPECT_EQ(again.ttl, s.ttl);
        EXPECT_EQ(again.interfaceName, s.interfaceName);
        EXPECT_EQ(again.codec, s.codec);
    }
}

TEST(NetworkOutputSettings, WhatTheSpeakersAreToBeSetTo)
{
    NetworkOutputSettings s;
    EXPECT_EQ(s.codec, Codec::Pcmu);
    EXPECT_EQ(s.ttl, 1);
    // PCMU has the fixed RTP payload type 0, and 20 ms at 8000 Hz makes 160 samples a packet.
    EXPECT_EQ(s.payloadType(), 0);
    EXPECT_EQ(s.clockRate(), 8000);
    EXPECT_EQ(s.packetMs(), 20);
    s.codec = Codec::L16;
    EXPECT_EQ(s.payloadType(), 11);
    EXPECT_EQ(s.clockRate(), 44100);
    // 10 ms at 44100 Hz is 441 samples, 882 bytes for mono 16-bit audio; 20 ms would take 1764
    // bytes, more than a usual 1500-byte Ethernet packet holds.
    EXPECT_EQ(s.packetMs(), 10);
    s.codec = Codec::Opus;
    EXPECT_EQ(s.clockRate(), 48000);
    EXPECT_EQ(s.packetMs(), 20);
}

TEST(NetworkOutputSettings, BadInputIsRefusedWithAMessageNamingIt)
{
    struct Case {
        const char *text;
        const char *message;
    };
    // The numeric rows sit just outside the accepted ranges: ports 0 and 65536, TTL 0 and 256. An
    // IPv6 address needs both brackets, since its own colons would otherwise run into the port's.
    const Case cases[] = {
        {"239.255.0.1:5004", "网络输出设置无法识别：“239.255.0.1:5004”（应以 rtp:// 开头）"},
        {"rtp://", "没有填写网络地址"},
        {"rtp://239.255.0.1", "网络地址缺少端口：“239.255.0.1”"},
        {"rtp://239.255.0.300:5004", "网络地址无法识别：“239.255.0.300:5004”"},
        {"rtp://speaker.local:5004", "网络地址无法识别：“speaker.local:5004”"},
        {"rtp://[::1:5004", "网络地址无法识别：“[::1:5004”"},
        {"rtp://::1:5004", "网络地址无法识别：“::1:5004”"},
        {"rtp://239.255.0.1:0", "端口无效：“239.255.0.1:0”"},
        {"rtp://239.255.0.1:65536", "端口无效：“239.255.0.1:65536”"},
        {"rtp://239.255.0.1:+80", "端口无效：“239.255.0.1:+80”"},
        {"rtp://239.255.0.1:50x4", "端口无效：“239.255.0.1:50x4”"},
        {"rtp://239.255.0.1:5004,127.0.0.2:5004",
         "一个网络分区只能发往一个组播地址，或者若干单播地址"},
        {"rtp://239.255.0.1:5004?ttl=0", "组播 TTL 无效：“0”"},
        {"rtp://239.255.0.1:5004?ttl=256", "组播 TTL 无效：“256”"},
        {"rtp://239.255.0.1:5004?codec=g722", "编码无法识别：“g722”"},
        {"rtp://239.255.0.1:5004?iface=", "网络接口名称无效：“”"},
        {"rtp://239.255.0.1:5004?iface=averyveryverylongname", "网络接口名称无效"},
        {"rtp://239.255.0.1:5004?volume=3", "网络输出设置中有无法识别的项：“volume=3”"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        NetworkOutputSettings s;
        // Neither the default of 1 nor a value in any row, so a reset or a partial write by a
        // failed parse would show.
        s.ttl = 7;
        QString error;
        EXPECT_FALSE(NetworkOutputSettings::fromText(QString::fromUtf8(c.text), &s, &error));
        // Compared as a prefix, so a message may go on after the expected text, as the row with
        // the overlong interface name allows.
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.message))) << error.toStdString();
        EXPECT_EQ(s.ttl, 7) << "a refused text leaves the settings as they were";
    }
}

// An interface that this machine does not have: the zone does not start and says why, before
// any packet could go out of another interface.
TEST(NetworkOutputSettings, AnInterfaceThatDoesNotExistStopsTheZone)
{
    NetworkOutputSettings s;
    QString error;
    // Parsing accepts the name because it is well formed; whether the interface exists is only
    // found out by checkInterface() and start().
    ASSERT_TRUE(NetworkOutputSettings::fromText(
        QStringLiteral("rtp://239.255.0.1:5004?iface=tvnosuch0"), &s, &error));
    EXPECT_EQ(s.checkInterface(), QStringLiteral("网络接口不存在：“tvnosuch0”"));

    NetworkOutput output(s);
    // Connected before start(), which emits the failure before it returns: the count is read below
    // without running an event loop.
    QSignalSpy failed(&output, &NetworkOutput::failedWith);
    EXPECT_FALSE(output.start());
    EXPECT_FALSE(output.isRunning());
    EXPECT_TRUE(output.failed());
    EXPECT_EQ(output.errorText(), QStringLiteral("网络接口不存在：“tvnosuch0”"));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.first().first().toString(), output.errorText());

    const int16_t frames[4] = {1, 2, 3, 4};
    EXPECT_FALSE(output.pushFrames(frames, 2, NetworkOutput::Clock::now()));
    // Refused audio is counted in frames, not samples: the four values are two frames of two
    // channels, so 2 and not 4.
    EXPECT_EQ(output.droppedFrames(), 2u);
}
