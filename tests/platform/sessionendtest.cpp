/*
 * Tests that a session manager's request and SIGTERM both lead to one callback, with reason()
 * telling which came first. The session request calls back directly during the signal's emission,
 * whereas SIGTERM is only noted by the handler and delivered later by the event loop. The tests
 * therefore have to process events after raise(). The SIGTERM handler is state of the whole
 * process, so only one object holds it at a time and its destructor puts the old one back.
 */
#include "platform/sessionend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QSessionManager>
#include <gtest/gtest.h>

#include <csignal>

namespace
{

// Polls the condition between rounds of event processing and tests it once more at the end, so a
// condition met in the last round still counts.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 3000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

void (*currentSigtermHandler())(int)
{
    struct sigaction now {
    };
    // With a null new action, sigaction() only reports the current handler and changes nothing.
    sigaction(SIGTERM, nullptr, &now);
    return now.sa_handler;
}

} // namespace

TEST(SessionEnd, SessionManagerRequestRunsTheCallback)
{
    // QGuiApplication keeps its session manager as a child; emitting its signal is what Qt
    // does when the desktop session asks the program to end.
    QSessionManager *manager = qGuiApp->findChild<QSessionManager *>();
    ASSERT_NE(manager, nullptr);
    int calls = 0;
    SessionEnd end([&] { ++calls; });
    emit qGuiApp->commitDataRequest(*manager);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(end.reason(), SessionEnd::Reason::SessionManager);
}

TEST(SessionEnd, SigtermRunsTheCallbackFromTheEventLoop)
{
    int calls = 0;
    SessionEnd end([&] { ++calls; });
    // An assertion rather than an expectation, because going on without the handler would let the
    // default action kill the process.
    ASSERT_TRUE(end.handlesSigterm()); // otherwise raising SIGTERM would end the test run
    raise(SIGTERM);
    // No events have been processed since raise(), so a nonzero count could only come from the
    // handler itself.
    EXPECT_EQ(calls, 0) << "the callback must not run inside the signal handler";
    EXPECT_TRUE(waitFor([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(end.reason(), SessionEnd::Reason::Terminate);
}

TEST(SessionEnd, CallbackRunsOnceWhenBothArrive)
{
    QSessionManager *manager = qGuiApp->findChild<QSessionManager *>();
    ASSERT_NE(manager, nullptr);
    int calls = 0;
    SessionEnd end([&] { ++calls; });
    ASSERT_TRUE(end.handlesSigterm());
    emit qGuiApp->commitDataRequest(*manager);
    raise(SIGTERM);
    raise(SIGTERM);
    EXPECT_EQ(end.reason(), SessionEnd::Reason::SessionManager);
    // Keeps the event loop running for 200 ms so that a wrong second callback from the pending
    // SIGTERMs has time to show up; checking at once would miss it.
    QDeadlineTimer settle(200);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(calls, 1);
}

TEST(SessionEnd, SecondObjectLeavesSigtermToTheFirstAndDestructionRestoresTheHandler)
{
    const auto before = currentSigtermHandler();
    {
        int firstCalls = 0;
        int secondCalls = 0;
        SessionEnd first([&] { ++firstCalls; });
        ASSERT_TRUE(first.handlesSigterm());
        EXPECT_NE(currentSigtermHandler(), before);
        {
            SessionEnd second([&] { ++secondCalls; });
            EXPECT_FALSE(second.handlesSigterm());
        }
        // The second object never owned the handler, so its destruction must leave the first one's
        // in place.
        EXPECT_TRUE(first.handlesSigterm());
        raise(SIGTERM);
        EXPECT_TRUE(waitFor([&] { return firstCalls > 0; }));
        EXPECT_EQ(secondCalls, 0);
    }
    EXPECT_EQ(currentSigtermHandler(), before);
}
