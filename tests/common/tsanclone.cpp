// Linked into the test executables of the ThreadSanitizer build only.
//
// QProcess starts a child with clone(CLONE_VM | CLONE_VFORK): until it execs, the child runs
// in the parent's memory. The sanitizer's clone interceptor then does its after-fork work for
// the child in the parent's own state: it switches off the tracking of the parent thread's
// locks and marks the whole process as forked, so that every later report of the test is
// false and its next new thread aborts it. Without CLONE_VM the child works on its own copy,
// as after fork(); CLONE_VFORK still holds the parent until the child has exec'd.
#include <cstdarg>
#include <dlfcn.h>
#include <linux/sched.h>
#include <sys/types.h>

extern "C" int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...)
{
    // The optional arguments are passed on as they came, whichever of them the flags use.
    va_list rest;
    va_start(rest, arg);
    pid_t *parentTid = va_arg(rest, pid_t *);
    void *tls = va_arg(rest, void *);
    pid_t *childTid = va_arg(rest, pid_t *);
    va_end(rest);
    using Clone = int (*)(int (*)(void *), void *, int, void *, ...);
    static const Clone next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    const bool vforkChild = (flags & CLONE_VM) && (flags & CLONE_VFORK) && !(flags & CLONE_THREAD);
    if (vforkChild)
        flags &= ~CLONE_VM;
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
