// The branch form and the save, write and delete rules of branches, on the scripted terminal.
#include "reports/data_set_screens.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/term/backend.h"
#include "platform/term/term.h"

#include "platform/dbf/dbf.h"
#include "platform/text/cp852.h"
#include "startup/users.h"
#include "tables/catalogue.h"
#include "tables/install_fixture.h"

namespace vk::reports {
namespace {

namespace fs = std::filesystem;

// Blank or padded fields compare equal to their trimmed codes; text_or keeps a missing value from
// failing the comparison.
std::string trim(const Value& v) {
    return std::string(text::alltrim(v.text_or()));
}

// Fixture over an installation holding tables 20 to 24; table 23 holds the branches, 20 the sets
// that name a branch code in SETGROUP, and 21 the items of each set by SET number.
class BranchAdministration : public ::testing::Test {
  protected:
    void SetUp() override { inst.create({20, 21, 22, 23, 24}); }

    // Every branch gets the same PATH, so cases differ only by number, code and name.
    void branch(double n, const char* code, const char* name = "") {
        inst.add(23, {{"GROUP", Value(n)}, {"SETGROUP", Value(code)}, {"NAME", Value(name)}, {"PATH", Value("\\TQ\\")}});
    }
    // Each set is added with exactly one item, so a set's items can be counted as one per
    // surviving set.
    void set(double n, const char* code) {
        inst.add(20, {{"SET", Value(n)}, {"NAME", Value("Zestaw")}, {"SETGROUP", Value(code)}, {"SYSTEMS", Value("")}});
        inst.add(21, {{"SET", Value(n)}, {"CLASS", Value(0)}, {"TYPE", Value("ST_DAT")}});
    }
    // Leaves table 23 selected in order 1 at its top, the position the branch routines under test
    // start from.
    void open() {
        for (int n : {20, 21, 22, 23, 24}) ASSERT_TRUE(test::open_by_number(n)) << n;
        dbf::select(23);
        dbf::set_order(1);
        dbf::go_top();
    }
    // Codes of the live records of a table, in record order.
    std::vector<std::string> codes(int table, const char* field) {
        std::vector<std::string> out;
        dbf::AreaScope scope(table);
        // The record and order are put back afterwards, so a check between steps leaves a table
        // positioned for the next step.
        const uint32_t record = dbf::recno();
        // Order 0 walks in record order, which makes the expected vectors follow insertion order.
        dbf::set_order(0);
        for (dbf::go_top(); !dbf::eof(); dbf::skip())
            if (!dbf::deleted()) out.push_back(trim(dbf::get(field)));
        dbf::set_order(1);
        dbf::go_to(record);
        return out;
    }

    test::Installation inst{"vk_branches"};
};

TEST_F(BranchAdministration, ARenamedBranchTakesItsSetsOnlyWhenItIsTheCodesOnlyRecord) {
    struct Case {
        int records;
        std::vector<std::string> sets;
    };
    // With one STARY record the sets follow the rename to NOWY; with two, the other record still
    // holds STARY and the sets keep it; set 3 of INNY never changes.
    for (const Case& c : {Case{1, {"NOWY", "NOWY", "INNY"}}, Case{2, {"STARY", "STARY", "INNY"}}}) {
        // Tables 20, 21 and 23 are dropped with their index files and created afresh, so the
        // second case starts from empty tables whose record numbers begin again at 1.
        dbf::close_all();
        for (int n : {20, 21, 23}) {
            tables::TableDescriptor d = *tables::KORAFILE(n);
            tables::KORAPREPARE(d);
            std::string dir = d.dir_source;
            // dir_source uses backslashes and starts with one; turned into slashes and stripped of
            // that first character, it becomes a path under the installation root.
            std::replace(dir.begin(), dir.end(), '\\', '/');
            fs::remove(inst.root() / dir.substr(1) / d.dbf);
            for (const auto& index : d.indexes) fs::remove(inst.root() / dir.substr(1) / index.file);
        }
        inst.create({20, 21, 23});
        for (int i = 1; i <= c.records; ++i) branch(i, "STARY");
        branch(3, "INNY");
        set(1, "STARY");
        set(2, "STARY");
        set(3, "INNY");
        open();
        // A 34-element buffer with element 1 set to NOWY and element 4 to STARY; the rest stay
        // empty.
        Value buffer = Value::make_array();
        for (int i = 1; i <= 34; ++i) buffer.push(Value(""));
        buffer.at(1) = Value("NOWY");
        buffer.at(4) = Value("STARY");
        ASSERT_TRUE(SP_GROUP("A", buffer));
        EXPECT_EQ(codes(20, "SETGROUP"), c.sets) << c.records;
    }
}

TEST_F(BranchAdministration, DeletingTheLastRecordOfACodeTakesItsSetsAndItems) {
    branch(1, "DWA");
    branch(2, "DWA");
    branch(3, "JEDEN");
    set(1, "DWA");
    set(2, "JEDEN");
    set(3, "JEDEN");
    open();
    // One of two records of a code: its sets stay.
    dbf::select(23);
    dbf::set_order(0);
    dbf::go_to(1);
    EXPECT_TRUE(KAS_GROUP());
    EXPECT_EQ(codes(20, "SETGROUP"), (std::vector<std::string>{"DWA", "JEDEN", "JEDEN"}));
    dbf::select(23);
    dbf::go_to(3);
    // JEDEN's only record: sets 2 and 3 go, leaving DWA alone.
    EXPECT_TRUE(KAS_GROUP());
    EXPECT_EQ(codes(20, "SETGROUP"), (std::vector<std::string>{"DWA"}));
    std::vector<std::string> sets_of_items;
    // The items of sets 2 and 3 are deleted with them, so one item remains, that of set 1.
    dbf::select(21);
    dbf::set_order(0);
    for (dbf::go_top(); !dbf::eof(); dbf::skip())
        if (!dbf::deleted()) sets_of_items.push_back(trim(Value(dbf::get("SET").num())));
    EXPECT_EQ(sets_of_items.size(), 1u);
}

TEST_F(BranchAdministration, TheModulesOfASetAreNamedByTheirFirstLetters) {
    const std::string all = INSYSTEMS("14");
    // One module yields four characters; two yield eight, in the same result whatever their order,
    // and an unknown number such as 140 yields nothing.
    EXPECT_EQ(all.size(), 4u);
    EXPECT_EQ(INSYSTEMS(""), "");
    EXPECT_EQ(INSYSTEMS("140"), "");
    EXPECT_EQ(INSYSTEMS("14 17"), INSYSTEMS("17 14"));
    EXPECT_EQ(INSYSTEMS("14 17").size(), 8u);
}

TEST_F(BranchAdministration, TheFormKeepsOpenOnEscAtTheEmptyHeaderAndFillsTheHeaderFromTheCompany) {
    branch(1, "KRAKOW", "KRAKOW");
    open();
    // A new branch: the identifier, the main directory proposed from it (created on "Tak"), the name; OK asks
    // about the empty header: Esc keeps the form, then "Aktualizuj" opens the header dialog where
    // "Pobierz nazwę" fills it and OK takes it.
    inst.keys(
        "\"NOWY\"\nEnter\nEnter\n\"Nowa Firma\"\nEnter\nEnter\nEnter\n\"Lublin\"\nEnter\n\"20-001\"\nEnter\n"
        "\"Krotka 5\"\nEnter\n\"81 1\"\nEnter\nEnter\nEnter\nEnter\nEnter\nDown\nDown\nEnter\nEnter\n"
        "Down\nDown\nDown\nDown\nDown\nDown\nDown\nDown\nSpace\nUp\nEnter\n");
    // The answers to the three questions in turn: the directory is created, Esc at the first
    // empty-header warning keeps the form, and the second is accepted.
    inst.answers = {1, 0, 1};
    Value buffer;
    ASSERT_TRUE(GT_GROUP("D", buffer));
    ASSERT_GE(inst.texts.size(), 3u);
    EXPECT_EQ(inst.texts[0], "Brak katalogu: \\TQ\\NOWY\\;Utworzyć?");
    EXPECT_EQ(inst.texts[1], "Uwaga, pusty nagłówek formularza!");
    EXPECT_EQ(inst.texts[2], "Uwaga, pusty nagłówek formularza!");
    EXPECT_TRUE(fs::is_directory(inst.root() / "TQ" / "NOWY"));
    EXPECT_EQ(trim(buffer.at(1)), "NOWY");
    EXPECT_EQ(trim(buffer.at(2)), "NOWY");
    EXPECT_EQ(trim(buffer.at(5)), "\\TQ\\NOWY\\");
    EXPECT_EQ(trim(buffer.at(15)), "Nowa Firma");
    // The street, city and postal code are joined into one line, with the city in capitals.
    EXPECT_EQ(trim(buffer.at(18)), "Krotka 5 LUBLIN 20-001");
    EXPECT_EQ(trim(buffer.at(19)), "Tel: 81 1");
    EXPECT_EQ(buffer.at(20).text(), "ZLN");
}

}  // namespace
}  // namespace vk::reports

namespace vk::reports {
namespace {

class DataSetRegisters : public BranchAdministration {
  protected:
    // Runs the registers on keys; every screen the run waited on, in order.
    std::vector<std::string> run(const std::string& keys) {
        // Keys are replayed from the script, and each screen the run waits on is written to the
        // file, ending with a form-feed line.
        auto backend = std::make_unique<term::ScriptedBackend>();
        backend->add_keys(keys);
        const fs::path file = inst.root() / "screens.txt";
        backend->record_screens(file.string());
        term::set_backend(std::move(backend));
        SETDRVRSET();
        std::vector<std::string> screens;
        std::ifstream in(file);
        std::string line, screen;
        // A screen is kept only when its form-feed line is read, so text after the last one is not
        // returned.
        while (std::getline(in, line)) {
            if (line == "\f") {
                screens.push_back(screen);
                screen.clear();
            } else {
                screen += line + "\n";
            }
        }
        return screens;
    }
    static bool shows(const std::vector<std::string>& screens, const std::string& text) {
        // The text is passed through cp852_to_utf8 before it is sought; true when any screen holds
        // it.
        const std::string utf8 = text::cp852_to_utf8(text);
        return std::any_of(screens.begin(), screens.end(),
                           [&](const std::string& s) { return s.find(utf8) != std::string::npos; });
    }
};

TEST_F(DataSetRegisters, ChoosingADataGroupForAnItemThroughTheNestedRegisters) {
    branch(1, "KRAKOW", "KRAKOW");
    inst.add(20, {{"SET", Value(1)}, {"NAME", Value("Glowny")}, {"SETGROUP", Value("KRAKOW")}, {"SYSTEMS", Value("14")}});
    inst.add(21, {{"SET", Value(1)}, {"CLASS", Value(0)}, {"TYPE", Value("05_WAL")}});
    // Two groups of the item's type: Down picks the second, BETA, whose CLASS is 8.
    for (const auto& [n, name] : {std::pair{7, "ALFA"}, std::pair{8, "BETA"}})
        inst.add(22, {{"CLASS", Value(n)}, {"NAME", Value(name)}, {"TYPE", Value("05_WAL")}, {"PATH", Value("\\X\\")}});
    // Branches -> "Składowe": the sets -> "Składowe": the items -> "Lista grup danych": the groups; the second
    // one "Wybierz"; then each register ends with Esc.
    const std::vector<std::string> screens = run("Enter\nEnter\nEnter\nDown\nRight\nEnter\nEsc\nEsc\nEsc\n");
    EXPECT_TRUE(shows(screens, "Obsługa oddziałów"));
    EXPECT_TRUE(shows(screens, "Zestawy danych oddziału: KRAKOW"));
    EXPECT_TRUE(shows(screens, "Grup danych zestawu danych: Glowny"));
    // Shown because the item's CLASS 0 names no group yet.
    EXPECT_TRUE(shows(screens, "BRAK PRZYPORZĄDKOWANIA!!!"));
    EXPECT_TRUE(shows(screens, "Wybór grupy danych typu: Informacje walutowe dla zestawu: Glowny"));
    dbf::select(21);
    dbf::go_top();
    // The choice is written to the item's record: CLASS goes from 0 to 8.
    EXPECT_EQ(dbf::get("CLASS").num(), 8);
    ASSERT_FALSE(screens.empty());
    // After the three Esc keys the run ends back at the branch register.
    EXPECT_TRUE(shows({screens.back()}, "Obsługa oddziałów")) << screens.back();
}

}  // namespace
}  // namespace vk::reports
