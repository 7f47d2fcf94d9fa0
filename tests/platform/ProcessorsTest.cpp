// The processors a process may use are those of its affinity mask, not all the machine has: a pinned
// process must not start a reader for every core of the machine.
#include "Processors.h"

#include <gtest/gtest.h>

#include <sched.h>

TEST(Processors, FollowTheAffinityMask) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(UsableProcessors(), unsigned(CPU_COUNT(&allowed)));

    // Narrowed to one processor (the first allowed), as `taskset -c N` would, and back.
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned narrowed = UsableProcessors();
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(narrowed, 1u);
}
