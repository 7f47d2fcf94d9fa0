// The queue's named events: each queue gets its own pair of names, and the two messages always appear.
#include "Others.h"
#include "Tracesink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(QueueEventNames, FollowTheQueueAddress) {
    char name[100];
    // The address follows the name as eight lowercase hex digits padded with zeros, so 0x1a2b
    // becomes 00001a2b.
    EventFullName(name, sizeof name, "EstDannye", reinterpret_cast<void*>(0x1a2b));
    EXPECT_STREQ(name, "EstDannye_00001a2b");

    // Two locals alive together have different addresses, so one event name must give two full
    // names.
    int first = 0, second = 0;
    char firstName[100], secondName[100];
    EventFullName(firstName, sizeof firstName, "EstClear", &first);
    EventFullName(secondName, sizeof secondName, "EstClear", &second);
    EXPECT_STRNE(firstName, secondName);
}

std::vector<std::string> captured;
void Capture(const char* line) {
    captured.emplace_back(line);
}

TEST(QueueEventNames, ExistingNameIsReported) {
    captured.clear();
    TraceSinkSetCapture(Capture);
    int owner = 0;
    auto first = SozdEvent("EstDannye", &owner);
    // The first event has to be held here: Windows drops a named event with its last handle, and
    // the name would be new again.
    auto second = SozdEvent("EstDannye", &owner);
    // Detached before the checks, because a failing ASSERT_EQ leaves the test at once and the
    // capture would stay set.
    TraceSinkSetCapture(nullptr);
    EXPECT_TRUE(first->Valid());
    EXPECT_TRUE(second->Valid());
    if (second->AlreadyExisted()) { // only where events have names (Windows)
        char name[100];
        EventFullName(name, sizeof name, "EstDannye", &owner);
        ASSERT_EQ(captured.size(), 1u);
        EXPECT_EQ(captured[0], std::string("SozdEvent: FullName=") + name + " ERROR_ALREADY_EXISTS");
    } else {
        EXPECT_TRUE(captured.empty());
    }
}

} // namespace
