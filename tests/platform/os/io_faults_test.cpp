// The test seam of write faults as the tests' stops use it: whatever the stopped work does, the seam is empty
// afterwards.
#include "platform/os/io_faults.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/killed_at.h"

namespace vk::os {
namespace {

// Work that throws on its first run (while its writes are counted) or on a later one (with a write failing): the
// hook is removed all the same, so no later write of the process meets a hook whose frame is gone.
TEST(IoFaultsTest, AStoppedWorkThatThrowsLeavesNoHook) {
    for (const int throwing_run : {1, 2}) {
        SCOPED_TRACE(throwing_run);
        int runs = 0;
        auto work = [&] {
            io_fault(IoStep::FileWrite);
            if (++runs == throwing_run) throw std::runtime_error("stopped");
        };
        EXPECT_THROW(test::failing_at_each_write([] {}, work, [](const std::string&) {}), std::runtime_error);
        EXPECT_FALSE(io_fault_set());
        set_io_fault({});
    }
}

}  // namespace
}  // namespace vk::os
