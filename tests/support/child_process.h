// Forked children of a test (another station, a process killed part way): the checks a child makes reach the
// parent through its exit status, which the parent tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <csignal>

namespace vk::test {

// The exit status of a forked child in which a check (EXPECT, ASSERT, ADD_FAILURE) failed.
inline constexpr int kChildCheckFailed = 86;

// fork(); the child's checks are counted from here on.
pid_t fork_child();

// Ends a forked child: with kChildCheckFailed when one of its checks failed, else with `code`.
[[noreturn]] void end_child(int code = 0);

// Kills this forked child with `signal`, as a crash or a power cut would; a child whose check failed ends with
// kChildCheckFailed instead.
[[noreturn]] void kill_child(int signal = SIGKILL);

// For the parent, on the status waitpid gave: the child exited with `code`, or was ended by `signal`.
::testing::AssertionResult exited_with(int status, int code = 0);
::testing::AssertionResult killed_by(int status, int signal = SIGKILL);

}  // namespace vk::test
