// Installing a module into the data sets: its branch and set, the set's items and the data groups they lack.
#include "assets/install_groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "assets/asset_tables.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "support/killed_at.h"
#include "tables/catalogue.h"
#include "tables/data_groups.h"
#include "tables/install_fixture.h"
#include "tables/install_tables.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::assets {
namespace {

namespace fs = std::filesystem;

constexpr int kHead = 20, kItem = 21, kClass = 22, kGroup = 23;

class InstallGroups : public ::testing::Test {
  protected:
    void SetUp() override {
        inst.create({20, 21, 22, 23, 24});
        ASSERT_TRUE(tables::KORAOPENALL({20, 21, 22, 23, 24}, "A"));
    }
    void TearDown() override {
        registry().remove("GT_GROUP");
        registry().remove("SP_GROUP");
    }

    // A branch (code, main directory) with one set serving the systems.
    void add_branch(const char* code, double number, const char* path, double set, const char* systems) {
        inst.add(kGroup, {{"SETGROUP", Value(code)},
                          {"NAME", Value(code)},
                          {"GROUP", Value::number(number, 0)},
                          {"PATH", Value(path)}});
        inst.add(kHead, {{"SET", Value::number(set, 0)},
                         {"NAME", Value(std::string("Zestaw ") + code)},
                         {"SYSTEMS", Value(systems)},
                         {"SETGROUP", Value(code)}});
    }
    // The set's items: type -> data-group number.
    static std::map<std::string, double> items_of(double set) {
        std::map<std::string, double> out;
        dbf::AreaScope scope(kItem);
        for (dbf::go_top(); !dbf::eof(); dbf::skip())
            if (dbf::get("SET").num() == set)
                out[std::string(text::alltrim(dbf::get("TYPE").text()))] = dbf::get("CLASS").num();
        return out;
    }
    static std::string field_of(int area, double number_in_order2, const char* field) {
        dbf::AreaScope scope(area);
        dbf::set_order(area == kClass ? 1 : 2);
        if (!dbf::seek(Value(tables::SSS(number_in_order2)))) return "?";
        return std::string(text::alltrim(dbf::get(field).text_or()));
    }
    fs::path host(const std::string& relative) const { return inst.root() / relative; }

    // The branch form and its check stood in for: the form (counted in `forms`) fills the buffer from the new
    // record and typed data NOWY, "Nowa Firma"; the check gives `accept`.
    static void branch_form_stand_in(int& forms, bool& accept) {
        registry().add("GT_GROUP", [&forms](Args a) {
            ++forms;
            EXPECT_EQ(arg(a, 1).text_or(), "A");
            EXPECT_EQ(arg(a, 4).text_or(), "P");
            dbf::AreaScope scope(kGroup);
            Value buffer = Value::make_array();
            for (int i = 1; i <= 34; ++i) buffer.push(Value());
            buffer.at(1) = Value("NOWY");
            buffer.at(2) = Value("NOWY");
            buffer.at(3) = dbf::get("GROUP");
            buffer.at(5) = dbf::get("PATH");
            buffer.at(6) = Value("Nowa Firma");
            buffer.at(20) = Value("ZLN");
            a[3] = buffer;
            return Value();
        });
        registry().add("SP_GROUP", [&accept](Args) { return Value(accept); });
    }

    test::Installation inst{"vk_install"};
};

TEST_F(InstallGroups, ItemsAreAddedOnlyForTypesTheSetLacks) {
    inst.add(kItem,
             {{"SET", Value::number(1, 0)}, {"CLASS", Value::number(7, 0)}, {"TYPE", Value("ST_DAT")}});
    std::vector<std::string> types;
    ASSERT_TRUE(ADDITEM(1, "ST_DAT", types));
    EXPECT_EQ(items_of(1), (std::map<std::string, double>{{"ST_DAT", 7}}));
    EXPECT_EQ(types, std::vector<std::string>{"ST_DAT"});

    ASSERT_TRUE(MODIVEKITEM(1, types, 14));
    EXPECT_EQ(items_of(1), (std::map<std::string, double>{
                               {"ST_DAT", 7}, {"ST_ARC", 0}, {"ZR_ST0", 0}, {"VK_ALG", 0}, {"05_WAL", 0}}));
    // Only the types that get their own group at installation are collected, each once.
    EXPECT_EQ(types, (std::vector<std::string>{"ST_DAT", "VK_ALG"}));
    EXPECT_TRUE(items_of(2).empty());
}

TEST_F(InstallGroups, MissingDataGroupsAreCreatedWithTheirTablesInTheBranchDirectory) {
    add_branch("FIRMA", 1, "\\TQ\\", 1, "14");
    std::vector<std::string> types;
    ASSERT_TRUE(MODIVEKITEM(1, types, 14));
    inst.add(kClass, {{"CLASS", Value::number(4, 0)},
                      {"NAME", Value("FIRMA")},
                      {"TYPE", Value("ZR_ST0")},
                      {"PATH", Value("\\TQ\\EKRANY\\")}});
    EXPECT_EQ(CLASSVERIFY(1), (std::vector<std::string>{"ST_DAT", "VK_ALG"}));

    ASSERT_TRUE(ITEMSVERIFY(1, 1, "Zestaw FIRMA", "FIRMA", false)) << ::testing::PrintToString(inst.texts);
    // The fixed-asset group: its directory, its tables, a group record named by the branch, the item linked.
    EXPECT_TRUE(fs::exists(host("TQ/ST/KST.DBF")));
    EXPECT_TRUE(fs::exists(host("TQ/ST/DZIALY.DBF")));
    EXPECT_TRUE(fs::is_directory(host("TQ/VEKALG")));
    const auto items = items_of(1);
    ASSERT_GT(items.at("ST_DAT"), 4);
    ASSERT_GT(items.at("VK_ALG"), 4);
    EXPECT_NE(items.at("ST_DAT"), items.at("VK_ALG"));
    EXPECT_EQ(field_of(kClass, items.at("ST_DAT"), "PATH"), "\\TQ\\ST\\");
    EXPECT_EQ(field_of(kClass, items.at("ST_DAT"), "NAME"), "FIRMA");
    EXPECT_EQ(field_of(kClass, items.at("ST_DAT"), "TYPE"), "ST_DAT");
    EXPECT_EQ(items.at("ST_ARC"), 0);  // not a type of its own at installation
    ASSERT_FALSE(inst.texts.empty());
    EXPECT_EQ(inst.texts[0].rfind("Uwaga, zostaną utworzone następujące pliki :;", 0), 0u) << inst.texts[0];
    EXPECT_NE(inst.texts[0].find("KST.DBF"), std::string::npos);

    // Verified again: nothing is missing.
    inst.texts.clear();
    EXPECT_TRUE(CLASSVERIFY(1).empty());
    EXPECT_TRUE(ITEMSVERIFY(1, 1, "Zestaw FIRMA", "FIRMA", false));
    EXPECT_EQ(inst.texts, std::vector<std::string>{"Weryfikacja oddziału nie wykazała błędów."});
    inst.texts.clear();
    EXPECT_FALSE(ITEMSVERIFY(9, 1, "Zestaw FIRMA", "FIRMA", false));
    EXPECT_EQ(inst.texts, std::vector<std::string>{"Błędnie zdefiniowany zestaw."});
}

TEST_F(InstallGroups, TheUserMarksWhichGroupsToCreate) {
    add_branch("FIRMA", 1, "\\TQ\\", 1, "14");
    std::vector<std::string> types;
    ASSERT_TRUE(MODIVEKITEM(1, types, 14));
    // The list: "Wszystkie", then the fixed-asset and the algorithm groups; only the second is marked.
    inst.keys("Down\nDown\nSpace\nEnter\n");
    ASSERT_TRUE(ITEMSVERIFY(1, 1, "Zestaw FIRMA", "FIRMA", true));
    EXPECT_EQ(CLASSVERIFY(1), std::vector<std::string>{"ST_DAT"});
    EXPECT_FALSE(fs::exists(host("TQ/ST")));
    inst.keys("Esc\n");
    EXPECT_FALSE(ITEMSVERIFY(1, 1, "Zestaw FIRMA", "FIRMA", true));
    EXPECT_EQ(CLASSVERIFY(1), std::vector<std::string>{"ST_DAT"});
}

TEST_F(InstallGroups, AModuleJoinsTheInstallationBranchAndItsSet) {
    add_branch("INNY", 1, "\\DANE\\", 1, "1");
    add_branch("FIRMA", 2, "\\tq\\", 2, "1");
    inst.keys("Space\nEnter\n");  // all the groups lacking
    MODIVEK(14);
    EXPECT_EQ(field_of(kHead, 2, "SYSTEMS"), "1 14");
    EXPECT_EQ(field_of(kHead, 1, "SYSTEMS"), "1");
    EXPECT_TRUE(items_of(1).empty());
    EXPECT_GT(items_of(2).at("ST_DAT"), 0);
    EXPECT_TRUE(fs::exists(host("TQ/ST/KST.DBF")));
    // A second installation lists the module once.
    inst.keys("");
    MODIVEK(14);
    EXPECT_EQ(field_of(kHead, 2, "SYSTEMS"), "1 14");
}

TEST_F(InstallGroups, ANewBranchIsEditedInTheBranchFormAndGetsASetForTheModule) {
    int forms = 0;
    bool accept = true;
    branch_form_stand_in(forms, accept);
    add_branch("INNY", 4, "\\DANE\\", 3, "1");

    // A branch exists: "Nowy"; then "Tak" to the module's groups.
    inst.answers = {2, 1};
    double branch = 0, set = 0;
    ASSERT_TRUE(MODIFYGROUP(14, branch, set));
    EXPECT_EQ(forms, 1);
    EXPECT_EQ(branch, 5);
    EXPECT_EQ(set, 4);
    EXPECT_EQ(field_of(kGroup, 5, "SETGROUP"), "NOWY");
    EXPECT_EQ(field_of(kGroup, 5, "PATH"), "\\TQ\\");
    EXPECT_EQ(field_of(kGroup, 5, "NAZWA1"), "Nowa Firma");
    EXPECT_EQ(field_of(kHead, 4, "SETGROUP"), "NOWY");
    EXPECT_EQ(field_of(kHead, 4, "NAME"), "NOWY");
    EXPECT_EQ(field_of(kHead, 4, "SYSTEMS"), "14");
    EXPECT_EQ(items_of(4).count("ST_DAT"), 1u);
    EXPECT_EQ(inst.texts.back(), "Stworzyć grupy danych dla modułu Środki trwałe ?");

    // Refused by the save check: nothing is left of the branch.
    accept = false;
    const uint32_t branches = (dbf::select(kGroup), dbf::lastrec());
    EXPECT_FALSE(CREATEGROUP(14, branch, set));
    dbf::select(kGroup);
    dbf::set_order(2);
    EXPECT_FALSE(dbf::seek(Value(tables::SSS(6))));
    EXPECT_EQ(dbf::lastrec(), branches + 1);  // a blank deleted record, reused by the next branch
}

TEST_F(InstallGroups, ANewBranchThroughTheRealBranchForm) {
    add_branch("INNY", 4, "\\DANE\\", 3, "1");
    // "Nowy"; in the branch form the identifier and the name (the directory is fixed), the other fields passed,
    // OK; the empty form header is left empty; "Tak" to the module's groups.
    std::string keys = "\"NOWY\"\nEnter\n\"Nowa Firma\"\n";
    for (int i = 0; i < 11; ++i) keys += "Enter\n";
    inst.keys(keys + "Down\nDown\nEnter\n");
    inst.answers = {2, 2, 1};
    double branch = 0, set = 0;
    ASSERT_TRUE(MODIFYGROUP(14, branch, set)) << ::testing::PrintToString(inst.texts);
    EXPECT_EQ(branch, 5);
    EXPECT_EQ(set, 4);
    EXPECT_EQ(field_of(kGroup, 5, "SETGROUP"), "NOWY");
    EXPECT_EQ(field_of(kGroup, 5, "NAME"), "NOWY");
    EXPECT_EQ(field_of(kGroup, 5, "PATH"), "\\TQ\\");
    EXPECT_EQ(field_of(kGroup, 5, "NAZWA1"), "Nowa Firma");
    EXPECT_EQ(field_of(kGroup, 5, "WALUTA"), "ZLN");
    EXPECT_EQ(field_of(kHead, 4, "SETGROUP"), "NOWY");
    EXPECT_EQ(field_of(kHead, 4, "SYSTEMS"), "14");
    EXPECT_EQ(items_of(4).count("ST_DAT"), 1u);
    EXPECT_EQ(inst.texts, (std::vector<std::string>{
                              "Moduły VeK można dodać do istniejącego oddziału/zestawu;lub stworzyć oddział i "
                              "zestaw dla modułu VeK",
                              "Uwaga, pusty nagłówek formularza!", "Stworzyć grupy danych dla modułu Środki trwałe ?"}));
}

TEST_F(InstallGroups, EscInTheRealBranchFormKeepsOnlyACompleteBranchAndNoSet) {
    struct Case {
        const char* keys;
        bool kept;
    } cases[] = {
        {"Esc\n", false},                                         // nothing typed
        {"\"NOWY\"\nEnter\nEsc\n", false},                        // no name
        {"\"NOWY\"\nEnter\n\"Nowa Firma\"\nEnter\nEsc\n", true},  // both filled: the branch stays, no set
    };
    add_branch("INNY", 4, "\\DANE\\", 3, "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        inst.keys(c.keys);
        double branch = 0, set = 0;
        EXPECT_EQ(CREATEGROUP(14, branch, set), c.kept);
        EXPECT_EQ(set, 0);
        EXPECT_EQ(field_of(kGroup, 5, "SETGROUP"), c.kept ? "NOWY" : "?");
        dbf::select(kHead);
        EXPECT_EQ(dbf::lastrec(), 1u);
    }
    EXPECT_TRUE(inst.texts.empty());
}

TEST_F(InstallGroups, WithoutTheBranchFormNoBranchIsLeftBehind) {
    registry().remove("GT_GROUP");
    double branch = 0, set = 0;
    EXPECT_FALSE(CREATEGROUP(14, branch, set));
    dbf::select(kGroup);
    dbf::go_top();
    EXPECT_TRUE(dbf::eof() || dbf::deleted());
    EXPECT_EQ(std::string(text::alltrim(dbf::get("PATH").text_or())), "");
}

TEST_F(InstallGroups, OnlyModulesInStateThreeAreInstalledAndTheTablesAreClosedAfter) {
    tables::KORACLOSEALL({20, 21, 22, 23, 24});
    add_branch("FIRMA", 1, "\\TQ\\", 1, "1");
    inst.keys("Space\nEnter\n");
    EXPECT_TRUE(INTEGRGROUP({3, 14}, {1, 3}));
    for (int n : {20, 21, 22, 23, 24}) EXPECT_FALSE(dbf::used(n)) << n;
    ASSERT_TRUE(tables::KORAOPENALL({20, 21, 22, 23, 24}, "A"));
    EXPECT_EQ(field_of(kHead, 1, "SYSTEMS"), "1 14");
}

// An item added over full index pages (the set's items indexed anew), the program killed at each of its writes
// or one of them failing: the items are as before or hold the new one too, each in every index, none blank.
TEST_F(InstallGroups, AnItemAddedIsWholeOrNoneAfterAStop) {
    for (int i = 0; i < 120; ++i) {
        char type[8];
        std::snprintf(type, sizeof type, "T%05d", i * 2);
        inst.add(kItem, {{"SET", Value::number(1, 0)}, {"CLASS", Value::number(0, 0)}, {"TYPE", Value(type)}});
    }
    dbf::close_all();
    ASSERT_TRUE(tables::KORAOPEN(kItem, {}, "AI"));  // full pages
    dbf::close_all();
    const std::vector<std::string> after = test::expect_whole_or_none(
        host("TQ/INSTAL"),
        [] {
            ASSERT_TRUE(tables::KORAOPENALL({20, 21, 22, 23, 24}, "A"));
            std::vector<std::string> types;
            ADDITEM(1, "T00101", types);
        },
        [] {
            dbf::set_deleted_hidden(true);  // as the program lists
            return test::whole_table_listing(kItem, "TYPE");
        });
    EXPECT_EQ(after.size(), 121u);
    EXPECT_EQ(std::count(after.begin(), after.end(), "T00101"), 1);
}

// A new branch of the installation (appended, edited in its form, written with its set), the program killed at
// each of its writes or one of them failing: the branches and sets as before, or with the new branch and its set;
// never a branch left without its identifier.
TEST_F(InstallGroups, ANewBranchStoppedPartWayIsWholeOrNone) {
    int forms = 0;
    bool accept = true;
    branch_form_stand_in(forms, accept);
    add_branch("INNY", 4, "\\DANE\\", 3, "1");
    const std::vector<std::string> after = test::expect_whole_or_none(
        host("TQ/INSTAL"),
        [this] {
            ASSERT_TRUE(tables::KORAOPENALL({20, 21, 22, 23, 24}, "A"));
            inst.answers = {2};  // no groups for the module
            double branch = 0, set = 0;
            CREATEGROUP(14, branch, set);
        },
        [] {
            dbf::set_deleted_hidden(true);  // as the program lists
            std::vector<std::string> rows = test::whole_table_listing(kGroup, "SETGROUP");
            for (const std::string& code : test::whole_table_listing(kHead, "SETGROUP")) rows.push_back("set " + code);
            return rows;
        });
    EXPECT_EQ(after, (std::vector<std::string>{"INNY", "NOWY", "set INNY", "set NOWY"}));
}

// Two lacking data groups made by one verification, the program killed at each of its writes or one of them
// failing: both groups (records, links and files) or none of them and no file of theirs, the user told when it
// failed; a later verification then makes them.
TEST_F(InstallGroups, AVerificationStoppedPartWayMakesItsGroupsWholeOrNone) {
    add_branch("FIRMA", 1, "\\TQ\\", 1, "14 17");
    for (const char* type : {"17_KSI", "VK_ALG"})
        inst.add(kItem, {{"SET", Value::number(1, 0)}, {"CLASS", Value::number(0, 0)}, {"TYPE", Value(type)}});
    dbf::close_all();
    const fs::path dictionary = host("TQ/INSTAL");
    const std::vector<fs::path> group_dirs{host("TQ/KSI"), host("TQ/VEKALG")};
    const std::vector<std::string> lacking{"17_KSI", "VK_ALG"};
    const auto saved = test::file_contents(dictionary);
    const auto files_made = [&] {
        std::vector<std::string> files;
        for (const fs::path& dir : group_dirs)
            if (fs::exists(dir))
                for (const auto& e : fs::recursive_directory_iterator(dir))
                    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), inst.root()).string());
        std::sort(files.begin(), files.end());
        return files;
    };
    bool verified = false;
    const auto put_back = [&] {
        dbf::close_all();
        test::put_file_contents(dictionary, saved);
        for (const fs::path& dir : group_dirs) fs::remove_all(dir);
        inst.texts.clear();
        verified = false;
    };
    const auto verify = [&] {
        ASSERT_TRUE(tables::KORAOPENALL({20, 21, 22, 23, 24}, "A"));
        verified = ITEMSVERIFY(1, 1, "Zestaw FIRMA", "FIRMA", false);
    };

    put_back();
    verify();
    ASSERT_TRUE(verified) << ::testing::PrintToString(inst.texts);
    dbf::close_all();
    const std::vector<std::string> all_files = files_made();
    EXPECT_NE(std::find(all_files.begin(), all_files.end(), "TQ/KSI/KSIDOK.DBF"), all_files.end());

    const bool stopped = test::stopped_at_each_write(put_back, verify, [&](const std::string& stop) {
        dbf::close_all();
        const bool failed_here = stop.find("failing") != std::string::npos;
        // The next start plays back what the stop left.
        for (const fs::path& dir : group_dirs)
            if (fs::exists(dir)) tables::recover_journals(dir);
        ASSERT_TRUE(tables::KORAOPENALL({20, 21, 22, 23, 24}, "A")) << stop;
        const std::vector<std::string> left = CLASSVERIFY(1);
        if (left.empty()) {
            EXPECT_EQ(files_made(), all_files) << stop;
        } else {
            EXPECT_EQ(left, lacking) << stop;
            EXPECT_EQ(files_made(), std::vector<std::string>{}) << stop;
        }
        if (failed_here) {
            EXPECT_EQ(verified, left.empty()) << stop;
            if (!verified) {
                EXPECT_FALSE(inst.texts.empty()) << stop;
            }
        }
        // Verified again: whatever is lacking is made.
        EXPECT_TRUE(ITEMSVERIFY(1, 1, "Zestaw FIRMA", "FIRMA", false)) << stop;
        EXPECT_TRUE(CLASSVERIFY(1).empty()) << stop;
        EXPECT_EQ(files_made(), all_files) << stop;
        dbf::close_all();
    });
    EXPECT_TRUE(stopped);
}

// A verification refused a lock another station holds on an item part way (after a group and its files were made):
// nothing of it is left, and the user is told that the save was not possible now, not that a write failed.
// A branch written with its first set while another station holds the sets' table for appending: the branch's
// fields go back with the refused set, and the user is told the save was not possible now.
TEST_F(InstallGroups, ABranchWhoseSetIsRefusedIsLeftAsItWas) {
    add_branch("FIRMA", 1, "\\TQ\\", 1, "14");
    vars().set("PRNTR", Value(0));
    vars().set("PRNTF", Value(0));
    constexpr int kOtherStation = 60;
    {
        std::string path;
        {
            dbf::AreaScope sets(kHead);
            path = fs::relative(dbf::table_path(), inst.root()).string();
        }
        std::replace(path.begin(), path.end(), '/', '\\');
        dbf::AreaScope other(kOtherStation);
        ASSERT_TRUE(dbf::use("\\" + path, {.exclusive = false, .read_only = false, .alias = "OTHER"}));
        ASSERT_TRUE(dbf::hold_append());
    }
    Value buffer = Value::make_array();
    for (int i = 1; i <= 34; ++i) buffer.push(Value());
    buffer.at(1) = Value("NOWY");
    buffer.at(2) = Value("NOWY");
    buffer.at(6) = Value("Nowa Firma");
    dbf::select(kGroup);
    dbf::go_top();
    inst.texts.clear();
    double set = 0;
    EXPECT_FALSE(WRITEGROUP(buffer, 14, false, set));
    dbf::close(kOtherStation);
    EXPECT_EQ(field_of(kGroup, 1, "SETGROUP"), "FIRMA");
    EXPECT_EQ(field_of(kHead, 1, "SETGROUP"), "FIRMA");
    EXPECT_EQ((dbf::select(kHead), dbf::lastrec()), 1u);
    ASSERT_FALSE(inst.texts.empty());
    EXPECT_EQ(inst.texts.back(), std::string(tables::kSaveImpossible) + ";" + tables::undone_text(true));
}

TEST_F(InstallGroups, AVerificationRefusedALockLeavesNothingAndSaysSo) {
    add_branch("FIRMA", 1, "\\TQ\\", 1, "14 17");
    for (const char* type : {"17_KSI", "VK_ALG"})
        inst.add(kItem, {{"SET", Value::number(1, 0)}, {"CLASS", Value::number(0, 0)}, {"TYPE", Value(type)}});
    vars().set("PRNTR", Value(0));
    std::string path;
    uint32_t last_item = 0;
    {
        dbf::AreaScope items(kItem);
        path = fs::relative(dbf::table_path(), inst.root()).string();
        std::replace(path.begin(), path.end(), '/', '\\');
        last_item = dbf::lastrec();
    }
    constexpr int kOtherStation = 60;
    {
        dbf::AreaScope other(kOtherStation);
        ASSERT_TRUE(dbf::use("\\" + path, {.exclusive = false, .read_only = false, .alias = "OTHER"}));
        ASSERT_TRUE(dbf::rlock(last_item, true));
    }
    inst.texts.clear();
    EXPECT_FALSE(ITEMSVERIFY(1, 1, "Zestaw FIRMA", "FIRMA", false));
    dbf::close(kOtherStation);
    EXPECT_EQ(CLASSVERIFY(1), (std::vector<std::string>{"17_KSI", "VK_ALG"}));
    EXPECT_FALSE(fs::exists(host("TQ/KSI/KSIDOK.DBF")));
    ASSERT_FALSE(inst.texts.empty());
    EXPECT_EQ(inst.texts.back(),
              std::string(tables::kSaveImpossible) + ";Grupy danych nie zostały utworzone.;" + tables::undone_text(true));
}

}  // namespace
}  // namespace vk::assets
