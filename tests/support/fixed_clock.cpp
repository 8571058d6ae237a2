/*
 * Swaps itself in as the program's clock for its lifetime and restores the previous one
 * afterwards.
 */
#include "support/fixed_clock.h"

namespace vk::test {

FixedClock::FixedClock(Date date, double seconds) : time{date, seconds}, previous_(os::set_clock(this)) {}

FixedClock::~FixedClock() { os::set_clock(previous_); }

}  // namespace vk::test
