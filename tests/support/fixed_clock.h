// A clock fixed at a date and time of day, set as the program's clock for its lifetime (the one before comes back).
#pragma once

#include "platform/os/clock.h"

namespace vk::test {

class FixedClock : public os::Clock {
  public:
    FixedClock(Date date, double seconds);
    ~FixedClock() override;
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
    os::LocalTime now() override { return time; }

    os::LocalTime time;

  private:
    os::Clock* previous_;
};

}  // namespace vk::test
