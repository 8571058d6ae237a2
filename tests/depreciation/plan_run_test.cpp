// The built program on the demo installation, driven by a key script: the plan register of the periodic
// operations generates the year's plan and shows it asset by asset on either side; the files of the plan open
// with the index rebuild and go with the plan's deletion.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <map>
#include <vector>

#include "assets/test_files.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "support/scripted_run.h"

namespace vk {
namespace {

class PlanRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_TRUE(program_.install());
        year_ = std::to_string(program_.today().year());
        previous_ = std::to_string(program_.today().year() - 1);
        processing_period(year_ + "01");
    }
    // The run's parameters: the opening balance approved, monthly write-offs, the plan option on.
    void processing_period(const std::string& rm) {
        program_.set_parameters({{"ST_RM", Value(rm)}, {"ST_BO", Value(true)}, {"ST_CZODPIS", Value("M")},
                                 {"ST_MCFIN", Value("01")}, {"ST_DOKAMPL", Value(true)}});
    }
    std::string run(const std::string& keys) {
        program_.run(keys);
        return program_.screens_text();
    }
    static std::string u8(std::string_view cp852) { return text::cp852_to_utf8(cp852); }
    bool plan_files_present() {
        for (const auto& e : std::filesystem::recursive_directory_iterator(program_.root()))
            if (text::upper(e.path().filename().string()).find(year_) != std::string::npos &&
                text::upper(e.path().filename().string()).rfind("PL", 0) == 0)
                return true;
        return false;
    }

    // The entries of an asset's header in a year's plan, in date order, field by field.
    using Row = std::map<std::string, Value>;
    std::vector<Row> entries(const std::string& number, std::string year = {}) {
        if (year.empty()) year = year_;
        const std::string key = std::string(11 - number.size(), ' ') + number;
        dbf::AreaScope area(200);
        os::set_root(program_.root());
        double stid = -1;
        EXPECT_TRUE(dbf::use("\\TQ\\DANE\\ST\\PLAM" + year + ".DBF", {false, true, "R"}));
        for (dbf::go_top(); !dbf::eof(); dbf::skip())
            if (!dbf::deleted() && dbf::get("NRINW").text_or() == key) stid = dbf::get("STID").num_or(0);
        dbf::close();
        std::vector<Row> rows;
        EXPECT_TRUE(dbf::use("\\TQ\\DANE\\ST\\PLAP" + year + ".DBF", {false, true, "R"}));
        for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
            if (dbf::deleted() || dbf::get("STID").num_or(0) != stid) continue;
            Row row;
            for (int f = 1; f <= dbf::field_count(); ++f) row[dbf::field(f).name] = dbf::get(f);
            rows.push_back(std::move(row));
        }
        dbf::close();
        std::sort(rows.begin(), rows.end(),
                  [](const Row& a, const Row& b) { return a.at("DATAPLAN").date_or() < b.at("DATAPLAN").date_or(); });
        return rows;
    }
    static std::string month(const char* side, int m) { return std::string("WART") + side + (m < 10 ? "0" : "") + std::to_string(m); }

    test::ScriptedRun program_{"vk-plan-run"};
    // The processing year, the runs' today's (the demo's yearly rows are of it), and the year before.
    std::string year_, previous_;
};

TEST_F(PlanRun, GeneratedShownOnBothSidesReindexedAndDeleted) {
    // Administration > file operations > indexing, all tables, before the plan has files: the year has no plan
    // tables to index (none is offered for creation); the closing summary.
    std::string screens = run("Enter\n\"A\"\n\"9\"\n\"1\"\n\"W\"\nEnter\nEsc\nEsc\nEsc\n"
                              // Periodic operations > plan: generated with the documents (OK), the next asset,
                              // the tax side.
                              "\"7\"\n\"5\"\nF5\nEnter\nEnter\nCtrl+Down\nF8\nEsc\nEsc\n"
                              // Administration > file operations > indexing, the plan tables, then all tables.
                              "\"A\"\n\"9\"\n\"1\"\n\"8\"\n\"W\"\nEnter\nEsc\nEsc\n"
                              // Administration > help functions > plan deletion, the year's, "Tak".
                              "\"8\"\n\"2\"\nEnter\nRight\nEnter\nEsc\nEsc\nEnter\n");
    EXPECT_FALSE(program_.shown("Stworzyć brakujący zbiór")) << screens;
    EXPECT_TRUE(program_.shown("Indeksowanie zakończone: ")) << screens;
    // Before the generation the register says that the year's plan was never generated.
    EXPECT_NE(screens.find(u8("Plan amortyzacji za rok " + year_ + " nie został wygenerowany (F5 - Generowanie planu)")),
              std::string::npos)
        << screens;
    const size_t first = screens.find(u8("BUDYNEK BIUROWY UL. POLNA 5"));
    ASSERT_NE(first, std::string::npos) << screens;
    EXPECT_NE(screens.rfind("PLAN AMORTYZACJI za ROK " + year_, first), std::string::npos) << screens;
    const size_t asset_end = screens.find("\f", first);
    size_t amounts = 0;
    for (size_t at = screens.find("2,604.17", first); at < asset_end; at = screens.find("2,604.17", at + 1)) ++amounts;
    EXPECT_EQ(amounts, 12u) << screens.substr(first, asset_end - first);
    // The asset box names the department and the person.
    for (const char* shown : {"Dział Administracja ", "Os.odp. Kowalski Jan "})
        EXPECT_NE(screens.substr(first, asset_end - first).find(u8(shown)), std::string::npos)
            << shown << "\n" << screens.substr(first, asset_end - first);
    const size_t second = screens.find(u8("SERWER PLIKÓW"), asset_end);
    ASSERT_NE(second, std::string::npos) << screens;
    EXPECT_NE(screens.find("PODATKOWA:", second), std::string::npos);
    EXPECT_EQ(screens.find(u8("Błąd otwarcia")), std::string::npos) << screens;
    EXPECT_NE(screens.find(u8("Czy usunąć cały plan amortyzacji za rok " + year_ + "?")), std::string::npos) << screens;
    EXPECT_FALSE(plan_files_present());
}

// Entries edited by hand: an unchanged new entry refused, five season months, a month 13 and a negative rate
// refused with nothing written, a book update leaving the tax side, the only entry's deletion asking, one of
// two entries deleted without a question.
TEST_F(PlanRun, EntriesEditedByHand) {
    const std::string open = "Enter\n\"7\"\n\"5\"\n";
    const std::string down = "Down\n";
    auto times = [](const std::string& keys, int n) {
        std::string out;
        while (n-- > 0) out += keys;
        return out;
    };
    // Generated; the change month 13, then a negative rate: both refused, left with Esc; a new entry with seven
    // months switched off from January on; a new entry left as proposed.
    std::string screens = run(open + "F5\nEnter\nEnter\n" + "\"D\"\n" + times(down, 5) + "\"" + year_ + "13\"\nEnter\nEnter\nEsc\n" +
                              "\"D\"\n" + times(down, 19) + "\"-5\"\nEnter\nEnter\nEsc\n" + "\"D\"\n" + times(down, 5) +
                              "\"" + year_ + "01\"\n" + times("Down\nSpace\n", 7) + times(down, 6) + "Ctrl+W\nEnter\nEnter\n" +
                              "\"D\"\nCtrl+W\nEnter\nEsc\nEsc\nEsc\nEnter\n");
    EXPECT_TRUE(program_.shown("Nie stwierdzono żadnych zmian w pozycji planu!")) << screens;
    EXPECT_TRUE(program_.shown("Wartość określająca miesiąc")) << screens;
    EXPECT_TRUE(program_.shown("Wartość nie może być ujemna")) << screens;
    std::vector<Row> rows = entries("1");
    ASSERT_EQ(rows.size(), 2u) << screens;
    const Row seasonal = rows[1];
    for (int m = 1; m <= 12; ++m)
        EXPECT_DOUBLE_EQ(seasonal.at(month("K", m)).num_or(-1), m >= 8 ? 6250.0 : 0.0) << m;
    EXPECT_EQ(seasonal.at("SEZON").text_or(), "NNNNNNN     ");
    EXPECT_EQ(seasonal.at("SEZONAM").text_or(), "S");

    // The seasonal entry updated on the book side with a new gross value: the tax side stays as stored.
    screens = run(open + "End\n\"A\"\n" + times(down, 21) + "\"1300000\"\nEnter\nCtrl+W\nEnter\nEsc\nEsc\nEnter\n");
    rows = entries("1");
    ASSERT_EQ(rows.size(), 2u) << screens;
    EXPECT_DOUBLE_EQ(rows[1].at("W_BK").num_or(0), 1300000) << screens;
    for (const auto& [name, value] : seasonal) {
        if (name.back() == 'P' || name.rfind("WARTP", 0) == 0) {
            EXPECT_TRUE(exact_equal(rows[1].at(name), value)) << name;
        }
    }

    // Deleting the only entry of the next asset asks whether the asset goes too ("NIE": the header stays).
    screens = run(open + "Ctrl+Down\n\"K\"\nUp\nEnter\nEnter\nEsc\nEsc\nEnter\n");
    EXPECT_TRUE(program_.shown("Po skasowaniu pozycji planu pozostanie jedynie nagłówek.")) << screens;
    EXPECT_TRUE(entries("2").empty()) << screens;

    // Deleting the first of asset 1's two entries does not ask; the seasonal entry stays with its amounts.
    const Row later = rows[1];
    screens = run(open + "\"K\"\nUp\nEnter\nEsc\nEsc\nEnter\n");
    EXPECT_FALSE(program_.shown("Po skasowaniu pozycji planu pozostanie jedynie nagłówek.")) << screens;
    rows = entries("1");
    ASSERT_EQ(rows.size(), 1u) << screens;
    EXPECT_EQ(rows[0].at("SEZONAM").text_or(), "S");
    for (const auto& [name, value] : later) {
        if (name.rfind("WART", 0) == 0) {
            EXPECT_TRUE(exact_equal(rows[0].at(name), value)) << name;
        }
    }
}

// The plan register's print key: the yearly plan and the state at a date of the generated plan into print files.
TEST_F(PlanRun, PlanPrintedIntoFiles) {
    const std::string to_print_file = "Right\nRight\nEnter\nCtrl+Y\n";
    const std::string screens =
        run("Enter\n\"7\"\n\"5\"\nF5\nEnter\nEnter\n\"W\"\nEnter\n" + to_print_file + "\"PLAN\"\nEnter\nEnter\nPgDn\n" +
            "Esc\n\"W\"\nDown\nEnter\n" + to_print_file + "\"STAN\"\nEnter\nEnter\nPgDn\n" + "Esc\nEsc\nEsc\nEnter\n");
    const std::string state = test::slurp(program_.root() / "STAN.PRN");
    EXPECT_NE(state.find("Plan amortyzacji stan na dzień: "), std::string::npos) << screens;
    EXPECT_NE(state.find("BUDYNEK BIUROWY UL. POLNA 5"), std::string::npos) << state;
    const std::string file = test::slurp(program_.root() / "PLAN.PRN");
    EXPECT_NE(file.find("Plan amortyzacji za rok " + year_), std::string::npos) << screens;
    EXPECT_NE(file.find("BUDYNEK BIUROWY UL. POLNA 5"), std::string::npos) << file;
    EXPECT_NE(file.find("OGÓŁEM PRZEDSIĘBIORSTWO"), std::string::npos) << file;
}

// "Szukaj" over the plan's headers: by number range, department (also the one an asset moves to by a later
// entry), name pattern; the asset found is shown with its entries. A typed value that reads like program text
// is only compared: it finds nothing and the asset shown stays.
TEST_F(PlanRun, SearchShowsTheAssetFound) {
    const std::string open = "Enter\n\"7\"\n\"5\"\nF5\nEnter\nEnter\n";
    // A later entry of asset 1 moves it to department PROD.
    const std::string moved = "\"D\"\nDown\nDown\n\"PROD\"\nCtrl+W\nEnter\nEnter\n";
    const struct {
        const char* name;
        std::string before, search, picked;
        const char* asset;
        const char* amount;  // a monthly amount of its entry
    } cases[] = {
        {"number range", "", "\"3\"\nDown\n\"3\"\n", "", "SAMOCHÓD OSOBOWY WX 12345", "1,633.33"},
        {"department, two found", "", "Down\nDown\nDown\n\"HAN\"\n", "Down\nEnter\n", "ZESTAW MEBLI BIUROWYCH",
         "140.00"},
        {"department of the last entry", moved + "Ctrl+Down\n", "Down\nDown\nDown\n\"PROD\"\n", "", "BUDYNEK BIUROWY UL. POLNA 5",
         "2,604.17"},
        {"name pattern", "Ctrl+Down\nCtrl+Down\n", "Down\nDown\n\"SERW*\"\n", "", "SERWER PLIKÓW", "615.00"},
        {"program text typed", "Ctrl+Down\n", "Down\nDown\n\"X\\\" .OR. \\\"\"\n", "Enter\nEsc\n", "SERWER PLIKÓW",
         "615.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(program_.install());
        run(open + c.before + "\"S\"\n" + c.search + "PgDn\n" + c.picked + "F8\nEsc\nEsc\nEsc\nEnter\n");
        const size_t at = program_.first_showing("PODATKOWA:");
        ASSERT_LT(at, program_.screens().size()) << program_.screens_text();
        const std::string& screen = program_.screens()[at];
        std::vector<std::string> rows;
        for (size_t from = 0, nl; (nl = screen.find('\n', from)) != std::string::npos; from = nl + 1)
            rows.push_back(screen.substr(from, nl - from));
        ASSERT_GT(rows.size(), 17u) << screen;
        EXPECT_NE(rows[4].find(u8(c.asset)), std::string::npos) << screen;
        EXPECT_NE(rows[17].find(c.amount), std::string::npos) << screen;
    }
    EXPECT_TRUE(program_.shown("Brak rekordów spełniających warunki."));
}

// Before the opening balance is approved the register still offers F5 on a plan never generated: the key says
// why it generates nothing, and nothing is generated.
TEST_F(PlanRun, GenerationBeforeTheOpeningBalanceIsApprovedSaysWhy) {
    program_.set_parameters({{"ST_RM", Value(year_ + "01")}, {"ST_BO", Value(false)}, {"ST_CZODPIS", Value("M")},
                             {"ST_MCFIN", Value("01")}, {"ST_DOKAMPL", Value(true)}});
    // Periodic operations (which offer the approval first) > plan; F5.
    const std::string screens = run("Enter\n\"7\"\n\"6\"\nF5\nEnter\nEsc\nEsc\nEnter\n");
    const size_t offered = program_.first_showing("nie został wygenerowany (F5 - Generowanie planu)");
    ASSERT_LT(offered, program_.screens().size()) << screens;
    const size_t refused = program_.first_showing("Pierwsze BO nie zatwierdzone", offered);
    ASSERT_LT(refused, program_.screens().size()) << screens;
    EXPECT_NE(program_.screens()[refused].find(u8("Operacja niemożliwa do przeprowadzenia")), std::string::npos)
        << program_.screens()[refused];
    EXPECT_FALSE(program_.shown("Generowanie Planu amortyzacji za rok ")) << screens;
    EXPECT_TRUE(entries("1").empty());
}

// An earlier year's plan opened with F7: an entry updated there is kept in that year's files alone, and the
// generation key does nothing while it is shown (the hand entry survives); back on the plan year it generates.
TEST_F(PlanRun, EarlierYearEditedButNotGenerated) {
    // The plan of the year before, generated while it was the processing year (the demo has no yearly rows for it: the
    // entries come with no values).
    processing_period(previous_ + "01");
    std::string screens = run("Enter\n\"7\"\n\"5\"\nF5\nEnter\nEnter\nEsc\nEsc\nEnter\n");
    const std::vector<Row> generated = entries("1", previous_), other = entries("2", previous_);
    ASSERT_EQ(generated.size(), 1u) << screens;
    ASSERT_EQ(other.size(), 1u) << screens;

    // In the current year: F7, the year before (the second button); the gross value of asset 1's entry updated on the book side
    // ("NIE" to carrying the change on); F5; F7 back to the current year, where F5 offers the generation (left with Esc).
    processing_period(year_ + "01");
    std::string to_gross;
    for (int n = 0; n < 20; ++n) to_gross += "Down\n";
    screens = run("Enter\n\"7\"\n\"5\"\nF7\nRight\nEnter\n\"A\"\n" + to_gross +
                  "\"1250000\"\nEnter\nCtrl+W\nEnter\nEnter\nF5\nF7\nEnter\nF5\nEsc\nEsc\nEsc\nEnter\n");
    const size_t earlier = program_.first_showing("PLAN AMORTYZACJI za ROK " + previous_);
    ASSERT_LT(earlier, program_.screens().size()) << screens;
    const size_t offered = program_.first_showing("Generowanie Planu amortyzacji za rok ");
    ASSERT_LT(offered, program_.screens().size()) << screens;
    EXPECT_NE(program_.screens()[offered].find("Generowanie Planu amortyzacji za rok " + year_), std::string::npos)
        << program_.screens()[offered];
    EXPECT_GT(offered, program_.first_showing("PLAN AMORTYZACJI za ROK " + year_, earlier)) << screens;

    // The entry holds the new value and its book amounts computed on it; nothing else of the year before changed.
    const std::vector<Row> edited = entries("1", previous_);
    ASSERT_EQ(edited.size(), 1u) << screens;
    EXPECT_DOUBLE_EQ(edited[0].at("W_BK").num_or(0), 1250000) << screens;
    for (int m = 1; m <= 12; ++m) EXPECT_DOUBLE_EQ(edited[0].at(month("K", m)).num_or(0), 2604.17) << m;
    for (const auto& [name, value] : generated[0]) {
        if (name.back() == 'P' || name.rfind("WARTP", 0) == 0) {
            EXPECT_TRUE(exact_equal(edited[0].at(name), value)) << name;
        }
    }
    const std::vector<Row> untouched = entries("2", previous_);
    ASSERT_EQ(untouched.size(), 1u);
    for (const auto& [name, value] : other[0]) {
        EXPECT_TRUE(exact_equal(untouched[0].at(name), value)) << name;
    }
    // The plan year's files got no entry.
    EXPECT_TRUE(entries("1", year_).empty());
}

// Shift+F2 deletes the shown asset with its entries; the register then shows the next asset, or the new last
// one when the last was deleted.
TEST_F(PlanRun, AfterAnAssetIsDeletedTheNextIsShown) {
    const struct {
        const char* name;
        const char* to_asset;
        const char* deleted;
        const char* shown;
    } cases[] = {{"one between", "Ctrl+Down\n", "2", "SAMOCHÓD OSOBOWY WX 12345"},
                 {"the last", "Ctrl+End\n", "4", "SAMOCHÓD OSOBOWY WX 12345"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(program_.install());
        // Generated; the asset deleted ("Kasowanie"); F8 shows the asset on the tax side.
        run("Enter\n\"7\"\n\"5\"\nF5\nEnter\nEnter\n" + std::string(c.to_asset) +
            "Shift+F2\nUp\nEnter\nF8\nEsc\nEsc\nEsc\nEnter\n");
        EXPECT_TRUE(entries(c.deleted).empty()) << program_.screens_text();
        const size_t at = program_.first_showing("PODATKOWA:");
        ASSERT_LT(at, program_.screens().size()) << program_.screens_text();
        const std::string& screen = program_.screens()[at];
        const size_t row = screen.find(u8("Nr inw."));
        ASSERT_NE(row, std::string::npos) << screen;
        EXPECT_NE(screen.substr(row, screen.find('\n', row) - row).find(u8(c.shown)), std::string::npos) << screen;
    }
}

// A user of rights level 5 sees the plan without the bar's adding, updating and deleting: the hot keys that write
// are refused with the reason (the keys that would finish each one's work follow it) and the plan stays as it was.
TEST_F(PlanRun, KeysThatWriteAreRefusedToAUserWithoutTheRights) {
    run("Enter\n\"7\"\n\"5\"\nF5\nEnter\nEnter\nEsc\nEsc\nEsc\nEnter\n");
    const std::vector<Row> before = entries("1");
    ASSERT_EQ(before.size(), 1u) << program_.screens_text();
    ASSERT_TRUE(program_.add_user(" 7", "KSIEGOWA", std::string(20, '5')));
    const struct {
        const char* key;
        const char* work;  // what finishes the key's work when it is allowed
    } keys[] = {
        {"Alt+F2", "Esc\n"},                  // the new asset's form left
        {"Ctrl+F2", "Esc\n"},                 // the asset's form left
        {"Shift+F2", "Up\nEnter\n"},           // "Kasowanie"
        {"F4", "\"999\"\nDown\nDown\nEnter\n"},  // the premium of past years, "OK"
        {"F5", "Esc\n"},                      // the generation's question left
    };
    std::string script = "Ctrl+Y\n\"KSIEGOWA\"\nEnter\n\"7\"\n\"5\"\n";
    // Refused, the key's box ignores what would finish its work but its last key, Enter or Esc, which closes it.
    for (const auto& k : keys) script += std::string(k.key) + "\n" + k.work;
    run(script + "Esc\nEsc\nEsc\nEnter\n");
    const std::string refusal = u8("Brak uprawnień do wykonania funkcji");
    int refused = 0;
    bool shown = false;
    for (const std::string& screen : program_.screens()) {
        const bool now = screen.find(refusal) != std::string::npos;
        if (now && !shown) ++refused;
        shown = now;
    }
    EXPECT_EQ(refused, 5) << program_.screens_text();
    EXPECT_EQ(program_.first_showing("Generowanie Planu amortyzacji za rok "), program_.screens().size());
    const std::vector<Row> after = entries("1");
    ASSERT_EQ(after.size(), 1u) << program_.screens_text();
    for (const auto& [name, value] : before[0]) EXPECT_TRUE(exact_equal(after[0].at(name), value)) << name;
    dbf::AreaScope area(200);
    ASSERT_TRUE(dbf::use("\\TQ\\DANE\\ST\\PLAM" + year_ + ".DBF", {false, true, "R"}));
    int headers = 0;
    for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
        if (dbf::deleted()) continue;
        ++headers;
        EXPECT_DOUBLE_EQ(dbf::get("UM_JEDNK").num_or(-1), 0) << dbf::get("NRINW").text_or();
    }
    dbf::close();
    EXPECT_EQ(headers, 4);
}

}  // namespace
}  // namespace vk
