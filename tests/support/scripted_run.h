// The built program on a fresh demo installation, driven by key scripts (--keys, --screens) as a user would
// drive it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mem/mem_file.h"
#include "platform/value/date.h"
#include "support/temp_root.h"

namespace vk::test {

class ScriptedRun {
  public:
    // Whether the program and the demo installer are built; as program_built, a test without them fails.
    static bool built();

    // A fresh directory (a TempRoot) for the keys, the recorded screens, the program's error output and its
    // per-user settings; install() puts the demo installation into root().
    explicit ScriptedRun(const std::string& name = "vk-run");

    // Runs the demo installer; false when it failed. An installation that spanned a midnight is made again, so
    // that the demo data and today() belong to one day.
    bool install();

    // The day every run of the program sees as today (the day of the installation, else of the object's making):
    // a run across a midnight stays on it. Expectations that depend on the date are worked out from it.
    Date today() const { return today_; }

    const std::filesystem::path& dir() const { return temp_.path(); }
    std::filesystem::path root() const { return dir() / "root"; }
    // The demo data set's module parameters (a memory-variable file).
    std::filesystem::path parameter_file() const;
    // Replaces the module parameters with these.
    void set_parameters(const std::vector<mem::Entry>& entries) const;

    // Adds an active user without a password to the installation's users table, allowed every branch and set
    // and printing: number as the table holds it (" 7"), rights string (a digit per module). False when the
    // table did not take it.
    bool add_user(const std::string& number, const std::string& ident, const std::string& rights) const;

    // A variable of the program's environment for the next runs (a value without blanks).
    void set_environment(const std::string& name, const std::string& value) { env_ += name + "=" + value + " "; }
    // Further arguments of the program for the next runs (blank-separated, without quotes).
    void set_arguments(const std::string& arguments) { arguments_ = arguments; }

    // Runs the program in root() with the keys (one event a line); its exit status, -1 when it did not end by
    // itself.
    int run(const std::string& keys);

    // Of the last run: the screens recorded at each wait for input (UTF-8), all of them as one text, and what the
    // program wrote to its error output.
    const std::vector<std::string>& screens() const { return screens_; }
    std::string screens_text() const;
    std::string errors() const;
    // Whether any screen of the last run showed the text (a literal of the program's code page).
    bool shown(std::string_view text) const;
    // The first screen of the last run from `from` on that showed the text; screens().size() when none did.
    size_t first_showing(std::string_view text, size_t from = 0) const;

  private:
    TempRoot temp_;
    Date today_;
    std::string env_;  // "NAME=value " for each variable set
    std::string arguments_;
    std::vector<std::string> screens_;
};

// A literal of the program's code page in UTF-8, as the recorded screens hold it.
std::string utf8(std::string_view cp852);

// The destination dialog's third choice, a print file named by the keys that follow.
inline const std::string kToPrintFile = "Right\nRight\nEnter\nCtrl+Y\n";

}  // namespace vk::test
