// A fresh root with the module's tables created from their descriptors, module parameters held in a map,
// and the universal dialog's texts recorded; a retry screen that neither waits nor sounds.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_init.h"
#include "assets/module_params.h"
#include "platform/calls/registry.h"
#include "platform/value/date.h"
#include "platform/value/value.h"
#include "support/dialog_capture.h"
#include "support/temp_root.h"
#include "tables/locks.h"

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
    // What writing the parameters does (nothing, by default).
    void on_parameter_write(std::function<bool()> write) { params_in_memory_->write = std::move(write); }
    // From here on the module parameters are read from and written to the data set's parameter file, which
    // starts with the values of `params`.
    void parameters_in_file();
    // The user gets this rights level in the module (the closes ask the level the registers ask for writing).
    static void grant(int level);
    // What a close needs: a user with the writing level, the opening balance approved, monthly book and tax
    // write-offs without on-line posting, and "Kontynuuj" to its questions.
    void ready_to_close();
    // Puts fn in place of the function registered by name until the case ends.
    void replace(const char* name, NativeFunction fn);

  private:
    bool fresh_ = (reset_program_state(), true);  // before the dialog is captured
    TempRoot root_{"vk-assets"};
    AlertCapture dialog_{{}, 1};
    std::map<std::string, FunctionEntry> replaced_;
    std::optional<assets::ParametersInMemory> params_in_memory_;

  protected:
    std::map<int, Value> params;                        // the module parameters
    std::vector<std::string>& alerts = dialog_.texts;  // MYALERT texts in order
    std::deque<int>& answers = dialog_.answers;         // the dialog's answers in turn
    int& otherwise = dialog_.otherwise;                 // then this one (1)
    std::function<void(Args)>& on_alert = dialog_.on_call;  // called while each dialog is up
};

// The retry rule's screen without its bottom row and tones, recording its messages: Esc is pressed at the first
// look when it gives up, never otherwise; `pause_us` passes at each tone (between two tries).
class QuietRetry : public tables::RetryScreen {
  public:
    explicit QuietRetry(bool gives_up = true, unsigned pause_us = 0);
    ~QuietRetry() override;
    QuietRetry(const QuietRetry&) = delete;
    QuietRetry& operator=(const QuietRetry&) = delete;

    void save_bottom_row() override {}
    void restore_bottom_row() override {}
    void show_message(std::string_view text) override { messages.emplace_back(text); }
    void clear_message() override {}
    void tone(double, double) override;
    bool esc_pressed() override { return gives_up_; }
    bool wait_for_esc(double) override { return gives_up_; }

    std::vector<std::string> messages;

  private:
    bool gives_up_;
    unsigned pause_us_;
};

// Another station writes the module parameters: `change` is made to the parameter file, under its lock, in a
// process of its own, so that nothing this one holds follows by itself; a failure there fails the case.
void parameters_changed_elsewhere(const std::function<void(assets::ModuleParameterSet&)>& change);

// A field's value as the tables' comparisons in tests read it: amounts with two decimals, dates as DTOS, logicals
// "T"/"F", texts trimmed.
std::string as_text(const Value& v);
// Every record of table n (opened for the reading and closed again), field by field; a deleted record also holds
// "*" = "deleted", and with `live` deleted records are left out.
using Row = std::map<std::string, std::string>;
using Rows = std::vector<Row>;
Rows table_rows(int n, bool live = false);
// Table n as a stop of the program may have left it, opened again (so its recovery plays back what was left): the
// table check finds nothing, no live record is blank, and each of its orders holds each record once. Gives the
// `field` of its live records in its first order, as a register lists them (the table closed again).
std::vector<std::string> whole_table_listing(int n, const char* field);
// A change whose tables lie in `dir`, stopped at each of its writes (stopped_at_each_write): `work` run on the
// directory's files as they are now, first whole, then killed or failing once at each write, the files put back
// before each run. After each run the areas are closed and `state` taken (opening the tables plays back what a
// stop left): it must be as before the change or as after the whole run. Gives that state after the whole run.
std::vector<std::string> expect_whole_or_none(const std::filesystem::path& dir, const std::function<void()>& work,
                                              const std::function<std::vector<std::string>()>& state);
// The bytes of every plain file of a directory, by file name.
std::map<std::string, std::string> file_contents(const std::filesystem::path& dir);
// Puts a directory's plain files back as file_contents gave them (files made since removed).
void put_file_contents(const std::filesystem::path& dir, const std::map<std::string, std::string>& files);

// The module's tables by number, named by their files.
inline constexpr int kDokruch = 91, kAmort = 92, kUbezp = 93, kRocz = 96, kOsoby = 97, kDzial = 98,
                     kTypydok = 99, kFundusz = 102, kKst = 103, kKrst = 104, kInwm = 105, kInwp = 106;

inline Value d(int y, int m, int day) { return Value(Date::from_ymd(y, m, day)); }
inline Value amount(double v) { return Value::number(v, 2); }
// Text right-aligned in a width.
inline std::string r(const std::string& s, size_t width) { return std::string(width - s.size(), ' ') + s; }

}  // namespace vk::test
