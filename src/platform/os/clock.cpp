/*
 * Gives the local date and time of day from the system, or from a clock installed with set_clock.
 * fix_date installs one shared clock that overrides only the date.
 */
#include "platform/os/clock.h"

#include <cstdio>
#include <ctime>

namespace vk::os {
namespace {

Clock* installed_clock = nullptr;

LocalTime system_time() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm tm{};
    localtime_r(&now.tv_sec, &tm);
    LocalTime t;
    t.date = Date::from_ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    // Nanoseconds divided by 10,000,000 give whole hundredths: 123,456,789 ns adds 0.12 s.
    t.seconds = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec + static_cast<double>(now.tv_nsec / 10000000) / 100;
    return t;
}

struct FixedDateClock : Clock {
    Date date;
    LocalTime now() override {
        LocalTime t = system_time();
        t.date = date;
        return t;
    }
};

}  // namespace

std::string LocalTime::time_text() const {
    const long whole = seconds > 0 ? static_cast<long>(seconds) : 0;
    char buf[16];
    // Hours wrap at 100 to keep two digits; negative seconds show 00:00:00.
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", whole / 3600 % 100, whole / 60 % 60, whole % 60);
    return buf;
}

Clock* set_clock(Clock* clock) {
    Clock* old = installed_clock;
    installed_clock = clock;
    return old;
}

LocalTime local_time() { return installed_clock ? installed_clock->now() : system_time(); }

void fix_date(Date date) {
    // One static clock serves every call; a later call only changes its date and installs it
    // again, replacing any other clock.
    static FixedDateClock clock;
    clock.date = date;
    set_clock(&clock);
}

}  // namespace vk::os
