// The branch form and the save, write and delete rules of branches, on the scripted terminal.
#include "data_sets/data_set_screens.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "platform/term/backend.h"
#include "platform/term/term.h"

#include "platform/dbf/dbf.h"
#include "platform/text/cp852.h"
#include "startup/helpers.h"
#include "startup/users.h"
#include "tables/catalogue.h"
#include "tables/install_fixture.h"
#include "tables/opener.h"
#include "tables/data_groups.h"

namespace vk::data_sets {
namespace {

namespace fs = std::filesystem;

// Takes the value's text through text_or and strips blanks at both ends, so fixed-width DBF fields
// compare equal to plain literals such as "NOWY".
std::string trim(const Value& v) {
    return std::string(text::alltrim(v.text_or()));
}

// Pads with spaces to at least 15 characters and never cuts a longer string. For example, a
// 7-character file name gains 8 blanks, which matches the file-name column that data_class_lines
// writes before " - Wymagany".
std::string pad15(std::string s) {
    s.resize(std::max<size_t>(s.size(), 15), ' ');
    return s;
}

// Fixture on a fresh installation. Table 20 holds sets (SET, NAME, SETGROUP, SYSTEMS), 21 holds
// their items (SET, CLASS, TYPE), 22 holds data groups (CLASS, NAME, TYPE, PATH) and 23 holds
// branches (GROUP, SETGROUP, NAME, PATH). A set is tied to a branch by the branch code stored in
// SETGROUP.
class BranchAdministration : public ::testing::Test {
  protected:
    // Every test starts with these tables empty. Records are then added through branch, set or
    // inst.add before open is called.
    void SetUp() override { inst.create({20, 21, 22, 23, 24}); }

    // Every branch gets the main directory \TQ\. The form test's proposed "\TQ\NOWY\" and the
    // report heading "Główny katalog: \TQ\" are built on it.
    void branch(double n, const char* code, const char* name = "") {
        inst.add(23, {{"GROUP", Value(n)}, {"SETGROUP", Value(code)}, {"NAME", Value(name)}, {"PATH", Value("\\TQ\\")}});
    }
    // Each set gets one ST_DAT item with CLASS 0, which means no data group is assigned. The
    // reports show this item as "BRAK PRZYPORZĄDKOWANIA!".
    void set(double n, const char* code) {
        inst.add(20, {{"SET", Value(n)}, {"NAME", Value("Zestaw")}, {"SETGROUP", Value(code)}, {"SYSTEMS", Value("")}});
        inst.add(21, {{"SET", Value(n)}, {"CLASS", Value(0)}, {"TYPE", Value("ST_DAT")}});
    }
    // Opens all five tables and leaves the branches selected on order 1 at the top. This is the
    // record that SP_GROUP, GT_GROUP and the reports act on when nothing else is chosen.
    void open() {
        for (int n : {20, 21, 22, 23, 24}) ASSERT_TRUE(test::open_by_number(n)) << n;
        dbf::select(23);
        dbf::set_order(1);
        dbf::go_top();
    }
    // Codes of the live records of a table, in record order.
    std::vector<std::string> codes(int table, const char* field) {
        std::vector<std::string> out;
        // The walk is done in the given table's area, inside the scope object.
        dbf::AreaScope scope(table);
        // The record number is saved here and restored below, so a test that has just positioned a
        // table can read codes from it and stay where it was.
        const uint32_t record = dbf::recno();
        dbf::set_order(0);
        for (dbf::go_top(); !dbf::eof(); dbf::skip())
            if (!dbf::deleted()) out.push_back(trim(dbf::get(field)));
        // Order 1 is put back afterwards, whatever order was active before the call.
        dbf::set_order(1);
        dbf::go_to(record);
        return out;
    }

    // inst.keys feeds the scripted keys, inst.answers supplies the answers to questions in order,
    // and inst.texts records the question texts that were shown.
    test::Installation inst{"vk_branches"};
};

// The rename only reaches the sets when no other branch record shares the old code. With one STARY
// record, sets 1 and 2 become NOWY and set 3 keeps INNY. With two STARY records, all three sets
// keep their codes.
TEST_F(BranchAdministration, ARenamedBranchTakesItsSetsOnlyWhenItIsTheCodesOnlyRecord) {
    struct Case {
        int records;
        std::vector<std::string> sets;
    };
    for (const Case& c : {Case{1, {"NOWY", "NOWY", "INNY"}}, Case{2, {"STARY", "STARY", "INNY"}}}) {
        // Tables 20, 21 and 23 are deleted from disk, together with their indexes, and then
        // recreated. This lets the second case start empty while tables 22 and 24 stay as they
        // are.
        dbf::close_all();
        for (int n : {20, 21, 23}) {
            tables::TableDescriptor d = *tables::KORAFILE(n);
            tables::KORAPREPARE(d);
            std::string dir = d.dir_source;
            // The descriptor's directory uses backslashes and a leading separator. It is turned
            // into a path relative to the installation root by swapping the separators and
            // dropping the first character.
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
        // A 34-slot form buffer. Slot 1 holds the new code and slot 4 holds the code the branch
        // had, which is what SP_GROUP compares against the sets.
        Value buffer = Value::make_array();
        for (int i = 1; i <= 34; ++i) buffer.push(Value(""));
        buffer.at(1) = Value("NOWY");
        buffer.at(4) = Value("STARY");
        ASSERT_TRUE(SP_GROUP("A", buffer));
        EXPECT_EQ(codes(20, "SETGROUP"), c.sets) << c.records;
    }
}

// KAS_GROUP deletes the current branch record. Deleting record 1 leaves a second DWA record, so no
// set changes. Deleting record 3, the only JEDEN, also deletes sets 2 and 3 and their items,
// leaving just set 1's item.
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
    // Record order, so go_to(1) and go_to(3) reach the first and third branches as they were
    // added.
    dbf::set_order(0);
    dbf::go_to(1);
    EXPECT_TRUE(KAS_GROUP());
    EXPECT_EQ(codes(20, "SETGROUP"), (std::vector<std::string>{"DWA", "JEDEN", "JEDEN"}));
    dbf::select(23);
    dbf::go_to(3);
    EXPECT_TRUE(KAS_GROUP());
    EXPECT_EQ(codes(20, "SETGROUP"), (std::vector<std::string>{"DWA"}));
    std::vector<std::string> sets_of_items;
    dbf::select(21);
    dbf::set_order(0);
    for (dbf::go_top(); !dbf::eof(); dbf::skip())
        if (!dbf::deleted()) sets_of_items.push_back(trim(Value(dbf::get("SET").num())));
    // Only set 1's ST_DAT item survives. The item numbers are read only to count them.
    EXPECT_EQ(sets_of_items.size(), 1u);
}

// Each known module number gives four characters. The order of the numbers does not change the
// result. An unknown number such as 140 gives nothing: "14 17" yields 8 characters, while "140"
// yields an empty string.
TEST_F(BranchAdministration, TheModulesOfASetAreNamedByTheirFirstLetters) {
    const std::string all = INSYSTEMS("14");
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
    // The three answers are consumed in the order of the three texts checked below. The first,
    // "Tak", creates the directory. The second is Esc at the first empty-header warning, which
    // keeps the form open. The third answers the repeated warning.
    inst.answers = {1, 0, 1};
    Value buffer;
    ASSERT_TRUE(GT_GROUP("D", buffer));
    ASSERT_GE(inst.texts.size(), 3u);
    EXPECT_EQ(inst.texts[0], "Brak katalogu: \\TQ\\NOWY\\;Utworzyć?");
    EXPECT_EQ(inst.texts[1], "Uwaga, pusty nagłówek formularza!");
    EXPECT_EQ(inst.texts[2], "Uwaga, pusty nagłówek formularza!");
    // The directory exists only because the first question was answered "Tak".
    EXPECT_TRUE(fs::is_directory(inst.root() / "TQ" / "NOWY"));
    EXPECT_EQ(trim(buffer.at(1)), "NOWY");
    EXPECT_EQ(trim(buffer.at(2)), "NOWY");
    EXPECT_EQ(trim(buffer.at(5)), "\\TQ\\NOWY\\");
    EXPECT_EQ(trim(buffer.at(15)), "Nowa Firma");
    // The address line is built from the typed street, the city in capitals and the postal code,
    // so "Lublin" appears as LUBLIN.
    EXPECT_EQ(trim(buffer.at(18)), "Krotka 5 LUBLIN 20-001");
    EXPECT_EQ(trim(buffer.at(19)), "Tel: 81 1");
    // The currency slot is filled with "ZLN" without any key typed for it.
    EXPECT_EQ(buffer.at(20).text(), "ZLN");
}

}  // namespace
}  // namespace vk::data_sets

namespace vk::data_sets {
namespace {

// Runs SETDRVRSET on a scripted terminal that records every waited-on screen into screens.txt.
// Each screen in that file ends with a line holding only a form feed.
class DataSetRegisters : public BranchAdministration {
  protected:
    // Runs the registers on keys; every screen the run waited on, in order.
    std::vector<std::string> run(const std::string& keys) {
        auto backend = std::make_unique<term::ScriptedBackend>();
        backend->add_keys(keys);
        const fs::path file = inst.root() / "screens.txt";
        backend->record_screens(file.string());
        // The backend must be installed before SETDRVRSET runs. Keys added after this point would
        // not reach the registers.
        term::set_backend(std::move(backend));
        SETDRVRSET();
        std::vector<std::string> screens;
        std::ifstream in(file);
        std::string line, screen;
        // A screen ends only when its form-feed line is read, so any text after the last form feed
        // is not returned.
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
        // The literal is converted from CP852 to UTF-8 before searching, and the recorded screens
        // are matched in that encoding.
        const std::string utf8 = text::cp852_to_utf8(text);
        return std::any_of(screens.begin(), screens.end(),
                           [&](const std::string& s) { return s.find(utf8) != std::string::npos; });
    }
};

// Group 7 ALFA and group 8 BETA share the item's type 05_WAL. In the group list, Down moves to the
// second group, and "Wybierz" stores its CLASS into the set's item.
TEST_F(DataSetRegisters, ChoosingADataGroupForAnItemThroughTheNestedRegisters) {
    branch(1, "KRAKOW", "KRAKOW");
    inst.add(20, {{"SET", Value(1)}, {"NAME", Value("Glowny")}, {"SETGROUP", Value("KRAKOW")}, {"SYSTEMS", Value("14")}});
    inst.add(21, {{"SET", Value(1)}, {"CLASS", Value(0)}, {"TYPE", Value("05_WAL")}});
    for (const auto& [n, name] : {std::pair{7, "ALFA"}, std::pair{8, "BETA"}})
        inst.add(22, {{"CLASS", Value(n)}, {"NAME", Value(name)}, {"TYPE", Value("05_WAL")}, {"PATH", Value("\\X\\")}});
    // Branches -> "Składowe": the sets -> "Składowe": the items -> "Lista grup danych": the groups; the second
    // one "Wybierz"; then each register ends with Esc.
    const std::vector<std::string> screens = run("Enter\nEnter\nEnter\nDown\nRight\nEnter\nEsc\nEsc\nEsc\n");
    EXPECT_TRUE(shows(screens, "Obsługa oddziałów"));
    EXPECT_TRUE(shows(screens, "Zestawy danych oddziału: KRAKOW"));
    EXPECT_TRUE(shows(screens, "Grup danych zestawu danych: Glowny"));
    // Before the choice, the item's CLASS is 0, and the items register shows it as unassigned.
    EXPECT_TRUE(shows(screens, "BRAK PRZYPORZĄDKOWANIA!!!"));
    EXPECT_TRUE(shows(screens, "Wybór grupy danych typu: Informacje walutowe dla zestawu: Glowny"));
    dbf::select(21);
    dbf::go_top();
    // The class stored is 8, which is BETA, the second group listed.
    EXPECT_EQ(dbf::get("CLASS").num(), 8);
    ASSERT_FALSE(screens.empty());
    // After the three Esc keys, the run ends back on the branches register.
    EXPECT_TRUE(shows({screens.back()}, "Obsługa oddziałów")) << screens.back();
}

}  // namespace
}  // namespace vk::data_sets

namespace vk::data_sets {
namespace {

// Each case first resets GROUPS to empty and SETS to "9" in user JAN's record. A case that never
// stores sets therefore leaves "9" behind. For example, Esc on the sets keeps "9" while GROUPS
// becomes "1".
TEST_F(BranchAdministration, AUsersBranchesAndThenTheSetsOfThoseBranchesAreStored) {
    inst.create({3});
    inst.add(3, {{"NR_UZYTK", Value(" 5")}, {"IDENT", Value("JAN")}, {"NAZWISKO", Value("Kowalski")},
                 {"GROUPS", Value("1")}, {"SETS", Value("1")}, {"AKTYWNY", Value(true)}});
    branch(1, "ALFA", "Alfa");
    branch(2, "BETA", "Beta");
    set(1, "ALFA");
    set(2, "BETA");
    set(3, "BETA");
    struct Case {
        std::string keys;
        std::string groups, sets;
    };
    // In the first case, the first row is the all row, so two Down keys mark branch 2, BETA. Its
    // second set is set 3, which gives GROUPS "2" and SETS "3".
    const std::vector<Case> cases{
        // Below the all row: BETA; then its second set.
        {"Down\nDown\nSpace\nEnter\nDown\nDown\nSpace\nEnter\n", "2", "3"},
        // Esc on the sets goes back to the branches; Esc there ends, keeping the branches chosen and the sets.
        {"Down\nSpace\nEnter\nEsc\nEsc\n", "1", "9"},
        // No branch: no sets.
        {"Enter\n", "", ""},
    };
    for (const Case& c : cases) {
        dbf::close_all();
        ASSERT_TRUE(test::open_by_number(3));
        dbf::select(3);
        dbf::go_top();
        // The user record is locked for the writes and unlocked before SETDRVRUSER runs.
        ASSERT_TRUE(dbf::rlock());
        dbf::put("GROUPS", Value(""));
        dbf::put("SETS", Value("9"));
        dbf::unlock();
        inst.keys(c.keys);
        EXPECT_TRUE(SETDRVRUSER());
        dbf::select(3);
        EXPECT_EQ(trim(dbf::get("GROUPS")), c.groups) << c.keys;
        EXPECT_EQ(trim(dbf::get("SETS")), c.sets) << c.keys;
        // SETDRVRUSER leaves the sets table closed when it returns.
        EXPECT_FALSE(dbf::used(20));
    }
}

TEST_F(BranchAdministration, ReportsOfSetDefinitionsAndOfUnassignedGroups) {
    branch(1, "ALFA", "Alfa");
    branch(2, "PUSTY", "Pusty");
    set(1, "ALFA");  // its item: ST_DAT without a group
    inst.add(21, {{"SET", Value(1)}, {"CLASS", Value(5)}, {"TYPE", Value("05_WAL")}});
    inst.add(21, {{"SET", Value(1)}, {"CLASS", Value(0)}, {"TYPE", Value("XX_XXX")}});
    inst.add(22, {{"CLASS", Value(5)}, {"NAME", Value("WALUTY")}, {"TYPE", Value("05_WAL")}, {"PATH", Value("\\W\\")}});
    inst.add(22, {{"CLASS", Value(6)}, {"NAME", Value("WOLNA")}, {"TYPE", Value("05_WAL")}, {"PATH", Value("\\V\\")}});
    inst.add(22, {{"CLASS", Value(7)}, {"NAME", Value("DRUGA")}, {"TYPE", Value("05_WAL")}, {"PATH", Value("\\U\\")}});
    open();
    // The heading is padded with 33 blanks. The report lines are trimmed on the right before they
    // are compared, so only the text matters.
    const std::string heading = "Typ grupy danych   Nazwa grupy       Ścieżka" + std::string(33, ' ');
    std::vector<std::string> lines = set_definition_lines(false);
    for (std::string& line : lines) line = std::string(text::rtrim(line));
    const std::string missing = "   \\W\\" + tables::KORAFILE(15)->dbf;
    const std::vector<std::string> expected{
        "Oddział: ALFA            Główny katalog: \\TQ\\",
        std::string(80, '='),
        "",
        "Symbol:      Zestaw danych: Zestaw",
        "Dla modułów:",
        "",
        std::string(text::rtrim(heading)),
        std::string(80, '-'),
        "Informacje walutow WALUTY            \\W\\",
        "   UWAGA - grupa danych jest niekompletna, brakujące zbiory:",
        missing,
        "   \\W\\" + tables::KORAFILE(16)->dbf,
        "Środki trwałe      BRAK PRZYPORZĄDKOWANIA!",
        "Nieznana grupa danych (przeprowadź weryfikację!)",
        ""};
    EXPECT_EQ(lines, expected);
    // A branch without sets: nothing.
    dbf::select(23);
    dbf::go_to(2);
    // PUSTY has no sets, so the current-branch report for it is empty.
    EXPECT_TRUE(set_definition_lines(false).empty());
    // Every branch: the same, the empty branch left out.
    lines = set_definition_lines(true);
    // Passing true covers every branch. PUSTY contributes no lines, so the count equals the
    // single-branch report for ALFA.
    EXPECT_EQ(lines.size(), expected.size());

    std::vector<std::string> unassigned = unassigned_group_lines();
    for (std::string& line : unassigned) line = std::string(text::rtrim(line));
    // The type column is cut to 18 characters ("Informacje walutow"). The second group of the same
    // type leaves the column blank, 19 spaces wide.
    EXPECT_EQ(unassigned, (std::vector<std::string>{std::string(text::rtrim(heading)), std::string(80, '-'),
                                                    "Informacje walutow DRUGA             \\U\\",
                                                    std::string(19, ' ') + "WOLNA             \\V\\"}));
}

TEST_F(BranchAdministration, TheDataClassesAreListedWithTheirFilesKeptTogether) {
    const std::vector<std::string> lines = data_class_lines();
    // Group heading lines carry a two-byte prefix before their text, and it is matched here
    // exactly as written.
    const auto at = std::find(lines.begin(), lines.end(), "\xFF\x05Grupa danych: Informacje walutowe");
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*(at + 1), std::string(80, '-'));
    // The heading is followed by a dashed line and then the group's files, each padded to 15
    // characters. The line after the files is empty.
    EXPECT_EQ(*(at + 2), pad15(tables::KORAFILE(15)->dbf) + " - Wymagany");
    EXPECT_EQ(*(at + 4), "");
    // Neither the 06_KAS type nor the "Kasy/banki" heading appears in the list.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("06_KAS") != std::string::npos ||
                                                              l == "\xFF\x04Grupa danych: Kasy/banki"; }),
              0);
    // A file entry can be a wildcard pattern.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "PLAM*.DBF       - Nie wymagany"), lines.end());
}

}  // namespace
}  // namespace vk::data_sets

namespace vk::data_sets {
namespace {

// The Down keys move the module list to module 14 and Space marks it. inst.answers "Tak" accepts
// the question about creating a set. RP_GROUP then stores the appended branch and builds set 1
// named after it, holding the five items checked below.
TEST_F(BranchAdministration, ANewBranchGetsItsDataSetForTheModulesChosen) {
    open();
    const auto& modules = startup::suite_modules();
    const auto at = std::find_if(modules.begin(), modules.end(), [](const auto& m) { return m.number == 14; });
    ASSERT_NE(at, modules.end());
    std::string keys;
    for (auto i = modules.begin(); i != at; ++i) keys += "Down\n";
    inst.keys(keys + "Space\nEnter\n");
    inst.answers = {1};  // "Tak"; the verification's questions then end with Esc
    Value buffer = Value::make_array();
    for (int i = 1; i <= 34; ++i) buffer.push(Value(""));
    buffer.at(1) = Value("NOWY");
    buffer.at(3) = Value(7);
    buffer.at(5) = Value("\\TQ\\NOWY\\");
    dbf::select(23);
    // RP_GROUP writes to the current record, so a blank branch record is appended first.
    ASSERT_TRUE(dbf::append());
    RP_GROUP("D", buffer);
    ASSERT_FALSE(inst.texts.empty());
    EXPECT_EQ(inst.texts[0], "Dopisano nowy oddział: NOWY;Czy stworzyć zestaw danych dla oddziału?");
    dbf::select(20);
    dbf::set_order(0);
    dbf::go_top();
    ASSERT_FALSE(dbf::eof());
    EXPECT_EQ(dbf::get("SET").num(), 1);
    EXPECT_EQ(trim(dbf::get("NAME")), "NOWY");
    EXPECT_EQ(trim(dbf::get("SETGROUP")), "NOWY");
    EXPECT_EQ(trim(dbf::get("SYSTEMS")), "14");
    EXPECT_EQ(codes(21, "TYPE"), (std::vector<std::string>{"ST_DAT", "ST_ARC", "ZR_ST0", "VK_ALG", "05_WAL"}));
    dbf::select(23);
    EXPECT_EQ(trim(dbf::get("SETGROUP")), "NOWY");
    // The new branch record also receives the default currency.
    EXPECT_EQ(dbf::get("WALUTA").text(), "ZLN");
}

}  // namespace
}  // namespace vk::data_sets

namespace vk::data_sets {
namespace {

// Group WZOR points to \WZ\GM\, where the files of tables 15 and 16 are created without indexes. A
// new group of type 05_WAL can copy them from there into \TQ\GM\.
TEST_F(DataSetRegisters, ANewDataGroupsDirectoryIsMadeFromAChosenGroupOrRefused) {
    branch(1, "KRAKOW", "KRAKOW");
    inst.add(20, {{"SET", Value(1)}, {"NAME", Value("Glowny")}, {"SETGROUP", Value("KRAKOW")}, {"SYSTEMS", Value("14")}});
    inst.add(21, {{"SET", Value(1)}, {"CLASS", Value(0)}, {"TYPE", Value("05_WAL")}});
    inst.add(22, {{"CLASS", Value(9)}, {"NAME", Value("WZOR")}, {"TYPE", Value("05_WAL")}, {"PATH", Value("\\WZ\\GM\\")}});
    fs::create_directories(inst.root() / "WZ" / "GM");
    for (int n : {15, 16}) {
        tables::TableDescriptor d = *tables::KORAFILE(n);
        tables::KORAPREPARE(d, {}, nullptr, std::string("\\WZ\\GM\\"));
        d.indexes.clear();
        ASSERT_TRUE(tables::DBFOPEN(d, "XANP"));
        dbf::close();
    }
    const std::string wal = "Informacje walutowe";
    // Adding needs the right to change data in the module.
    startup::USER_SYSTEM(14);
    // This is a 20-character rights string in which only the 14th character differs from the rest.
    startup::current_user().rights = std::string(13, '6') + "0" + std::string(6, '6');
    struct Case {
        bool directory_exists;
        std::deque<int> answers;
        std::string keys_after_form;
        std::vector<std::string> texts;
        bool created;
    };
    const std::vector<Case> cases{
        // There without the files: the list of missing files, then "Nie" refuses the directory.
        {true, {3, 0, 2}, "Esc\n", {"Założyć zbiory typu: " + wal + " w katalogu: \\TQ\\GM\\ ?", "Brakujące zbiory:",
                                    "Założyć zbiory typu: " + wal + " w katalogu: \\TQ\\GM\\ ?"}, false},
        // Missing: created with the files of the group chosen.
        {false, {1, 1}, "", {"Założyć katalog: \\TQ\\GM\\;i zbiory typu: " + wal + " w tym katalogu ?",
                             "Wybierz grupę danych;na podstawie której;stworzyć nową grupę."}, true},
    };
    for (const Case& c : cases) {
        // The directory is removed and, if the case needs it, made again, so the first case's
        // state cannot reach the second.
        fs::remove_all(inst.root() / "TQ" / "GM");
        if (c.directory_exists) fs::create_directories(inst.root() / "TQ" / "GM");
        inst.texts.clear();
        inst.answers = c.answers;
        // Branches, sets, data groups, the choice of a group: "Dopisz", the name and directory proposed.
        run("Enter\nEnter\nEnter\nRight\nEnter\nEnter\nEnter\n" + c.keys_after_form + "Esc\nEsc\nEsc\nEsc\n");
        EXPECT_EQ(inst.texts, c.texts);
        EXPECT_EQ(tables::FINDFILES("\\TQ\\GM\\", tables::KORASETFILES("05_WAL")->files), c.created);
        const std::vector<std::string> paths{"\\WZ\\GM\\", "\\TQ\\GM\\"};
        EXPECT_EQ(codes(22, "PATH"), std::vector<std::string>(paths.begin(), paths.begin() + (c.created ? 2 : 1)));
        dbf::close_all();
    }
    // Undoes USER_SYSTEM and the rights change, so later tests see the default user.
    startup::reset_users();
}

}  // namespace
}  // namespace vk::data_sets

namespace vk::data_sets {
namespace {

// The header field is 60 characters wide. Centring "Firma" puts (60-5)/2 = 27 blanks before it
// (27.5 rounded down). "Kraków" gets (60-6)/2 = 27. Moving the lines left strips the four leading
// blanks of "    Firma".
TEST_F(BranchAdministration, TheHeaderLinesAreCentredOrMovedLeft) {
    branch(1, "KRAKOW", "KRAKOW");
    open();
    dbf::select(23);
    dbf::go_top();
    ASSERT_TRUE(dbf::rlock());
    dbf::put("NAZWA1", Value("Firma"));
    dbf::put("NAZWAF1", Value("    Firma"));
    dbf::put("NAZWAF7", Value("Kraków"));
    dbf::unlock();
    struct Case {
        std::string button_keys;  // from the first header line to the button and back to OK
        std::string first, last;
    };
    const std::vector<Case> cases{
        {"Down\nDown\nDown\nDown\nDown\nDown\nDown\nDown\nDown\nSpace\nUp\nUp\n", std::string(27, ' ') + "Firma",
         std::string(27, ' ') + "Kraków"},
        {"Down\nDown\nDown\nDown\nDown\nDown\nDown\nDown\nDown\nDown\nSpace\nUp\nUp\nUp\n", "Firma", "Kraków"},
    };
    for (const Case& c : cases) {
        // Through the thirteen fields to "Aktualizuj nagłówek formularza"; in the header dialog the button, then
        // OK; in the form OK.
        std::string keys;
        // Thirteen Enter keys go through the form's fields. Space then presses "Aktualizuj
        // nagłówek formularza".
        for (int i = 0; i < 13; ++i) keys += "Enter\n";
        inst.keys(keys + "Space\n" + c.button_keys + "Enter\nDown\nDown\nEnter\n");
        Value buffer;
        ASSERT_TRUE(GT_GROUP("A", buffer));
        EXPECT_EQ(std::string(text::rtrim(buffer.at(15).text())), c.first);
        EXPECT_EQ(std::string(text::rtrim(buffer.at(23).text())), c.last);
        // The field stays 60 characters wide after centring or moving left.
        EXPECT_EQ(buffer.at(15).text().size(), 60u);
    }
}

}  // namespace
}  // namespace vk::data_sets

namespace vk::data_sets {
namespace {

// Set 2 has no items. "Następny" goes from set 1 to set 3, stays on set 3 when pressed again, and
// "Poprzedni" goes back to set 1. In each move, set 2 is skipped.
TEST_F(DataSetRegisters, NextAndPreviousGoToTheBranchsSetsThatHaveItems) {
    branch(1, "KRAKOW", "KRAKOW");
    for (const auto& [n, symbol, name] : {std::tuple{1, "A", "Pierwszy"}, std::tuple{2, "B", "Bez grup"},
                                          std::tuple{3, "C", "Trzeci"}})
        inst.add(20, {{"SET", Value(n)}, {"SYMBOL", Value(symbol)}, {"NAME", Value(name)},
                      {"SETGROUP", Value("KRAKOW")}, {"SYSTEMS", Value("14")}});
    inst.add(21, {{"SET", Value(1)}, {"CLASS", Value(0)}, {"TYPE", Value("ST_DAT")}});
    inst.add(21, {{"SET", Value(3)}, {"CLASS", Value(0)}, {"TYPE", Value("05_WAL")}});
    // The items of the first set, "Następny" (set 2 has none), "Następny" again (none further), "Poprzedni".
    const std::vector<std::string> screens =
        run("Enter\nEnter\nRight\nEnter\nEnter\nRight\nEnter\nEsc\nEsc\nEsc\n");
    std::vector<std::string> titles;
    for (const std::string& s : screens) {
        const size_t at = s.find(text::cp852_to_utf8("Grup danych zestawu danych: "));
        // The title prefix is 28 ASCII characters long. Searching for a space from 30 characters
        // in finds the space that ends the set's name, so "Pierwszy" is taken whole.
        if (at != std::string::npos) titles.push_back(s.substr(at, s.find(' ', at + 30) - at));
    }
    // Repeated screens of one set collapse into one entry, while a later return to the same set is
    // kept.
    titles.erase(std::unique(titles.begin(), titles.end()), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{text::cp852_to_utf8("Grup danych zestawu danych: Pierwszy"),
                                                text::cp852_to_utf8("Grup danych zestawu danych: Trzeci"),
                                                text::cp852_to_utf8("Grup danych zestawu danych: Pierwszy")}));
}

TEST_F(BranchAdministration, OnlyTheAdministratorAdministersSets) {
    branch(1, "KRAKOW", "KRAKOW");
    inst.create({3});
    open();
    ASSERT_TRUE(test::open_by_number(3));
    // User number " 5" is not the administrator. SETDRVRSET shows nothing, and the two calls below
    // return false.
    startup::current_user().number = " 5";
    inst.keys("");  // nothing is shown: no key is read
    SETDRVRSET();
    dbf::select(3);
    EXPECT_FALSE(SETDRVRUSER());
    dbf::select(23);
    EXPECT_FALSE(SETDRVRMG());
    startup::reset_users();
}

}  // namespace
}  // namespace vk::data_sets

namespace vk::data_sets {
namespace {

// In name order, "Drugi" comes before "Glowny", so the first set shown is set 2. Its preview lists
// only its unassigned ST_DAT item, while WALUTY belongs to set 1.
TEST_F(DataSetRegisters, TheSetsDataGroupsAreShownAsReportItem) {
    branch(1, "KRAKOW", "KRAKOW");
    for (const auto& [n, name] : {std::pair{1, "Glowny"}, std::pair{2, "Drugi"}})
        inst.add(20, {{"SET", Value(n)}, {"NAME", Value(name)}, {"SETGROUP", Value("KRAKOW")}, {"SYSTEMS", Value("14")}});
    inst.add(21, {{"SET", Value(1)}, {"CLASS", Value(7)}, {"TYPE", Value("05_WAL")}});
    inst.add(21, {{"SET", Value(2)}, {"CLASS", Value(0)}, {"TYPE", Value("ST_DAT")}});
    inst.add(22, {{"CLASS", Value(7)}, {"NAME", Value("WALUTY")}, {"TYPE", Value("05_WAL")}, {"PATH", Value("\\W\\")}});
    // The items of the first set in name order ("Drugi"), "Wydrukuj" to the screen, then back.
    inst.answers = {1};
    const std::vector<std::string> screens = run("Enter\nEnter\nRight\nRight\nRight\nEnter\nEsc\nEsc\nEsc\nEsc\n");
    const auto preview = std::find_if(screens.begin(), screens.end(), [](const std::string& s) {
        return s.find(text::cp852_to_utf8("Przeglądanie zestawu danych: Drugi")) != std::string::npos;
    });
    ASSERT_NE(preview, screens.end());
    EXPECT_NE(preview->find(text::cp852_to_utf8("Środki trwałe             BRAK PRZYPORZĄDKOWANIA!!!")),
              std::string::npos)
        << *preview;
    EXPECT_EQ(preview->find("WALUTY"), std::string::npos) << *preview;  // another set's item
}

}  // namespace
}  // namespace vk::data_sets
