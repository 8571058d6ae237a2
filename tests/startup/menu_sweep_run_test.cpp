// Every item of every menu of the demo installation, entered in the built program and left with Esc: none may
// call a function that is not there, end in the run-time error box or a sanitizer report, or end the program.
// The items come from the menu definitions the program builds, so a new item is walked without a change here.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "assets/menus.h"
#include "assets/module_params.h"
#include "platform/mem/mem_file.h"
#include "startup/users.h"
#include "support/scripted_run.h"

namespace vk {
namespace {

// Items not entered, by the name of what they run.
const std::map<std::string, const char*> kSkipped = {
    {"KONIECPRACY", "leaves the program"},
};

// Items that flip a parameter and show the menu again: chosen twice, so the parameter is as it was.
const std::set<std::string> kToggles = {"NUMDOK", "RNRINW", "OBSLFUND", "OBSLPLANAM"};

// Items taken further than their first dialog, by the name of what they run: the keys after choosing them.
const std::map<std::string, const char*> kFurther = {
    // A report goes to the screen (the destination dialog's first choice) over the range its dialog offers.
    {"STDRUK", "Enter\nPgDn\n"},
};

// Texts that no screen of the sweep may show.
const char* const kFaults[] = {
    "Undefined function",         // a by-name call that finds nothing
    "Te informacje oraz wydruk",  // the run-time error box
    "Opis błędu zapisany w ERRORLOG",
    "Funkcja nie zaimplementowana",  // an item whose function is not built
};

const char* const kLeaveQuestion = "Koniec pracy modułu VeK ST ?";

// Enough Esc presses to come back from the deepest menu and what its item opens; once at the main menu they
// only ask the leave question and answer it (Esc keeps the module), and "N" answers a question left open.
constexpr int kEscapes = 8;

struct Leaf {
    std::string path;  // the item texts from the main menu down, for messages
    std::string text;  // the item's own text, shown by its menu
    std::string keys;  // from the main menu into the item and back
};

// The first character of an item chooses it in its menu.
std::string choose(const std::string& item_text) {
    return "\"" + item_text.substr(0, 1) + "\"\n";
}

bool opens_menu(const assets::MenuItem& item) {
    if (item.runs.empty()) return false;
    try {
        assets::build_menu(item.runs);
        return true;
    } catch (const std::out_of_range&) {
        return false;
    }
}

// An item that opens no menu, entered by the keys and left.
Leaf leaf(const assets::MenuItem& item, const std::string& path, std::string keys) {
    if (kToggles.count(item.runs)) keys += choose(item.text);
    if (auto further = kFurther.find(item.runs); further != kFurther.end()) keys += further->second;
    for (int i = 0; i < kEscapes; ++i) keys += "Esc\n";
    return {path, item.text, keys + "\"N\"\n"};
}

// The leaves under a menu reached by the keys; Esc chooses "0 Powrót" in every submenu, so each leaf's walk
// leaves by it rather than choosing it.
void collect(const std::string& menu, const std::string& path, const std::string& keys,
             std::vector<Leaf>& out) {
    for (const assets::MenuItem& item : assets::build_menu(menu)) {
        if (item.text.empty() || kSkipped.count(item.runs)) continue;
        if (menu != "MENUST" && item.text.rfind("0 ", 0) == 0) continue;
        const std::string here = path + " > " + item.text;
        const std::string enter = keys + choose(item.text);
        if (opens_menu(item)) {
            collect(item.runs, here, enter, out);
            continue;
        }
        out.push_back(leaf(item, here, enter));
    }
}

// The walks are shared out among a few cases, so they spread over the test program's shards.
constexpr int kParts = 4;

// Whether the opening balance is approved before the walks (the periodic operations differ), and the part of
// the walks.
using SweepCase = std::tuple<bool, int>;

class MenuSweep : public ::testing::TestWithParam<SweepCase> {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_TRUE(program_.install());
    }
    void TearDown() override { startup::reset_users(); }

    // The module parameters the data set holds, by position.
    std::map<int, Value> stored_parameters() const {
        std::ifstream in(program_.parameter_file(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::map<int, Value> out;
        for (const mem::Entry& e : mem::decode(bytes.str()).entries)
            for (int n = 1; n <= assets::kParamCount; ++n)
                if (mem::same_stored_name(e.name, assets::param_name(n))) out[n] = e.value;
        return out;
    }

    // The menus as the administrator gets them with the data set's parameters, as walks of one start of the
    // program each: one per submenu of the main menu and one for the main menu's own items.
    std::vector<std::vector<Leaf>> walks() const {
        startup::current_user().number = " 0";
        std::map<int, Value> params = stored_parameters();
        assets::ParametersInMemory in_memory(params);
        std::vector<std::vector<Leaf>> out;
        std::vector<Leaf> main_items;
        for (const assets::MenuItem& item : assets::build_menu("MENUST")) {
            if (item.text.empty() || kSkipped.count(item.runs)) continue;
            if (opens_menu(item)) {
                out.emplace_back();
                collect(item.runs, item.text, choose(item.text), out.back());
            } else {
                main_items.push_back(leaf(item, item.text, choose(item.text)));
            }
        }
        out.push_back(main_items);
        return out;
    }

    test::ScriptedRun program_{"vk-menu-sweep"};
};

TEST_P(MenuSweep, EveryItemIsEnteredAndLeftWithoutAFault) {
    // A new user's first start: the identifier, the notice of the missing parameters, their dialog accepted.
    ASSERT_EQ(program_.run("Enter\nEnter\nPgDn\nEsc\nEnter\n"), 0) << program_.errors();
    const auto [approved, part] = GetParam();
    // "7 Operacje okresowe", "1 Zatwierdzenie pierwszego BO": "Zatwierdzenie".
    if (approved) {
        ASSERT_EQ(program_.run("Enter\n\"7\"\n\"1\"\nRight\nEnter\nEsc\nEsc\nEnter\n"), 0)
            << program_.errors();
    }
    const std::map<int, Value> before = stored_parameters();
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before.at(assets::kStBo).logical_or(false), approved);

    const std::vector<std::vector<Leaf>> all = walks();
    for (size_t w = part; w < all.size(); w += kParts) {
        const std::vector<Leaf>& walk = all[w];
        ASSERT_FALSE(walk.empty());
        std::string keys = "Enter\n";
        for (const Leaf& leaf : walk) keys += leaf.keys;
        SCOPED_TRACE(walk.front().path);
        const int status = program_.run(keys);
        const std::vector<std::string>& screens = program_.screens();
        const std::string errors = program_.errors();
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
        // The keys run out at the main menu: the program waits there and was not ended by an item.
        EXPECT_EQ(status, 3) << errors << (screens.empty() ? "" : screens.back());
        size_t pos = 0;
        for (const Leaf& leaf : walk) {
            const size_t shown = program_.first_showing(leaf.text, pos);
            ASSERT_LT(shown, screens.size()) << leaf.path << ": its menu was not reached";
            const size_t back = program_.first_showing(kLeaveQuestion, shown);
            for (size_t s = shown; s < std::min(back + 1, screens.size()); ++s)
                for (const char* fault : kFaults)
                    EXPECT_EQ(screens[s].find(test::utf8(fault)), std::string::npos)
                        << leaf.path << " shows \"" << fault << "\":\n"
                        << screens[s];
            ASSERT_LT(back, screens.size()) << leaf.path << ": Esc did not lead back to the main menu\n"
                                            << screens.back();
            pos = back + 1;
        }
        ASSERT_FALSE(screens.empty());
        EXPECT_NE(screens.back().find(test::utf8("1 Kartoteka środków trwałych i WNP")), std::string::npos)
            << screens.back();
        EXPECT_EQ(screens.back().find(test::utf8(kLeaveQuestion)), std::string::npos) << screens.back();
    }
    // Nothing the sweep entered and left changed the data set's parameters (no close, no approval, no
    // toggle).
    const std::map<int, Value> after = stored_parameters();
    for (const auto& [n, value] : before) {
        ASSERT_TRUE(after.count(n)) << assets::param_name(n);
        EXPECT_TRUE(exact_equal(after.at(n), value)) << assets::param_name(n);
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, MenuSweep,
                         ::testing::Combine(::testing::Bool(), ::testing::Range(0, kParts)));

}  // namespace
}  // namespace vk
