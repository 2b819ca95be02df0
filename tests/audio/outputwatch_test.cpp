// The watch on the sound output, over the scripted library and its own timer.
#include "audio/outputwatch.h"
#include "testing/fakeaudiolibrary.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace
{

// A look that comes late (the whole process was stopped, its audio thread too) is skipped: the
// loss is told by the next look on time, not by the late one.
TEST(OutputWatch, ALookThatComesLateIsSkippedAndTheNextOneTells)
{
    FakeAudioLibrary library;
    OutputWatch watch(library, 50);
    QSignalSpy lost(&watch, &OutputWatch::lost);
    library.setOutputAvailable(false);
    watch.start();
    QThread::msleep(200); // the event loop held, as in a stopped process
    QCoreApplication::processEvents();
    EXPECT_EQ(lost.count(), 0) << "the late look counted";
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost.count() == 1; }, 10000));
    EXPECT_FALSE(watch.available());
}

} // namespace
