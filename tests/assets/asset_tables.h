// A fresh root with the module's tables created from their descriptors, module parameters answered from a map,
// and the universal dialog's texts recorded.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app_init.h"
#include "platform/calls/registry.h"
#include "platform/value/date.h"
#include "platform/value/value.h"
#include "support/dialog_capture.h"
#include "support/temp_root.h"

namespace vk::test {

class AssetTables : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Opens table n of the module in its area (created when missing).
    void open(int n);
    // Appends a record to the open table n: field name -> value.
    void add(int n, const std::vector<std::pair<const char*, Value>>& fields);
    // Marks every record of table n deleted.
    void clear(int n);
    // Forms of the dialog are read on the (scripted) terminal instead of being answered.
    void forms_on_terminal() { dialog_.forms = true; }
    // Runs fn on the scripted terminal with the keys (one a line); the screens shown, in CP852 (VK_DUMP=1 prints
    // them). Keys running out are a failure.
    std::vector<std::string> with_keys(const std::string& keys, const std::function<void()>& fn);

  private:
    bool fresh_ = (reset_program_state(), true);  // before the dialog is captured
    TempRoot root_{"vk-assets"};
    AlertCapture dialog_{{}, 1};
    std::vector<FunctionEntry> saved_;

  protected:
    std::map<int, Value> params;                        // STMEM answers
    std::vector<std::string>& alerts = dialog_.texts;  // MYALERT texts in order
    std::deque<int>& answers = dialog_.answers;         // the dialog's answers in turn (then 1)
};

inline Value d(int y, int m, int day) { return Value(Date::from_ymd(y, m, day)); }
inline Value amount(double v) { return Value::number(v, 2); }
// Text right-aligned in a width.
inline std::string r(const std::string& s, size_t width) { return std::string(width - s.size(), ' ') + s; }

}  // namespace vk::test
