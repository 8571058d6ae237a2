// The built program on the demo installation, driven by a key script: the algorithm editors as the
// administrator (an algorithm with an input table, a record definition, its fields generated and one checked, a
// path outside the data set refused) and as a user below the administrator (the forms only show).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/expr/library.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/value/date.h"
#include "support/scripted_run.h"

namespace vk {
namespace {

class AlgorithmEditorsRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_TRUE(program_.install());
        const std::string year = std::to_string(program_.today().year());
        program_.set_parameters({{"ST_RM", Value(year + "03")}, {"ST_ROK", Value(std::stoi(year))},
                                 {"ST_BO", Value(true)}, {"ST_CZODPIS", Value("M")}, {"ST_MCFIN", Value("01")}});
    }

    std::string run(const std::string& keys) {
        program_.run(keys);
        const std::string screens = program_.screens_text();
        if (std::getenv("VK_SHOW_SCREENS")) std::fprintf(stderr, "%s\n", screens.c_str());
        return screens;
    }
    static std::string u8(std::string_view cp852) { return text::cp852_to_utf8(cp852); }

    // The live rows of a definition table as "field=value" texts of the fields, blanks trimmed.
    std::vector<std::string> rows(const char* table, const std::vector<const char*>& fields) {
        std::vector<std::string> out;
        os::set_root(program_.root());
        dbf::AreaScope area(200);
        EXPECT_TRUE(dbf::use(std::string("\\TQ\\ALG\\") + table, {false, true, "T"}));
        for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
            if (dbf::deleted()) continue;
            std::string row;
            for (const char* f : fields) {
                const Value v = dbf::get(f);
                row += (row.empty() ? "" : " ") + (v.is_number() ? std::to_string(static_cast<int>(v.num()))
                                                                 : std::string(text::alltrim(v.text_or())));
            }
            out.push_back(row);
        }
        dbf::close();
        return out;
    }

    test::ScriptedRun program_{"vk-algorithm-editors-run"};
};

TEST_F(AlgorithmEditorsRun, AnAlgorithmDefinedGeneratedAndChecked) {
    const std::string screens = run(
        "Enter\n\"5\"\n\"2\"\n"
        // A new algorithm on the header.
        "\"D\"\n\"TEST\"\nEnter\n\"Proba\"\nEnter\n\"DOW\"\nEnter\n\"\\TQ\\DANE\\ST\\STDOW\"\nEnter\nEnter\n"
        // Its input table in the lines.
        "F2\n\"D\"\n\"1\"\nEnter\n\"WE\"\nEnter\n\"\\TQ\\DANE\\ST\\STDOW\"\nEnter\nEnter\n\"F\"\nEnter\nEnter\nEnter\nEsc\n"
        // Its record definition: a voucher appended to STDOW; F6 gives a line per field.
        "F4\n\"D\"\n\"1\"\nEnter\n\"D\"\nEnter\n\"WY\"\nEnter\n\"\\TQ\\DANE\\ST\\STDOW\"\nEnter\nEnter\n"
        "F6\n"
        // NRDOW's algorithm "D1" in quotes (its field taken again from the output table's structure), checked.
        "F2\n\"A\"\nEnter\nTab\nEnter\nEnter\n\"'D1'\"\nEnter\nF7\nEnter\nEnter\n"
        // Nothing to paste yet; then NRDOW's definition copied and pasted over DATA_K's.
        "Ctrl+F3\nEnter\nAlt+F3\nDown\nCtrl+F3\nEnter\n"
        // In the header: no input table after this one; the output table's index list gets WY1.
        "F2\nF8\nEnter\nF9\nRight\nEnter\n\"WY1\"\nEnter\nRight\nRight\nRight\nEnter\n"
        // A path outside the data set is refused.
        "\"A\"\nEnter\nEnter\nEnter\nCtrl+Y\n\"\\INNE\\WY\"\nEnter\nEnter\nEsc\nEsc\n");
    for (const char* shown : {"Symbol operacji: TEST", "ALGORYTMY - REKORDY DLA TABELI WEJŚCIOWEJ", "1 NRDOW",
                              "7 DZIENNIK", "Struktura", "Dlugość", "jest formalnie poprawny.", "Brak danych so wklejenie",
                              "Definicja pola nie jest pusta.", "Definicja ostatniej tabeli wejściowej.",
                              "Indeksy dla tabeli wyjściowej.",
                              "Niedozwolona ścieżka tabeli w algorytmie TEST:"})
        EXPECT_NE(screens.find(u8(shown)), std::string::npos) << shown;
    EXPECT_EQ(rows("DS.DBF", {"STARTER", "OPIS", "IDTABMAIN", "TABMAIN"}),
              (std::vector<std::string>{"AMORTYZ. DEKRET ODPISU AMORTYZACYJNEGO ZA OKRES  ",
                                        "EKSPORT-FK EKSPORT DOWODU DO PACZKI FK  ",
                                        "TEST PROBA DOW \\TQ\\DANE\\ST\\STDOW"}));
    EXPECT_EQ(rows("DT.DBF", {"STARTER", "NRKOL", "IDTABWE", "TABWE", "RELACJA"}).back(),
              "TEST 1 WE \\TQ\\DANE\\ST\\STDOW F");
    // The refused path was not written.
    EXPECT_EQ(rows("DR.DBF", {"STARTER", "IDTABWE", "REKORD", "AKCJA", "IDTABWY", "TABWY"}).back(),
              "TEST WE 1 D WY \\TQ\\DANE\\ST\\STDOW");
    std::vector<std::string> fields;
    for (const std::string& r : rows("DA.DBF", {"STARTER", "NRKOL", "POLE", "ALGORYTM"}))
        if (r.starts_with("TEST ")) fields.push_back(r);
    EXPECT_EQ(rows("DI.DBF", {"STARTER", "IDTABWY", "NAZWA"}), std::vector<std::string>{"TEST WY WY1"});
    // One line per field of the output table, in its order, with no algorithm yet but NRDOW's (pasted over
    // DATA_K's).
    EXPECT_EQ(fields, (std::vector<std::string>{"TEST 1 NRDOW 'D1'", "TEST 2 NRDOW 'D1'", "TEST 3 DATA_DOW ",
                                                "TEST 4 DATA_EXP ", "TEST 5 UZ_EXPORT ", "TEST 6 UZ_WPROW ",
                                                "TEST 7 DZIENNIK "}));
}

// Tab on an input table's index opens the file chooser in the table's directory, its title naming the directory
// whole however narrow the list of files.
TEST_F(AlgorithmEditorsRun, TheIndexChooserStartsInTheTablesDirectory) {
    // The demo's write-off algorithm: its input table AMORT updated, Tab on its index, the chooser left.
    const std::string screens =
        run("Enter\n\"5\"\n\"2\"\nF2\n\"A\"\nEnter\nEnter\nTab\nEsc\nEsc\nEsc\nEsc\nEsc\nEsc\n");
    const size_t chooser = program_.first_showing("Katalog : ");
    ASSERT_LT(chooser, program_.screens().size()) << screens;
    const std::string& shown = program_.screens()[chooser];
    EXPECT_NE(shown.find("Katalog : \\TQ\\DANE\\ST\\ "), std::string::npos) << shown;
    EXPECT_NE(shown.find("AMORTN.NTX"), std::string::npos) << shown;
}

// A user below the administrator sees the algorithms but may neither change nor run them.
TEST_F(AlgorithmEditorsRun, BelowTheAdministratorTheFormsOnlyShow) {
    ASSERT_TRUE(program_.add_user(" 7", "KSIEGOWA", std::string(20, '5')));
    const std::string screens =
        run("Ctrl+Y\n\"KSIEGOWA\"\nEnter\n\"5\"\n\"2\"\nF5\nEnter\nF2\nF9\nEnter\nEsc\n");
    const size_t form = screens.find(u8("Symbol operacji: AMORTYZ"));
    ASSERT_NE(form, std::string::npos) << screens;
    EXPECT_NE(screens.find(u8("Następny Poprzedni F-spec Zakończ"), form), std::string::npos);
    EXPECT_EQ(screens.find(u8("Dopisz Aktualizuj"), form), std::string::npos);
    EXPECT_NE(screens.find(u8("Brak uprawnień do wykonania funkcji"), form), std::string::npos);
    EXPECT_EQ(screens.find(u8("Trwa generowanie")), std::string::npos);
    EXPECT_EQ(screens.find(u8("Aktualny identyfikator")), std::string::npos);
}

}  // namespace
}  // namespace vk

namespace vk {
namespace {

// A definition table whose header is damaged: the opening says so, the form shows the records the file holds, and
// looking at them writes nothing.
TEST_F(AlgorithmEditorsRun, ADamagedDefinitionTableIsReportedAndLeftAlone) {
    const std::filesystem::path ds = program_.root() / "TQ" / "ALG" / "DS.DBF";
    std::string bytes;
    {
        std::ifstream in(ds, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 8u);
    bytes.replace(4, 4, "\xff\xff\xff\x7f");  // a record count far beyond the file
    std::ofstream(ds, std::ios::binary | std::ios::trunc) << bytes;
    const std::string screens = run("Enter\n\"5\"\n\"2\"\nEnter\nDown\nF4\nEsc\nEsc\n");
    const size_t reported = screens.find(u8("Uszkodzony zbiór \\TQ\\ALG\\DS.DBF"));
    ASSERT_NE(reported, std::string::npos) << screens;
    EXPECT_NE(screens.find(u8("Symbol operacji: AMORTYZ"), reported), std::string::npos);
    std::ifstream in(ds, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
}

}  // namespace
}  // namespace vk

namespace vk {
namespace {

// The demo's algorithms deleted on the form, after the warning: the first's input table, record definitions and
// field algorithms go with it and the other's stay; with the other deleted too, an input table is refused for want
// of an algorithm.
TEST_F(AlgorithmEditorsRun, AnAlgorithmDeletedWithAllItHolds) {
    std::string screens = run("Enter\n\"5\"\n\"2\"\n\"K\"\nRight\nEnter\nEsc\nEsc\nEsc\n");
    EXPECT_NE(screens.find(u8("-definicji tabel wejściowych")), std::string::npos) << screens;
    for (const char* table : {"DS.DBF", "DT.DBF", "DR.DBF", "DA.DBF"}) {
        const std::vector<std::string> starters = rows(table, {"STARTER"});
        EXPECT_FALSE(starters.empty()) << table;
        for (const std::string& starter : starters) EXPECT_EQ(starter, "EKSPORT-FK") << table;
    }
    EXPECT_EQ(rows("DA.DBF", {"STARTER"}).size(), 14u);
    screens = run("Enter\n\"5\"\n\"2\"\n\"K\"\nRight\nEnter\nF2\n\"D\"\n\"1\"\nEnter\nEnter\nEsc\nEsc\nEsc\nEsc\n");
    EXPECT_NE(screens.find(u8("Najpierw należy zdefiniować algorytm.")), std::string::npos) << screens;
    for (const char* table : {"DS.DBF", "DT.DBF", "DR.DBF", "DA.DBF"})
        EXPECT_TRUE(rows(table, {"STARTER"}).empty()) << table;
}

}  // namespace
}  // namespace vk

namespace vk {
namespace {

// F9 on an input table's line gives it a new identifier everywhere it is used: the line, the record definitions
// and their field algorithms; Ctrl+F4 then pastes an algorithm copied with Alt+F4 over another.
TEST_F(AlgorithmEditorsRun, AnInputIdentifierChangedAndAnAlgorithmPasted) {
    const std::string screens = run(
        "Enter\n\"5\"\n\"2\"\nF2\nF9\n\"AM2\"\nEnter\n"
        "F4\nF2\nAlt+F4\nDown\nCtrl+F4\nEnter\nEsc\nEsc\nEsc\n");
    EXPECT_NE(screens.find(u8("Aktualny identyfikator: AMORT")), std::string::npos) << screens;
    EXPECT_NE(screens.find(u8("Definicja algorytmu nie jest pusta.")), std::string::npos);
    // The demo's write-off algorithm changed; its export algorithm left as it was.
    auto of_write_off = [this](const char* table, const std::vector<const char*>& fields) {
        std::vector<const char*> with_starter{"STARTER"};
        with_starter.insert(with_starter.end(), fields.begin(), fields.end());
        std::vector<std::string> out;
        for (const std::string& r : rows(table, with_starter))
            if (r.starts_with("AMORTYZ. ")) out.push_back(r.substr(9));
            else EXPECT_TRUE(r.starts_with("EKSPORT-FK DEKR")) << r;
        return out;
    };
    EXPECT_EQ(of_write_off("DT.DBF", {"IDTABWE"}), std::vector<std::string>{"AM2"});
    EXPECT_EQ(of_write_off("DR.DBF", {"IDTABWE", "REKORD"}), (std::vector<std::string>{"AM2 1", "AM2 2"}));
    std::vector<std::string> voucher;
    for (const std::string& r : of_write_off("DA.DBF", {"IDTABWE", "REKORD", "NRKOL", "ALGORYTM"})) {
        EXPECT_TRUE(r.starts_with("AM2 ")) << r;
        if (r.starts_with("AM2 1 ")) voucher.push_back(r);
    }
    // The voucher's first algorithm pasted over its second.
    EXPECT_EQ(voucher, (std::vector<std::string>{"AM2 1 1 'AM'+AMORT->RRRRMM", "AM2 1 2 'AM'+AMORT->RRRRMM",
                                                 "AM2 1 3 BEOM(STOD(AMORT->RRRRMM+'01'))"}));
}

}  // namespace
}  // namespace vk

namespace vk {
namespace {

// The record form of an algorithm after the first: its lines, and only its, are shown, moved through and
// written; a field definition pasted there leaves the other algorithm's rows as they were.
TEST_F(AlgorithmEditorsRun, TheSecondAlgorithmsRecordFormKeepsToItsOwnLines) {
    // A further algorithm beside the demo's, the last in the symbols' order: one input table, one record
    // definition with three field algorithms. The indexes' keys need the standard functions.
    expr::register_standard_functions();
    auto add = [&](const char* table, const std::vector<const char*>& indexes,
                   const std::vector<std::pair<const char*, Value>>& fields) {
        os::set_root(program_.root());
        dbf::AreaScope area(200);
        ASSERT_TRUE(dbf::use(std::string("\\TQ\\ALG\\") + table + ".DBF", {true, false, "T"}));
        for (const char* index : indexes) ASSERT_TRUE(dbf::add_index(std::string("\\TQ\\ALG\\") + index + ".NTX"));
        ASSERT_TRUE(dbf::append());
        for (const auto& [field, value] : fields) dbf::put(field, value);
        dbf::commit();
        dbf::close();
    };
    const Value starter("ZAKUP"), input("DOK");
    add("DS", {"TDS"}, {{"STARTER", starter}, {"OPIS", Value("DEKRET ZAKUPU")}});
    add("DT", {"TDT", "TDTSID"},
        {{"STARTER", starter}, {"IDTABWE", input}, {"NRKOL", Value(1)}, {"TABWE", Value("\\TQ\\DANE\\ST\\DOK.DBF")},
         {"RELACJA", Value("F")}});
    add("DR", {"TDR"},
        {{"STARTER", starter}, {"IDTABWE", input}, {"REKORD", Value(1)}, {"IDTABWY", Value("DEKR")},
         {"TABWY", Value("\\TQ\\DANE\\ST\\STDEKR.DBF")}, {"AKCJA", Value("D")}});
    const std::pair<const char*, const char*> lines[] = {
        {"NRDOW", "'ZK'+DOK->NRDOK"}, {"KONTO", "'013'"}, {"WARTOSC", "DOK->WARTOSCK"}};
    int n = 0;
    for (const auto& [field, algorithm] : lines)
        add("DA", {"TDA", "TDAN"},
            {{"STARTER", starter}, {"IDTABWE", input}, {"REKORD", Value(1)}, {"NRKOL", Value(++n)},
             {"POLE", Value(field)}, {"ALGORYTM", Value(algorithm)}});
    const std::vector<const char*> fields{"STARTER", "IDTABWE", "REKORD", "NRKOL", "POLE", "ALGORYTM"};
    const std::vector<std::string> before = rows("DA.DBF", fields);

    // The last algorithm, F4, its lines: the first copied and pasted over itself, then over the second; then
    // down past the last line (the message).
    run("Enter\n\"5\"\n\"2\"\nEnd\nF4\nF2\nAlt+F3\nCtrl+F3\nEnter\nDown\nCtrl+F3\nEnter\n"
        "Down\nDown\nDown\nEnter\nEsc\nEsc\nEsc\n");
    size_t forms = 0;
    for (const std::string& screen : program_.screens()) {
        if (screen.find(u8("REKORDY DLA TABELI WEJŚCIOWEJ")) == std::string::npos) continue;
        ++forms;
        EXPECT_NE(screen.find("'ZK'+DOK->NRDOK"), std::string::npos) << screen;
        for (const char* other : {"AMORT->", "DEKR->"}) EXPECT_EQ(screen.find(other), std::string::npos) << screen;
    }
    EXPECT_GT(forms, 0u) << program_.screens_text();
    std::vector<std::string> expected = before;
    for (std::string& row : expected)
        if (row == "ZAKUP DOK 1 2 KONTO '013'") row = "ZAKUP DOK 1 2 NRDOW 'ZK'+DOK->NRDOK";
    EXPECT_EQ(rows("DA.DBF", fields), expected) << program_.screens_text();
}

}  // namespace
}  // namespace vk
