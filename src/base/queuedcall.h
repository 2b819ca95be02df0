#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <future>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define TOLVANE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TOLVANE_THREAD_SANITIZER 1
#endif
#endif

#ifdef TOLVANE_THREAD_SANITIZER
#include <memory>
#include <mutex>
#endif

// Runs `call` on the thread `context` lives on, from that thread's event loop; the call is
// dropped if `context` is destroyed first. Any thread may queue: this is how a worker hands its
// result to the UI thread. `call` is moved, never shared: whatever it captures belongs to it.
template <typename Call> void queueCall(QObject *context, Call &&call);
// Runs `call` on a thread of `pool`, handed over the same way.
template <typename Call> void startInPool(QThreadPool &pool, Call &&call);

#ifdef TOLVANE_THREAD_SANITIZER
namespace queuedcall
{
// Qt orders a queued call after its queueing, but inside its own library, which is not built
// with ThreadSanitizer: the sanitizer would take the call's reads of what the queueing thread
// wrote for a race. In this build the queueing thread holds this lock while Qt takes the call,
// and the call takes it before it touches what it carries (to run or to be dropped), so the
// sanitizer sees the order Qt keeps. Recursive: Qt drops a call it refuses on the spot.
inline std::recursive_mutex &handOver()
{
    static std::recursive_mutex lock;
    return lock;
}

template <typename Call> class Handed
{
public:
    explicit Handed(Call &&call) : m_call(std::make_unique<Call>(std::forward<Call>(call))) {}
    Handed(Handed &&) = default;
    Handed &operator=(Handed &&) = default;
    ~Handed()
    {
        if (m_call)
            received();
    }
    void operator()()
    {
        received();
        (*m_call)();
    }

private:
    static void received() { std::lock_guard<std::recursive_mutex> lock(handOver()); }
    std::unique_ptr<Call> m_call;
};
} // namespace queuedcall

template <typename Call> void queueCall(QObject *context, Call &&call)
{
    using Plain = std::decay_t<Call>;
    queuedcall::Handed<Plain> handed{Plain(std::forward<Call>(call))};
    std::lock_guard<std::recursive_mutex> lock(queuedcall::handOver());
    QMetaObject::invokeMethod(context, std::move(handed), Qt::QueuedConnection);
}

template <typename Call> void startInPool(QThreadPool &pool, Call &&call)
{
    using Plain = std::decay_t<Call>;
    auto handed = std::make_shared<queuedcall::Handed<Plain>>(Plain(std::forward<Call>(call)));
    std::lock_guard<std::recursive_mutex> lock(queuedcall::handOver());
    pool.start([handed] {
        // The closure itself was copied inside Qt: taken in hand before it is read.
        std::lock_guard<std::recursive_mutex> taken(queuedcall::handOver());
        (*handed)();
    });
}
#else
template <typename Call> void queueCall(QObject *context, Call &&call)
{
    QMetaObject::invokeMethod(context, std::forward<Call>(call), Qt::QueuedConnection);
}

template <typename Call> void startInPool(QThreadPool &pool, Call &&call)
{
    pool.start(std::forward<Call>(call));
}
#endif

// Runs `call` on the thread `context` lives on and waits until it has run there: for the few
// set-up and tear-down steps whose result the caller needs at once. Never from that thread
// itself, and only while `context` lives. The wait is a promise kept by the call, which the
// thread sanitizer can follow (Qt's blocking queued call it cannot).
template <typename Call> void blockingCall(QObject *context, Call &&call)
{
    std::promise<void> done;
    std::future<void> ran = done.get_future();
    queueCall(context, [&call, &done] {
        call();
        done.set_value();
    });
    ran.wait();
}
