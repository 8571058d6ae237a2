// The menu tree as one pass builds it: rights, conditional items and their numbering, toggles, status text.
#include <gtest/gtest.h>

#include <map>

#include "app_init.h"
#include "assets/menus.h"
#include "assets/module_params.h"
#include "platform/calls/registry.h"
#include "startup/starter.h"
#include "startup/users.h"
#include "support/dialog_capture.h"

namespace vk {
namespace {

class MenuTree : public ::testing::Test {
  protected:
    void SetUp() override {
        static bool registered = false;
        if (!registered) register_all_functions();
        registered = true;
        startup::reset_users();
        startup::USER_SYSTEM(startup::kModuleNumber);
    }
    void TearDown() override {
        for (auto& [name, entry] : saved_) registry().add(name, entry.fn, entry.trust);
        startup::reset_users();
    }
    // The logged-in user: his number and his rights digit in this module.
    void user(int level, const char* number) {
        startup::current_user().number = number;
        startup::current_user().rights = std::string(startup::kModuleNumber - 1, '0') + char('0' + level);
    }
    static std::vector<std::string> texts(const std::string& menu) {
        std::vector<std::string> out;
        for (const auto& item : assets::build_menu(menu)) out.push_back(item.text);
        return out;
    }

    std::map<std::string, FunctionEntry> saved_;
    std::map<int, Value> params_;
    assets::ParametersInMemory in_memory_{params_};
};

TEST_F(MenuTree, RightsRuleBlanksItemsButKeepsTheirPlaces) {
    user(6, " 7");
    auto main = assets::build_menu("MENUST");
    ASSERT_EQ(main.size(), 10u);
    EXPECT_EQ(main[0].text, "0 Zakończenie pracy modułu");
    for (size_t i = 1; i < main.size(); ++i) {
        EXPECT_TRUE(main[i].text.empty()) << i;
        EXPECT_FALSE(main[i].help.empty()) << i;
    }
    // The information entry of the administration menu carries no rule.
    auto admin = texts("STADMIN");
    EXPECT_EQ(admin.front(), "0 Powrót");
    EXPECT_EQ(admin.back(), "I Informacja o module");
    EXPECT_TRUE(admin[1].empty());
    // The administrator sees everything whatever his digit; so does a user with level 5.
    user(6, " 0");
    for (const auto& t : texts("MENUST")) EXPECT_FALSE(t.empty());
    user(5, " 7");
    for (const auto& t : texts("MENUST")) EXPECT_FALSE(t.empty());
}

TEST_F(MenuTree, PeriodicMenuNumbersItsItemsAtRunTime) {
    user(0, " 1");
    params_ = {{1, true}, {29, false}, {6, "M"}, {23, false}};
    EXPECT_EQ(
        texts("OKRESOWE"),
        (std::vector<std::string>{"0 Powrót", "1 Zamknięcie okresu", "2 Anulowanie zamknięcia okresu ",
                                  "3 Zamknięcie roku", "4 Anulowanie zamknięcia roku", "5 Inwentaryzacja"}));
    params_ = {{1, false}, {29, false}, {6, "R"}, {23, true}};
    auto all = texts("OKRESOWE");
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all[1], "1 Zatwierdzenie pierwszego BO");
    EXPECT_EQ(all[2], "2 Zamknięcie okresu");
    EXPECT_EQ(all[4], "4 Zamknięcie okresu dla środków zlikwidowanych");
    EXPECT_EQ(all[8], "8 Plan amortyzacji");
    EXPECT_EQ(all[9], "9 Inwentaryzacja");
    params_ = {{1, true}, {29, true}, {6, "R"}, {23, false}};
    EXPECT_EQ(texts("OKRESOWE"), (std::vector<std::string>{"0 Powrót", "1 Zamknięcie okresu",
                                                           "2 Zamknięcie okresu dla środków zlikwidowanych",
                                                           "3 Zamknięcie roku", "4 Inwentaryzacja"}));
}

TEST_F(MenuTree, FundsToggleChangesCodeTablesAndPrintouts) {
    user(0, " 1");
    params_ = {{22, false}};
    auto codes = texts("STADMKODY");
    EXPECT_EQ(codes.size(), 5u);
    EXPECT_EQ(codes.back(), "4 Kartoteka Typów dokumentów");
    EXPECT_EQ(texts("STWYDRMC")[3], "3 Podział amortyzacji");
    params_ = {{22, true}};
    codes = texts("STADMKODY");
    ASSERT_EQ(codes.size(), 6u);
    EXPECT_EQ(codes[4], "4 Kartoteka Funduszy działalności");
    EXPECT_EQ(codes[5], "5 Kartoteka Typów dokumentów");
    EXPECT_EQ(texts("STWYDRMC")[3], "3 Podział amortyzacji ze względu na fundusz");
    EXPECT_EQ(texts("STWYDRROK")[3], "3 Podział amortyzacji ze względu na fundusz");
}

TEST_F(MenuTree, TogglesShowTheirMarksAndPassTheRightsLevel) {
    user(3, " 1");
    params_ = {{24, true}, {32, false}, {22, true}, {23, false}};
    auto parsys = assets::build_menu("STADMPARSYS");
    EXPECT_EQ(parsys[6].text, "6 [X] Numeracja dokumentów w ramach roku");
    EXPECT_EQ(parsys[7].text, "7 [ ] Numer inwentarzowy do prawej");
    EXPECT_EQ(parsys[8].text, "F [X] Obsługa funduszy działalności");
    EXPECT_EQ(parsys[9].text, "P [ ] Obsługa Planu amortyzacji");
    Value passed;
    saved_["RNRINW"] = *registry().find("RNRINW");
    registry().add("RNRINW", [&](Args a) {
        passed = arg(a, 0);
        return Value();
    });
    bool exit = false;
    parsys[7].action(exit, parsys[7].text, 8);
    EXPECT_FALSE(exit);
    EXPECT_TRUE(passed.is_logical());
    EXPECT_FALSE(passed.logical()) << "a user below level 0 may not flip the toggle";
}

TEST_F(MenuTree, ReindexMenusFollowThePlanOption) {
    user(0, " 1");
    params_ = {{23, true}};
    auto with_plan = texts("AD_IND");
    EXPECT_EQ(with_plan[9], "8 Tabele planu amortyzacji");
    EXPECT_EQ(with_plan[10], "9 Dowody księgowe");
    EXPECT_EQ(with_plan.back(), "A Algorytmy");
    params_ = {{23, false}};
    auto without = texts("AD_REORG");
    EXPECT_EQ(without[9], "8 Dowody księgowe");
    EXPECT_EQ(without.size(), with_plan.size() - 1);
    for (const auto& item : assets::build_menu("AD_REORG"))
        EXPECT_EQ(item.help, item.text == "0 Powrót" ? "__POWRÓT" : "AD_INDREORG");
}

TEST_F(MenuTree, ReindexOpensEachTableInTheGivenModeAndRefusesOthers) {
    std::vector<std::string> calls;
    auto record = [&](const char* name) {
        registry().add(name, [&calls, name](Args a) {
            std::string line = name;
            for (const Value& v : a)
                line += " " + (v.is_number() ? std::to_string(static_cast<int>(v.num())) : v.text_or("-"));
            calls.push_back(line);
            return Value(true);
        });
    };
    for (const char* name : {"KORAOPEN", "KORACLOSE", "VEKOPEN", "VEKCLOSE"}) {
        saved_[name] = *registry().find(name);
        record(name);
    }
    test::AlertCapture dialog({}, 1);
    dialog.on_call = [&](Args a) { calls.push_back("MYALERT " + arg(a, 0).text_or()); };
    assets::INDREORG("I", Value(103));
    assets::INDREORG("X", Value::make_array({103, 96}));
    assets::VKINDREORG("R", Value::make_array({"DS", "DT"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"KORAOPEN 103 - I", "KORACLOSE 103",
                                               "MYALERT Błędny parametr funkcji.", "VEKOPEN DS R",
                                               "VEKOPEN DT R", "VEKCLOSE DS", "VEKCLOSE DT"}));
}

TEST(StatusText, PeriodInBrackets) {
    EXPECT_EQ(assets::period_status_text("202403"), "[2024/03]");
    EXPECT_EQ(assets::period_status_text("2024BZ"), "[2024/BZ]");
}

}  // namespace
}  // namespace vk
