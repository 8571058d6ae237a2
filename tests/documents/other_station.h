// Another station of a test: a forked child that opens one of the module's tables itself, takes a lock there and
// holds it until it is let go. The caller closes its own tables before and opens them again after the start, so
// that nothing of its opens is shared with the child.
#pragma once

#include <functional>

#include "support/station.h"

namespace vk::documents {

class OtherStation {
  public:
    // Opens the table (by its number) and runs `lock` in the current area; returns once the lock is held or
    // could not be taken.
    OtherStation(int table, const std::function<bool()>& lock);

    bool held() const { return station_.ready(); }
    // Ends the child, and with it its lock.
    void let_go() { station_.let_go(); }

  private:
    test::Station station_;
};

}  // namespace vk::documents
