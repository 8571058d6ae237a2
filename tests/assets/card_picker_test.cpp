// The asset picker, the pick lists of cards and codes and the quick adding of a code from a field, on the
// scripted terminal over real workspace tables.
#include "assets/card_picker.h"

#include <filesystem>
#include <functional>
#include <memory>

#include "asset_tables.h"
#include "assets/asset_areas.h"
#include "assets/asset_workspace.h"
#include "assets/card_search.h"
#include "assets/code_lookups.h"
#include "assets/module_params.h"
#include "screen/get_field.h"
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
                  {"GRUPA", Value("4910001")}, {"DATAP", test::d(2024, 1, 15)}, {"DATAN", test::d(2024, 1, 10)},
                  {"DZIAL", Value("PROD")}, {"OSOBA", Value("     1")}});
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

    // The number of a liquidated card is not among the active ones: the number list opens on the active cards,
    // their groups shown with the group's picture.
    std::vector<std::string> screens = with_keys("\"3\"\nEnter\nEnter\nEnter\n", [&] { chosen = KTO(); });
    bool listed = false;
    for (const std::string& s : screens) {
        if (s.find("Podpowiedź dla pola Nr Inwentarzowy:") == std::string::npos) continue;
        listed = true;
        EXPECT_NE(s.find("WIERTARKA" + std::string(41, ' ') + "491-0001"), std::string::npos) << s;
    }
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

// The next person number follows the last one in number order and starts again at 1 after 999999; the
// person's quick add proposes it in its lookup.
TEST_F(CardPicker, QuickAddOfAPersonProposesTheNextNumber) {
    EXPECT_EQ(GENNREW(), "     1");
    add(97, {{"NREWID", Value("     9")}, {"NAZWISKO", Value("Nowak Jan")}});
    add(97, {{"NREWID", Value("    12")}, {"NAZWISKO", Value("Kowalski Jan")}});
    EXPECT_EQ(GENNREW(), "    13");

    const auto held = std::make_shared<Value>(Value("Nowy Adam" + std::string(27, ' ')));
    const Value field = startup::alert_get(held, {.picture = "@!@S36"});
    std::vector<std::string> screens =
        with_keys("Tab\nEnter\n", [&] { EXPECT_TRUE(ADDFROMGET(2, field, "Nowy Adam")); });
    ASSERT_FALSE(screens.empty());
    EXPECT_NE(screens.back().find("NR EW.         NAZWA"), std::string::npos);
    EXPECT_EQ(held->text_or().substr(0, 6), "    13");
    EXPECT_EQ(CZYTAJOS("    13", 9), "NOWY ADAM");

    add(97, {{"NREWID", Value("999999")}, {"NAZWISKO", Value("Ostatni")}});
    EXPECT_EQ(GENNREW(), "     1");
}

// A document type added from a field: without a class the class is chosen from the seven and the type and kind
// go back; with one, the class stays and is written back in front; the posting symbol has the algorithms' list.
TEST_F(CardPicker, QuickAddOfADocumentTypeTakesItsClass) {
    registry().add("ZALG", [](Args a) {
        put_field_value(arg(a, 0), Value("AMORT"));
        return Value();
    });
    const auto held = std::make_shared<Value>(Value("PT02"));
    const Value field = startup::alert_get(held, {.picture = "@!"});
    std::vector<std::string> screens = with_keys("Tab\nDown\nEnter\nDown\n\"ROZCHOD RECZNY\"\nEnter\nTab\nEnter\nEnter\n",
                                                 [&] { EXPECT_TRUE(ADDFROMGET(3, field, "PT02")); });
    EXPECT_EQ(held->text_or(), "PT02");
    {
        dbf::AreaScope types(99);
        dbf::set_order(1);
        ASSERT_TRUE(dbf::seek(Value("PT02")));
        EXPECT_EQ(dbf::get("KLASA").text_or(), "RO");
        EXPECT_EQ(dbf::get("NAZWA").text_or(), "ROZCHOD RECZNY      ");
        EXPECT_EQ(dbf::get("SYMBOP").text_or(), "AMORT     ");
    }
    EXPECT_EQ(CZYTAJTYPD("PT02"), "ROZCHOD RECZNY      ");

    const auto with_class = std::make_shared<Value>(Value("PRPT03"));
    const Value class_field = startup::alert_get(with_class, {.picture = "@!"});
    screens = with_keys("\"PRZYJECIE\"\nEnter\nEnter\nEnter\n",
                        [&] { EXPECT_TRUE(ADDFROMGET(3, class_field, "PRPT03", "PR")); });
    bool class_shown = false;
    for (const std::string& s : screens) class_shown = class_shown || s.find("Przyjęcie") != std::string::npos;
    EXPECT_TRUE(class_shown);
    EXPECT_EQ(with_class->text_or(), "PRPT03");
    dbf::AreaScope types(99);
    dbf::set_order(1);
    ASSERT_TRUE(dbf::seek(Value("PT03")));
    EXPECT_EQ(dbf::get("KLASA").text_or(), "PR");
}

// A type and kind that exist (of another class, so not offered in a register of one class) are refused before
// the dialog, as the other codes' quick adds refuse theirs: the table's key stays unique.
TEST_F(CardPicker, QuickAddOfAnExistingDocumentTypeIsRefused) {
    add(99, {{"TYPDOK", Value("KB")},
             {"RODZAJ", Value("01")},
             {"KLASA", Value("KB")},
             {"NAZWA", Value("KOREKTA BIEGLEGO")}});
    const struct {
        const char* typed;
        const char* klass;
    } cases[] = {{"KUKB01", "KU"}, {"KB01", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        alerts.clear();
        const auto held = std::make_shared<Value>(Value(c.typed));
        const Value field = startup::alert_get(held, {.picture = "@!"});
        // Enough keys to confirm the dialog, were it opened.
        with_keys("Enter\nEnter\nEnter\nEnter\nEnter\nEnter\n",
                  [&] { EXPECT_FALSE(ADDFROMGET(3, field, c.typed, c.klass)); });
        EXPECT_EQ(alerts, (std::vector<std::string>{"Taki kod już istnieje"}));
        EXPECT_EQ(held->text_or(), c.typed);
        dbf::AreaScope types(99);
        int rows = 0;
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) rows += dbf::get("TYPDOK").text_or() == "KB";
        EXPECT_EQ(rows, 1);
    }
}

// The card search through the common dialog: by a number range, by a name (the records of a key are taken in
// the order's sequence, wherever they lie in the table), by a group range and by receipt dates picked from the
// list of the cards' dates; the found card made current.
TEST_F(CardPicker, SearchFindsCardsByNumberNameAndRanges) {
    card("1", " ", "WIERTARKA");
    card("2", " ", "FREZARKA");
    card("3", "T", "FREZARKA STARA");
    card("14", " ", "TOKARKA NOWA");
    add(103, {{"NRINW", Value(r("15", 11))}, {"ARCHIWUM", Value(" ")}, {"NAZWA", Value("PRASA")},
              {"GRUPA", Value("5010001")}, {"DATAP", test::d(2023, 6, 30)}});
    const struct {
        const char* keys;
        const char* found;
    } cases[] = {
        {"\"14\"\nEnter\n\"14\"\nPgDn\n", "TOKARKA NOWA"},
        {"Down\nDown\n\"FREZ\"\nPgDn\n", "FREZARKA"},
        {"Down\nDown\n\"TOKARKA NOWA\"\nPgDn\n", "TOKARKA NOWA"},
        {"Down\nDown\nDown\n\"5\"\nPgDn\n", "PRASA"},
        // both receipt dates taken from the list of dates (the earliest first)
        {"Down\nDown\nDown\nDown\nDown\nDown\nDown\nDown\nTab\nEnter\nDown\nTab\nEnter\nPgDn\n", "PRASA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        forget_search_entries();
        {
            dbf::AreaScope kst(103);
            dbf::go_top();
        }
        with_keys(c.keys, [&] { EXPECT_TRUE(SZUKST(CardKind::Active)); });
        EXPECT_EQ(current("NAZWA"), c.found);
    }
    EXPECT_EQ(alerts, std::vector<std::string>{});
}

// The group fields of the card search look up the groups found on the kind's cards (in group order, each with
// its card), not the classification list; the chosen card's group goes into the field.
TEST_F(CardPicker, SearchGroupLookupListsTheCardsGroups) {
    add(104, {{"GRUPA", Value("1010001")}, {"NAZWA", Value("Budynki")}});  // on no card
    card("1", " ", "WIERTARKA");
    card("2", " ", "FREZARKA");
    add(103, {{"NRINW", Value(r("3", 11))}, {"ARCHIWUM", Value("T")}, {"NAZWA", Value("PIŁA")},
              {"GRUPA", Value("6010001")}});
    add(103, {{"NRINW", Value(r("15", 11))}, {"ARCHIWUM", Value(" ")}, {"NAZWA", Value("PRASA")},
              {"GRUPA", Value("5010001")}});
    forget_search_entries();
    // "Grupa od:" looked up, the third row (PRASA's group) chosen; "do:" keeps its default.
    const std::vector<std::string> screens =
        with_keys("Down\nDown\nDown\nTab\nDown\nDown\nEnter\nPgDn\n", [&] { EXPECT_TRUE(SZUKST(CardKind::Active)); });
    EXPECT_EQ(current("NAZWA"), "PRASA");
    const std::string title = "Podpowiedź dla pola Grupa:";
    const std::string* list = nullptr;
    for (const std::string& s : screens)
        if (s.find(title) != std::string::npos) list = &s;
    ASSERT_NE(list, nullptr);
    for (const char* shown : {"491-0001", "WIERTARKA", "FREZARKA", "501-0001"})
        EXPECT_NE(list->find(shown), std::string::npos) << shown << "\n" << *list;
    for (const char* hidden : {"101-0001", "601-0001"}) EXPECT_EQ(list->find(hidden), std::string::npos) << hidden;
    EXPECT_EQ(alerts, std::vector<std::string>{});
}

// The card search hands the common search dialog its fields: values keyed with the kind's archive flag, the
// restricted department in place of the typed one, and the chosen order kept for the next search.
TEST_F(CardPicker, SearchGivesTheCommonDialogKeyedFields) {
    std::vector<std::string> conditions;
    set_card_search_dialog([&](const screen::SearchDialog& dialog, int) {
        const Value gets = dialog.fields, descriptions = dialog.descriptions;
        EXPECT_EQ(gets.size(), descriptions.size());
        EXPECT_EQ(dialog.order_keys.size(), 8u);  // the eight orders
        EXPECT_EQ(dialog.area, table_area("KST"));
        conditions.clear();
        for (size_t i = 1; i <= descriptions.size(); ++i) {
            const Value d = descriptions.at(i);
            const Value transform = d.at(8);
            std::string text = screen::get_of(gets.at(i))->var_get().text_or();
            if (transform.is_array()) text = screen::call_block(transform.at(2), {Value(text), transform.at(1)}).text_or();
            conditions.push_back(d.at(1).text_or() + "=" + text);
        }
        return screen::SearchOutcome{true, {}, 3};
    });
    EXPECT_TRUE(SZUKST(CardKind::Liquidated));
    EXPECT_EQ(conditions[0], "ARCHIWUM+NRINW=T" + std::string(11, ' '));
    EXPECT_EQ(conditions[2], "ARCHIWUM+NAZWA=T" + std::string(55, ' '));
    EXPECT_EQ(conditions[6], "OSOBA=" + std::string(6, ' '));

    CONTAINER(4, Value::make_array({Value("PROD"), Value(1)}));
    set_card_search_dialog([&](const screen::SearchDialog& dialog, int order) {
        EXPECT_EQ(order, 3);  // the order chosen last time
        const Value d = dialog.descriptions.at(6);
        conditions = {screen::call_block(d.at(8).at(2), {Value("ADM   "), d.at(8).at(1)}).text_or()};
        return screen::SearchOutcome{false, {}, 3};
    });
    EXPECT_FALSE(SZUKST(CardKind::Active));
    EXPECT_EQ(conditions, (std::vector<std::string>{" PROD"}));
    CONTAINER(4, Value::make_array({Value(), Value()}));
    set_card_search_dialog({});
}

// The card search's result browse over many cards: the heading row shows the headings of the columns drawn
// and nothing else after End, Ctrl+Right, Ctrl+End and Home, whatever stood there before.
TEST_F(CardPicker, SearchResultsHeadingRowShowsTheColumnsDrawn) {
    for (int i = 1; i <= 30; ++i) card(std::to_string(i), " ", ("SPRĘŻARKA " + std::to_string(i)).c_str());
    const struct {
        const char* key;
        const char* headings;  // the heading row, its runs of blanks made one
    } steps[] = {
        {"", "NR INW NAZWA GRUPA"},
        {"End", "GRUPA DZIAŁ OSOBA DATA PRZYJ DATA NABYCIA DATA LIKW"},
        {"Ctrl+Right", "DZIAŁ OSOBA DATA PRZYJ DATA NABYCIA DATA LIKW"},
        {"Ctrl+End", "DATA LIKW"},
        {"Home", "NR INW NAZWA GRUPA"},
    };
    std::string keys = "PgDn\n";
    for (const auto& step : steps)
        if (*step.key) keys += std::string(step.key) + "\n";
    forget_search_entries();
    const std::vector<std::string> screens = with_keys(keys + "Esc\nEsc\n", [&] { SZUKST(CardKind::Active); });
    std::vector<std::string> rows;
    for (const std::string& screen : screens) {
        const size_t title = screen.find("Wybierz pozycję");
        if (title == std::string::npos) continue;
        const size_t from = screen.find('\n', title) + 1;
        const std::string row = screen.substr(from + 1, screen.find('\n', from) - from - 2);  // inside the frame
        std::string words;
        for (const char ch : row)
            if (ch != ' ' || (!words.empty() && words.back() != ' ')) words += ch;
        rows.push_back(std::string(text::rtrim(words)));
    }
    ASSERT_EQ(rows.size(), std::size(steps));
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], steps[i].headings) << "after " << steps[i].key;
}

// In the result browse, in name order, typing a name finds the card under the kind's archive flag; a name
// pattern with a leading literal finds the cards its literal finds, filtered by the pattern.
TEST_F(CardPicker, SearchResultsFindTypedNamesAndPatterns) {
    for (int i = 1; i <= 12; ++i) {
        const std::string name = (i % 2 ? "SAMOCHÓD OSOBOWY " : "PLIK SERWEROWY ") + std::to_string(i);
        card(std::to_string(i), " ", name.c_str());
    }
    card("13", " ", "SANKI");  // "S*" but not "SAMOCH?D*"
    for (int i = 1; i <= 3; ++i) card(std::to_string(20 + i), "T", ("PLIK ARCHIWALNY " + std::to_string(i)).c_str());
    const struct {
        CardKind kind;
        const char* name;    // the name field, typed
        const char* browse;  // the keys in the result browse before Enter
        const char* found;
    } cases[] = {
        {CardKind::Active, "", "\"PLIK SERWEROWY 4\"", "PLIK SERWEROWY 4"},
        {CardKind::Active, "", "\"SAMOCH\"", "SAMOCHÓD OSOBOWY 1"},
        {CardKind::Liquidated, "", "\"PLIK ARCHIWALNY 2\"", "PLIK ARCHIWALNY 2"},
        {CardKind::Active, "S*", "Ctrl+PgUp", "SAMOCHÓD OSOBOWY 1"},
        {CardKind::Active, "S*", "Ctrl+PgDn", "SANKI"},
        {CardKind::Active, "SAMOCH?D*", "Ctrl+PgDn", "SAMOCHÓD OSOBOWY 9"},
        {CardKind::Active, "P*", "Ctrl+PgDn", "PLIK SERWEROWY 8"},
        {CardKind::Active, "PLIK SERWEROWY 1*", "Ctrl+PgDn", "PLIK SERWEROWY 12"},
        {CardKind::Liquidated, "P*", "Ctrl+PgDn", "PLIK ARCHIWALNY 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.browse);
        forget_search_entries();
        // The name, then the order drop-down (the fifteenth field) set to "Nazwa".
        std::string keys = "Down\nDown\n";
        if (*c.name) keys += "\"" + std::string(c.name) + "\"\n";
        for (int i = 0; i < 12; ++i) keys += "Down\n";
        keys += "Tab\nDown\nEnter\nPgDn\n" + std::string(c.browse) + "\nEnter\n";
        with_keys(keys, [&] { EXPECT_TRUE(SZUKST(c.kind)); });
        EXPECT_EQ(current("NAZWA"), c.found);
    }
    EXPECT_EQ(alerts, std::vector<std::string>{});
}

}  // namespace
}  // namespace vk::assets
