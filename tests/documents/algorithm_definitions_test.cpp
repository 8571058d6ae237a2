// The changes the algorithm editors make to the definition tables: cascading deletes (whole or not at all, a
// process killed part way included), field generation, renumbering, the identifier change, the index list,
// the table check and the check of one field algorithm.
#include "documents/algorithm_definitions.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "assets/asset_tables.h"
#include "documents/posting_generator.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/vars/variables.h"
#include "platform/text/cp852.h"
#include "tables/data_sets.h"
#include "tables/opener.h"

namespace vk::documents {
namespace {

namespace fs = std::filesystem;
using FieldValues = std::vector<std::pair<const char*, Value>>;

class AlgorithmDefinitions : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        tables::SetDescriptor set;
        set.classes["ST_DAT"] = {"\\DANE\\ST\\", 1, "Środki trwałe", "ST_DAT"};
        set.classes["VK_ALG"] = {"\\ALG\\", 1, "Algorytmy", "VK_ALG"};
        tables::set_current_set(set);
        fs::create_directories(os::to_host("\\") / "ALG");
        fs::create_directories(os::to_host("\\") / "DANE" / "ST");
        // WY.DBF holds one field of each type C, N, D and M. The field-generation test relies on
        // it having four fields, of which the sample record defines only KOD and KWOTA.
        ASSERT_TRUE(dbf::create("\\DANE\\ST\\WY.DBF", {{"KOD", 'C', 5, 0}, {"KWOTA", 'N', 10, 2}, {"DATA", 'D', 8, 0},
                                                      {"OPIS", 'M', 10, 0}}));
        ASSERT_TRUE(dbf::create("\\DANE\\ST\\WE.DBF", {{"KOD", 'C', 5, 0}, {"KWOTA", 'N', 10, 2}}));
        // Area 500 is used only to put one record into WE.DBF and is closed again, so no work area
        // stays open when a test starts.
        dbf::select(500);
        ASSERT_TRUE(dbf::use("\\DANE\\ST\\WE.DBF", {true, false, "SCRATCH"}));
        ASSERT_TRUE(dbf::append());
        dbf::put("KOD", Value("A1"));
        dbf::put("KWOTA", Value::number(12.5, 2));
        dbf::close(500);
    }
    void TearDown() override {
        // An empty hook turns the definition step callback off, so no test inherits the one a
        // previous test installed.
        set_definition_step_hook({});
        tables::reset_data_sets();
        AssetTables::TearDown();
    }

    // Opens the definition table by its alias in "AP" mode, appends one record, puts the given
    // fields, commits and unlocks. The table is left open, and tests call close_definitions before
    // the code under test opens it.
    static void define(const char* name, const FieldValues& fields) {
        const int area = tables::VEKOPEN(name, "AP");
        // ASSERT_GT in a void helper only returns from the helper, and the calling test goes on
        // after the failure is recorded.
        ASSERT_GT(area, 0) << name;
        dbf::AreaScope in(area);
        ASSERT_TRUE(dbf::append());
        for (const auto& [f, v] : fields) dbf::put(f, v);
        dbf::commit();
        dbf::unlock();
    }
    // An algorithm with input tables WE (two record definitions of two fields each) and SL (none).
    static void sample(const char* starter) {
        define("DS", {{"STARTER", Value(starter)}});
        define("DT", {{"STARTER", Value(starter)}, {"NRKOL", Value(1)}, {"IDTABWE", Value("WE")},
                      {"TABWE", Value("\\DANE\\ST\\WE.DBF")}, {"RELACJA", Value("F")}});
        define("DT", {{"STARTER", Value(starter)}, {"NRKOL", Value(2)}, {"IDTABWE", Value("SL")},
                      {"TABWE", Value("\\DANE\\ST\\WE.DBF")}, {"RELACJA", Value("A")}});
        // Each of WE's two record definitions targets WY with action D and gets two field rows:
        // NRKOL 1 is KOD and NRKOL 2 is KWOTA. Per starter that gives 1 DS, 2 DT, 2 DR and 4 DA
        // rows.
        for (int record : {1, 2}) {
            define("DR", {{"STARTER", Value(starter)}, {"IDTABWE", Value("WE")}, {"REKORD", Value(record)},
                          {"IDTABWY", Value("WY")}, {"TABWY", Value("\\DANE\\ST\\WY.DBF")}, {"AKCJA", Value("D")}});
            for (int n : {1, 2})
                define("DA", {{"STARTER", Value(starter)}, {"IDTABWE", Value("WE")}, {"REKORD", Value(record)},
                              {"NRKOL", Value(n)}, {"POLE", Value(n == 1 ? "KOD" : "KWOTA")},
                              {"ALGORYTM", Value("WE->KOD")}});
        }
    }
    // DI is closed along with the four tables the helpers fill, so every alias is released before
    // a function under test opens the tables itself.
    static void close_definitions() {
        for (const char* name : {"DS", "DT", "DR", "DA", "DI"}) tables::VEKCLOSE(name);
    }

    // The live rows of a definition table as "STARTER/IDTABWE/REKORD/NRKOL/POLE" texts of the fields it has.
    static std::vector<std::string> rows(const char* name) {
        std::vector<std::string> out;
        const int area = tables::VEKOPEN(name, "AP");
        EXPECT_GT(area, 0);
        {
            dbf::AreaScope in(area);
            // With order 0 the rows come in physical record order, so callers that need a set
            // comparison sort the result first.
            dbf::set_order(0);
            for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
                if (dbf::deleted()) continue;
                std::string row;
                // Only the fields the table has are joined, and numbers are cut to int. A DR row
                // therefore reads STARTER/IDTABWE/IDTABWY/REKORD, for example "ALG/NOWY/WY/1".
                for (const char* f : {"STARTER", "IDTABWE", "IDTABWY", "REKORD", "NRKOL", "POLE", "NAZWA"}) {
                    if (!dbf::field_pos(f)) continue;
                    const Value v = dbf::get(f);
                    row += (row.empty() ? "" : "/") +
                           (v.is_number() ? std::to_string(static_cast<int>(v.num())) : std::string(text::alltrim(v.text_or())));
                }
                out.push_back(row);
            }
        }
        // The table is closed again, so a later call to a function under test finds no alias of
        // the test still open.
        tables::VEKCLOSE(name);
        return out;
    }
    static size_t count(const char* name) { return rows(name).size(); }
};

TEST_F(AlgorithmDefinitions, CascadingDeletesRemoveExactlyTheirRows) {
    // Both algorithms hold 1 + 2 + 2 + 4 rows, 2, 4, 4 and 8 in all. Deleting the WE input table
    // of PIERWSZY removes one DT row, both of its DR rows and all four of its DA rows, which
    // leaves 2, 3, 2, 4.
    struct Case {
        const char* name;
        std::function<bool()> remove;
        size_t ds, dt, dr, da;  // rows left of the two algorithms' 1 + 2 + 2 + 4 each
    } cases[] = {
        {"algorithm", [] { return delete_algorithm("PIERWSZY"); }, 1, 2, 2, 4},
        {"input table with records", [] { return delete_input_table("PIERWSZY", "WE"); }, 2, 3, 2, 4},
        {"input table without records", [] { return delete_input_table("PIERWSZY", "SL"); }, 2, 3, 4, 8},
        {"record definition", [] { return delete_record_definition("PIERWSZY", "WE", 2); }, 2, 4, 3, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row of the four tables is locked and deleted before each case, so each case starts
        // from exactly the two sample algorithms.
        for (const char* name : {"DS", "DT", "DR", "DA"}) {
            tables::VEKOPEN(name, "AP");
            dbf::AreaScope in(dbf::area_of(name));
            for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
                ASSERT_TRUE(dbf::rlock());
                dbf::delete_record();
            }
            dbf::commit();
            dbf::unlock();
        }
        sample("PIERWSZY");
        sample("DRUGI");
        close_definitions();
        ASSERT_TRUE(c.remove());
        EXPECT_EQ(count("DS"), c.ds);
        EXPECT_EQ(count("DT"), c.dt);
        EXPECT_EQ(count("DR"), c.dr);
        EXPECT_EQ(count("DA"), c.da);
        // The check bites only when four DA rows remain: then each of them must belong to DRUGI.
        // In the other cases the condition always holds.
        for (const std::string& r : rows("DA")) EXPECT_TRUE(r.starts_with("DRUGI/") || c.da > 4) << r;
    }
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    // An algorithm deleted without any input table: its row alone.
    define("DS", {{"STARTER", Value("PUSTY")}});
    close_definitions();
    EXPECT_TRUE(delete_algorithm("PUSTY"));
    // Rows left by the last case are still in DS, so the test checks only that no PUSTY row
    // survives.
    for (const std::string& r : rows("DS")) EXPECT_NE(r, "PUSTY");
}

// Another station holding a definition table: the delete waits, gives up and changes nothing.
TEST_F(AlgorithmDefinitions, AHeldTableRefusesTheDeleteChangingNothing) {
    sample("PIERWSZY");
    close_definitions();
    // The two pipes form a handshake. The child reports once it holds the file lock on DR, then
    // keeps that lock until the parent has finished its delete attempt.
    int pipe_to_parent[2], pipe_to_child[2];
    ASSERT_EQ(pipe(pipe_to_parent), 0);
    ASSERT_EQ(pipe(pipe_to_child), 0);
    const pid_t child = fork();
    if (child == 0) {
        char c = 0;
        // The exit codes 2 and 3 tell apart a failure to open and lock DR from a failure of the
        // pipe exchange.
        if (tables::VEKOPEN("DR", "AP") <= 0 || !dbf::flock()) _exit(2);
        if (write(pipe_to_parent[1], "x", 1) != 1 || read(pipe_to_child[0], &c, 1) != 1) _exit(3);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(pipe_to_parent[0], &c, 1), 1);
    vars().set("PRNTF", Value(0.5));
    EXPECT_FALSE(delete_algorithm("PIERWSZY"));
    // Releases the child only after the delete has returned, so the lock was held for the whole
    // attempt.
    ASSERT_EQ(write(pipe_to_child[1], "x", 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_FALSE(alerts.empty());
    EXPECT_NE(alerts.back().find("Dane pozostały bez zmian."), std::string::npos) << alerts.back();
    // All nine sample rows must remain, because the refused delete touched none of the four
    // tables.
    EXPECT_EQ(count("DS") + count("DT") + count("DR") + count("DA"), 1u + 2 + 2 + 4);
}

// A process killed part way through a cascading delete: the next opening of the tables plays the unit back.
TEST_F(AlgorithmDefinitions, AKilledDeleteLeavesEverythingOrNothing) {
    sample("PIERWSZY");
    close_definitions();
    // A snapshot of all four tables, taken before the child deletes, to compare with what the
    // parent sees after the kill.
    const auto before = std::vector{rows("DS"), rows("DT"), rows("DR"), rows("DA")};
    const pid_t child = fork();
    if (child == 0) {
        set_definition_step_hook([](int step) {
            if (step == 5) _exit(9);  // after the field algorithms and one record definition
        });
        delete_algorithm("PIERWSZY");
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Exit status 9 proves the child died inside the hook at step 5, rather than finishing the
    // delete and exiting with 0.
    ASSERT_EQ(WEXITSTATUS(status), 9);
    EXPECT_EQ((std::vector{rows("DS"), rows("DT"), rows("DR"), rows("DA")}), before);
    // A second full delete then succeeds and empties all four tables, so nothing left by the
    // killed process blocks it.
    ASSERT_TRUE(delete_algorithm("PIERWSZY"));
    EXPECT_EQ(count("DS") + count("DT") + count("DR") + count("DA"), 0u);
}

TEST_F(AlgorithmDefinitions, FieldsGeneratedRenumberedAndIdentifiersChanged) {
    sample("ALG");
    close_definitions();
    const dbf::Structure fields = table_fields("\\DANE\\ST\\WY.DBF");
    ASSERT_EQ(fields.size(), 4u);
    // The record defines KOD and KWOTA: DATA and OPIS are added once, at their positions.
    EXPECT_EQ(add_missing_fields("ALG", "WE", 1, fields), 2);
    EXPECT_EQ(add_missing_fields("ALG", "WE", 1, fields), 0);
    std::vector<std::string> record;
    for (const std::string& r : rows("DA"))
        if (r.starts_with("ALG/WE/1/")) record.push_back(r);
    // The added rows continue the numbering at 3 and 4, in the order DATA and OPIS have in WY.
    EXPECT_EQ(record, (std::vector<std::string>{"ALG/WE/1/1/KOD", "ALG/WE/1/2/KWOTA", "ALG/WE/1/3/DATA",
                                                "ALG/WE/1/4/OPIS"}));

    // 5, 9, 20 become 1, 2, 3 in their order.
    for (auto [n, field] : {std::pair{20, "C"}, std::pair{5, "A"}, std::pair{9, "B"}})
        define("DA", {{"STARTER", Value("ALG")}, {"IDTABWE", Value("SL")}, {"REKORD", Value(1)},
                      {"NRKOL", Value(n)}, {"POLE", Value(field)}});
    close_definitions();
    ASSERT_TRUE(renumber_fields("ALG", "SL", 1));
    record.clear();
    for (const std::string& r : rows("DA"))
        if (r.starts_with("ALG/SL/")) record.push_back(r);
    // Sorted because physical order still follows insertion order (C, A, B), whatever the new
    // numbers are.
    std::sort(record.begin(), record.end());
    EXPECT_EQ(record, (std::vector<std::string>{"ALG/SL/1/1/A", "ALG/SL/1/2/B", "ALG/SL/1/3/C"}));

    // The identifier WE becomes NOWY in the input table, both record definitions and all their fields.
    ASSERT_TRUE(change_input_identifier("ALG", "WE", "NOWY"));
    for (const char* name : {"DT", "DR", "DA"})
        for (const std::string& r : rows(name)) EXPECT_EQ(r.find("/WE/"), std::string::npos) << name << " " << r;
    EXPECT_EQ(rows("DR").front(), "ALG/NOWY/WY/1");
    // A taken identifier is refused.
    EXPECT_FALSE(change_input_identifier("ALG", "NOWY", "SL"));
    EXPECT_EQ(alerts.back(), "Identyfikator SL już istnieje w algorytmie.");

    ASSERT_TRUE(save_output_indexes("ALG", "WY", {"WY1.NTX", "WY2.NTX"}));
    // Saving a second list replaces the first rather than merging with it, so WY1.NTX is gone.
    ASSERT_TRUE(save_output_indexes("ALG", "WY", {"WY2.NTX", "WY3.NTX"}));
    EXPECT_EQ(output_indexes("ALG", "WY"), (std::vector<std::string>{"WY2.NTX", "WY3.NTX"}));
}

TEST_F(AlgorithmDefinitions, TheTableCheck) {
    const fs::path existing = os::to_host("\\DANE\\ST\\WY.DBF");
    auto content = [&] {
        std::ifstream in(existing, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The bytes and the write time of WY.DBF are kept to prove that none of the checks below
    // rewrites an existing table.
    const std::string bytes = content();
    const auto time = fs::last_write_time(existing);
    // answers queues the replies to the questions VALTAB asks. For a missing table, reply 2
    // refuses it with an alert, and reply 1 accepts it while the alert beginning "Tabela:;" is
    // still shown.
    struct Case {
        const char* name;
        bool required;
        std::vector<int> answers;
        bool accepted;
        const char* message;  // the alert's beginning, "" for none
    } cases[] = {
        {"\\DANE\\ST\\WY.DBF", true, {}, true, ""},
        {"\\DANE\\ST\\NOWA", true, {}, true, ""},
        {"", true, {}, false, "Nazwa tabeli musi być wypełniona."},
        {"", false, {}, true, ""},
        {"\\DANE\\ST\\*.DBF", true, {}, false, "Błędna nazwa tabeli:;\\DANE\\ST\\*.DBF"},
        {"\\INNE\\WY.DBF", true, {}, false, "Niedozwolona ścieżka tabeli w algorytmie TEST:;\\INNE\\WY.DBF"},
        {"\\DANE\\ST\\..\\..\\WY.DBF", true, {}, false, "Niedozwolona ścieżka tabeli"},
        {"\\DANE\\ST\\BRAK\\X.DBF", true, {2}, false, "Tabela:;\\DANE\\ST\\BRAK\\X.DBF;nie istnieje i nie można"},
        {"\\DANE\\ST\\BRAK\\X.DBF", true, {1}, true, "Tabela:;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        answers.assign(c.answers.begin(), c.answers.end());
        dbf::Structure fields;
        // fields receives the table structure. Only acceptance, read from has_value, is compared
        // here.
        EXPECT_EQ(VALTAB(c.name, c.required, "TEST", &fields).has_value(), c.accepted);
        if (*c.message) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_TRUE(alerts[0].starts_with(c.message)) << alerts[0];
        } else {
            EXPECT_TRUE(alerts.empty()) << alerts.front();
        }
    }
    dbf::Structure fields;
    // A name without an extension is accepted, and the structure returned is WY.DBF's four fields.
    ASSERT_TRUE(VALTAB("\\DANE\\ST\\WY", true, "TEST", &fields));
    EXPECT_EQ(fields.size(), 4u);
    EXPECT_EQ(content(), bytes);
    EXPECT_EQ(fs::last_write_time(existing), time);
    // NOWA was accepted above, but the check did not create the file.
    EXPECT_FALSE(fs::exists(os::to_host("\\DANE\\ST\\NOWA.DBF")));
    // A file of that name made meanwhile by someone else is left alone.
    std::ofstream(os::to_host("\\DANE\\ST\\") / "OBCY.DBF") << "x";
    // The file holds the single byte "x", is still accepted, and must survive the check.
    EXPECT_TRUE(VALTAB("\\DANE\\ST\\OBCY.DBF", true, "TEST"));
    EXPECT_TRUE(fs::exists(os::to_host("\\DANE\\ST\\OBCY.DBF")));
}

TEST_F(AlgorithmDefinitions, TheCheckOfAFieldAlgorithm) {
    // DS names a main table under the alias GL, so expressions can refer to GL-> as well as to the
    // input alias WE.
    define("DS", {{"STARTER", Value("ALG")}, {"IDTABMAIN", Value("GL")}, {"TABMAIN", Value("\\DANE\\ST\\WE.DBF")}});
    define("DT", {{"STARTER", Value("ALG")}, {"NRKOL", Value(1)}, {"IDTABWE", Value("WE")},
                  {"TABWE", Value("\\DANE\\ST\\WE.DBF")}, {"RELACJA", Value("F")}});
    close_definitions();
    const dbf::Structure output = table_fields("\\DANE\\ST\\WY.DBF");
    struct Case {
        const char* field;
        const char* expression;
        FieldCheck result;
        std::vector<std::string> messages;  // beginnings
    } cases[] = {
        {"KOD", "WE->KOD", FieldCheck::Correct, {"Algorytm dla pola: KOD;jest formalnie poprawny."}},
        {"KWOTA", "GL->KWOTA * 2", FieldCheck::Correct, {"Algorytm dla pola: KWOTA;jest formalnie poprawny."}},
        {"OPIS", "123", FieldCheck::Correct, {"Algorytm dla pola: OPIS;"}},  // memo fields take any value
        {"NIEMA", "1", FieldCheck::MissingField, {"W tabeli wyjściowej brak pola: NIEMA"}},
        {"KWOTA", "WE->KOD", FieldCheck::TypeMismatch,
         {"Niezgodne typy:; wartość zwracana przez algorytm: C;wartość pola w tabeli wyjściowej: N"}},
        {"KOD", "WE->NIEMA", FieldCheck::Error,
         {"W trakcie działania generatora wystąpił błąd:", "Niepoprawnie zbudowany algorytm."}},
        {"KOD", "WE->KOD +", FieldCheck::Error,
         {"W trakcie działania generatora wystąpił błąd:", "Niepoprawnie zbudowany algorytm."}},
        {"KOD", "WRITESTMEM()", FieldCheck::Error,
         {"W trakcie działania generatora wystąpił błąd:", "Niepoprawnie zbudowany algorytm."}},
    };
    // An area of the caller's under an input alias is reused and keeps its place.
    dbf::select(120);
    ASSERT_TRUE(dbf::use("\\DANE\\ST\\WE.DBF", {false, true, "WE"}));
    dbf::go_bottom();
    dbf::skip();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        alerts.clear();
        EXPECT_EQ(RACTRLFIELD("ALG", c.field, c.expression, output), c.result);
        ASSERT_EQ(alerts.size(), c.messages.size());
        for (size_t i = 0; i < alerts.size(); ++i) EXPECT_TRUE(alerts[i].starts_with(c.messages[i])) << alerts[i];
        EXPECT_EQ(dbf::area_of("GL"), 0);
        EXPECT_EQ(dbf::area_of("WE"), 120);
        EXPECT_TRUE(dbf::eof());  // area 120, still selected and still at its end
        EXPECT_EQ(dbf::select(), 120);
    }
}

}  // namespace
}  // namespace vk::documents
