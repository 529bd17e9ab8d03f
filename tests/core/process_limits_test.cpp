#include "core/base/ProcessLimits.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace quorvex;

// A session that starts the program with a low soft limit leaves it a hard one to rise to.
TEST(ProcessLimitsTest, TheSoftLimitOfOpenFilesRisesToTheHardOne)
{
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    ASSERT_GT(before.rlim_max, rlim_t(256)) << "nothing to rise to here";
    const rlimit low{256, before.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);

    raiseOpenFileLimit();

    rlimit after{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
    ::setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_GT(after.rlim_cur, rlim_t(256));
    if (before.rlim_max != RLIM_INFINITY) {
        EXPECT_EQ(after.rlim_cur, before.rlim_max);
    }
    EXPECT_EQ(after.rlim_max, before.rlim_max);
}
