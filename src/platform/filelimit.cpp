#include "platform/filelimit.h"

#include <limits>
#include <sys/resource.h>

namespace filelimit
{

namespace
{
qint64 asLimit(rlim_t value)
{
    // No Linux kernel gives an unlimited descriptor count; the largest number stands for it.
    return value == RLIM_INFINITY ? std::numeric_limits<qint64>::max() : qint64(value);
}
} // namespace

qint64 raiseToHard()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return asLimit(limit.rlim_cur);
}

qint64 current()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    return asLimit(limit.rlim_cur);
}

} // namespace filelimit
