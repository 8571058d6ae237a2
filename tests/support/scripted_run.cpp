/*
 * Drives the built program end to end: install() runs the demo installer into the temporary root,
 * add_user and set_parameters adjust its data, and run() writes the keys to a file, starts the
 * program with it and a screens file, and splits the recorded screens for shown and first_showing.
 * Environment variables and arguments set beforehand go into the shell command of every later run,
 * and today_ is passed as the replay date so that each run sees the installation's day.
 */
#include "support/scripted_run.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "support/commands.h"

namespace vk::test {
namespace fs = std::filesystem;

namespace {

const std::string kProgram = std::string(VK_TEST_BINARY_DIR) + "/src/vekst";
const std::string kDemo = std::string(VK_TEST_BINARY_DIR) + "/tools/demo/vk_demo";

std::string whole(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

std::string utf8(std::string_view cp852) {
    return text::cp852_to_utf8(cp852);
}

bool ScriptedRun::built() {
    const bool program = program_built("src/vekst");
    // Both programs are looked up before the result is combined, so a missing one of either is
    // reported, not only the first.
    return program_built("tools/demo/vk_demo") && program;
}

ScriptedRun::ScriptedRun(const std::string& name) : temp_(name), today_(Date::today()) {}

bool ScriptedRun::install() {
    // With the per-user settings of the runs: the demo leaves this station's last login there.
    const std::string command =
        "env XDG_CONFIG_HOME=" + dir().string() + " " + kDemo + " " + root().string() + " >/dev/null";
    for (;;) {
        const Date before = Date::today();
        const bool installed = std::system(command.c_str()) == 0;
        // An installation is kept only when the date did not change across it; otherwise the root
        // is removed and the installer runs again.
        if (Date::today() == before) {
            today_ = before;
            return installed;
        }
        std::error_code ec;  // the demo's dates may be of either day
        fs::remove_all(root(), ec);
    }
}

fs::path ScriptedRun::parameter_file() const {
    return root() / "TQ" / "DANE" / "ST" / "DeZIRMem.mem";
}

void ScriptedRun::set_parameters(const std::vector<mem::Entry>& entries) const {
    std::ofstream(parameter_file(), std::ios::binary | std::ios::trunc) << mem::encode(entries);
}

bool ScriptedRun::add_user(const std::string& number, const std::string& ident,
                           const std::string& rights) const {
    // The table is opened through the program's own paths, so the root is switched to the
    // installation for the append and back afterwards.
    const fs::path previous = os::root();
    os::set_root(root());
    bool added = false;
    {
        dbf::AreaScope area(200);
        added = dbf::use("\\TQ\\INSTAL\\UZYTK.DBF", {false, false, "U"}) && dbf::append();
        if (added) {
            // For the number " 7", atof skips the blank and reads 7, so HASLO below becomes 594 ×
            // 8 = 4752.
            dbf::put("NR_UZYTK", Value(number));
            dbf::put("IDENT", Value(ident));
            dbf::put("NAZWISKO", Value(ident));
            // The verifier of an empty password: 594 times the user number plus one.
            dbf::put("HASLO", Value(594 * (std::atof(number.c_str()) + 1)));
            dbf::put("UPR", Value(rights));
            dbf::put("SETS", Value("\x01\xF6\x02"));
            dbf::put("GROUPS", Value("\x01\xF6\x02"));
            dbf::put("WYDRUK", Value(std::string(26, '1')));
            dbf::put("AKTYWNY", Value(true));
            dbf::commit();
        }
        dbf::close();
    }
    os::set_root(previous);
    return added;
}

int ScriptedRun::run(const std::string& keys) {
    std::ofstream(dir() / "keys.txt") << keys;
    // The previous run's screens are removed first, so screens_text returns no stale screens when
    // the program records none.
    fs::remove(dir() / "screens.txt");
    // The per-user settings go into the test's directory, never the user's own.
    const std::string command = "cd " + root().string() + " && VEKST_REPLAY_DATE=" + today_.dtos() + " " + env_ +
                                "XDG_CONFIG_HOME=" + dir().string() +
                                " ASAN_OPTIONS=detect_leaks=0 " + kProgram + " --root " + root().string() + " " +
                                arguments_ + " --keys " + (dir() / "keys.txt").string() + " --screens " +
                                (dir() / "screens.txt").string() + " 2>" + (dir() / "err").string();
    const int status = std::system(command.c_str());
    screens_.clear();
    const std::string all = screens_text();
    // A screen is the text before each form feed and newline; a trailing piece without that pair
    // is not taken.
    for (size_t pos = 0, end; (end = all.find("\f\n", pos)) != std::string::npos; pos = end + 2)
        screens_.push_back(all.substr(pos, end - pos));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ScriptedRun::screens_text() const {
    return whole(dir() / "screens.txt");
}

std::string ScriptedRun::errors() const {
    return whole(dir() / "err");
}

bool ScriptedRun::shown(std::string_view text) const { return first_showing(text) < screens_.size(); }

size_t ScriptedRun::first_showing(std::string_view text, size_t from) const {
    // The wanted text is converted from the code page, so it can be matched against the UTF-8
    // screens.
    const std::string wanted = utf8(text);
    for (size_t i = from; i < screens_.size(); ++i)
        if (screens_[i].find(wanted) != std::string::npos) return i;
    return screens_.size();
}

}  // namespace vk::test
