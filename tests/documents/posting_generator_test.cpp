// The posting generator on small tables: each relation and action, a main table with a lookup table, the error
// route, paths outside the data set, the caller's tables after a run, and the counters.
#include "documents/posting_generator.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "assets/asset_tables.h"
#include "documents/vouchers.h"
#include "platform/dbf/dbf.h"
#include "platform/os/io_faults.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "tables/data_sets.h"
#include "tables/opener.h"
#include "tables/write_journal.h"
#include "support/child_process.h"
#include "support/killed_at.h"

namespace vk::documents {
namespace {

using FieldValues = std::vector<std::pair<const char*, Value>>;

constexpr int kScratch = 500;

class Generator : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        tables::SetDescriptor set;
        set.classes["ST_DAT"] = {"\\DANE\\ST\\", 1, "Środki trwałe", "ST_DAT"};
        set.classes["VK_ALG"] = {"\\ALG\\", 1, "Algorytmy", "VK_ALG"};
        tables::set_current_set(set);
        std::filesystem::create_directories(root() / "ALG");
        std::filesystem::create_directories(root() / "DANE" / "ST" / "OUT");
        table("WE", {{"KOD", 'C', 5}, {"KWOTA", 'N', 10, 2}}, {"KOD"},
              {{{"KOD", Value("A1")}, {"KWOTA", amount(10)}},
               {{"KOD", Value("A2")}, {"KWOTA", amount(20)}},
               {{"KOD", Value("B1")}, {"KWOTA", amount(30)}}});
        table("SLOW", {{"KOD", 'C', 5}, {"NAZWA", 'C', 20}}, {"KOD"},
              {{{"KOD", Value("A1")}, {"NAZWA", Value("pierwszy")}}, {{"KOD", Value("A2")}, {"NAZWA", Value("drugi")}}});
        table("WY", {{"KOD", 'C', 5}, {"KWOTA", 'N', 10, 2}, {"LP", 'N', 5}, {"OPIS", 'C', 20}}, {"KOD"}, {});
    }
    void TearDown() override {
        tables::reset_data_sets();
        AssetTables::TearDown();
    }

    static std::filesystem::path root() { return os_root(); }
    static std::filesystem::path os_root();

    static Value amount(double v) { return Value::number(v, 2); }

    // A data table in \DANE\ST\ with an index on its first field.
    void table(const std::string& name, const dbf::Structure& fields, const std::vector<std::string>& key,
               const std::vector<FieldValues>& rows) {
        const std::string path = "\\DANE\\ST\\" + name + ".DBF";
        ASSERT_TRUE(dbf::create(path, fields));
        dbf::select(kScratch);
        ASSERT_TRUE(dbf::use(path, {true, false, "SCRATCH"}));
        dbf::IndexPlan plan;
        plan.key = dbf::compile(key[0]);
        ASSERT_TRUE(dbf::create_index("\\DANE\\ST\\" + name + ".NTX", plan));
        for (const FieldValues& row : rows) {
            ASSERT_TRUE(dbf::append());
            for (const auto& [f, v] : row) dbf::put(f, v);
        }
        dbf::close(kScratch);
    }

    void define(const char* name, const FieldValues& fields) {
        const int area = tables::VEKOPEN(name, "AP");
        ASSERT_GT(area, 0) << name;
        dbf::AreaScope in(area);
        ASSERT_TRUE(dbf::append());
        for (const auto& [f, v] : fields) dbf::put(f, v);
        dbf::commit();
        dbf::unlock();
    }
    void algorithm(const char* starter, FieldValues more = {}) {
        more.insert(more.begin(), {"STARTER", Value(starter)});
        define("DS", more);
    }
    void input(const char* starter, int nrkol, const char* alias, const char* path, const char* relation,
               const char* seek = "", const char* condition = "", const char* index = "") {
        define("DT", {{"STARTER", Value(starter)}, {"NRKOL", Value(nrkol)}, {"IDTABWE", Value(alias)},
                      {"TABWE", Value(path)}, {"RELACJA", Value(relation)}, {"SZUKAJ", Value(seek)},
                      {"WYRAZENIE", Value(condition)}, {"INDEKS", Value(index)}});
    }
    void output(const char* starter, const char* input_alias, int record, const char* action, FieldValues more,
                const std::vector<std::pair<const char*, const char*>>& fields) {
        more.insert(more.begin(), {{"STARTER", Value(starter)}, {"IDTABWE", Value(input_alias)},
                                   {"REKORD", Value(record)}, {"AKCJA", Value(action)}});
        define("DR", more);
        int n = 0;
        for (const auto& [field, expression] : fields)
            define("DA", {{"STARTER", Value(starter)}, {"IDTABWE", Value(input_alias)}, {"REKORD", Value(record)},
                          {"NRKOL", Value(++n)}, {"POLE", Value(field)}, {"ALGORYTM", Value(expression)}});
    }
    FieldValues to_wy(const char* alias = "WY", const char* path = "\\DANE\\ST\\WY.DBF") {
        return {{"IDTABWY", Value(alias)}, {"TABWY", Value(path)}};
    }

    // The live rows of a table as "field=value ..." texts of the given fields.
    std::vector<std::string> rows(const std::string& path, const std::vector<const char*>& fields) {
        std::vector<std::string> out;
        dbf::select(kScratch);
        EXPECT_TRUE(dbf::use(path, {false, false, "SCRATCH"}));
        for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
            if (dbf::deleted()) continue;
            std::string row;
            for (const char* f : fields) {
                const Value v = dbf::get(f);
                row += (row.empty() ? "" : " ") +
                       (v.is_number() ? std::to_string(std::llround(v.num_or(0))) : std::string(text::alltrim(v.text_or())));
            }
            out.push_back(row);
        }
        dbf::close(kScratch);
        return out;
    }

    void close_definitions() {
        for (const char* name : {"DS", "DT", "DR", "DA", "DI"}) tables::VEKCLOSE(name);
    }

};

std::filesystem::path Generator::os_root() { return os::to_host("\\"); }

TEST_F(Generator, RelationsAndAppend) {
    algorithm("REL");
    input("REL", 1, "WE", "\\DANE\\ST\\WE.DBF", "F", "", "KWOTA > 15");
    output("REL", "WE", 1, "D", to_wy(), {{"KOD", "WE->KOD"}, {"KWOTA", "WE->KWOTA"}, {"OPIS", "'F'"}});
    input("REL", 2, "WEW", "\\DANE\\ST\\WE.DBF", "W", "'A'", "LEFT(KOD, 1) = 'A'", "\\DANE\\ST\\WE.NTX");
    output("REL", "WEW", 1, "D", to_wy(), {{"KOD", "WEW->KOD"}, {"OPIS", "'W'"}, {"LP", "NEXTLP()"}});
    input("REL", 3, "WES", "\\DANE\\ST\\WE.DBF", "S", "'B1'", "", "\\DANE\\ST\\WE.NTX");
    output("REL", "WES", 1, "D", to_wy(), {{"KOD", "WES->KOD"}, {"OPIS", "'S'"}, {"KWOTA", "KWOTA + 1"}});
    input("REL", 4, "WEX", "\\DANE\\ST\\WE.DBF", "W", "'C'", "", "\\DANE\\ST\\WE.NTX");  // seek fails: nothing
    output("REL", "WEX", 1, "D", to_wy(), {{"OPIS", "'X'"}});
    close_definitions();
    NEXTLP(0);

    EXPECT_TRUE(VEKGEN("REL"));
    EXPECT_EQ(rows("\\DANE\\ST\\WY.DBF", {"OPIS", "KOD", "KWOTA", "LP"}),
              (std::vector<std::string>{"F A2 20 0", "F B1 30 0", "W A1 0 2", "W A2 0 3", "S B1 1 0"}));
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(dbf::area_of("WE") + dbf::area_of("WEW") + dbf::area_of("DS") + dbf::area_of("WY"), 0);
}

TEST_F(Generator, MainTableWithLookupAndCondition) {
    algorithm("GLOWNY", {{"IDTABMAIN", Value("WE")}, {"TABMAIN", Value("\\DANE\\ST\\WE.DBF")},
                         {"WARUNEK", Value("KWOTA < 25")}});
    input("GLOWNY", 1, "SLOW", "\\DANE\\ST\\SLOW.DBF", "A", "WE->KOD", "", "\\DANE\\ST\\SLOW.NTX");
    output("GLOWNY", "SLOW", 1, "D", to_wy(), {{"OPIS", "'nigdy'"}});  // an "A" table produces nothing
    input("GLOWNY", 2, "SL2", "\\DANE\\ST\\SLOW.DBF", "S", "WE->KOD", "", "\\DANE\\ST\\SLOW.NTX");
    output("GLOWNY", "SL2", 1, "D", to_wy(), {{"KOD", "WE->KOD"}, {"OPIS", "SLOW->NAZWA"}});
    close_definitions();

    EXPECT_TRUE(VEKGEN("GLOWNY", true, true));
    EXPECT_EQ(rows("\\DANE\\ST\\WY.DBF", {"KOD", "OPIS"}), (std::vector<std::string>{"A1 pierwszy", "A2 drugi"}));
    EXPECT_EQ(alerts, std::vector<std::string>{"Generowanie zakończyło się poprawnie."});
}

TEST_F(Generator, CreateUpdateAndDelete) {
    algorithm("AKCJE");
    input("AKCJE", 1, "WE", "\\DANE\\ST\\WE.DBF", "F");
    output("AKCJE", "WE", 1, "T",
           {{"IDTABWY", Value("NOWA")}, {"TABWY", Value("\\DANE\\ST\\OUT\\NOWA.DBF")},
            {"TABWZOR", Value("\\DANE\\ST\\WY.DBF")}},
           {{"KOD", "WE->KOD"}, {"KWOTA", "WE->KWOTA"}});
    define("DI", {{"STARTER", Value("AKCJE")}, {"IDTABWY", Value("NOWA")}, {"NAZWA", Value("WY.NTX")}});
    close_definitions();
    ASSERT_TRUE(VEKGEN("AKCJE"));
    EXPECT_EQ(rows("\\DANE\\ST\\OUT\\NOWA.DBF", {"KOD", "KWOTA"}),
              (std::vector<std::string>{"A1 10", "A2 20", "B1 30"}));
    EXPECT_TRUE(std::filesystem::exists(root() / "DANE" / "ST" / "OUT" / "WY.NTX"));

    // Updated by key, then deleted by key.
    algorithm("ZMIANY");
    input("ZMIANY", 1, "WE", "\\DANE\\ST\\WE.DBF", "F", "", "KOD = 'A'");
    output("ZMIANY", "WE", 1, "A",
           {{"IDTABWY", Value("NOWA")}, {"TABWY", Value("\\DANE\\ST\\OUT\\NOWA.DBF")}, {"KLUCZ", Value("WE->KOD")},
            {"INDEKS", Value("\\DANE\\ST\\OUT\\WY.NTX")}},
           {{"KWOTA", "KWOTA * 10"}});
    output("ZMIANY", "WE", 2, "K",
           {{"IDTABWY", Value("NOWA")}, {"TABWY", Value("\\DANE\\ST\\OUT\\NOWA.DBF")}, {"KLUCZ", Value("'A2'")},
            {"INDEKS", Value("\\DANE\\ST\\OUT\\WY.NTX")}},
           {});
    close_definitions();
    ASSERT_TRUE(VEKGEN("ZMIANY"));
    EXPECT_EQ(rows("\\DANE\\ST\\OUT\\NOWA.DBF", {"KOD", "KWOTA"}), (std::vector<std::string>{"A1 100", "B1 30"}));

    // A "T" table that exists: refused, nothing written.
    answers = {2};
    EXPECT_FALSE(VEKGEN("AKCJE"));
    EXPECT_EQ(alerts.back(), "Istnieje tabela wyjściowa:; \\DANE\\ST\\OUT\\NOWA.DBF;Skasować zawartość tabeli ?");
    EXPECT_EQ(rows("\\DANE\\ST\\OUT\\NOWA.DBF", {"KOD"}).size(), 2u);

    // Emptied on "Kasowanie" and written again: its index holds the new records' keys alone.
    algorithm("TYLKOB");
    input("TYLKOB", 1, "WE", "\\DANE\\ST\\WE.DBF", "F", "", "KOD = 'B'");
    output("TYLKOB", "WE", 1, "T",
           {{"IDTABWY", Value("NOWA")}, {"TABWY", Value("\\DANE\\ST\\OUT\\NOWA.DBF")},
            {"TABWZOR", Value("\\DANE\\ST\\WY.DBF")}},
           {{"KOD", "WE->KOD"}, {"KWOTA", "WE->KWOTA"}});
    define("DI", {{"STARTER", Value("TYLKOB")}, {"IDTABWY", Value("NOWA")}, {"NAZWA", Value("WY.NTX")}});
    close_definitions();
    answers = {1};
    ASSERT_TRUE(VEKGEN("TYLKOB"));
    EXPECT_EQ(rows("\\DANE\\ST\\OUT\\NOWA.DBF", {"KOD", "KWOTA"}), (std::vector<std::string>{"B1 30"}));
    dbf::select(kScratch);
    ASSERT_TRUE(dbf::use("\\DANE\\ST\\OUT\\NOWA.DBF", {false, false, "SCRATCH"}));
    ASSERT_TRUE(dbf::add_index("\\DANE\\ST\\OUT\\WY.NTX"));
    std::vector<std::string> keys;
    for (dbf::go_top(); !dbf::eof(); dbf::skip()) keys.push_back(std::string(text::alltrim(dbf::get("KOD").text_or())));
    EXPECT_EQ(keys, std::vector<std::string>{"B1"});
    EXPECT_FALSE(dbf::seek(Value("A1")));
    dbf::close(kScratch);
}

// A run inside a unit of changes (as a period close runs the card's and the documents' algorithms) whose "T" output
// table is made by the run: killed, or failing with a full disk, at each write and sync of the run, the playback
// leaves either the whole output or no file of it (no empty or half-made table, no index), and a run after that
// makes the whole output.
TEST_F(Generator, AnOutputTableMadeInsideAUnitIsWholeOrNoneAfterAStop) {
    algorithm("NOWA");
    input("NOWA", 1, "WE", "\\DANE\\ST\\WE.DBF", "F");
    output("NOWA", "WE", 1, "T",
           {{"IDTABWY", Value("NOWA")}, {"TABWY", Value("\\DANE\\ST\\OUT\\NOWA.DBF")},
            {"TABWZOR", Value("\\DANE\\ST\\WY.DBF")}},
           {{"KOD", "WE->KOD"}, {"KWOTA", "WE->KWOTA"}});
    define("DI", {{"STARTER", Value("NOWA")}, {"IDTABWY", Value("NOWA")}, {"NAZWA", Value("WY.NTX")}});
    close_definitions();
    const std::filesystem::path data = root() / "DANE" / "ST", out = data / "OUT";

    // The unit holds a table of the data directory exclusively and takes in what the run writes; a run or a
    // commit that failed is played back.
    auto run_in_unit = [] {
        constexpr int kHeld = kScratch + 1;
        dbf::select(kHeld);
        if (!dbf::use("\\DANE\\ST\\SLOW.DBF", {true, false, "HELD"})) return false;
        const auto unit = tables::WriteJournal::begin(tables::JournalFiles{{kHeld}, {}, true});
        if (!unit) return false;
        bool written = false;
        ErrorInfo failure;
        const bool ran = run_protected([&] { written = VEKGEN("NOWA"); }, &failure);
        dbf::close(kHeld);
        if (ran && written && unit->commit()) return true;
        unit->roll_back();
        return false;
    };
    // The output: its files, and the table's rows in the order of its index.
    auto output_now = [&] {
        std::vector<std::string> now;
        for (const auto& [name, bytes] : test::file_contents(out)) now.push_back(name);
        if (!std::filesystem::exists(out / "NOWA.DBF") || !std::filesystem::exists(out / "WY.NTX")) return now;
        dbf::select(kScratch);
        EXPECT_TRUE(dbf::use("\\DANE\\ST\\OUT\\NOWA.DBF", {false, false, "SCRATCH"}));
        EXPECT_TRUE(dbf::add_index("\\DANE\\ST\\OUT\\WY.NTX"));
        for (dbf::go_top(); !dbf::eof(); dbf::skip())
            now.push_back(std::string(text::alltrim(dbf::get("KOD").text_or())) + " " + std::to_string(std::llround(dbf::get("KWOTA").num_or(0))));
        dbf::close(kScratch);
        return now;
    };
    auto recover = [&] {
        dbf::close_all();
        tables::recover_journals(data);
        tables::recover_journals(out);
    };
    auto clear_output = [&] {
        for (const auto& e : std::filesystem::directory_iterator(out)) std::filesystem::remove(e.path());
    };

    int points = 0;
    os::set_io_fault([&points](os::IoStep) { return ++points, 0; });
    ASSERT_TRUE(run_in_unit());
    os::set_io_fault({});
    const std::vector<std::string> whole = output_now();
    ASSERT_EQ(whole, (std::vector<std::string>{"NOWA.DBF", "WY.NTX", "A1 10", "A2 20", "B1 30"}));

    for (int point = 1; point <= points; ++point) {
        for (const bool killed : {true, false}) {
            SCOPED_TRACE((killed ? "killed at " : "write error at ") + std::to_string(point));
            clear_output();
            bool done = false;
            if (killed) {
                ASSERT_TRUE(test::killed_at_step(point, [&] { run_in_unit(); }));
            } else {
                int seen = 0;
                os::set_io_fault([&seen, point](os::IoStep) { return ++seen == point ? ENOSPC : 0; });
                done = run_in_unit();
                os::set_io_fault({});
                ASSERT_GE(seen, point);
            }
            recover();
            const std::vector<std::string> now = output_now();
            if (done || now == whole) {
                EXPECT_EQ(now, whole);
                continue;
            }
            EXPECT_EQ(now, std::vector<std::string>{});
            alerts.clear();
            EXPECT_TRUE(run_in_unit()) << ::testing::PrintToString(alerts);
            EXPECT_EQ(output_now(), whole);
        }
    }
}

// A unit over a "T" output table and another table, stopped (killed) after changing a record of each, while
// another station keeps the other table's record locked: its playback puts the output's record back by its
// number, so the output is not emptied meanwhile; the run refuses and says why.
TEST_F(Generator, AnOutputTableAStoppedUnitNamesIsNotEmptied) {
    algorithm("AKCJE");
    input("AKCJE", 1, "WE", "\\DANE\\ST\\WE.DBF", "F");
    output("AKCJE", "WE", 1, "T",
           {{"IDTABWY", Value("NOWA")}, {"TABWY", Value("\\DANE\\ST\\OUT\\NOWA.DBF")},
            {"TABWZOR", Value("\\DANE\\ST\\WY.DBF")}},
           {{"KOD", "WE->KOD"}, {"KWOTA", "WE->KWOTA"}});
    close_definitions();
    ASSERT_TRUE(VEKGEN("AKCJE"));
    const std::string held = "\\DANE\\ST\\OUT\\HELD.DBF", out = "\\DANE\\ST\\OUT\\NOWA.DBF";
    ASSERT_TRUE(dbf::create(held, {{"KOD", 'C', 5, 0}}));
    dbf::select(kScratch);
    ASSERT_TRUE(dbf::use(held, {true, false, "HELD"}));
    ASSERT_TRUE(dbf::append());
    dbf::put("KOD", Value("H1"));
    dbf::close(kScratch);
    constexpr int kOtherStation = 300;
    ASSERT_TRUE(test::unit_killed_while_held(
        [&](std::vector<int>& areas) -> std::shared_ptr<void> {
            dbf::select(kScratch);
            if (!dbf::use(out, {false, false, "NOWA"})) return nullptr;
            dbf::select(kScratch + 1);
            if (!dbf::use(held, {false, false, "HELD"})) return nullptr;
            areas = {kScratch, kScratch + 1};
            return tables::WriteJournal::begin(tables::JournalFiles{areas, {}});
        },
        [](int) { dbf::put("KOD", Value("X1")); }, held, kOtherStation));
    const auto stopped = test::file_contents(root() / "DANE" / "ST" / "OUT");

    answers = {1};
    alerts.clear();
    EXPECT_FALSE(VEKGEN("AKCJE"));
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back(), "Rekordy zbioru " + os::from_host(os::to_host(out)) +
                                 " nie mogą być teraz przeniesione.;" + tables::pending_unit_reason());
    dbf::close(kOtherStation);
    EXPECT_TRUE(test::file_contents(root() / "DANE" / "ST" / "OUT") == stopped) << "the output changed";
}

// A run outside any unit (the vouchers' export, the algorithm's trial run) appending to a table of the data set,
// killed or failing with a full disk at each of its writes: when the journals are played back the output holds
// all the rows of the run or none of them, and no blank row.
TEST_F(Generator, ARunOutsideAUnitIsWholeOrNoneAfterAStop) {
    algorithm("DOPISZ");
    input("DOPISZ", 1, "WE", "\\DANE\\ST\\WE.DBF", "F");
    output("DOPISZ", "WE", 1, "D", to_wy(), {{"KOD", "WE->KOD"}, {"KWOTA", "WE->KWOTA"}});
    close_definitions();
    const std::vector<std::string> after = test::expect_whole_or_none(
        root() / "DANE" / "ST", [] { VEKGEN("DOPISZ"); },
        [&] {
            dbf::close_all();
            tables::recover_journals(root() / "ALG");
            tables::recover_journals(root() / "DANE" / "ST");
            return rows("\\DANE\\ST\\WY.DBF", {"KOD", "KWOTA"});
        });
    EXPECT_EQ(after, (std::vector<std::string>{"A1 10", "A2 20", "B1 30"}));
}

TEST_F(Generator, FailuresAreReported) {
    algorithm("BLAD");
    input("BLAD", 1, "WE", "\\DANE\\ST\\WE.DBF", "F");
    output("BLAD", "WE", 1, "D", to_wy(), {{"KOD", "WE->KOD"}, {"KWOTA", "WE->NIEMA * 2"}});
    algorithm("POZA");
    input("POZA", 1, "WE", "\\INNE\\WE.DBF", "F");
    algorithm("WYZEJ");
    input("WYZEJ", 1, "WE", "\\DANE\\ST\\..\\..\\WE.DBF", "F");
    algorithm("PUSTY");
    close_definitions();

    struct Case {
        const char* starter;
        const char* alert;
    };
    for (const Case& c : {Case{"BLAD", "W trakcie działania generatora wystąpił błąd:"},
                          Case{"POZA", "Niedozwolona ścieżka tabeli w algorytmie POZA:;\\INNE\\WE.DBF"},
                          Case{"WYZEJ", "Niedozwolona ścieżka tabeli w algorytmie WYZEJ:;\\DANE\\ST\\..\\..\\WE.DBF"},
                          Case{"PUSTY", "Brak zdefiniowanych tabel wejściowych dla algorytmu: PUSTY"},
                          Case{"NIEMA", "Brak zdefiniowanego algorytmu dla operacji: NIEMA"}}) {
        SCOPED_TRACE(c.starter);
        alerts.clear();
        EXPECT_FALSE(VEKGEN(c.starter));
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_TRUE(alerts[0].starts_with(c.alert)) << alerts[0];
        EXPECT_EQ(dbf::area_of("WE") + dbf::area_of("WY") + dbf::area_of("DS"), 0);
        // An algorithm failing after a record's first field leaves no half-filled record.
        EXPECT_TRUE(rows("\\DANE\\ST\\WY.DBF", {"KOD", "KWOTA"}).empty());
    }
}

// The module's pure period and text functions may be called from algorithms; what writes stays refused.
TEST_F(Generator, AlgorithmsCallThePureFunctionsOfTheModule) {
    algorithm("OKRESY");
    input("OKRESY", 1, "WE", "\\DANE\\ST\\WE.DBF", "F", "", "KOD = 'A1'");
    output("OKRESY", "WE", 1, "D", to_wy(),
           {{"KOD", "WYZNACZSTARY('202404')"}, {"OPIS", "MAXRM('202402') + BEGINFIN('202405') + DTORM(BBOM(STOD('20240315')))"}});
    algorithm("ZAPIS");
    input("ZAPIS", 1, "WE", "\\DANE\\ST\\WE.DBF", "F", "", "KOD = 'A1'");
    output("ZAPIS", "WE", 1, "D", to_wy(), {{"OPIS", "IIF(WRITESTMEM(), 'zapis', 'brak')"}});
    close_definitions();

    EXPECT_TRUE(VEKGEN("OKRESY"));
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_EQ(rows("\\DANE\\ST\\WY.DBF", {"KOD", "OPIS"}),
              std::vector<std::string>{"20240 202402202401202403"});
    EXPECT_FALSE(VEKGEN("ZAPIS"));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].starts_with("W trakcie działania generatora wystąpił błąd:")) << alerts[0];
    EXPECT_EQ(rows("\\DANE\\ST\\WY.DBF", {"OPIS"}).size(), 1u);
}

TEST_F(Generator, CallersTablesStayOpenAndPositioned) {
    algorithm("DOPISZ");
    input("DOPISZ", 1, "WE", "\\DANE\\ST\\WE.DBF", "F");
    output("DOPISZ", "WE", 1, "D", to_wy(), {{"KOD", "WE->KOD"}});
    close_definitions();
    dbf::select(95);
    ASSERT_TRUE(dbf::use("\\DANE\\ST\\WY.DBF", {true, false, "WY"}));
    dbf::select(96);
    ASSERT_TRUE(dbf::use("\\DANE\\ST\\WE.DBF", {true, false, "WE"}));
    dbf::go_to(2);
    dbf::select(97);

    EXPECT_TRUE(VEKGEN("DOPISZ"));
    EXPECT_EQ(dbf::select(), 97);
    EXPECT_EQ(dbf::area_of("WY"), 95);
    EXPECT_EQ(dbf::area_of("WE"), 96);
    dbf::select(96);
    EXPECT_EQ(dbf::recno(), 2u);
    dbf::select(95);
    EXPECT_TRUE(dbf::exclusive());
    EXPECT_EQ(dbf::lastrec(), 3u);
}

// A table the caller holds under an alias of its own (as a period close holds the documents) is lent to an
// algorithm that takes it under another alias with an index file: read in that index's order for the run, it
// answers to both aliases; afterwards the caller has it back as it was, its order, record and alias, the
// algorithm's index file closed. The caller's own order on the same file is used as it is.
TEST_F(Generator, ALentTableIsReadInTheAlgorithmsOrderUnderBothAliases) {
    algorithm("POZYCZ");
    input("POZYCZ", 1, "WES", "\\DANE\\ST\\WE.DBF", "S", "'A2'", "", "\\DANE\\ST\\WE.NTX");
    output("POZYCZ", "WES", 1, "D", to_wy(), {{"KOD", "WEJSCIE->KOD"}, {"KWOTA", "WES->KWOTA"}});
    close_definitions();
    for (const bool own_index : {false, true}) {
        SCOPED_TRACE(own_index ? "the caller's order on the file" : "the caller's table without it");
        dbf::select(96);
        ASSERT_TRUE(dbf::use("\\DANE\\ST\\WE.DBF", {true, false, "WEJSCIE"}));
        if (own_index) {
            ASSERT_TRUE(dbf::add_index("\\DANE\\ST\\WE.NTX"));
        }
        dbf::set_order(0);
        dbf::go_to(3);
        dbf::select(97);

        EXPECT_TRUE(VEKGEN("POZYCZ")) << ::testing::PrintToString(alerts);
        EXPECT_EQ(rows("\\DANE\\ST\\WY.DBF", {"KOD", "KWOTA"}), std::vector<std::string>(own_index ? 2 : 1, "A2 20"));
        EXPECT_EQ(dbf::area_of("WEJSCIE"), 96);
        EXPECT_EQ(dbf::area_of("WES"), 0);
        dbf::select(96);
        EXPECT_EQ(dbf::order(), 0);
        EXPECT_EQ(dbf::order_count(), own_index ? 1 : 0);
        EXPECT_EQ(dbf::recno(), 3u);
        dbf::close(96);
    }
}

// Accounts written into the data set's decree lines take the form a typed line stores (filled with "0" to
// the field's width), whether the generator opens the table or borrows it from the caller; another table
// keeps the algorithm's text as it is.
TEST_F(Generator, DecreeLineAccountsAreStoredInTheTypedForm) {
    algorithm("DEKRET");
    input("DEKRET", 1, "WE", "\\DANE\\ST\\WE.DBF", "F", "", "KOD = 'A1'");
    output("DEKRET", "WE", 1, "D", {{"IDTABWY", Value("DEKR")}, {"TABWY", Value("\\DANE\\ST\\STDEKR.DBF")}},
           {{"NRDOW", "'AM202403'"}, {"KONTO", "'401'"}, {"KONTOMA", "' 071 '"}, {"KONTO4", "''"}});
    output("DEKRET", "WE", 2, "D", to_wy(), {{"KOD", "'401'"}});
    close_definitions();
    open(kLineTable);
    dbf::close(kLineTable);

    for (const bool borrowed : {false, true}) {
        SCOPED_TRACE(borrowed ? "borrowed" : "opened");
        if (borrowed) open(kLineTable);
        ASSERT_TRUE(VEKGEN("DEKRET")) << (alerts.empty() ? "" : alerts.back());
        if (borrowed) dbf::close(kLineTable);
        dbf::select(kScratch);
        ASSERT_TRUE(dbf::use("\\DANE\\ST\\STDEKR.DBF", {false, true, "SCRATCH"}));
        dbf::go_bottom();
        EXPECT_EQ(dbf::get("KONTO").text_or(), "4010000000000");
        EXPECT_EQ(dbf::get("KONTOMA").text_or(), "0710000000000");
        EXPECT_EQ(dbf::get("KONTO4").text_or(), std::string(13, ' '));
        dbf::close(kScratch);
        EXPECT_EQ(rows("\\DANE\\ST\\WY.DBF", {"KOD"}).back(), "401");
    }
}

TEST_F(Generator, Counters) {
    EXPECT_EQ(NEXTLP(0), 1);
    EXPECT_EQ(NEXTLP(), 2);
    EXPECT_EQ(NEXTKOL(5), 6);
    EXPECT_EQ(call_by_name("NEXTKOL").num_or(0), 7);
    EXPECT_TRUE(call_by_name("CONV2LOG", Value("")).logical_or(false));
    EXPECT_EQ(call_by_name("CONV2NUM", Value("2 * 21")).num_or(0), 42);
}

}  // namespace
}  // namespace vk::documents
