/*
 * Lets tests run checks in a forked child and report how it ended. fork_child notes how many
 * result parts the current test had before forking, so the child can later tell whether a check of
 * its own failed. In that case end_child and kill_child exit with kChildCheckFailed instead of the
 * requested code or signal. In the parent, exited_with and killed_by turn a waitpid status into an
 * assertion whose message says how the child really ended.
 */
#include "support/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace vk::test {

namespace {

// Where the forked child's checks begin among the current test's results.
int first_part_of_child = 0;

const ::testing::TestResult* current_result() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return test ? test->result() : nullptr;
}

bool child_check_failed() {
    const ::testing::TestResult* result = current_result();
    if (!result) return false;
    // Only parts added after the fork are counted, so failures recorded before it do not mark the
    // child as failed.
    for (int i = first_part_of_child; i < result->total_part_count(); ++i)
        if (result->GetTestPartResult(i).failed()) return true;
    return false;
}

std::string how_it_ended(int status) {
    if (WIFSIGNALED(status)) return "was ended by signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status)) return "did not end (status " + std::to_string(status) + ")";
    if (WEXITSTATUS(status) == kChildCheckFailed) return "failed a check of its own (its output above says which)";
    return "exited with " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

pid_t fork_child() {
    const ::testing::TestResult* result = current_result();
    const int parts = result ? result->total_part_count() : 0;
    const pid_t pid = ::fork();
    // Only the child stores the count; in the parent it keeps its earlier value.
    if (pid == 0) first_part_of_child = parts;
    return pid;
}

void end_child(int code) {
    ::_exit(child_check_failed() ? kChildCheckFailed : code);
}

void kill_child(int signal) {
    // Failed checks are looked at first, since nothing more runs once the signal ends the process.
    if (child_check_failed()) ::_exit(kChildCheckFailed);
    ::kill(::getpid(), signal);
    for (;;) ::pause();  // a signal that does not end the process leaves it waiting to be killed
}

::testing::AssertionResult exited_with(int status, int code) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == code) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the child " << how_it_ended(status) << ", not exited with " << code;
}

::testing::AssertionResult killed_by(int status, int signal) {
    if (WIFSIGNALED(status) && WTERMSIG(status) == signal) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the child " << how_it_ended(status) << ", not ended by signal "
                                         << signal;
}

}  // namespace vk::test
