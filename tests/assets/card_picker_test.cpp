// The asset picker, the pick lists of cards and codes and the quick adding of a code from a field, on the
// scripted terminal over real workspace tables.
#include "assets/card_picker.h"

#include <filesystem>
#include <functional>
#include <memory>

#include "asset_tables.h"
#include "assets/asset_workspace.h"
#include "assets/code_lookups.h"
#include "platform/dbf/dbf.h"
#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "startup/alert_by_name.h"
#include "test_files.h"

namespace vk::assets {
namespace {

using test::r;

class CardPicker : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        for (int n : kWorkspaceTables) open(n);
        forms_on_terminal();
    }

    void card(const std::string& nr, const char* archive, const char* name) {
        add(103, {{"NRINW", Value(r(nr, 11))}, {"ARCHIWUM", Value(archive)}, {"NAZWA", Value(name)},
                  {"GRUPA", Value("4910001")}});
    }

    // Runs fn on the scripted terminal with the keys (one a line); the screens shown, in UTF-8.
    std::vector<std::string> with_keys(const std::string& keys, const std::function<void()>& fn) {
        const auto screens = std::filesystem::temp_directory_path() /
                             ("vk-picker-" + std::to_string(::getpid()) + ".txt");
        auto script = std::make_unique<term::ScriptedBackend>();
        script->add_keys(keys);
        script->record_screens(screens.string());
        term::set_backend(std::move(script));
        try {
            fn();
        } catch (const term::InputExhausted&) {
            ADD_FAILURE() << "the keys ran out";
        }
        term::set_backend(std::make_unique<term::ScriptedBackend>());
        std::vector<std::string> out;
        for (const std::string& shown : test::recorded_screens(screens)) out.push_back(text::utf8_to_cp852(shown));
        std::filesystem::remove(screens);
        if (getenv("VK_DUMP")) for (auto& x : out) fprintf(stderr, "%s\n=====\n", x.c_str());
        return out;
    }

    static std::string current(const char* field) {
        dbf::AreaScope a(103);
        return dbf::eof() ? "" : std::string(text::rtrim(dbf::get(field).text_or()));
    }
};

TEST_F(CardPicker, EmptyTableStopsThePicker) {
    card("1", "T", "TOKARKA");  // a liquidated card only
    EXPECT_FALSE(KTO());
    EXPECT_EQ(alerts, (std::vector<std::string>{"W kartotece brak środków trwałych"}));
}

TEST_F(CardPicker, NumberOrNameFindsTheActiveCard) {
    card("1", " ", "WIERTARKA");
    card("2", " ", "FREZARKA");
    card("3", "T", "TOKARKA");
    bool chosen = false;
    with_keys("\"2\"\nEnter\nEnter\n", [&] { chosen = KTO(); });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(current("NAZWA"), "FREZARKA");

    // A name typed: the card of that name.
    with_keys("Enter\n\"WIER\"\nEnter\n", [&] { chosen = KTO(); });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(current("NAZWA"), "WIERTARKA");

    // The number of a liquidated card is not among the active ones: the number list opens on the active cards.
    std::vector<std::string> screens = with_keys("\"3\"\nEnter\nEnter\nEnter\n", [&] { chosen = KTO(); });
    bool listed = false;
    for (const std::string& s : screens) listed = listed || s.find("Podpowiedź dla pola Nr Inwentarzowy:") != std::string::npos;
    EXPECT_TRUE(listed);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(current("ARCHIWUM"), "");
}

TEST_F(CardPicker, PickListsPutTheChosenCodeIntoTheField) {
    add(98, {{"DZIAL", Value("ADM")}, {"NAZWA", Value("Administracja")}});
    add(98, {{"DZIAL", Value("PROD")}, {"NAZWA", Value("Produkcja")}});
    add(104, {{"GRUPA", Value("4910001")}, {"NAZWA", Value("Koparki")}});
    const auto held = std::make_shared<Value>(Value("PROD  "));
    const Value field = startup::alert_get(held, {.picture = "@!"});
    std::vector<std::string> screens = with_keys("Up\nEnter\n", [&] { EXPECT_TRUE(ZDZIALYDZIAL(field)); });
    ASSERT_FALSE(screens.empty());
    EXPECT_NE(screens[0].find("Podpowiedź dla pola Dział:"), std::string::npos);
    EXPECT_NE(screens[0].find("DZIAŁ  NAZWA"), std::string::npos);
    EXPECT_EQ(held->text_or(), "ADM   ");  // the list starts on the field's PROD

    const auto group = std::make_shared<Value>(Value("       "));
    const Value group_field = startup::alert_get(group, {.picture = "@R !99-9999"});
    with_keys("Enter\n", [&] { EXPECT_TRUE(ZKRST1GRUPA(group_field)); });
    EXPECT_EQ(group->text_or(), "4");
}

TEST_F(CardPicker, QuickAddOfADepartmentWritesTheNewCodeIntoTheField) {
    add(98, {{"DZIAL", Value("ADM")}, {"NAZWA", Value("Administracja")}});
    const auto held = std::make_shared<Value>(Value("MAGAZ "));
    const Value field = startup::alert_get(held, {.picture = "@!"});
    // A code already used is refused; then a new one is taken.
    with_keys("\"ADM\"\nEnter\nCtrl+Y\n\"MAG\"\nEnter\nEnter\n",
              [&] { EXPECT_TRUE(ADDFROMGET(0, field, "Magazyn")); });
    // The field (six characters, as the department field) holds the new code.
    EXPECT_EQ(alerts, (std::vector<std::string>{"Taki kod już istnieje"}));
    EXPECT_EQ(held->text_or(), "MAG   ");
    EXPECT_EQ(CZYTAJKOD(0, "MAG", 7), "MAGAZYN");

    // Esc adds nothing and leaves the field as typed.
    const auto other = std::make_shared<Value>(Value("Kuchnia"));
    const Value other_field = startup::alert_get(other, {.picture = "@!"});
    with_keys("\"KUCH\"\nEsc\n", [&] { EXPECT_FALSE(ADDFROMGET(0, other_field, "Kuchnia")); });
    EXPECT_EQ(other->text_or(), "Kuchnia");
    EXPECT_EQ(CZYTAJKOD(0, "KUCH", 1), "?");
}

}  // namespace
}  // namespace vk::assets
