// Another station of a test: a forked child that opens one of the module's tables itself, takes a lock there and
// holds it until it is let go. The caller closes its own tables before and opens them again after the start, so
// that nothing of its opens is shared with the child.
#pragma once

#include <sys/types.h>

#include <functional>

namespace vk::documents {

class OtherStation {
  public:
    // Opens the table (by its number) and runs `lock` in the current area; returns once the lock is held or
    // could not be taken.
    OtherStation(int table, const std::function<bool()>& lock);
    ~OtherStation() { let_go(); }
    OtherStation(const OtherStation&) = delete;
    OtherStation& operator=(const OtherStation&) = delete;

    bool held() const { return held_; }
    // Ends the child, and with it its lock.
    void let_go();

  private:
    pid_t child_ = 0;
    int ready_[2] = {-1, -1}, done_[2] = {-1, -1};
    bool held_ = false;
};

}  // namespace vk::documents
