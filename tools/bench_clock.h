// Wall-clock time of a piece of work, for the benchmarks under tools/ (<chrono> does not build with the CP852
// execution character set).
#pragma once

#include <time.h>

#include <functional>

inline double seconds(const std::function<void()>& fn) {
    timespec a{}, b{};
    clock_gettime(CLOCK_MONOTONIC, &a);
    fn();
    clock_gettime(CLOCK_MONOTONIC, &b);
    return static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) / 1e9;
}
