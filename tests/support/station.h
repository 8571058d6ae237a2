// Another station of a test: a forked child that opens its tables (as a register it shows keeps them open) and
// then waits, running pieces of work there on request, until it is let go.
#pragma once

#include <sys/types.h>

#include <functional>
#include <vector>

namespace vk::test {

class Station {
  public:
    // Forks the station, which runs `open`; returns once it has. `work`: what `run` may ask of it later.
    explicit Station(const std::function<bool()>& open, std::vector<std::function<bool()>> work = {});
    ~Station() { let_go(); }
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Whether `open` succeeded.
    bool ready() const { return ready_; }
    // Runs work[n] at the station and waits for it: what it gave (false when the station is gone).
    bool run(size_t n);
    // Ends the station, and with it its opens and locks; its checks' failures fail the test.
    void let_go();

  private:
    pid_t child_ = 0;
    int ask_[2] = {-1, -1}, told_[2] = {-1, -1};
    bool ready_ = false;
};

}  // namespace vk::test
