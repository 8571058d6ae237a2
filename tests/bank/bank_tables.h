// A fresh root with a data set whose currency and payments classes lie in their own directories, the payments
// tables the bank helpers read (made with the engine as the payments module writes them), and the universal
// dialog's texts recorded.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app_init.h"
#include "platform/value/value.h"
#include "support/dialog_capture.h"
#include "support/temp_root.h"

namespace vk::test {

class BankTables : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A rate record: {currency, date, table, buying, selling, average, unit}.
    void rate(const char* code, Date date, double average, double unit = 1, double buying = 0,
              double selling = 0, const char* table = "");
    void currency(const char* code, const char* name, const char* short_name, double euro = 0);
    void desk(bool bank, const char* code, const char* currency);
    void kind(const std::string& code, const char* side);
    // A table of the payments classes written with the engine: fields and records (field name -> value).
    static void make_table(const std::string& file,
                           const std::vector<std::tuple<const char*, char, int, int>>& fields,
                           const std::vector<std::vector<std::pair<const char*, Value>>>& records);
    // The program path of the payments classes' directory.
    static constexpr const char* kPayments = "\\DANE\\FK\\";
    static constexpr const char* kCurrencies = "\\DANE\\WAL\\";

  private:
    bool fresh_ = (reset_program_state(), true);  // before the dialog is captured
    TempRoot root_{"vk-bank"};
    AlertCapture dialog_{{}, 2};  // 2: a form not accepted, "Zaniechaj" asked

  protected:
    std::vector<std::string>& alerts = dialog_.texts;  // MYALERT texts in order
    std::deque<int>& answers = dialog_.answers;        // the dialog's answers in turn (then 2)
    // Runs fn on the scripted terminal with the keys (one a line); the screens shown at each wait, in CP852.
    std::vector<std::string> with_keys(const std::string& keys, const std::function<void()>& fn);
    // Forms of the dialog are read on the (scripted) terminal instead of being answered.
    void forms_on_terminal() { dialog_.forms = true; }
};

inline Date ymd(int y, int m, int d) {
    return Date::from_ymd(y, m, d);
}

}  // namespace vk::test
