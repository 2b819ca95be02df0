#include "platform/filelimit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// In a child process (this one keeps its limit): a soft limit lowered below the hard one is
// raised to the hard one, and the function says so.
TEST(FileLimit, RaisesTheSoftLimitToTheHardOne)
{
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_GT(limit.rlim_max, rlim_t(64)) << "no room to lower the soft limit";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit lowered = limit;
        lowered.rlim_cur = 64;
        if (setrlimit(RLIMIT_NOFILE, &lowered) != 0 || filelimit::current() != 64)
            _exit(2);
        const qint64 raised = filelimit::raiseToHard();
        rlimit now{};
        getrlimit(RLIMIT_NOFILE, &now);
        _exit(raised == qint64(limit.rlim_max) && now.rlim_cur == limit.rlim_max &&
                      now.rlim_max == limit.rlim_max
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the lowering failed; 1: the raise did not happen";
}

} // namespace
