/*
 * Checks the simulated audio library, in which paths are registered first and playback time moves
 * through advance instead of a real clock. Opening a registered path yields a handle that the
 * channel calls work on, and 0 means the open failed. Positions and lengths are counted in bytes,
 * converted by the rate given to addFile.
 */
#include "testing/fakeaudiolibrary.h"

#include <gtest/gtest.h>

namespace
{

TEST(FakeAudioLibraryTest, HandlesStartAt45AndAreNeverReused)
{
    FakeAudioLibrary lib;
    lib.addFile("/a.mp3", 10);
    const StreamHandle first = lib.StreamCreateFile("/a.mp3");
    EXPECT_EQ(first, 45u);
    // Freed before the next open, so a library that recycled handles would hand out 45 again.
    ASSERT_TRUE(lib.StreamFree(first));
    const StreamHandle second = lib.StreamCreateFile("/a.mp3");
    EXPECT_GT(second, first);
    EXPECT_EQ(lib.StreamCreateFile("/unknown.mp3"), 0u);
    lib.addUndecodable("/bad.wav");
    EXPECT_EQ(lib.StreamCreateFile("/bad.wav"), 0u);
}

TEST(FakeAudioLibraryTest, CallsOnBadHandlesFailAndChangeNothing)
{
    FakeAudioLibrary lib;
    lib.addFile("/a.mp3", 10);
    const StreamHandle h = lib.StreamCreateFile("/a.mp3");
    lib.ChannelPlay(h);
    lib.advance(2);
    const StreamHandle freed = lib.StreamCreateFile("/a.mp3");
    lib.StreamFree(freed);
    // Covers the zero handle, one that was valid until freed, and one that was never issued.
    for (StreamHandle bad : {StreamHandle(0), freed, StreamHandle(9999)}) {
        EXPECT_FALSE(lib.ChannelPlay(bad));
        EXPECT_FALSE(lib.ChannelStop(bad));
        EXPECT_FALSE(lib.StreamFree(bad));
        EXPECT_FALSE(lib.ChannelSetVolume(bad, 0.5f));
        EXPECT_FALSE(lib.ChannelSetPosition(bad, 0));
        EXPECT_EQ(lib.ChannelGetLength(bad), -1);
        EXPECT_EQ(lib.ChannelGetPosition(bad), -1);
        EXPECT_LT(lib.ChannelBytes2Seconds(bad, 100), 0);
        EXPECT_EQ(lib.ChannelIsActive(bad), 0);
    }
    // The failed stop, free and seek calls must leave the good stream playing at the 2 seconds it
    // had reached.
    EXPECT_TRUE(lib.isPlaying(h));
    EXPECT_DOUBLE_EQ(lib.positionSeconds(h), 2.0);
    EXPECT_TRUE(lib.log().contains(QString("play #%1 failed").arg(freed)));
}

TEST(FakeAudioLibraryTest, StreamStopsAtItsEndAndPlayStartsItAgain)
{
    FakeAudioLibrary lib;
    // At 1000 bytes per second, 3.5 seconds make a length of 3500 bytes.
    lib.addFile("/a.mp3", 3.5, 1000);
    const StreamHandle h = lib.StreamCreateFile("/a.mp3");
    EXPECT_EQ(lib.ChannelGetLength(h), 3500);
    EXPECT_DOUBLE_EQ(lib.ChannelBytes2Seconds(h, 3500), 3.5);
    EXPECT_EQ(lib.ChannelSeconds2Bytes(h, 2.0), 2000);
    lib.advance(1); // not playing yet: nothing moves
    EXPECT_EQ(lib.ChannelGetPosition(h), 0);
    lib.ChannelPlay(h);
    // Ten seconds overshoot the 3.5 second stream, so the position is held at 3500 and the stream
    // goes inactive.
    lib.advance(10);
    EXPECT_EQ(lib.ChannelGetPosition(h), 3500);
    EXPECT_EQ(lib.ChannelIsActive(h), 0);
    lib.ChannelPlay(h);
    EXPECT_EQ(lib.ChannelGetPosition(h), 0);
    lib.advance(1);
    lib.ChannelStop(h); // a stopped stream resumes where it stood
    lib.ChannelPlay(h);
    EXPECT_EQ(lib.ChannelGetPosition(h), 1000);
    // Each successful play is recorded: the first start, the restart from the end and the resume.
    EXPECT_EQ(lib.played(), QStringList({"/a.mp3", "/a.mp3", "/a.mp3"}));
}

TEST(FakeAudioLibraryTest, FailedInitAndFreeMakeOpensFail)
{
    FakeAudioLibrary lib;
    lib.addFile("/a.mp3", 3);
    lib.setInitResult(false);
    EXPECT_FALSE(lib.Init());
    EXPECT_EQ(lib.StreamCreateFile("/a.mp3"), 0u);

    FakeAudioLibrary other;
    other.addFile("/a.mp3", 3);
    const StreamHandle h = other.StreamCreateFile("/a.mp3");
    // Free closes streams that are still open and blocks new ones until Init; the registered file
    // survives, as the last open shows.
    other.Free();
    EXPECT_FALSE(other.isOpen(h));
    EXPECT_EQ(other.StreamCreateFile("/a.mp3"), 0u);
    EXPECT_TRUE(other.Init());
    EXPECT_NE(other.StreamCreateFile("/a.mp3"), 0u);
}

} // namespace
