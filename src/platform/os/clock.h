// The wall clock the program reads: today's date and the time of day, local time. The system's unless another
// clock is set (tests fix the time reports print).
#pragma once

#include <string>

#include "platform/value/date.h"

namespace vk::os {

struct LocalTime {
    Date date;
    double seconds = 0;  // since midnight, in whole hundredths
    // "hh:mm:ss".
    std::string time_text() const;
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual LocalTime now() = 0;
};

// Sets the clock (null: the system's again) and returns the one set before (null for the system's).
Clock* set_clock(Clock* clock);
LocalTime local_time();
// Sets a clock that gives this date whatever the day, with the system's time of day (replays of key scripts
// whose expected screens were worked out for one day).
void fix_date(Date date);

}  // namespace vk::os
