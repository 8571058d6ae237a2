// The suite modules' tables written as data: tables made from them read back by an independent reader, and
// the parts of their descriptors computed at each call.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "app_init.h"
#include "catalogue/suite_data.h"
#include "catalogue/suite_generated.h"
#include "catalogue/suite_tables.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/vars/variables.h"
#include "support/dialog_capture.h"
#include "support/temp_root.h"
#include "tables/catalogue.h"
#include "tables/data_sets.h"
#include "tables/install_tables.h"
#include "tables/opener.h"

namespace vk::catalogue {
namespace {

// Runs a shell command with its error output merged into standard output via 2>&1 and returns
// everything it printed; if popen fails, the result is an empty string.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Each test starts from reset program state with deleted records hidden, PRNTF set to 5 and every
// data class pointed at \DANE\; TearDown closes all tables and turns OPUM off before resetting, so
// a test that switched OPUM on does not carry it into the next one.
class SuiteDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_program_state();
        dbf::set_deleted_hidden(true);
        vars().declare_public("PRNTF", Value(5));
        use_directory("\\DANE\\");
    }
    void TearDown() override {
        dbf::close_all();
        tables::OPUM(false);
        reset_program_state();
    }

    // Every data class of the suite's tables, and the directory variables of those without one, in `dir`.
    static void use_directory(const std::string& dir) {
        // The directory is created on the host first, so that table files can be written into it.
        std::filesystem::create_directories(os::to_host(dir));
        tables::SetDescriptor set;
        for (int i = 0; i < data::kTableCount; ++i) {
            const data::TableRow& r = data::kTables[i];
            // Rows with an empty data_class get no class entry, and rows with an empty dir_var
            // declare no variable; a row can have both, one or neither.
            if (*r.data_class)
                set.classes[r.data_class] = tables::ClassEntry{dir, 1, r.data_class, r.data_class};
            if (*r.dir_var) vars().declare_public(r.dir_var, Value(dir));
        }
        // These five class types are added on every call, whatever the table list holds.
        for (const char* type : {"04_BA0", "06_KAS", "06_BA6", "05_BA1", "00_ZA2"})
            set.classes[type] = tables::ClassEntry{dir, 1, type, type};
        // The set replaces the current one, so each call moves every class to the new directory.
        tables::set_current_set(set);
    }

    // Looks the number up with KORAFILE; an unknown number records a non-fatal failure and yields
    // a default descriptor, so the calling test can go on and report its other mismatches.
    static tables::TableDescriptor descriptor(int n) {
        auto d = tables::KORAFILE(n);
        EXPECT_TRUE(d.has_value()) << n;
        return d.value_or(tables::TableDescriptor{});
    }

    // Temporary root for the program's paths; the manifest for the external checker is written
    // under it.
    test::TempRoot root_{"vk-suite-data"};
};

TEST_F(SuiteDataTest, EveryListedTableIsCreatedWithItsListedStructureAndIndexes) {
    // OPUM on makes the catalogue ask the invoice tables too, so every listed row is answered by
    // its own function.
    tables::OPUM(true);
    const std::string manifest = (root_.path() / "manifest.txt").string();
    std::ofstream out(manifest);
    std::set<std::string> refused;
    int made_count = 0;
    for (int i = 0; i < data::kTableCount; ++i) {
        const data::TableRow& r = data::kTables[i];
        // Each function answers for its own numbers; the catalogue gives the same table.
        const Value asked = call_by_name(r.function, r.number);
        ASSERT_TRUE(asked.is_array()) << r.function << " " << r.number;
        tables::TableDescriptor d = tables::TableDescriptor::from_value(asked).value();
        // Only the file name is compared against KORAFILE; the index count is compared with the
        // row's listed index_count.
        EXPECT_EQ(descriptor(r.number).dbf, d.dbf) << r.number;
        ASSERT_EQ(d.indexes.size(), static_cast<size_t>(r.index_count)) << r.number;

        // Each table gets its own directory \T<n>\, so the emptiness check below sees only the
        // files of that one table.
        const std::string dir = "\\T" + std::to_string(r.number) + "\\";
        use_directory(dir);
        const bool made = tables::create_table_files(r.number);
        const auto host = os::to_host(dir);
        // A table is expected to be refused when its row has no field list or NEWSTRUCTURE rejects
        // the fields; in that case create_table_files must return false and leave the directory
        // empty.
        if (!r.has_fields || !tables::NEWSTRUCTURE(d.fields)) {
            // Refused, and nothing made.
            EXPECT_FALSE(made) << r.number;
            EXPECT_TRUE(std::filesystem::is_empty(host)) << r.number;
            refused.insert(std::to_string(r.number));
            continue;
        }
        ASSERT_TRUE(made) << r.number;
        ++made_count;
        // KORAPREPARE fills in d.dir_source, which the manifest paths below are built from.
        tables::KORAPREPARE(d);
        // Manifest line: table number, host path of the dbf, then for each index its host file
        // path, key and for-condition, all separated by tabs, one line per table actually made.
        out << r.number << '\t' << os::to_host(d.dir_source + d.dbf).string();
        for (const auto& index : d.indexes)
            out << '\t' << os::to_host(d.dir_source + index.file).string() << '\t' << index.key << '\t'
                << index.for_cond;
        out << '\n';
    }
    out.close();
    // Only the tables without a field list and those taking a width from a field they do not list.
    EXPECT_TRUE(refused.count("125") && refused.count("72") && refused.count("172") && refused.count("74"));
    // Tables with repeated names or widths taken from other fields (36, 79, 18) must still be
    // made.
    EXPECT_FALSE(refused.count("36") || refused.count("79") || refused.count("18"));

    // The Python checker reads the made files independently of the program and compares them with
    // the tools/suite_tables data, given the manifest path.
    const std::string checked =
        run("/usr/bin/python3 '" VK_SOURCE_DIR "/tests/catalogue/check_suite_tables.py' '" VK_SOURCE_DIR
            "/tools/suite_tables' '" +
            manifest + "'");
    // Any output before the "checked" line is a complaint, so that part must be empty.
    EXPECT_EQ(checked.substr(0, checked.find("checked")), "") << checked;
    // The checker must report exactly made_count tables, so a table it skipped also fails the
    // test.
    EXPECT_NE(checked.find("checked " + std::to_string(made_count) + "\n"), std::string::npos) << checked;
}

TEST_F(SuiteDataTest, CreatedTablesKeepTheFixedWidthsAndTheWidestOfARepeatedName) {
    tables::OPUM(true);
    struct Case {
        int n;
        const char* field;
        char type;
        int len;
    } cases[] = {
        {36, "UWAGI", 'C', 42},   // C42 then C30
        {103, "UWAGI", 'C', 42},  // likewise
        {304, "DATAOD", 'D', 8},  // listed as D2
        {256, "OPIS", 'M', 10},   // listed as M1
        {79, "KONTO4", 'C', 5},   // as wide as KONTOPRZEC of the same list
    };
    for (const Case& c : cases) {
        // The files are made in \DANE\, the directory that SetUp pointed every class at.
        ASSERT_TRUE(tables::create_table_files(c.n)) << c.n;
        tables::TableDescriptor d = descriptor(c.n);
        tables::KORAPREPARE(d);
        // Area 300 is a spare area; the scope restores the previous area when it ends.
        dbf::AreaScope scope(300);
        ASSERT_TRUE(dbf::use(d.dir_source + d.dbf, {.exclusive = true, .alias = "T"})) << c.n;
        const dbf::Structure s = dbf::structure();
        int found = 0;
        int width = 0;
        for (const auto& f : s) {
            // A name listed twice must appear once in the file (found == 1), with the width given
            // in the cases.
            if (f.name == c.field) {
                ++found;
                EXPECT_EQ(f.type, c.type) << c.n;
                width = f.len;
            }
        }
        EXPECT_EQ(found, 1) << c.n << " " << c.field;
        EXPECT_EQ(width, c.len) << c.n << " " << c.field;
        dbf::close();
    }
}

TEST_F(SuiteDataTest, NamesComeFromTheSwitchAndTheVariables) {
    // The invoice tables are asked only while OPUM is on; with it off 104 is this module's own table.
    EXPECT_NE(descriptor(104).dbf, "FADOPARP.DBF");
    tables::OPUM(true);
    EXPECT_EQ(descriptor(104).dbf, "FADOPARP.DBF");
    EXPECT_EQ(descriptor(113).dbf, "EPPST.DBF");
    tables::OPUM(false);

    // The NAZWADBF cases show that a text value names the files after trimming spaces, while a
    // text holding a path (..\x, A/B) or a non-text value such as 12 falls back to FILE; 140 uses
    // .RIF/.RX1 and 144 uses .EDY/.EX1.
    struct Case {
        const char* variable;
        Value value;
        int n;
        const char* dbf;
        const char* first_index;
    } cases[] = {
        {"NAZWADBF", Value("FILE"), 140, "FILE.RIF", "FILE.RX1"},
        {"NAZWADBF", Value("ZEST1"), 140, "ZEST1.RIF", "ZEST1.RX1"},
        {"NAZWADBF", Value(" ZEST1 "), 144, "ZEST1.EDY", "ZEST1.EX1"},
        {"NAZWADBF", Value("..\\x"), 140, "FILE.RIF", "FILE.RX1"},
        {"NAZWADBF", Value("A/B"), 144, "FILE.EDY", "FILE.EX1"},
        {"NAZWADBF", Value(12), 140, "FILE.RIF", "FILE.RX1"},
        {"AZB", Value("ALG7"), 141, "ALG7.ALG", "ALG7.NTX"},
        {"AZB", Value("ALG7"), 142, "ALG.WZO", "ALG7.NTX"},
        {"AZB", Value("C:ALG"), 141, "FILE.ALG", "FILE.NTX"},
    };
    for (const Case& c : cases) {
        // The variable keeps its value into later cases; each case sets the one it depends on
        // before asking.
        vars().set(c.variable, c.value);
        const tables::TableDescriptor d = descriptor(c.n);
        EXPECT_EQ(d.dbf, c.dbf) << c.n << " " << c.value.text_or();
        ASSERT_FALSE(d.indexes.empty());
        EXPECT_EQ(d.indexes[0].file, c.first_index) << c.n;
    }
    // Zero, negative and out-of-range numbers such as 251 and 999 have no descriptor.
    for (int n : {0, 251, 999, -5}) EXPECT_FALSE(tables::KORAFILE(n).has_value()) << n;
}

TEST_F(SuiteDataTest, TheTaxBookAccountConditionFollowsTheChangeVariables) {
    // MEMCHNGBK decides between 14 and 15: only an empty text gives 14, while "X", a number or nil
    // give 15. 16 is added in the cases where MEMMC with MEMMM reaches MEMCHNGKBR's 202401 (2025
    // with 01, 2024XX with 01); it is left out for 2023 with 12 and when everything is nil.
    struct Case {
        Value bk, kbr, mc, mm;
        const char* list;
    } cases[] = {
        {Value(""), Value("202401"), Value("2025"), Value("01"), "00;07;08;10;11;12;13;14;16"},
        {Value("X"), Value("202401"), Value("2024XX"), Value("01"), "00;07;08;10;11;12;13;15;16"},
        {Value("X"), Value("202401"), Value("2023"), Value("12"), "00;07;08;10;11;12;13;15"},
        {Value(), Value(), Value(), Value(), "00;07;08;10;11;12;13;15"},
        {Value(3), Value("202401"), Value("2025"), Value("01"), "00;07;08;10;11;12;13;15;16"},
    };
    for (const Case& c : cases) {
        vars().set("MEMCHNGBK", c.bk);
        vars().set("MEMCHNGKBR", c.kbr);
        vars().set("MEMMC", c.mc);
        vars().set("MEMMM", c.mm);
        const tables::TableDescriptor d = descriptor(115);
        // Only the fourth index (KPRROCZ3.NTX) carries the computed list; the third has no
        // condition at all.
        ASSERT_EQ(d.indexes.size(), 7u);
        EXPECT_EQ(d.indexes[3].file, "KPRROCZ3.NTX");
        EXPECT_EQ(d.indexes[3].for_cond, "LEFT(FIELD->KONTO,2)$\"" + std::string(c.list) + "\"") << c.list;
        EXPECT_TRUE(d.indexes[2].for_cond.empty());
    }
}

TEST_F(SuiteDataTest, DescriptorPartsComputedAtEachCall) {
    // The product symbol's width is that of the product table, 5 without one.
    EXPECT_EQ(descriptor(18).fields[0].len, 5);
    // Creating KC.DBF with SWW C9 changes the width reported at the very next call, so the width
    // is read from the table each time a descriptor is built.
    ASSERT_TRUE(dbf::create("\\DANE\\KC.DBF", {{"SWW", 'C', 9, 0}}));
    EXPECT_EQ(descriptor(18).fields[0].len, 9);

    // The documents' side conditions name the built-in kinds of that side.
    const tables::TableDescriptor d = descriptor(65);
    for (size_t i = 10; i < 14; ++i)
        EXPECT_NE(d.indexes[i].for_cond.find("FIELD->RODZAJ$\""), std::string::npos);
    EXPECT_NE(d.indexes[10].for_cond.find("FA.KF."), std::string::npos);
    EXPECT_NE(d.indexes[12].for_cond.find("FU.FO."), std::string::npos);
    // The first index is keyed on DOKID but is not ours; the second is ours, which is the flag the
    // index test further down relies on.
    EXPECT_EQ(d.indexes[0].key, "FIELD->DOKID");
    EXPECT_FALSE(d.indexes[0].ours);
    EXPECT_TRUE(d.indexes[1].ours);
}

TEST_F(SuiteDataTest, ComputedConversionsGiveTheEmptyValueOrTheirOwnRule) {
    tables::OPUM(true);
    // Table 179: SPROZL from KODU; table 160: STAWKAPROC from a negative STAWKA; 36's date kept empty.
    ASSERT_TRUE(
        dbf::create("\\DANE\\REC.DBF", {{"KODU", 'C', 3, 0}, {"STAWKA", 'N', 9, 2}, {"DATA_OP", 'D', 8, 0}}));
    // The source table is opened in spare area 300, so the conversions read the fields of its one
    // blank appended record.
    dbf::AreaScope scope(300);
    ASSERT_TRUE(dbf::use("\\DANE\\REC.DBF", {.exclusive = true, .alias = "REC"}));
    ASSERT_TRUE(dbf::append());
    // Returns the named field's conversion, or an empty Conversion when the table does not list
    // that field, so ASSERT_TRUE on it checks that a conversion exists.
    auto conversion = [&](int n, const char* name) {
        for (const auto& f : descriptor(n).fields)
            if (f.name == name) return f.convert;
        return tables::Conversion{};
    };
    // KODU "BZ " converts to "G" and "AB " to a single space, so SPROZL is derived from the
    // current record each time it is called.
    dbf::put("KODU", Value("BZ "));
    ASSERT_TRUE(conversion(179, "SPROZL"));
    EXPECT_EQ(conversion(179, "SPROZL")().text_or(), "G");
    dbf::put("KODU", Value("AB "));
    EXPECT_EQ(conversion(179, "SPROZL")().text_or(), " ");
    // STAWKA -12.5 yields STAWKAPROC 12.5, and afterwards STAWKA in the record reads 0: the
    // conversion writes a zero back into the source field.
    dbf::put("STAWKA", Value::number(-12.5, 2));
    EXPECT_DOUBLE_EQ(conversion(160, "STAWKAPROC")().num_or(-1), 12.5);
    EXPECT_DOUBLE_EQ(dbf::get("STAWKA").num_or(-1), 0);
    // Table 129's DATA_OP gives a date value that is empty rather than nil.
    EXPECT_TRUE(conversion(129, "DATA_OP")().is_date());
    EXPECT_TRUE(conversion(129, "DATA_OP")().date().empty());
    EXPECT_DOUBLE_EQ(conversion(162, "ZUS")().num_or(-1), 0);
    // NR_UZYTK converts to the two-character text " 0"; ZUS above converts to the number 0.
    EXPECT_EQ(conversion(123, "NR_UZYTK")().text_or(), " 0");
    dbf::close();
}

TEST_F(SuiteDataTest, AnotherModulesIndexWithAnotherKeyIsRefusedAndLeftAlone) {
    ASSERT_TRUE(tables::create_table_files(170));
    const tables::TableDescriptor d = descriptor(170);
    ASSERT_TRUE(d.indexes[1].ours);
    // The owning module's file: built over another key.
    const std::string file = "\\DANE\\" + d.indexes[1].file;
    // The index file made by create_table_files is replaced with one built on JEDNMIARY, a key the
    // descriptor does not list.
    std::filesystem::remove(os::to_host(file));
    {
        dbf::AreaScope scope(300);
        ASSERT_TRUE(dbf::use("\\DANE\\CE.DBF", {.exclusive = true, .alias = "CE"}));
        dbf::IndexPlan plan;
        plan.key = dbf::compile("FIELD->JEDNMIARY");
        ASSERT_TRUE(dbf::create_index(file, plan));
        dbf::close();
    }
    // The time and size are taken so the test can show that the failed open left the file
    // untouched.
    const auto before = std::filesystem::last_write_time(os::to_host(file));
    const auto size = std::filesystem::file_size(os::to_host(file));
    {
        test::AlertCapture alerts;
        // Opening with "I" fails and raises an alert naming an index-opening error, instead of
        // overwriting the other module's file.
        EXPECT_FALSE(tables::KORAOPEN(170, {}, "I"));
        ASSERT_FALSE(alerts.texts.empty());
        EXPECT_NE(alerts.texts.back().find("Błąd otwierania indeksów zbioru"), std::string::npos)
            << alerts.texts.back();
    }
    EXPECT_EQ(std::filesystem::last_write_time(os::to_host(file)), before);
    EXPECT_EQ(std::filesystem::file_size(os::to_host(file)), size);

    // A missing file of ours is built, and the table opens.
    std::filesystem::remove(os::to_host(file));
    EXPECT_TRUE(tables::KORAOPEN(170));
    // The rebuilt second order carries the key listed in the descriptor.
    EXPECT_EQ(dbf::order_key(2), d.indexes[1].key);
}


// Field names of a descriptor, in their listed order.
std::vector<std::string> names_of(const tables::TableDescriptor& d) {
    std::vector<std::string> out;
    for (const auto& f : d.fields) out.push_back(f.name);
    return out;
}

TEST_F(SuiteDataTest, FieldListBuildersAppendTheRunTheirTablesShare) {
    tables::OPUM(true);
    // By name each builder gives the descriptor back with its run after the fields it had.
    tables::TableDescriptor start;
    start.number = 38;
    start.fields.push_back({"GTU", 'C', 2, 0});
    // Calls the builder by name on start's value and reads the result back as a descriptor, so
    // both the call path and the round trip through to_value and from_value are exercised.
    const auto built = [&](const char* builder) {
        return tables::TableDescriptor::from_value(call_by_name(builder, start.to_value())).value();
    };
    const auto um = names_of(built("POLAUM"));
    const auto ums = names_of(built("POLAUMS"));
    ASSERT_GT(um.size(), 40u);
    EXPECT_EQ(um.front(), "GTU");
    EXPECT_EQ(um[1], "IDENT");
    EXPECT_EQ(um.back(), "UE_KRAJ");
    // The extended builders: the base run, then their own fields.
    ASSERT_EQ(ums.size(), um.size() + 4);
    EXPECT_TRUE(std::equal(um.begin(), um.end(), ums.begin()));
    EXPECT_EQ(std::vector<std::string>(ums.end() - 4, ums.end()),
              (std::vector<std::string>{"NRZAMOW", "DATAZAM", "ODBIORCA", "DANODB"}));
    const auto ups = names_of(built("POLAUPS"));
    EXPECT_EQ(ups.back(), "SIGP");
    // POLAUPS adds exactly one field, SIGP, to POLAUP's run.
    EXPECT_EQ(ups.size(), names_of(built("POLAUP")).size() + 1);
    // Something that is not a descriptor comes back as it was.
    EXPECT_EQ(call_by_name("POLAFA", Value(7)).num_or(0), 7);

    // The tables built with one builder share its run: whole tables, or the run followed by their own fields.
    struct Case {
        const char* builder;
        std::vector<int> tables;
        // POLAUP's tables list one field of their own before the run, hence a start of 1.
        size_t from;  // where the run starts in each table's list
    } cases[] = {
        {"POLAFA", {36, 103}, 0},       {"POLAFP", {37, 104}, 0},           {"POLAWEW", {229, 249, 100}, 0},
        {"POLAWEWP", {230, 250, 101}, 0}, {"POLAOS", {110, 112, 111, 224}, 0}, {"POLAZAL", {227, 228}, 0},
        {"POLAZALIFA", {232, 233}, 0},  {"POLAUMS", {38, 91, 94}, 0},       {"POLAUM", {42}, 0},
        {"POLAUP", {39, 92, 95}, 1},    {"POLAUPS", {43}, 0},               {"POLAUMN", {212, 93, 96, 211}, 0},
    };
    for (const Case& c : cases) {
        tables::TableDescriptor empty;
        // Built on an empty descriptor, the builder gives its bare run, which each table's list
        // must then contain starting at position from.
        ASSERT_TRUE(append_field_run(c.builder, empty)) << c.builder;
        const auto run = names_of(empty);
        for (int n : c.tables) {
            const auto listed = names_of(descriptor(n));
            // The table must have at least from plus the run's length fields before the run is
            // compared.
            ASSERT_GE(listed.size(), c.from + run.size()) << c.builder << " " << n;
            EXPECT_TRUE(std::equal(run.begin(), run.end(), listed.begin() + c.from)) << c.builder << " " << n;
        }
    }
    tables::TableDescriptor none;
    // An unknown builder name returns false and adds no fields.
    EXPECT_FALSE(append_field_run("POLAXX", none));
    EXPECT_TRUE(none.fields.empty());
}

TEST_F(SuiteDataTest, TablesNumberedAboveTheAreasOpenInARememberedArea) {
    // Tables 255 and 302 are numbered above the work areas, so they open in a lower area that
    // SELDICTSCAN remembers, not in area n.
    for (int n : {255, 302}) {
        ASSERT_TRUE(tables::create_table_files(n)) << n;
        EXPECT_FALSE(tables::GETOPENMODE());
        ASSERT_TRUE(tables::KORAOPEN(n)) << n;
        // KORAOPEN leaves the open-mode switch as it was before the call.
        EXPECT_FALSE(tables::GETOPENMODE());  // the switch as it was
        const auto area = tables::SELDICTSCAN(n);
        ASSERT_TRUE(area.has_value()) << n;
        EXPECT_LT(*area, 250);
        EXPECT_TRUE(dbf::used(*area));
        EXPECT_FALSE(dbf::used(n));
        // Closing frees the remembered area, and SELDICTSCAN then reports no area for the table.
        tables::KORACLOSE(n);
        EXPECT_FALSE(dbf::used(*area)) << n;
        EXPECT_FALSE(tables::SELDICTSCAN(n).has_value());
    }
}

}  // namespace
}  // namespace vk::catalogue
