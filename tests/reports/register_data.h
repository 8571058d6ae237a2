// A small register for the printouts: cards in digit groups and a letter group (one liquidated in the year, one
// fully written off, one received in the year), two departments, persons and funds, yearly rows of two years,
// the year's write-offs up to February and documents of every class; the report printed into a print file at a
// fixed date, time and user, compared with the files kept in fixtures/ (VK_WRITE_FIXTURES=1 writes them afresh,
// to be read over before they are kept).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "assets/asset_tables.h"
#include "reports/print_fixture.h"

namespace vk::test {

// Puts a value into a field of the row a key finds in a table's order, under the row's lock; a failure when the
// row is missing or its lock refused.
::testing::AssertionResult change_field(int table, int order, const std::string& key, const char* field,
                                        const Value& value);

class RegisterData : public AssetTables {
  protected:
    static constexpr int kDokruch = 91, kAmort = 92, kRocz = 96, kOsoby = 97, kDzial = 98, kFundusz = 102,
                         kKst = 103, kKrst = 104;

    void SetUp() override;
    // The last key pressed goes back to none: a dialog of a later case must not read an Esc left by this one.
    void TearDown() override;

    // The printout of `print` into a print file, its bytes; `count` gets what the report returned.
    std::string print(const std::function<int()>& report, int* count = nullptr);
    // The print file compared with the kept one.
    static void expect_fixture(const std::string& printed, const std::string& name) {
        test::expect_fixture(printed, name);
    }
    // The lines of a printout (CR LF ends taken off) holding a text.
    static std::vector<std::string> lines_with(const std::string& printed, const std::string& part);

    // The order and record of each of the tables and the selected area.
    static std::vector<std::pair<int, uint32_t>> positions();
    // Moves each table off its first record and order, so a report that does not put them back is seen.
    static void move_tables();
};

}  // namespace vk::test
