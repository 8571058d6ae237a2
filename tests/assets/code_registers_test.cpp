// The code-table registers on a small fixture, driven by keys: codes refused when empty or repeated (nothing
// written), the person number proposed, a number taken meanwhile by another station refused when written, the
// import of employees, the import key's presence and rights, and the workspace's tabs with and without funds.
#include "assets/code_registers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "assets/asset_tables.h"
#include "assets/module_params.h"
#include "assets/test_files.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/trimmed.h"
#include "platform/vars/variables.h"
#include "screen/form_reader.h"
#include "screen/record_form.h"
#include "screen/register_group.h"
#include "startup/helpers.h"
#include "startup/users.h"
#include "support/killed_at.h"
#include "support/station.h"
#include "tables/data_sets.h"
#include "tables/opener.h"

namespace vk::assets {
namespace {

using test::r;
using test::Rows;

using test::kOsoby, test::kDzial, test::kTypydok, test::kFundusz, test::kKrst, test::kKst, test::kDokruch,
    test::kInwp;
constexpr int kEmployees = 150;

class CodeRegisters : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        startup::USER_SYSTEM(14);
        startup::current_user().rights = std::string(25, '0');
        // As the program reads forms: a filled field waits for Enter.
        screen::reader_settings().confirm = true;
        params[kStFund] = Value(true);
        for (int n : {kKrst, kDzial, kFundusz, kTypydok, kOsoby}) open(n);
        add(kKrst, {{"GRUPA", Value("1010001")}, {"NAZWA", Value("Budynki")}});
        add(kDzial, {{"DZIAL", Value("ADM")}, {"NAZWA", Value("Administracja")}});
        add(kFundusz, {{"FUNDUSZ", Value("01")}, {"NAZWA", Value("Podstawowy")}});
        add(kTypydok, {{"TYPDOK", Value("OT")}, {"RODZAJ", Value("01")}, {"KLASA", Value("PR")}});
        add(kOsoby, {{"NREWID", Value(r("1", 6))}, {"NAZWISKO", Value("Kowalski Jan")}});
        add(kOsoby, {{"NREWID", Value(r("7", 6))}, {"NAZWISKO", Value("Nowak Anna")}});
    }
    void TearDown() override {
        tables::set_current_set({});
        screen::reader_settings().confirm = false;
        AssetTables::TearDown();
    }
    // A card, a document and a stock-taking position using codes of the fixture (department HAN, added here,
    // is used by none); their tables closed again.
    void add_uses() {
        add(kDzial, {{"DZIAL", Value("HAN")}, {"NAZWA", Value("Handel")}});
        for (int n : {kKst, kDokruch, kInwp}) open(n);
        add(kKst, {{"NRINW", Value(r("1", 11))},
                   {"ARCHIWUM", Value(" ")},
                   {"DZIAL", Value("ADM")},
                   {"OSOBA", Value(r("1", 6))},
                   {"FUNDUSZ", Value("01")},
                   {"GRUPA", Value("4910001")}});
        add(kDokruch, {{"TYPDOK", Value("OT01")},
                       {"NRDOK", Value("1/2024")},
                       {"GRUPA", Value("4910001")},
                       {"GRUPAP", Value("1010001")},
                       {"DZIALP", Value("ADM")}});
        add(kInwp,
            {{"DATAINW", test::d(2024, 3, 31)}, {"NRINW", Value(r("1", 11))}, {"OSOBA", Value(r("1", 6))}});
        for (int n : {kKst, kDokruch, kInwp}) tables::KORACLOSE(n);
    }
    const std::string on_card = ";w kartotece środków trwałych (nr inw. 1)";
    const std::string in_document = ";w dokumentach (OT-01 nr 1/2024)";
    // The data set's list of systems.
    static void systems(const std::string& list) {
        tables::SetDescriptor d = tables::current_set();
        d.systems = list;
        tables::set_current_set(d);
    }
    static std::vector<std::string> codes(int n, const char* field) {
        std::vector<std::string> out;
        for (const test::Row& row : test::table_rows(n, true)) out.push_back(row.at(field));
        return out;
    }
    // The department or person codes filled up to 62, with their indexes built anew: each root page is full.
    void fill_index_root(int n, const char* field) {
        const int present = static_cast<int>(codes(n, field).size());
        open(n);
        for (int i = present; i < 62; ++i) {
            const std::string code = n == kDzial ? "D" + std::to_string(100 + i) : r(std::to_string(i * 10), 6);
            add(n, {{field, Value(code)}, {n == kDzial ? "NAZWA" : "NAZWISKO", Value("Kod " + code)}});
        }
        dbf::close_all();
        ASSERT_TRUE(tables::KORAOPEN(n, {}, "AI"));  // its indexes built anew: full pages
        dbf::close_all();
        ASSERT_EQ(test::whole_table_listing(n, field).size(), 62u);
    }
    // The suite's employee table in the directory of its data class, with the payroll module's own fields
    // that its keys use.
    void open_employees() {
        std::error_code ec;
        std::filesystem::create_directories(os::to_host("\\TQ\\KADPLA"), ec);
        tables::SetDescriptor d = tables::current_set();
        d.classes["00_ZA2"] = {"\\TQ\\KADPLA\\", 1, "Kadry", "00_ZA2"};
        tables::set_current_set(d);
        if (!std::filesystem::exists(os::to_host("\\TQ\\KADPLA\\PERSONEL.DBF"))) {
            dbf::AreaScope scratch(kEmployees);
            ASSERT_TRUE(dbf::create("\\TQ\\KADPLA\\PERSONEL.DBF", {{"NREWID", 'C', 6, 0},
                                                                   {"NAZWISKO", 'C', 31, 0},
                                                                   {"IMIE", 'C', 15, 0},
                                                                   {"ZWOLN", 'C', 1, 0},
                                                                   {"AKTYWNY", 'C', 1, 0},
                                                                   {"DZIAL", 'C', 6, 0}}));
        }
        open(kEmployees);
    }
    void employee(const char* number, const char* surname, const char* first, const char* dismissed) {
        add(kEmployees, {{"NREWID", Value(r(number, 6))},
                         {"NAZWISKO", Value(surname)},
                         {"IMIE", Value(first)},
                         {"ZWOLN", Value(dismissed)}});
    }
};

TEST_F(CodeRegisters, AnEmptyOrRepeatedCodeIsRefusedAndNothingWritten) {
    struct Case {
        const char* name;
        std::function<void()> run;
        int table;
        const char* field;
        const char* keys;  // after "Dopisz": the code typed
        const char* message;
    } cases[] = {
        {"group repeated", STKRST, kKrst, "GRUPA", "Ctrl+Y\n\"1010001\"\nEnter",
         "Powtórzenie wartości pola!"},
        {"group empty", STKRST, kKrst, "GRUPA", "Ctrl+Y\nEnter", "Pole musi być wypełnione!"},
        {"department repeated", [] { STDF(0); }, kDzial, "DZIAL", "Ctrl+Y\n\"ADM\"\nEnter",
         "Powtórzenie wartości pola!"},
        {"fund empty", [] { STDF(1); }, kFundusz, "FUNDUSZ", "Ctrl+Y\nEnter", "Pole musi być wypełnione!"},
        {"fund repeated", [] { STDF(1); }, kFundusz, "FUNDUSZ", "Ctrl+Y\n\"01\"\nEnter",
         "Powtórzenie wartości pola!"},
        // A type and kind of another record: refused on the kind.
        {"type and kind repeated", STDOK, kTypydok, "TYPDOK", "Ctrl+Y\n\"OT\"\nEnter\nCtrl+Y\n\"01\"\nEnter",
         "Powtórzenie wartości pola!"},
        {"type empty", STDOK, kTypydok, "TYPDOK", "Ctrl+Y\nEnter", "Pole musi być wypełnione!"},
        {"person repeated", STOSOBY, kOsoby, "NREWID", "Ctrl+Y\n\"7\"\nEnter", "Powtórzenie wartości pola!"},
        {"person empty", STOSOBY, kOsoby, "NREWID", "Ctrl+Y\nEnter", "Pole musi być wypełnione!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> before = codes(c.table, c.field);
        alerts.clear();
        with_keys(std::string("\"D\"\n") + c.keys + "\nEsc\nEsc\nEsc\nEsc", c.run);
        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(alerts.front(), c.message);
        EXPECT_EQ(codes(c.table, c.field), before);
    }
}

TEST_F(CodeRegisters, ANewTypeAndKindIsWrittenWithItsClass) {
    with_keys(
        "\"D\"\nCtrl+Y\n\"OT\"\nEnter\nCtrl+Y\n\"02\"\nEnter\nEnter\n\"Drugi rodzaj\"\nEnter\n\"ZAKUP\"\n"
        "Enter\nEnter\nEsc\nEsc",
        STDOK);
    const Rows rows = test::table_rows(kTypydok, true);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].at("TYPDOK") + rows[1].at("RODZAJ") + rows[1].at("KLASA"), "OT02PR");
    EXPECT_EQ(rows[1].at("NAZWA"), "Drugi rodzaj");
    EXPECT_EQ(rows[1].at("SYMBOP"), "ZAKUP");
}

TEST_F(CodeRegisters, TheNumberLookupProposesTheNextPersonNumber) {
    with_keys("\"D\"\nTab\nEnter\n\"Wisniewski Piotr\"\nEnter\nEsc\nEsc", STOSOBY);
    const Rows rows = test::table_rows(kOsoby, true);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].at("NREWID"), "8");
    EXPECT_EQ(rows[2].at("NAZWISKO"), "WISNIEWSKI PIOTR");
}

// Another station adds the same number after the form was accepted: the write refuses it, nothing duplicated.
TEST_F(CodeRegisters, ANumberTakenMeanwhileIsRefusedWhenWritten) {
    replace("SP_OSOBY", [this](Args) {
        add(kOsoby, {{"NREWID", Value(r("5", 6))}, {"NAZWISKO", Value("Inna stacja")}});
        return Value(true);
    });
    alerts.clear();
    with_keys("\"D\"\nCtrl+Y\n\"5\"\nEnter\n\"Pierwsza stacja\"\nEnter\nEsc\nEsc", STOSOBY);
    EXPECT_EQ(codes(kOsoby, "NREWID"), (std::vector<std::string>{"1", "7", "5"}));
    EXPECT_NE(std::find(alerts.begin(), alerts.end(), "Powtórzenie wartości pola!"), alerts.end());
}

// The same in a record form: after the new department's form was read and before it is written, another
// station adds its code (a block run after the form's reading); the write refuses it and takes back its
// record.
TEST_F(CodeRegisters, ACodeTakenMeanwhileIsRefusedWhenTheFormIsWritten) {
    constexpr int kGetOperation = 9;
    auto added = std::make_shared<bool>(false);
    screen::BLCHANGE(kGetOperation, {}, {}, block_of([this, added](Args) {
                         if (!std::exchange(*added, true))
                             add(kDzial, {{"DZIAL", Value("NEW")}, {"NAZWA", Value("Inna stacja")}});
                         return Value();
                     }));
    alerts.clear();
    with_keys("\"D\"\nCtrl+Y\n\"NEW\"\nEnter\nEnter\nEnter\nEsc\nEsc", [] { STDF(0); });
    EXPECT_EQ(codes(kDzial, "DZIAL"), (std::vector<std::string>{"ADM", "NEW"}));
    EXPECT_EQ(test::table_rows(kDzial, true).back().at("NAZWA"), "Inna stacja");
    EXPECT_NE(std::find(alerts.begin(), alerts.end(), "Powtórzenie wartości pola!"), alerts.end());
}

// A code added is shown once, on its place among the codes before it (as the persons' register shows a new
// person), not at the top of the list over the codes before it.
TEST_F(CodeRegisters, ACodeAddedIsShownOnceAmongTheCodesBeforeIt) {
    add(kDzial, {{"DZIAL", Value("HAN")}, {"NAZWA", Value("Handel")}});
    add(kDzial, {{"DZIAL", Value("PROD")}, {"NAZWA", Value("Produkcja")}});
    const std::vector<std::string> screens =
        with_keys("\"D\"\n\"C050\"\nEnter\n\"Nowy\"\nEnter\nEnter\nEsc\nEsc", [] { STDF(0); });
    ASSERT_FALSE(screens.empty());
    // The list as the register shows it after the add: each row's code, the lit one marked (the screen and the
    // texts here both in the program's code page).
    std::vector<std::string> listed;
    std::istringstream rows(screens.back());
    int row = 0;
    for (std::string line; std::getline(rows, line); ++row) {
        const size_t start = line.find("║");
        if (row < 6 || start == std::string::npos) continue;
        const std::string code(text::alltrim(line.substr(start + std::string("║").size(), 8)));
        if (!code.empty()) listed.push_back(code);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"ADM", ">C050", "HAN", "PROD"}))
        << text::cp852_to_utf8(screens.back());
}

// A record added over a full index page (62 codes fill the root) by each screen engine, the program killed at
// each of its writes or one of them failing: when the tables are opened again, the register is as before or
// holds the new record too, every record in every index, none of them blank.
TEST_F(CodeRegisters, ARecordAddedOverAFullIndexPageIsWholeOrNoneAfterAStop) {
    struct Case {
        const char* name;
        int table;
        const char* field;
        std::function<void()> run;
        const char* keys;
        std::string added;
    } cases[] = {
        // the record form
        {"department", kDzial, "DZIAL", [] { STDF(0); }, "\"D\"\n\"HAN\"\nEnter\n\"Handel\"\nEnter\nEnter\n",
         "HAN"},
        // the register, its own append
        {"person", kOsoby, "NREWID", STOSOBY, "\"D\"\nCtrl+Y\n\"505\"\nEnter\n\"Nowy\"\nEnter\n", "505"},
    };
    dbf::close_all();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill_index_root(c.table, c.field);
        open(c.table);
        const std::filesystem::path dir = std::filesystem::path(dbf::table_files(c.table).front()).parent_path();
        const std::vector<std::string> after = test::expect_whole_or_none(
            dir,
            [&] {
                open(c.table);
                with_keys(std::string(c.keys) + "Esc\nEsc\nEsc\nEsc\nEsc", c.run);
            },
            [&] {
                std::vector<std::string> listed = test::whole_table_listing(c.table, c.field);
                std::sort(listed.begin(), listed.end());
                return listed;
            });
        EXPECT_EQ(std::count(after.begin(), after.end(), c.added), 1) << "not added";
    }
}

// The same while another station has the register open: a record added over the full index page, stopped at
// each write of the table's indexes (killed, or the write failing and the unit undone at once) leaves every index of the table whole
// with that station's opens in it, and the other station's own add that follows is kept and found.
TEST_F(CodeRegisters, ARecordAddedOverAFullIndexPageLeavesTheIndexesWholeForAnotherStation) {
    struct Case {
        const char* name;
        int table;
        const char* field;
        std::function<void()> run;
        const char* keys;
        std::string added, others;
    } cases[] = {
        {"department", kDzial, "DZIAL", [] { STDF(0); }, "\"D\"\n\"HAN\"\nEnter\n\"Handel\"\nEnter\nEnter\n",
         "HAN", "B00"},
        {"person", kOsoby, "NREWID", STOSOBY, "\"D\"\nCtrl+Y\n\"505\"\nEnter\n\"Nowy\"\nEnter\n", "505", "999"},
    };
    dbf::close_all();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill_index_root(c.table, c.field);
        auto listing = [&] {
            std::vector<std::string> listed = test::whole_table_listing(c.table, c.field);
            std::sort(listed.begin(), listed.end());
            return listed;
        };
        const std::vector<std::string> before = listing();
        open(c.table);
        const std::vector<std::string> files = dbf::table_files(c.table);
        const std::filesystem::path dir = std::filesystem::path(files.front()).parent_path();
        std::vector<std::filesystem::path> indexes;
        for (const std::string& f : files)
            if (f.ends_with(".NTX") || f.ends_with(".ntx")) indexes.emplace_back(f);
        dbf::close_all();
        const std::map<std::string, std::string> saved = test::file_contents(dir);
        // The other station: the table open as its register keeps it, and later its own record added.
        std::optional<test::Station> other;
        auto other_adds = [&c] {
            dbf::AreaScope in(c.table);
            if (!dbf::append()) return false;
            dbf::put(c.field, Value(c.table == kDzial ? c.others : r(c.others, 6)));
            dbf::put(c.table == kDzial ? "NAZWA" : "NAZWISKO", Value("Inna stacja"));
            dbf::commit();
            dbf::unlock();
            return true;
        };
        const bool stopped = test::stopped_at_each_write_of(
            indexes,
            [&] {
                other.reset();
                dbf::close_all();
                test::put_file_contents(dir, saved);
                other.emplace([&c] { return tables::KORAOPEN(c.table, {}, "AP"); },
                              std::vector<std::function<bool()>>{other_adds});
                ASSERT_TRUE(other->ready());
            },
            [&] {
                open(c.table);
                with_keys(std::string(c.keys) + "Esc\nEsc\nEsc\nEsc\nEsc", c.run);
            },
            [&](const std::string& stop) {
                SCOPED_TRACE(stop);
                dbf::close_all();
                std::vector<std::string> now = listing();
                std::erase(now, c.added);
                EXPECT_EQ(now, before);
                ASSERT_TRUE(other->run(0));
                now = listing();
                EXPECT_EQ(std::count(now.begin(), now.end(), c.others), 1) << "the other station's record";
                other.reset();
            });
        EXPECT_TRUE(stopped);
        other.reset();
        dbf::close_all();
        test::put_file_contents(dir, saved);
    }
}

// A code that a card, a document or a stock-taking still uses is refused with the places named (the tables
// that hold them are opened for the look and closed again); a code nothing uses goes.
TEST_F(CodeRegisters, ACodeStillUsedIsNotDeleted) {
    add_uses();
    const std::string refused = "Nie można skasować kodu ";
    struct Case {
        const char* name;
        std::function<void()> run;
        int table;
        const char* field;
        std::string message;
        const char* confirm;  // "Kasowanie" chosen, were it asked (the list engine offers "Rezygnacja" first)
    } cases[] = {
        {"department", [] { STDF(0); }, kDzial, "DZIAL",
         refused + "ADM, jest używany:" + on_card + in_document, "Enter\n"},
        {"fund", [] { STDF(1); }, kFundusz, "FUNDUSZ", refused + "01, jest używany:" + on_card, "Enter\n"},
        {"group", STKRST, kKrst, "GRUPA", refused + "1010001, jest używany:" + in_document, "Enter\n"},
        {"document type", STDOK, kTypydok, "TYPDOK", refused + "OT01, jest używany:" + in_document,
         "Enter\n"},
        {"person", STOSOBY, kOsoby, "NREWID",
         refused + "1, jest używany:" + on_card + ";w inwentaryzacji (z dnia 2024.03.31)", "Up\nEnter\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> before = codes(c.table, c.field);
        alerts.clear();
        with_keys(std::string("\"K\"\n") + c.confirm + "Esc\nEsc\nEsc", c.run);
        EXPECT_NE(std::find(alerts.begin(), alerts.end(), c.message), alerts.end())
            << (alerts.empty() ? "" : alerts.back());
        EXPECT_EQ(codes(c.table, c.field), before);
        for (int n : {kKst, kDokruch, kInwp}) EXPECT_FALSE(dbf::used(n)) << n;
    }
    // The department no card uses goes.
    with_keys("\"N\"\n\"K\"\nEnter\nEsc\nEsc\nEsc", [] { STDF(0); });
    EXPECT_EQ(codes(kDzial, "DZIAL"), (std::vector<std::string>{"ADM"}));
}

// Changing a code that cards, documents or stock-takings use would leave them with a code no table holds: the
// change is refused as a deletion is, the places named; a code nothing uses changes.
TEST_F(CodeRegisters, ACodeInUseIsNotChangedFromUnderItsUsers) {
    add_uses();
    const std::string refused = "Nie można zmienić kodu ";
    struct Case {
        const char* name;
        std::function<void()> run;
        int table;
        const char* field;
        const char* keys;  // after "Aktualizuj" on the first record: the new code typed
        std::string message;
    } cases[] = {
        {"department", [] { STDF(0); }, kDzial, "DZIAL", "Ctrl+Y\n\"ADX\"\nEnter\nEnter\nEnter\n",
         refused + "ADM, jest używany:" + on_card + in_document},
        {"person", STOSOBY, kOsoby, "NREWID", "Ctrl+Y\n\"9\"\nEnter\nEnter\n",
         refused + "1, jest używany:" + on_card + ";w inwentaryzacji (z dnia 2024.03.31)"},
        {"document type", STDOK, kTypydok, "TYPDOK",
         "Ctrl+Y\n\"OX\"\nEnter\nEnter\nEnter\nEnter\nEnter\nEnter\n",
         refused + "OT01, jest używany:" + in_document},
        {"group", STKRST, kKrst, "GRUPA", "Ctrl+Y\n\"1019999\"\nEnter\nEnter\nEnter\nEnter\nEnter\nEnter\n",
         refused + "1010001, jest używany:" + in_document},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> before = codes(c.table, c.field);
        alerts.clear();
        with_keys(std::string("\"A\"\n") + c.keys + "Esc\nEsc\nEsc", c.run);
        EXPECT_NE(std::find(alerts.begin(), alerts.end(), c.message), alerts.end())
            << (alerts.empty() ? "" : alerts.back());
        EXPECT_EQ(codes(c.table, c.field), before);
    }
    // The department no card uses changes.
    alerts.clear();
    with_keys("\"N\"\n\"A\"\nCtrl+Y\n\"HAX\"\nEnter\nEnter\nEnter\nEsc\nEsc", [] { STDF(0); });
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_EQ(codes(kDzial, "DZIAL"), (std::vector<std::string>{"ADM", "HAX"}));
}

// "Dopisz" starts from an empty row: a code and a name shorter than the current row's are kept as typed.
TEST_F(CodeRegisters, ANewRowStartsEmpty) {
    add(kDzial,
        {{"DZIAL", Value("MAGLDZ")}, {"NAZWA", Value("MAGAZYN LODZ ZACHOD")}, {"KONTO", Value("011")}});
    with_keys("\"N\"\n\"D\"\n\"MAG\"\nEnter\n\"MAGAZYN LODZ\"\nEnter\nEnter\nEsc\nEsc\nEsc", [] { STDF(0); });
    const test::Rows rows = test::table_rows(kDzial, true);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].at("DZIAL"), "MAG");
    EXPECT_EQ(rows[2].at("NAZWA"), "MAGAZYN LODZ");
    EXPECT_EQ(rows[2].at("KONTO"), "");
}

// Another station holds a table's lock past the wait: each save that gives up says why nothing was saved. The
// code tables check their codes under the append lock (a department changed, a person added, a person
// changed); the record definitions' paste writes over a line under its record lock, or adds one.
TEST_F(CodeRegisters, ASaveThatCannotHoldItsLockSaysSo) {
    test::QuietRetry no_wait(false);
    vars().set("PRNTR", Value(1));
    vars().set("PRNTF", Value(1));
    // The demo's kind of algorithm: a record definition with one line, a second without any.
    for (const char* t : {"DS", "DT", "DR", "DA", "DI"}) ASSERT_GT(tables::VEKOPEN(t, "AP"), 0) << t;
    auto put = [](const char* alias, const std::vector<std::pair<const char*, Value>>& fields) {
        dbf::AreaScope in(dbf::area_of(alias));
        ASSERT_TRUE(dbf::append());
        for (const auto& [f, v] : fields) dbf::put(f, v);
        dbf::commit();
        dbf::unlock();
    };
    const Value starter("ZAKUP"), input("DOK");
    put("DS", {{"STARTER", starter}});
    put("DT", {{"STARTER", starter}, {"IDTABWE", input}, {"NRKOL", Value(1)}});
    for (int n : {1, 2})
        put("DR", {{"STARTER", starter}, {"IDTABWE", input}, {"REKORD", Value(n)}, {"AKCJA", Value("D")}});
    put("DA", {{"STARTER", starter},
               {"IDTABWE", input},
               {"REKORD", Value(1)},
               {"NRKOL", Value(1)},
               {"POLE", Value("NRDOW")},
               {"ALGORYTM", Value("'A'")}});
    startup::CLIPCOPY(Value::make_array({Value("NRDOK"), Value("'B'")}));
    // The record definitions of the input table, as the menu opens them.
    const auto definitions = [] {
        for (const char* t : {"DS", "DT", "DR", "DA", "DI"}) tables::VEKOPEN(t, "AP");
        dbf::select(dbf::area_of("DT"));
        dbf::go_top();
        call_by_name("USTEWDALG");
        screen::EWGRDO(Value(-3));
    };
    // A wait given up is asked about: given up for good.
    on_alert = [this](Args a) {
        if (arg(a, 0).text_or().starts_with("UWAGA!;")) answers.push_front(2);
    };
    const std::string not_saved = "Zapisanie danych chwilowo niemożliwe";
    struct Case {
        const char* name;
        int table;    // the table held: a code table, or 0 for the definitions' lines (DA)
        bool append;  // its append lock held, else its first record's lock
        std::function<void()> run;
        const char* keys;
        const char* field;
        std::vector<std::string> kept;  // the field in the table's rows, unchanged
        std::string message;
    } cases[] = {
        // write_allowed
        {"department changed", kDzial, true, [] { STDF(0); }, "\"A\"\nEnter\nCtrl+Y\n\"Inna\"\nEnter\nEnter\n",
         "NAZWA", {"Administracja"}, not_saved},
        // add_person
        {"person added", kOsoby, true, STOSOBY, "\"D\"\nCtrl+Y\n\"5\"\nEnter\n\"Nowy\"\nEnter\n", "NAZWISKO",
         {"Kowalski Jan", "Nowak Anna"}, not_saved},
        // RP_OSOBY
        {"person changed", kOsoby, true, STOSOBY, "\"A\"\nEnter\nCtrl+Y\n\"Inny\"\nEnter\n", "NAZWISKO",
         {"Kowalski Jan", "Nowak Anna"}, not_saved},
        // The paste of an algorithm over the first record's line.
        {"algorithm pasted", 0, false, definitions, "F2\nCtrl+F4\n", "ALGORYTM", {"'A'"},
         "UWAGA!;Rekord chwilowo niedostępny"},
        // The paste of a field definition as the second record's first line.
        {"field definition pasted", 0, true, definitions, "Down\nF2\nCtrl+F3\n", "ALGORYTM", {"'A'"},
         "UWAGA!;" + not_saved},
    };
    auto open_table = [this](const Case& c) {
        if (c.table == 0) return tables::VEKOPEN("DA", "AP");
        open(c.table);
        return c.table;
    };
    constexpr int kOtherStation = 900;
    auto now = [](int area, const char* field) {
        std::vector<std::string> out;
        dbf::AreaScope in(area);
        dbf::set_order(0);
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1))
            if (!dbf::deleted()) out.emplace_back(text::trimmed(dbf::get(field).text_or()));
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path;
        {
            dbf::AreaScope in(open_table(c));
            path = "/" + std::filesystem::relative(dbf::table_path(), os::to_host("\\")).string();
            std::replace(path.begin(), path.end(), '/', '\\');
        }
        {
            dbf::AreaScope other(kOtherStation);
            ASSERT_TRUE(dbf::use(path, {.alias = "OTHER"}));
            dbf::go_top();
            ASSERT_TRUE(c.append ? dbf::hold_append() : dbf::rlock());
        }
        alerts.clear();
        with_keys(std::string(c.keys) + "Esc\nEsc\nEsc\nEsc", c.run);
        dbf::close(kOtherStation);
        EXPECT_NE(std::find(alerts.begin(), alerts.end(), c.message), alerts.end())
            << (alerts.empty() ? "" : alerts.back());
        EXPECT_EQ(now(open_table(c), c.field), c.kept);
    }
}

TEST_F(CodeRegisters, TheImportAddsEmployeesNotDismissedAndNotListedYet) {
    open_employees();
    employee("2", "  Zieliński ", " Adam  ", " ");
    employee("3", "Zwolniony", "Jan", "T");  // dismissed
    employee("7", "Nowak", "Inna", " ");     // the number is a person's already
    employee("12", "Lis", "Ewa Maria", " ");
    tables::KORACLOSE(kEmployees);
    EXPECT_EQ(IMPORTZPLAC(), 2);
    const Rows rows = test::table_rows(kOsoby, true);
    std::vector<std::string> people;
    for (const test::Row& row : rows) people.push_back(row.at("NREWID") + ":" + row.at("NAZWISKO"));
    EXPECT_EQ(people, (std::vector<std::string>{"1:Kowalski Jan", "7:Nowak Anna", "2:Zieliński Adam",
                                                "12:Lis Ewa Maria"}));
    EXPECT_EQ(IMPORTZPLAC(), 0);  // a second import finds every one listed
}

// F8 in the persons' register of the workspace: offered with system 6 or 7 in the data set, refused below
// level 4.
TEST_F(CodeRegisters, TheImportKeyFollowsTheSystemsAndTheRights) {
    struct Case {
        const char* systems;
        char level;
        bool imports;
        bool refused;
    } cases[] = {{"1 14", '0', false, false},
                 {"6 14", '0', true, false},
                 {"7", '4', true, false},
                 {"6", '5', false, true}};
    int number = 20;
    size_t waiting = 0;  // employees not imported yet
    for (const Case& c : cases) {
        SCOPED_TRACE(c.systems + std::string(" level ") + c.level);
        open_employees();
        employee(std::to_string(++number).c_str(), "Pracownik", "Nowy", " ");
        ++waiting;
        tables::KORACLOSE(kEmployees);
        systems(c.systems);
        startup::current_user().rights = std::string(25, c.level);
        const size_t before = test::table_rows(kOsoby, true).size();
        alerts.clear();
        USTEWDPOM();
        with_keys("F8\nEsc", [] { screen::EWGRDO(Value(-5)); });
        screen::EWGRCLEAR();
        EXPECT_EQ(test::table_rows(kOsoby, true).size(), before + (c.imports ? waiting : 0));
        if (c.imports) waiting = 0;
        EXPECT_EQ(
            std::find(alerts.begin(), alerts.end(), "Brak uprawnień do wykonania funkcji") != alerts.end(),
            c.refused);
    }
}

TEST_F(CodeRegisters, WithoutTheEmployeeTableTheImportDoesNothing) {
    const auto before = codes(kOsoby, "NREWID");
    EXPECT_EQ(IMPORTZPLAC(), 0);
    EXPECT_EQ(codes(kOsoby, "NREWID"), before);
}

// A code table whose file is damaged: the opener reports it, the register and its printout end with nothing
// written.
TEST_F(CodeRegisters, ADamagedTableIsReportedAndLeftAlone) {
    std::string path;
    {
        dbf::AreaScope in(kDzial);
        path = dbf::table_path();
    }
    tables::KORACLOSE(kDzial);
    const std::string damaged = "not a table";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
    alerts.clear();
    with_keys("Esc\nEsc\nEsc", [] {
        STDF(0);
        call_by_name("PRINTDF", Value(0), Value(false));
    });
    // Once by the register, once by the printout.
    ASSERT_EQ(alerts.size(), 2u);
    for (const std::string& a : alerts) EXPECT_NE(a.find("DZIALY.DBF"), std::string::npos) << a;
    EXPECT_EQ(test::slurp(path), damaged);
}

TEST_F(CodeRegisters, TheFundTabOnlyWithFunds) {
    for (bool funds : {true, false}) {
        SCOPED_TRACE(funds);
        params[kStFund] = Value(funds);
        USTEWDPOM();
        std::vector<int> keys;
        const Value dict = screen::EWGRGET();
        for (const Value& e : *dict.array()) keys.push_back(static_cast<int>(e.at(1).num()));
        const std::vector<int> expected =
            funds ? std::vector<int>{-2, -3, -4, -5, -6} : std::vector<int>{-2, -3, -5, -6};
        EXPECT_EQ(keys, expected);
        screen::EWGRCLEAR();
    }
}

}  // namespace
}  // namespace vk::assets
