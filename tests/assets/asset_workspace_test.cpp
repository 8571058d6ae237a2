// The card register of the asset workspace on the scripted terminal over real workspace tables: what its
// screens show and where it stands after its actions.
#include "assets/asset_workspace.h"

#include <algorithm>
#include <memory>
#include <sstream>

#include "asset_tables.h"
#include "assets/asset_areas.h"
#include "assets/module_params.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "printing/printer_config.h"
#include "screen/register_group.h"
#include "startup/helpers.h"
#include "startup/ini_file.h"
#include "startup/param_store.h"
#include "startup/starter.h"
#include "startup/users.h"

namespace vk::assets {
namespace {

using test::amount;
using test::d;
using test::r;

class Workspace : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        // The installation has its printer list (else the user is asked first to set up the printers).
        const std::optional<Value> printer = printing::WINPRNINITCONFIG(printing::kVirtualPrinter);
        ASSERT_TRUE(printer);
        ASSERT_TRUE(startup::edit_ini_file(startup::kParamValFile, [&](startup::TExtIniFile& ini) {
            ini.WriteArray("SYSTEM", "PRINTERS", Value::make_array({*printer}));
        }));
        for (int n : kWorkspaceTables) open(n);
        forms_on_terminal();
        startup::USER_SYSTEM(14);
        startup::current_user().rights = std::string(25, '0');
        params[1] = Value(true);  // opening balance approved
        params[7] = Value("B");
        add(98, {{"DZIAL", Value("ADM")}, {"NAZWA", Value("Administracja")}});
        add(98, {{"DZIAL", Value("PROD")}, {"NAZWA", Value("Produkcja")}});
        add(104, {{"GRUPA", Value("4910001")}, {"NAZWA", Value("Maszyny")}, {"STAWKA", amount(10)}});
        card("1", "WIERTARKA", "PROD");
        card("2", "BIURKO", "ADM");
        card("3", "SZAFA", "ADM");
    }
    void card(const char* nrinw, const char* name, const char* department, const std::string& opis = "") {
        add(103, {{"NRINW", Value(r(nrinw, 11))}, {"ARCHIWUM", Value(" ")}, {"GRUPA", Value("4910001")},
                  {"NAZWA", Value(name)}, {"STAN", Value(" ")}, {"DATAP", d(2024, 1, 10)}, {"DZIAL", Value(department)},
                  {"RODZAMK", Value("L")}, {"RODZAMP", Value("L")}, {"POKAZ_AMP", Value(true)}, {"OPIS", Value(opis)}});
        add(96, {{"NRINW", Value(r(nrinw, 11))}, {"ROK", Value("2024")}, {"GRUPA", Value("4910001")}});
    }
    // The card register run with the keys, then left; the screens shown (CP852).
    std::vector<std::string> card_register(const std::string& keys) {
        EXPECT_TRUE(UST_EWIST());
        return with_keys(keys + "Esc\n", [] { screen::EWGRDO(Value(-1)); });
    }
    static std::vector<std::string> rows_of(const std::string& screen) {
        std::vector<std::string> rows;
        std::istringstream in(screen);
        for (std::string row; std::getline(in, row);) rows.push_back(row);
        return rows;
    }
};

// The bar's special-functions item opens the workspace's action menu, which ends with the open registers: in the card register and in
// the document register its tab opens.
TEST_F(Workspace, SpecialFunctionsItemOpensTheActionMenu) {
    const struct {
        const char* keys;   // up to the register the item is chosen in
        const char* title;  // that register's title
    } registers[] = {{"", "KARTOTEKA ŚRODKÓW TRWAŁYCH"}, {"F4\n", "EWIDENCJA DOKUMENTÓW"}};
    for (const auto& reg : registers) {
        SCOPED_TRACE(reg.keys);
        const auto screens = card_register(std::string(reg.keys) + "\"F\"\nEsc\nEsc\n");
        size_t menu = 0;
        while (menu < screens.size() && screens[menu].find("Aktywne ewidencje") == std::string::npos) ++menu;
        ASSERT_LT(menu, screens.size()) << "no action menu";
        ASSERT_GE(menu, 1u);
        EXPECT_NE(screens[menu - 1].find(reg.title), std::string::npos) << screens[menu - 1];
        EXPECT_NE(screens[menu].find(reg.title), std::string::npos) << screens[menu];
    }
}

// A user whose level does not allow changes is told so by the card's writing hot keys, and the bar's list of
// functions shows them disabled: its cursor passes them by, from the first key to the printouts.
TEST_F(Workspace, WritingHotKeysTellAUserWithoutTheRightsAndTheFunctionListPassesThemBy) {
    params[1] = Value(false);  // before the opening balance every writing key is there
    std::string rights(25, '0');
    rights[13] = '5';  // this module's level: no adding, updating or deleting
    startup::current_user().rights = rights;
    auto printed = std::make_shared<bool>(false);
    replace("KSTWYDR", [printed](Args) {
        *printed = true;
        return Value();
    });
    card_register("Shift+F7\nCtrl+F7\nCtrl+F8\nAlt+F8\n\"F\"\nDown\nEnter\n");
    EXPECT_EQ(std::count(alerts.begin(), alerts.end(), "Brak uprawnień do wykonania funkcji"), 4);
    EXPECT_TRUE(*printed);
}

// A department restriction shows the department from its first card, and the status line names the order the
// restriction was built on.
TEST_F(Workspace, ADepartmentRestrictionStartsOnItsFirstCard) {
    on_alert = [&](Args a) {
        if (!a.empty() && a[0].text_or() == "Wybierz:") answers.push_front(2);  // "Ograniczenie na dział"
    };
    const auto screens = card_register("\"R\"\n\"ADM\"\nEnter\n");
    const auto rows = rows_of(screens.back());
    ASSERT_GT(rows.size(), 23u);
    EXPECT_NE(rows[4].find("BIURKO"), std::string::npos) << rows[4];
    EXPECT_NE(rows[23].find("kolejność: numer inwentarzowy"), std::string::npos) << rows[23];
}

// After a card is added the register stands on the new card.
TEST_F(Workspace, AfterAddingTheRegisterStandsOnTheNewCard) {
    params[1] = Value(false);  // cards are added before the opening balance
    const auto screens = card_register("\"D\"\nEnter\n\"NOWA\"\nEnter\n\"4910001\"\nEnter\n\"20240115\"\nEnter\n"
                                       "\"20240115\"\nEnter\n\"ADM\"\nEnter\nPgDn\nCtrl+W\nPgDn\nEsc\n");
    const auto rows = rows_of(screens.back());
    ASSERT_GT(rows.size(), 4u);
    EXPECT_NE(rows[4].find("NOWA"), std::string::npos) << rows[4];
}

// Two stations on one installation whose opening balance is not approved: this one stands in the card
// register while the other approves (Shift+F6 here, in a process of its own, writing what the approval
// writes).
class ApprovalElsewhere : public Workspace {
  protected:
    void SetUp() override {
        Workspace::SetUp();
        params[1] = Value(false);
        parameters_in_file();
        // The installation's help table: the bottom line's help asks nothing.
        call_by_name("DBFOPEN", startup::module_help_descriptor(startup::GCFGNS()), "APNC");
        term::bind_key(
            kShiftF6, block_of([](Args) {
                test::parameters_changed_elsewhere([](ModuleParameterSet& p) { p[kStBo - 1] = Value(true); });
                return Value();
            }));
    }
    void TearDown() override {
        term::clear_bindings();
        Workspace::TearDown();
    }
    // Not approved, here and in the file.
    static void not_approved() {
        update_parameters([](ModuleParameterSet& p) {
            p[kStBo - 1] = Value(false);
            return true;
        });
    }
    static bool shown(const std::vector<std::string>& screens, const std::string& text) {
        return std::any_of(screens.begin(), screens.end(),
                           [&](const std::string& s) { return s.find(text) != std::string::npos; });
    }

    static constexpr int kShiftF6 = -15;
};

// Adding and deleting a card and renumbering one are refused with the reason, the cards stay as they were and
// the bar offers neither "Dopisz" nor "Kasuj"; without the approval each goes through.
TEST_F(ApprovalElsewhere, EndsAddingDeletingAndRenumberingCards) {
    const struct {
        const char* name;
        const char* approved;  // the keys after the approval
        const char* control;   // the same without it
        int cards_added;       // by the control
        const char* shown;     // by the control only
    } cases[] = {
        {"add", "\"D\"\n",
         "\"D\"\nEnter\n\"NOWA\"\nEnter\n\"4910001\"\nEnter\n\"20240115\"\nEnter\n\"20240115\"\nEnter\n"
         "\"ADM\"\nEnter\nPgDn\nCtrl+W\nPgDn\nEsc\n",
         1, "DOPISYWANIE ŚRODKA TRWAŁEGO"},
        {"delete", "\"K\"\nUp\nEnter\n", "\"K\"\nUp\nEnter\n", -1, "Kasowanie"},
        // "Następny" after the hot key draws the bar again.
        {"renumber", "Alt+F8\n\"N\"\n", "Alt+F8\nEsc\n\"N\"\n", 0, "Wprowadź zmianę:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        not_approved();
        alerts.clear();
        const test::Rows cards = test::table_rows(test::kKst), years = test::table_rows(test::kRocz);
        auto screens = card_register(std::string("Shift+F6\n") + c.approved);
        EXPECT_EQ(alerts,
                  std::vector<std::string>{
                      "Pierwsze BO zatwierdzono na innym stanowisku;Operacja niemożliwa do przeprowadzenia"});
        EXPECT_FALSE(shown(screens, "DOPISYWANIE ŚRODKA TRWAŁEGO"));
        EXPECT_FALSE(shown(screens, "Wprowadź zmianę:"));
        EXPECT_EQ(screens.back().find("Dopisz"), std::string::npos) << screens.back();
        EXPECT_EQ(screens.back().find("Kasuj"), std::string::npos) << screens.back();
        EXPECT_EQ(test::table_rows(test::kKst), cards);
        EXPECT_EQ(test::table_rows(test::kRocz), years);

        not_approved();
        alerts.clear();
        screens = card_register(c.control);
        EXPECT_TRUE(alerts.empty()) << alerts.front();
        EXPECT_TRUE(shown(screens, c.shown));
        EXPECT_NE(screens.back().find("Dopisz"), std::string::npos) << screens.back();
        EXPECT_EQ(static_cast<int>(test::table_rows(test::kKst, true).size()),
                  static_cast<int>(std::count_if(cards.begin(), cards.end(),
                                                 [](const test::Row& r) { return !r.count("*"); })) +
                      c.cards_added);
    }
}

// An update form opened before the approval (Shift+F6 while it is open) offered what the approval closes: its
// save is refused with the reason and the form comes back from the card as stored, as the approval leaves it.
TEST_F(ApprovalElsewhere, AnUpdateTypedBeforeItIsNotSavedAsTyped) {
    // The card's person, whom the form requires.
    add(97, {{"NREWID", Value("O1")}, {"NAZWISKO", Value("Kowalski Jan")}});
    {
        dbf::AreaScope kst(103);
        dbf::go_top();
        ASSERT_TRUE(dbf::rlock());
        dbf::put("OSOBA", Value("O1"));
        dbf::commit();
        dbf::unlock();
    }
    const auto screens = card_register("\"A\"\nShift+F6\nCtrl+Y\n\"NOWA NAZWA\"\nPgDn\nEsc\n");
    EXPECT_EQ(alerts,
              std::vector<std::string>{"Pierwsze BO zatwierdzono na innym stanowisku;Aktualizacja możliwa "
                                       "tylko w ograniczonym zakresie"});
    // The form shown again: the stored name, the methods no longer offered.
    auto form = std::find_if(screens.rbegin(), screens.rend(), [](const std::string& s) {
        return s.find("rezygnacja z aktualizacji") != std::string::npos;
    });
    ASSERT_NE(form, screens.rend());
    EXPECT_NE(form->find("Nazwa WIERTARKA"), std::string::npos) << *form;
    EXPECT_EQ(form->find("Liniowa]v"), std::string::npos) << *form;
    const test::Rows cards = test::table_rows(test::kKst, true);
    ASSERT_FALSE(cards.empty());
    EXPECT_EQ(cards.front().at("NAZWA"), "WIERTARKA");
}

// Screen 3 shows a description its editor wrapped (a soft line end, character 141, before the line feed) as
// the editor showed it: no stray character.
TEST_F(Workspace, ScreenThreeShowsAWrappedDescriptionAsWrapped) {
    clear(103);
    std::string first;
    for (int i = 0; i < 15; ++i) first += "beta ";
    card("4", "KOPARKA", "PROD", first + "\x8D\n" + "omega");
    const auto screens = card_register("F8\nF8\n");
    const auto rows = rows_of(screens.back());
    ASSERT_GT(rows.size(), 20u);
    EXPECT_EQ(rows[19].find('\x8D'), std::string::npos) << rows[19];
    EXPECT_NE(rows[19].find("beta beta"), std::string::npos) << rows[19];
    EXPECT_NE(rows[20].find("omega"), std::string::npos) << rows[20];
}

}  // namespace
}  // namespace vk::assets
