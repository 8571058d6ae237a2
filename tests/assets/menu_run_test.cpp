// The module run end to end on the scripted terminal: frame, main menu, submenus, the leave question and the
// start register.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app_init.h"
#include "asset_tables.h"
#include "assets/menus.h"
#include "assets/module_params.h"
#include "platform/calls/registry.h"
#include "platform/os/paths.h"
#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "platform/vars/variables.h"
#include "printing/printer_config.h"
#include "screen/form_reader.h"
#include "startup/ini_file.h"
#include "startup/param_store.h"
#include "startup/starter.h"
#include "support/scripted_run.h"
#include "platform/calls/registry.h"
#include "startup/users.h"
#include "support/temp_root.h"
#include "tables/install_tables.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

using test::utf8;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A block that runs a C++ callback: bound to a key, it looks at the world in the middle of a run.
class Probe : public Block {
  public:
    explicit Probe(std::function<void()> fn) : fn_(std::move(fn)) {}
    Value call(Args) override {
        fn_();
        return Value();
    }

  private:
    std::function<void()> fn_;
};

struct Replay {
    std::vector<std::string> screens;  // the screen at every wait for input (UTF-8)
    int status = -1;                   // exit status, -1 when the keys ran out first
};

class ModuleRun : public ::testing::Test {
  protected:
    void SetUp() override {
        root_.emplace("vk-menu");
        reset_program_state();
        // The login and the set choice are tested on their own: here the administrator is in and the set chosen.
        tables::create_table_files(startup::kUsersTable);
        startup::set_login([](bool, int, const Value&, const Value&) {
            startup::current_user().ident = "ADMIN";
            startup::current_user().rights = std::string(20, '0');
            return true;
        });
        assets::set_set_chooser([](bool, bool) { return true; });
        // Every installation holds the module's help table; without it the start-up asks whether to create it.
        call_by_name("DBFOPEN", startup::module_help_descriptor("DeZIR"), "APNC");
        // The data set has its module parameters: no first-use dialog.
        assets::ZAPST_MEM(assets::INICST_MEM());
        // The installation has its printer list: a user without one is asked first to set up the machine's
        // printers.
        const std::optional<Value> printer = printing::WINPRNINITCONFIG(printing::kVirtualPrinter);
        ASSERT_TRUE(printer);
        ASSERT_TRUE(startup::edit_ini_file(startup::kParamValFile, [&](startup::TExtIniFile& ini) {
            ini.WriteArray("SYSTEM", "PRINTERS", Value::make_array({*printer}));
        }));
    }
    void TearDown() override {
        term::set_backend(std::make_unique<term::ScriptedBackend>());
        assets::set_set_chooser({});
        reset_program_state();
        root_.reset();
    }

    Replay run(const std::string& keys) {
        auto script = std::make_unique<term::ScriptedBackend>();
        script->add_keys(keys);
        const fs::path screens = root_->path() / "screens.txt";
        script->record_screens(screens.string());
        term::set_backend(std::move(script));
        Replay r;
        try {
            assets::ST();
        } catch (const startup::ProgramExit& e) {
            r.status = e.status;
        } catch (const term::InputExhausted&) {
        }
        std::string all = read_file(screens);
        size_t pos = 0, end;
        while ((end = all.find("\f\n", pos)) != std::string::npos) {
            r.screens.push_back(all.substr(pos, end - pos));
            pos = end + 2;
        }
        return r;
    }

    fs::path start_register() const { return root_->install() / "RejStart.ini"; }

    std::optional<test::TempRoot> root_;
};

TEST_F(ModuleRun, MainMenuShowsFrameAndTenItemsAndEscAsksToLeave) {
    Replay r = run("Esc\n\"N\"\nEsc\nEnter\n");
    ASSERT_EQ(r.status, 0);
    ASSERT_GE(r.screens.size(), 4u);
    const std::string& menu = r.screens[0];
    SCOPED_TRACE(menu);
    EXPECT_NE(menu.find(utf8("VeK ST")), std::string::npos);
    EXPECT_NE(menu.find(utf8("Środki Trwałe")), std::string::npos);
    EXPECT_NE(menu.find(utf8("»VeK s.c.«")), std::string::npos);
    for (const char* item : {"0 Zakończenie pracy modułu", "1 Kartoteka środków trwałych i WNP",
                             "2 Środki zlikwidowane w ubiegłych latach", "3 Kartoteki dodatkowe",
                             "4 Obsługa dokumentów", "5 Obsługa dekretów", "6 Wydruki", "7 Operacje okresowe",
                             "8 Wybór oddziału/zestawu danych", "A Administracja"})
        EXPECT_NE(menu.find(utf8(item)), std::string::npos) << item;
    // Esc asks the question; "N" keeps the menu; Esc and Enter ("Tak") end.
    EXPECT_NE(r.screens[1].find(utf8("Koniec pracy modułu VeK ST ?")), std::string::npos);
    EXPECT_EQ(r.screens[2].find(utf8("Koniec pracy modułu VeK ST ?")), std::string::npos);
    EXPECT_NE(r.screens[2].find(utf8("6 Wydruki")), std::string::npos);
}

TEST_F(ModuleRun, StartRegisterHoldsTheRunAndLosesItOnLeaving) {
    std::string during;
    // Shift+F6: F2-F12 carry the user's key macros.
    term::bind_key(-15,
                   Value(BlockRef(std::make_shared<Probe>([&] { during = read_file(start_register()); }))));
    Replay r = run("Shift+F6\nEsc\nEnter\n");
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(during.find(std::to_string(::getpid()) + "-"), std::string::npos) << during;
    EXPECT_NE(during.find("=ADMIN"), std::string::npos);
    EXPECT_EQ(read_file(start_register()).find(std::to_string(::getpid()) + "-"), std::string::npos);
}

TEST_F(ModuleRun, EverySubmenuOpensWithReturnFirstAndClosesOnEsc) {
    struct Case {
        const char* key;
        const char* first_item;
    } cases[] = {{"3", "1 Ubezpieczenia"},          {"4", "1 Wszystkie"},       {"5", "1 Dowody księgowe"},
                 {"6", "1 Wydruki z kartoteki ST"}, {"7", "Zamknięcie okresu"}, {"A", "1 Parametry systemu"}};
    for (const auto& c : cases) {
        SetUp();
        Replay r = run(std::string("\"") + c.key + "\"\nEsc\nEsc\nEnter\n");
        ASSERT_EQ(r.status, 0) << c.key;
        ASSERT_GE(r.screens.size(), 3u);
        const std::string& sub = r.screens[1];
        const size_t back = sub.find(utf8("0 Powrót"));
        const size_t first = sub.find(utf8(c.first_item));
        ASSERT_NE(back, std::string::npos) << c.key;
        ASSERT_NE(first, std::string::npos) << c.key;
        EXPECT_LT(back, first) << c.key;
        EXPECT_EQ(r.screens[2].find(utf8("0 Powrót")), std::string::npos) << c.key;
        EXPECT_NE(r.screens[3].find(utf8("Koniec pracy modułu")), std::string::npos) << c.key;
    }
}

TEST_F(ModuleRun, AnItemWhoseFunctionIsNotBuiltSaysSo) {
    registry().remove("BCFGINFO");  // as if the about box were not built yet
    ASSERT_FALSE(registry().exists("BCFGINFO"));
    Replay r = run("\"A\"\n\"I\"\n");  // A Administracja, I Informacja o module
    ASSERT_FALSE(r.screens.empty());
    EXPECT_NE(r.screens.back().find("Funkcja nie zaimplementowana"), std::string::npos) << r.screens.back();
}

TEST_F(ModuleRun, TheAboutBoxShowsTheModuleAndLibraryVersions) {
    Replay r = run("\"A\"\n\"I\"\n");  // A Administracja, I Informacja o module
    ASSERT_FALSE(r.screens.empty());
    const std::string& box = r.screens.back();
    for (const char* line : {"Moduł: Środki Trwałe", "wersja 12.825.0001", "Wersja bibliotek (VeK):",
                             "Wersja bibliotek (KMW): 825.015 20.12.22 12:16"})
        EXPECT_NE(box.find(utf8(line)), std::string::npos) << line << "\n" << box;
}

TEST_F(ModuleRun, MenuMemoryToggleRedrawsWithoutRunningTheItem) {
    // Item 8 asks for the branch and set anew.
    int runs = 0;
    assets::set_set_chooser([&](bool use_last, bool) {
        if (!use_last) ++runs;
        return true;
    });
    Replay r = run("End\nUp\nCtrl+F10\nEnter\nEsc\nEnter\n");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(runs, 1) << "Ctrl+F10 rebuilt the menu; only the Enter after it ran the item";
    EXPECT_TRUE(vars().get("MEMMEMO").logical_or(false));
}

// Another station approves the opening balance and closes a period while this one shows its main menu
// (Shift+F6 here, in a process of its own, writing what the approval and the close write): the next menu says
// that the period moved, shows it in the title, and the periodic operations no longer offer the approval.
TEST_F(ModuleRun, MenusFollowWhatAnotherStationApprovedAndClosed) {
    const std::string before = assets::STMEM(assets::kStRm, true).text(), after = before.substr(0, 4) + "02";
    term::bind_key(-15, Value(BlockRef(std::make_shared<Probe>([&] {
        test::parameters_changed_elsewhere([&](assets::ModuleParameterSet& p) {
            p[assets::kStBo - 1] = Value(true);
            p[assets::kStRm - 1] = Value(after);
        });
    }))));
    // "7" and back, the other station's work, "7" again: the message (Enter), the menu; then the end.
    Replay r = run("\"7\"\nEsc\nShift+F6\n\"7\"\nEnter\nEsc\nEsc\nEnter\n");
    term::clear_bindings();
    ASSERT_EQ(r.status, 0);
    const std::string approval = utf8("1 Zatwierdzenie pierwszego BO"),
                      told = utf8("Okres przetwarzania zmieniono na innym stanowisku:");
    auto first_showing = [&](const std::string& text, size_t from = 0) {
        while (from < r.screens.size() && r.screens[from].find(text) == std::string::npos) ++from;
        return from;
    };
    const size_t first_menu = first_showing(approval), message = first_showing(told);
    ASSERT_LT(first_menu, r.screens.size());
    EXPECT_NE(r.screens[first_menu].find("[" + before.substr(0, 4) + "/" + before.substr(4) + "]"),
              std::string::npos);
    ASSERT_LT(message, r.screens.size());
    EXPECT_LT(first_menu, message);
    EXPECT_NE(r.screens[message].find(utf8("dotychczasowy " + before.substr(0, 4) + "/" + before.substr(4) +
                                           ", obecny " + after.substr(0, 4) + "/" + after.substr(4) + ".")),
              std::string::npos)
        << r.screens[message];
    const std::string& second_menu = r.screens.at(message + 1);
    EXPECT_NE(second_menu.find(utf8("1 Zamknięcie okresu")), std::string::npos) << second_menu;
    EXPECT_EQ(second_menu.find(approval), std::string::npos) << second_menu;
    EXPECT_NE(second_menu.find("[" + after.substr(0, 4) + "/" + after.substr(4) + "]"), std::string::npos)
        << second_menu;
}

}  // namespace
}  // namespace vk
