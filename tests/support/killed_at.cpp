/*
 * Runs a piece of work stopped at chosen writes and syncs through the file layer's fault hook: a
 * counting run first learns the steps, then the work runs again once per step, either in a forked
 * child that kills itself there or in this process with that one step failing with ENOSPC.
 * before() resets the files ahead of each run and after() looks at what each stop left; FaultHook
 * keeps a hook in place only for the scope of one run.
 */
#include "support/killed_at.h"

#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "platform/dbf/dbf.h"
#include "platform/os/io_faults.h"
#include "support/child_process.h"

namespace vk::test {

namespace {

// The write-fault hook while it is in place: removed on every way out (the work may throw, and the hook refers to
// the frame that set it).
class FaultHook {
  public:
    explicit FaultHook(os::IoFault fault) { os::set_io_fault(std::move(fault)); }
    ~FaultHook() { os::set_io_fault({}); }
    FaultHook(const FaultHook&) = delete;
    FaultHook& operator=(const FaultHook&) = delete;
};

int count_writes(const std::function<void()>& before, const std::function<void()>& work) {
    before();
    int steps = 0;
    // Every step passes; only the count is wanted.
    FaultHook counting([&steps](os::IoStep) {
        ++steps;
        return 0;
    });
    work();
    return steps;
}

std::vector<int> all_of(int steps) {
    std::vector<int> points;
    // Steps count from 1: 3 steps give the points 1, 2, 3.
    for (int point = 1; point <= steps; ++point) points.push_back(point);
    return points;
}

bool kill_at_each(const std::vector<int>& points, int steps, const std::function<void()>& before,
                  const std::function<void()>& work, const std::function<void(const std::string& stop)>& after) {
    for (const int point : points) {
        before();
        // The sweep ends at the first point where the child was not killed, without calling after
        // for it.
        if (!killed_at_step(point, work)) return false;
        after("killed at write " + std::to_string(point) + " of " + std::to_string(steps));
    }
    return true;
}

void fail_each(const std::vector<int>& points, int steps, const std::function<void()>& before,
               const std::function<void()>& work, const std::function<void(const std::string& stop)>& after) {
    for (const int point : points) {
        before();
        {
            int seen = 0;
            // Only the point-th step fails; the steps after it succeed, so the work runs on past
            // the failure.
            FaultHook failing([&seen, point](os::IoStep) { return ++seen == point ? ENOSPC : 0; });
            work();
        }
        // The hook went with the inner scope, so after() looks at the files with no fault in
        // place.
        after("write " + std::to_string(point) + " of " + std::to_string(steps) + " failing");
    }
}

std::string contents(const std::vector<std::filesystem::path>& files) {
    std::string all;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        // The NUL after each file keeps the boundary in the string, so bytes moving from one file
        // to the next still count as a change.
        all += std::string(std::istreambuf_iterator<char>(in), {}) + '\0';
    }
    return all;
}

}  // namespace

bool killed_at_step(int point, const std::function<void()>& work) {
    const pid_t child = fork_child();
    if (child == 0) {
        int seen = 0;
        FaultHook killing([&seen, point](os::IoStep) {
            if (++seen == point) kill_child();
            return 0;
        });
        work();
        // Reached only when the work ended before the point-th step; the parent then sees a normal
        // exit and fails the check.
        end_child();
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that failed a check of its own ends with kChildCheckFailed, never by the kill: that fails here too.
    const ::testing::AssertionResult killed = killed_by(status, SIGKILL);
    if (!killed) ADD_FAILURE() << killed.message();
    return static_cast<bool>(killed);
}

bool stopped_at_each_write(const std::function<void()>& before, const std::function<void()>& work,
                           const std::function<void(const std::string& stop)>& after) {
    const int steps = count_writes(before, work);
    if (!kill_at_each(all_of(steps), steps, before, work, after)) return false;
    fail_each(all_of(steps), steps, before, work, after);
    // Work that made no writes is reported as false.
    return steps > 0;
}

bool failing_at_each_write(const std::function<void()>& before, const std::function<void()>& work,
                           const std::function<void(const std::string& stop)>& after) {
    const int steps = count_writes(before, work);
    fail_each(all_of(steps), steps, before, work, after);
    return steps > 0;
}

bool stopped_at_each_write_of(const std::vector<std::filesystem::path>& files, const std::function<void()>& before,
                              const std::function<void()>& work,
                              const std::function<void(const std::string& stop)>& after) {
    before();
    int steps = 0;
    std::vector<int> points;
    {
        std::string was = contents(files);
        FaultHook counting([&](os::IoStep) {
            // The step before this one (a write) changed the files.
            if (std::string now = contents(files); now != was) {
                // Example: a change first seen at the 4th hook call has steps at 3, so point 3,
                // the step just made, is kept; a change seen at the first call is skipped, as no
                // step made it.
                if (steps > 0) points.push_back(steps);
                was = std::move(now);
            }
            ++steps;
            return 0;
        });
        work();
        // The last step has no later hook call to notice its change, so the end of the work checks
        // for it.
        if (contents(files) != was && steps > 0) points.push_back(steps);
    }
    if (!kill_at_each(points, steps, before, work, after)) return false;
    fail_each(points, steps, before, work, after);
    return !points.empty();
}

bool unit_killed_while_held(const std::function<std::shared_ptr<void>(std::vector<int>& areas)>& begin,
                            const std::function<void(int area)>& change, const std::string& held, int station) {
    const pid_t child = fork_child();
    if (child == 0) {
        std::vector<int> areas;
        const std::shared_ptr<void> unit = begin(areas);
        // A null unit ends the child with 1, and a refused lock below with 2; the parent's
        // killed_by check reports either.
        if (!unit) end_child(1);
        for (int area : areas) {
            dbf::select(area);
            dbf::go_to(1);
            if (!dbf::rlock()) end_child(2);
            change(area);
            dbf::commit();
        }
        // The kill comes after every area's change is committed, with the unit's handle still
        // held.
        kill_child();
    }
    int status = 0;
    waitpid(child, &status, 0);
    const ::testing::AssertionResult killed = killed_by(status, SIGKILL);
    if (!killed) {
        ADD_FAILURE() << killed.message();
        return false;
    }
    dbf::select(station);
    if (!dbf::use(held, {false, false, "OTHER"}) || !dbf::rlock(1)) {
        ADD_FAILURE() << "the other station could not lock " << held;
        return false;
    }
    return true;
}

}  // namespace vk::test
