// The help shown with F1 on the demo installation, held against the screens it describes: every key a help text
// names for leaving a dialog does so, the way the text says; and F1 in the search dialog's pick lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/mem/mem_file.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "support/scripted_run.h"
#include "test_files.h"

namespace vk {
namespace {

using test::utf8;

// The module's own lines of the help window on a screen (UTF-8), before the generated key lists: the window's
// rows from the one below "P O M O C" to the first rule, without the frame and the scroll marks.
std::vector<std::string> help_lines(const std::string& screen) {
    std::vector<std::string> rows;
    for (size_t pos = 0; pos < screen.size();) {
        const size_t end = std::min(screen.find('\n', pos), screen.size());
        rows.push_back(screen.substr(pos, end - pos));
        pos = end + 1;
    }
    const std::string side = utf8("│"), rule = utf8("─");
    std::vector<std::string> lines;
    bool inside = false;
    for (const std::string& row : rows) {
        if (!inside) {
            inside = row.find("P O M O C") != std::string::npos;
            continue;
        }
        const size_t at = row.find(side);
        if (at == std::string::npos) break;
        std::string text = row.substr(at + side.size());
        while (!text.empty() && text.back() == ' ') text.pop_back();
        // The right frame or a scroll mark: one character of several bytes.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
        if (!text.empty()) text.pop_back();
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (!text.empty() && text.front() == ' ') text.erase(0, 1);
        if (text.starts_with(rule)) break;
        lines.push_back(text);
    }
    return lines;
}

// The keys a help text names for an action: in its clauses (ended by ".", ",", ";" or ":") "<key> lub <key> -
// <action ...>".
std::vector<std::string> keys_for(const std::vector<std::string>& lines, const std::string& action) {
    std::string text;
    for (const std::string& l : lines) text += l + " ";
    std::vector<std::string> clauses;
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool stop = (text[i] == '.' || text[i] == ',' || text[i] == ';' || text[i] == ':') &&
                          (i + 1 == text.size() || text[i + 1] == ' ');
        if (!stop) continue;
        clauses.push_back(text.substr(from, i - from));
        from = i + 2;
    }
    std::vector<std::string> keys;
    for (std::string clause : clauses) {
        while (!clause.empty() && clause.front() == ' ') clause.erase(0, 1);
        const size_t dash = clause.find(" - ");
        if (dash == std::string::npos || !clause.substr(dash + 3).starts_with(action)) continue;
        const std::string named = clause.substr(0, dash);
        for (size_t pos = 0;;) {
            const size_t next = named.find(" lub ", pos);
            keys.push_back(named.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
            if (next == std::string::npos) break;
            pos = next + 5;
        }
    }
    return keys;
}

struct HelpCase {
    const char* name;
    std::string open;        // the keys from the start to the dialog
    std::string change;      // keys that change something in it first
    const char* open_mark;   // what the dialog shows while it is open
    const char* accept;      // how its help names the two ways out
    const char* cancel;
    // The keys the dialog has, by the names a help gives them, and how each is pressed after `change`.
    std::vector<std::pair<std::string, std::string>> keys;
    // Whether the run left the dialog accepted.
    std::function<bool(const test::ScriptedRun&)> accepted;
};

bool stored_true(const test::ScriptedRun& run, const char* name) {
    const auto stored = test::mem_variables(run.parameter_file());
    const auto it = stored.find(name);
    return it != stored.end() && it->second.logical_or(false);
}

// Whether the data set's voucher table holds a voucher of the number.
bool voucher_stored(const test::ScriptedRun& run, const std::string& number) {
    os::set_root(run.root());
    dbf::AreaScope area(200);
    if (!dbf::use("\\TQ\\DANE\\ST\\STDOW.DBF", {false, true, "T"})) return false;
    bool found = false;
    for (dbf::go_top(); !dbf::eof() && !found; dbf::skip())
        found = !dbf::deleted() && std::string(text::alltrim(dbf::get("NRDOW").text_or())) == number;
    dbf::close();
    return found;
}

const std::vector<HelpCase>& help_cases() {
    static const std::vector<HelpCase> cases = {
        {"processing parameters",
         "Enter\n\"A\"\n\"1\"\n\"1\"\n",
         "Down\nDown\nSpace\n",
         "Blokada operacji Anulowania",
         "zapis parametrów",
         "rezygnacja",
         {{"OK", "Down\nEnter\n"},
          {"PgDn", "PgDn\n"},
          {"Przerwij", "Down\nDown\nEnter\n"},
          {"Esc", "Esc\n"},
          {"Ctrl+W", "Ctrl+W\n"}},
         [](const test::ScriptedRun& run) { return stored_true(run, "ST_BLANUL"); }},
        {"posting parameters",
         "Enter\n\"A\"\n\"1\"\n\"5\"\n",
         "Space\n",
         "Dekretowanie on-line",
         "zapis parametrów",
         "rezygnacja",
         {{"OK", "Down\nDown\nDown\nEnter\n"},
          {"PgDn", "PgDn\n"},
          {"Przerwij", "Down\nDown\nDown\nDown\nEnter\n"},
          {"Esc", "Esc\n"},
          {"Ctrl+W", "Ctrl+W\n"}},
         [](const test::ScriptedRun& run) { return stored_true(run, "ST_DEKRET"); }},
        // A report's range, after the screen is chosen as the destination.
        {"report range",
         "Enter\n\"6\"\n\"1\"\n\"2\"\nEnter\n",
         "",
         "Podaj zakres wydruku",
         "wydruk",
         "powrót",
         {{"PgDn", "PgDn\n"}, {"Esc", "Esc\n"}, {"Ctrl+W", "Ctrl+W\n"}},
         [](const test::ScriptedRun& run) { return run.shown("Przeglądanie zbioru"); }},
        // The current card's first screen: its name replaced.
        {"card update",
         "Enter\n\"1\"\n\"A\"\n",
         "Ctrl+Y\n\"NOWA NAZWA\"\n",
         "Esc- rezygnacja z aktualizacji",
         "zapis zmian",
         "rezygnacja",
         {{"PgDn", "PgDn\n"}, {"Esc", "Esc\n"}, {"Ctrl+W", "Ctrl+W\n"}},
         [](const test::ScriptedRun& run) {
             return run.screens().back().find("Nazwa NOWA NAZWA") != std::string::npos;
         }},
        {"card search",
         "Enter\n\"1\"\n\"S\"\n",
         "",
         "Podaj parametry wyszukiwania.",
         "szukanie",
         "rezygnacja",
         {{"PgDn", "PgDn\n"}, {"Esc", "Esc\n"}, {"Ctrl+W", "Ctrl+W\n"}},
         [](const test::ScriptedRun& run) { return run.shown("Wybierz pozycję"); }},
        // The header of the first voucher, which the voucher screen opens on while there is none; typed whole.
        {"voucher header",
         "Enter\n\"5\"\n\"1\"\n",
         "\"D1\"\nEnter\nEnter\n\"2024.01.15\"\nEnter\n\"2024.01.15\"\n",
         "Esc- rezygnacja z dopisywania",
         "zapis dowodu",
         "rezygnacja",
         {{"PgDn", "PgDn\n"}, {"Esc", "Esc\n"}, {"Ctrl+W", "Ctrl+W\n"}},
         [](const test::ScriptedRun& run) { return voucher_stored(run, "D1"); }},
    };
    return cases;
}

class HelpRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
    }
    // A run on a fresh installation whose parameters have the two flags the parameter dialogs change off.
    void run(const std::string& keys) {
        std::filesystem::remove_all(program_.root());
        ASSERT_TRUE(program_.install());
        program_.set_parameters({{"ST_RM", Value(std::to_string(program_.today().year()) + "01")},
                                 {"ST_BLANUL", Value(false)},
                                 {"ST_DEKRET", Value(false)}});
        program_.run(keys);
    }
    test::ScriptedRun program_{"vk-help"};
};

class HelpKeysRun : public HelpRun, public ::testing::WithParamInterface<size_t> {};

// Each key the dialog's help names for saving (printing, searching) and for giving up is pressed on the dialog,
// after a change where it has fields to change: the dialog closes, accepted or not as the help says.
TEST_P(HelpKeysRun, EveryKeyTheHelpNamesToLeaveTheDialogDoesSo) {
    const HelpCase& c = help_cases()[GetParam()];
    SCOPED_TRACE(c.name);
    run(c.open + "F1\n");
    ASSERT_FALSE(program_.screens().empty()) << program_.errors();
    const std::vector<std::string> lines = help_lines(program_.screens().back());
    ASSERT_FALSE(lines.empty()) << "F1 shows no help\n" << program_.screens().back();
    const std::map<std::string, std::string> has(c.keys.begin(), c.keys.end());
    for (const bool accepting : {true, false}) {
        const std::vector<std::string> named = keys_for(lines, utf8(accepting ? c.accept : c.cancel));
        EXPECT_FALSE(named.empty()) << "the help names no key for " << (accepting ? c.accept : c.cancel) << "\n"
                                    << program_.screens().back();
        for (const std::string& key : named) {
            SCOPED_TRACE(key);
            const auto it = has.find(key);
            if (it == has.end()) {
                ADD_FAILURE() << "the help names " << key << ", which the dialog does not have";
                continue;
            }
            run(c.open + c.change + it->second);
            ASSERT_FALSE(program_.screens().empty()) << program_.errors();
            const std::string& last = program_.screens().back();
            EXPECT_TRUE(last.find(utf8(c.open_mark)) == std::string::npos) << "the dialog is still open\n" << last;
            EXPECT_EQ(c.accepted(program_), accepting);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, HelpKeysRun, ::testing::Range<size_t>(0, help_cases().size()));

// F1 in each pick list of the card search dialog (Tab on its field) shows the list's help.
TEST_F(HelpRun, F1InTheCardSearchPickListsShowsTheirHelp) {
    const struct {
        const char* field;
        int downs;  // from the first field
        const char* title;
    } cases[] = {{"number", 0, "Podpowiedź dla pola Nr Inwentarzowy:"},
                 {"name", 2, "Podpowiedź dla pola Nazwa:"},
                 {"group", 3, "Podpowiedź dla pola Grupa:"},
                 {"department", 5, "Podpowiedź dla pola Dział:"},
                 {"receipt date", 8, "Podpowiedź dla pola Data Przyjęcia:"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        std::string keys = "Enter\n\"1\"\n\"S\"\n";
        for (int i = 0; i < c.downs; ++i) keys += "Down\n";
        run(keys + "Tab\nF1\n");
        const auto& screens = program_.screens();
        ASSERT_GE(screens.size(), 2u) << program_.errors();
        const std::string& list = screens[screens.size() - 2];
        EXPECT_NE(list.find(utf8(c.title)), std::string::npos) << list;
        EXPECT_FALSE(help_lines(screens.back()).empty()) << screens.back();
    }
}

}  // namespace
}  // namespace vk
