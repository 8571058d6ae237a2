// The menu tree as one pass builds it: rights, conditional items and their numbering, toggles, status text.
#include <gtest/gtest.h>

#include <map>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "app_init.h"
#include "assets/menus.h"
#include "assets/module_params.h"
#include "platform/calls/registry.h"
#include "startup/starter.h"
#include "startup/users.h"
#include "support/child_process.h"
#include "support/temp_root.h"
#include "asset_tables.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "tables/catalogue.h"
#include "tables/opener.h"

namespace vk {
namespace {

// Each case sets the logged-in user with user() and the parameter values in params_ before
// building a menu, and may change either between builds to see the same menu come out differently.
class MenuTree : public ::testing::Test {
  protected:
    void SetUp() override {
        // A function-local static, so register_all_functions runs once per test process, not once
        // per case.
        static bool registered = false;
        if (!registered) register_all_functions();
        registered = true;
        // Runs before every case, and TearDown resets the users, so no case inherits another's
        // user number or rights.
        startup::USER_SYSTEM(startup::kModuleNumber);
    }
    void TearDown() override { startup::reset_users(); }
    // The logged-in user: his number and his rights digit for this module.
    void user(int level, const char* number) {
        startup::CurrentUser& u = startup::current_user();
        u.number = number;
        // Every module's digit starts as '6', then only this module's digit is set. For example,
        // user(4, " 7") gives a string of 25 characters with '4' at index kModuleNumber - 1.
        u.rights = std::string(25, '6');
        u.rights[startup::kModuleNumber - 1] = static_cast<char>('0' + level);
    }
    // Only the item texts, in menu order, so a blanked item still takes its place in the vector.
    static std::vector<std::string> texts(const std::string& menu) {
        std::vector<std::string> out;
        for (const auto& item : assets::build_menu(menu)) out.push_back(item.text);
        return out;
    }

    std::map<std::string, FunctionEntry> saved_;
    std::map<int, Value> params_;
    // Members are built in declaration order, so params_ exists before in_memory_ is constructed
    // on it. The cases reassign params_ and expect the menus to follow.
    assets::ParametersInMemory in_memory_{params_};
};

TEST_F(MenuTree, RightsRuleBlanksItemsButKeepsTheirPlaces) {
    user(6, " 7");
    auto main = assets::build_menu("MENUST");
    // With rights digit 6, all ten items are still returned. Blanked items keep their indices, so
    // the positions of the others do not shift.
    ASSERT_EQ(main.size(), 10u);
    EXPECT_EQ(main[0].text, "0 Zakończenie pracy modułu");
    for (size_t i = 1; i < main.size(); ++i) {
        EXPECT_TRUE(main[i].text.empty()) << i;
        // A blanked item loses its text but keeps its help.
        EXPECT_FALSE(main[i].help.empty()) << i;
    }
    // The information entry of the administration menu carries no rule.
    auto admin = texts("STADMIN");
    EXPECT_EQ(admin.front(), "0 Powrót");
    EXPECT_EQ(admin.back(), "I Informacja o module");
    EXPECT_TRUE(admin[1].empty());
    // The administrator sees everything whatever his digit; so does a user with level 5.
    for (const auto& [level, number] : {std::pair{6, " 0"}, std::pair{5, " 7"}}) {
        SCOPED_TRACE(number);
        user(level, number);
        const auto all = texts("MENUST");
        EXPECT_EQ(all.size(), main.size());
        for (const auto& t : all) EXPECT_FALSE(t.empty());
    }
}

TEST_F(MenuTree, PeriodicMenuNumbersItsItemsAtRunTime) {
    user(0, " 1");
    // Keys are parameter positions: 1 ST_BO, 29 ST_BLANUL, 6 ST_CZODPIS and 23 ST_DOKAMPL.
    params_ = {{1, true}, {29, false}, {6, "M"}, {23, false}};
    EXPECT_EQ(
        texts("OKRESOWE"),
        (std::vector<std::string>{"0 Powrót", "1 Zamknięcie okresu", "2 Anulowanie zamknięcia okresu ",
                                  "3 Zamknięcie roku", "4 Anulowanie zamknięcia roku", "5 Inwentaryzacja"}));
    // Items that show up or drop out renumber the rest consecutively. "Inwentaryzacja" is 5 here
    // in the first set, 9 in the second and 4 in the third.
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

// A function's way through the menus follows the numbers the menus now give; the request to verify names the
// way, and who may run it to a user who may not.
TEST_F(MenuTree, AWayThroughTheMenusAsTheyAreShown) {
    // menu_path joins the quoted item texts from the top menu down with " > ".
    const std::string verification = "\"A Administracja\" > \"8 Funkcje pomocy\" > \"1 Funkcja weryfikacji\"";
    user(4, " 7");
    params_ = {{1, true}, {29, false}, {6, "M"}, {23, false}};
    EXPECT_EQ(assets::menu_path("WERYFIROCZ"), verification);
    EXPECT_EQ(assets::menu_path("ANULZAMKROK"), "\"7 Operacje okresowe\" > \"4 Anulowanie zamknięcia roku\"");
    params_ = {{1, false}, {29, false}, {6, "R"}, {23, true}};
    // Under these parameters the same function's path uses the number it now has, 7 instead of 4.
    EXPECT_EQ(assets::menu_path("ANULZAMKROK"), "\"7 Operacje okresowe\" > \"7 Anulowanie zamknięcia roku\"");
    params_ = {{1, true}, {29, true}, {6, "M"}, {23, false}};
    // When the item is absent from the menu, the path is the empty string.
    EXPECT_EQ(assets::menu_path("ANULZAMKROK"), "");
    EXPECT_EQ(assets::verification_request(), "Proszę wykonać Funkcję weryfikacji:;" + verification + ".");
    user(5, " 7");
    EXPECT_EQ(assets::verification_request(),
              "Proszę wykonać Funkcję weryfikacji:;" + verification +
                  ".;Może ją wykonać administrator lub użytkownik z poziomem uprawnień 0-4.");
    user(5, " 0");
    EXPECT_EQ(assets::verification_request(), "Proszę wykonać Funkcję weryfikacji:;" + verification + ".");
}

TEST_F(MenuTree, FundsToggleChangesCodeTablesAndPrintouts) {
    user(0, " 1");
    // Position 22 is ST_FUND. Switching it on inserts the funds table at 4 and moves the document
    // types from 4 to 5.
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
    // Positions 24 ST_DOKNUMR, 32 ST_RNRINW, 22 ST_FUND and 23 ST_DOKAMPL. Each mark shows its
    // value as [X] or [ ].
    params_ = {{24, true}, {32, false}, {22, true}, {23, false}};
    auto parsys = assets::build_menu("STADMPARSYS");
    EXPECT_EQ(parsys[6].text, "6 [X] Numeracja dokumentów w ramach roku");
    EXPECT_EQ(parsys[7].text, "7 [ ] Numer inwentarzowy do prawej");
    EXPECT_EQ(parsys[8].text, "F [X] Obsługa funduszy działalności");
    EXPECT_EQ(parsys[9].text, "P [ ] Obsługa Planu amortyzacji");
    // The toggle writes the parameter file only for a user with rights level 0.
    test::TempRoot root("vk-menu-toggle");
    bool exit = false;
    // The third argument is the item's index plus one, as in the action call of the reindex case.
    parsys[7].action(exit, parsys[7].text, 8);
    EXPECT_FALSE(exit);
    EXPECT_FALSE(assets::parameter_file_exists()) << "a user below level 0 may not flip the toggle";
    user(0, " 1");
    parsys[7].action(exit, parsys[7].text, 8);
    ASSERT_TRUE(assets::parameter_file_exists());
    // The menu showed [ ] (false), so the level-0 toggle stores true. The parameter positions are
    // 1-based, hence the - 1.
    EXPECT_TRUE(assets::INICST_MEM()[assets::kStRnrinw - 1].logical_or(false));
}

TEST_F(MenuTree, ReindexMenusFollowThePlanOption) {
    user(0, " 1");
    params_ = {{23, true}};
    // Index 1 holds "W Wszystkie", so from there on an item's label number is one less than its
    // index.
    auto with_plan = texts("AD_IND");
    EXPECT_EQ(with_plan[9], "8 Tabele planu amortyzacji");
    EXPECT_EQ(with_plan[10], "9 Dowody księgowe");
    EXPECT_EQ(with_plan.back(), "A Algorytmy");
    params_ = {{23, false}};
    auto without = texts("AD_REORG");
    EXPECT_EQ(without[9], "8 Dowody księgowe");
    // Without the plan, only the plan-tables entry is gone. Every item, "W" included, keeps the
    // help "AD_INDREORG", apart from Powrót.
    EXPECT_EQ(without.size(), with_plan.size() - 1);
    for (const auto& item : assets::build_menu("AD_REORG"))
        EXPECT_EQ(item.help, item.text == "0 Powrót" ? "__POWRÓT" : "AD_INDREORG");
}

class Reindex : public test::AssetTables {
  protected:
    // Turns a root-relative name such as "\\PLAM2024.dbf" into a host path under the test root.
    static std::filesystem::path at_root(const std::string& name) { return os::to_host("\\" + name); }
    // Creates table n under the file names, closes it and removes its index files.
    void without_indexes(int n, const tables::FileNames* names = nullptr) {
        ASSERT_TRUE(tables::KORAOPEN(n, {}, "AP", names));
        // Closes every table first, so the index files are not held when they are removed.
        dbf::close_all();
        for (const auto& file : index_files(n, names)) std::filesystem::remove(at_root(file));
    }
    static std::vector<std::string> index_files(int n, const tables::FileNames* names = nullptr) {
        // Explicit file names win over the table's descriptor. This is how plan tables get their
        // year-specific index names.
        if (names) return names->ntx;
        std::vector<std::string> files;
        const auto descriptor = tables::KORAFILE(n);
        for (const auto& index : descriptor->indexes) files.push_back(index.file);
        return files;
    }
};

TEST_F(Reindex, EachTableIsOpenedInTheGivenModeThenClosedAndABadModeIsRefused) {
    without_indexes(103);
    const std::vector<std::string> files = index_files(103);
    ASSERT_FALSE(files.empty());
    // An unknown mode only raises the alert. No index is made, as the next loop checks.
    assets::INDREORG("X", Value(103));
    EXPECT_EQ(alerts, (std::vector<std::string>{"Błędny parametr funkcji."}));
    for (const auto& file : files) EXPECT_FALSE(std::filesystem::exists(at_root(file))) << file;
    assets::INDREORG("I", Value::make_array({Value(103)}));
    for (const auto& file : files) EXPECT_TRUE(std::filesystem::exists(at_root(file))) << file;
    // The "I" run adds no alert and leaves table 103 closed after rebuilding it.
    EXPECT_FALSE(dbf::used(103));
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(Reindex, AlgorithmTablesAreOpenedByNameThenClosed) {
    const auto ds = tables::VEKFILE("DS");
    ASSERT_TRUE(ds);
    ASSERT_FALSE(ds->indexes.empty());
    // Opening and closing creates DS and its index files. The loop below then removes only the
    // indexes.
    ASSERT_GT(tables::VEKOPEN("DS", "AP"), 0);
    tables::VEKCLOSE("DS");
    for (const auto& index : ds->indexes) std::filesystem::remove(at_root(index.file));
    assets::VKINDREORG("X", Value::make_array({Value("DS")}));
    assets::VKINDREORG("I", Value::make_array({Value("DS")}));
    EXPECT_EQ(alerts, (std::vector<std::string>{"Błędny parametr funkcji."}));
    for (const auto& index : ds->indexes) EXPECT_TRUE(std::filesystem::exists(at_root(index.file))) << index.file;
    // No work area is left holding DS after the rebuild.
    EXPECT_EQ(tables::ALWORKSCAN("DS"), 0);
}

TEST_F(Reindex, PlanTablesAreTheFilesOfTheFinancialYear) {
    // The processing period 2024/03 lies in the financial year beginning in January 2024.
    const tables::FileNames plam{"PLAM2024.dbf", {"PLM2024.NTX", "PLN2024.NTX"}};
    const tables::FileNames plap{"PLAP2024.dbf", {"PLDP2024.NTX", "PLND2024.NTX"}};
    without_indexes(100, &plam);
    without_indexes(101, &plap);
    assets::INDREORG("I", Value::make_array({100, 101}));
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    for (const auto* names : {&plam, &plap})
        for (const auto& file : names->ntx) EXPECT_TRUE(std::filesystem::exists(at_root(file))) << file;
    // The rebuild does not fall back to a yearless plan table name.
    EXPECT_FALSE(std::filesystem::exists(at_root("PLAM.DBF")));
}

// A financial year without a plan has no plan tables: indexing and reorganising them ask nothing and make no file.
TEST_F(Reindex, AYearWithoutAPlanHasNoPlanTablesToRebuild) {
    for (const char* mode : {"I", "R"}) {
        SCOPED_TRACE(mode);
        assets::INDREORG(mode, Value::make_array({100, 101}));
        EXPECT_EQ(alerts, std::vector<std::string>{});
        for (const char* file : {"PLAM2024.dbf", "PLAP2024.dbf", "PLM2024.NTX", "PLDP2024.NTX"})
            EXPECT_FALSE(std::filesystem::exists(at_root(file))) << file;
    }
}

// "Wszystkie" while another station holds a table: that table's open says why it fails, the others are
// rebuilt, and the run ends saying how many were done and which were not.
TEST_F(Reindex, AllTablesEndWithWhatWasDoneAndWhatNot) {
    startup::USER_SYSTEM(startup::kModuleNumber);
    startup::current_user().rights = std::string(25, '0');
    // With the plan off, the 14 numbered tables opened below plus DS, DT, DR and DA make the 18 of
    // the closing message.
    params[assets::kStDokampl] = Value(false);  // the plan's tables not listed
    for (int n : {103, 96, 91, 92, 93, 104, 98, 97, 102, 99, 105, 106, 94, 95}) open(n);
    for (const char* name : {"DS", "DT", "DR", "DA"}) {
        ASSERT_GT(tables::VEKOPEN(name, "AP"), 0) << name;
        tables::VEKCLOSE(name);
    }
    // This process holds nothing, so only the child's hold can make a table fail.
    dbf::close_all();
    // The file name of the held table, expected at the end of the closing message.
    const std::string held = tables::KORAFILE(test::kRocz)->dbf;
    for (const char* menu : {"AD_REORG", "AD_IND"}) {
        SCOPED_TRACE(menu);
        alerts.clear();
        // reached tells the parent the child holds the table. go_on releases the child after the
        // action has run.
        int reached[2], go_on[2];
        ASSERT_EQ(pipe(reached), 0);
        ASSERT_EQ(pipe(go_on), 0);
        const pid_t other = test::fork_child();
        if (other == 0) {
            char b = 'x';
            // Mode "XP", so the parent's rebuild of this table finds it in use.
            const bool opened = tables::KORAOPEN(test::kRocz, {}, "XP");
            if (write(reached[1], &b, 1) != 1 || read(go_on[0], &b, 1) != 1) _exit(7);
            dbf::close_all();
            test::end_child(opened ? 0 : 1);
        }
        char b = 0;
        // Blocks until the child's open has returned, so the action cannot start before the hold.
        ASSERT_EQ(read(reached[0], &b, 1), 1);
        {
            // Its scope covers only building the menu and running the action, and ends before the
            // child is released.
            test::QuietRetry gives_up;
            const std::vector<assets::MenuItem> items = assets::build_menu(menu);
            ASSERT_GT(items.size(), 1u);
            ASSERT_EQ(items[1].text, "W Wszystkie");
            bool exit = false;
            std::string text = items[1].text;
            items[1].action(exit, text, 2);
        }
        ASSERT_EQ(write(go_on[1], "x", 1), 1);
        int status = 0;
        waitpid(other, &status, 0);
        EXPECT_TRUE(test::exited_with(status, 0));
        for (int fd : {reached[0], reached[1], go_on[0], go_on[1]}) close(fd);
        ASSERT_EQ(alerts.size(), 2u) << alerts.front();
        EXPECT_NE(alerts[0].find("zbiór jest używany"), std::string::npos) << alerts[0];
        // 17 of 18: every table except the held one was done, and the held one is named after
        // "Pominięte".
        EXPECT_EQ(alerts[1], std::string(menu == std::string("AD_REORG") ? "Reorganizacja zakończona"
                                                                          : "Indeksowanie zakończone") +
                                 ": 17 z 18 zbiorów.;Pominięte (zbiór używany lub błąd):;" + held);
    }
}

TEST(StatusText, PeriodInBrackets) {
    // The year, a slash, then the last two characters, whether a month or "BZ". For example,
    // "202403" gives "[2024/03]".
    EXPECT_EQ(assets::period_status_text("202403"), "[2024/03]");
    EXPECT_EQ(assets::period_status_text("2024BZ"), "[2024/BZ]");
}

}  // namespace
}  // namespace vk
