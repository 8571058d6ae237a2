// A small indexed table run as a register by test handlers, on the scripted terminal.
//
// REG (area 1), order GRUPA+KOD: group "0000" K01 K02; group "0001" A01-A08 (SETGROUP "A" for A01-A06, "B"
// for A07 A08); group "0002" B01-B03 (SETGROUP "B"). HEAD (area 2) holds one record with SETGROUP "A".
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "screen/register_engine.h"
#include "scripted.h"

namespace vk::screen::test {

inline constexpr int kTop = 4, kLeft = 0, kBottom = 8, kRight = 40;  // five records per page
inline constexpr int kRegArea = 1, kHeadArea = 2, kOtherStation = 200;

// What the test handlers saw and will answer.
struct HandlerLog {
    int prepares = 0;
    int forms = 0;
    int headers = 0;
    std::deque<bool> accept;  // answers of "Sp_" in turn (true when empty)
    int added = 0;
};

class RegisterTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the register with the keys (Esc is added to leave it); the screens at every wait.
    vk::test::KeyRun run(const std::string& keys, Value scope = {}, Value filter = {});
    RegisterOptions options(Value scope = {}, Value filter = {}) const;

    // The record codes ("0001A01") on the list rows of a screen, and the row lit with ">" (-1: none).
    struct Page {
        std::vector<std::string> rows;
        int lit = -1;
        std::string lit_code() const { return lit >= 0 ? rows[static_cast<size_t>(lit)] : std::string(); }
    };
    static Page page_of(const std::string& screen);

    // The record number of the code in REG (0 when absent); the position stays.
    static uint32_t record_of(const std::string& code);
    // REG opened by another station, holding a lock on the record.
    void hold_elsewhere(uint32_t recno);

    std::filesystem::path dir_;
    HandlerLog log_;
};

Value prefix_scope(const std::string& prefix);

}  // namespace vk::screen::test
