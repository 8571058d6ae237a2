// A report printed into a print file at a fixed day and time, and its comparison with the file kept in fixtures/
// (VK_WRITE_FIXTURES=1 writes the kept file afresh, to be read over before it is kept).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "assets/test_files.h"
#include "platform/os/paths.h"
#include "platform/term/print_stream.h"
#include "printing/print_target.h"
#include "support/fixed_clock.h"

namespace vk::test {

// Runs the report into "WYDRUK.PRN" on the day at noon; its text, and the report's result in `count`.
inline std::string print_to_file(const std::function<int()>& report, Date day, int* count = nullptr) {
    const FixedClock clock(day, 12 * 3600);
    std::error_code ec;
    std::filesystem::remove(os::to_host("WYDRUK.PRN"), ec);
    EXPECT_TRUE(printing::USTAW_SETPRN("WYDRUK"));
    const int n = report();
    if (count) *count = n;
    term::print_flush();
    term::print_close();
    return slurp(os::to_host("WYDRUK.PRN"));
}

inline void expect_fixture(const std::string& printed, const std::string& name) {
    const std::filesystem::path kept = std::filesystem::path(VK_SOURCE_DIR) / "tests" / "reports" / "fixtures" / name;
    if (std::getenv("VK_WRITE_FIXTURES")) std::ofstream(kept, std::ios::binary) << printed;
    EXPECT_EQ(printed, slurp(kept)) << name;
}

}  // namespace vk::test
