/*
 * Fills the register tables with a small fixed set of data and gives the tests that use it a way
 * to print a report and inspect what the tables look like afterwards. SetUp opens the eight
 * tables, sets the module parameters, then adds groups, departments, persons, funds, five cards
 * with their yearly rows, monthly write-offs and documents whose amounts agree with those yearly
 * rows. print runs a report into WYDRUK.PRN under a fixed clock and returns the file's text, and
 * lines_with picks lines out of that text. positions records each table's order and record number
 * plus the selected area, move_tables puts the tables on rows other than their first, and
 * change_field rewrites one field of a keyed row under a record lock.
 */
#include "reports/register_data.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "assets/module_params.h"
#include "assets/test_files.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/print_stream.h"
#include "platform/term/term.h"
#include "printing/print_target.h"
#include "support/fixed_clock.h"

namespace vk::test {

namespace fs = std::filesystem;

namespace {

// Yearly amounts of one side: opening value, increases, decreases, expert corrections, opening depreciation,
// depreciation of the year, depreciation corrections.
struct Side {
    // Each Side holds one side of a yearly row, book or tax, and the year lambda writes it into
    // the K-suffixed or P-suffixed fields.
    double w_przesz, w_zw, w_zm, w_kb, um_przesz, um_roku, um_kor;
};

}  // namespace

void RegisterData::SetUp() {
    AssetTables::SetUp();
    // Every table is opened here, before any row is added to it.
    for (int n : {kKrst, kFundusz, kOsoby, kDzial, kKst, kRocz, kDokruch, kAmort}) open(n);
    // kStRm is set to 202403, the month of print's fixed day, 2024-03-15.
    params[assets::kStRm] = Value("202403");
    params[assets::kStMcfin] = Value("01");
    params[assets::kStWsgrup] = Value(true);
    params[assets::kStWdfiltr] = Value(" ");
    params[assets::kStFund] = Value(true);
    assets::CONTAINER(3, Value("BI"));

    for (const auto& [g, name] : std::vector<std::pair<const char*, const char*>>{
             {"1010001", "Budynki biurowe"}, {"4910001", "Koparki"}, {"8000001", "Narzędzia"}, {"W000001", "Licencje"}})
        add(kKrst, {{"GRUPA", Value(g)}, {"NAZWA", Value(name)}});
    add(kDzial, {{"DZIAL", Value("D1")}, {"NAZWA", Value("Produkcja")}, {"KONTO", Value("501")}});
    add(kDzial, {{"DZIAL", Value("D2")}, {"NAZWA", Value("Biuro")}, {"KONTO", Value("550")}});
    add(kOsoby, {{"NREWID", Value(r("1", 6))}, {"NAZWISKO", Value("Kowalski Jan")}});
    add(kOsoby, {{"NREWID", Value(r("2", 6))}, {"NAZWISKO", Value("Nowak Anna")}});
    add(kFundusz, {{"FUNDUSZ", Value("F1")}, {"NAZWA", Value("Podstawowy")}, {"KONTO", Value("800")}});
    add(kFundusz, {{"FUNDUSZ", Value("F2")}, {"NAZWA", Value("Socjalny")}, {"KONTO", Value("851")}});

    struct Card {
        const char *n, *name, *group, *dept, *person, *fund, *bought, *source, *origin;
        Value received, liquidated;
        const char* state;
    };
    // Card 5 is the only liquidated card (DATAL 2024-02-20, state "Z"), and card 2 is the only one
    // received in 2024.
    const Card cards[] = {
        {"1", "KOPARKA", "4910001", "D1", "1", "F1", "N", "W", "K", d(2020, 5, 1), Value(Date()), " "},
        {"2", "WIERTARKA", "8000001", "D2", "2", "F2", "U", "B", "I", d(2024, 2, 10), Value(Date()), " "},
        {"3", "BUDYNEK BIUROWY", "1010001", "D1", "1", "F1", "N", "W", "K", d(2019, 1, 1), Value(Date()), " "},
        {"4", "LICENCJA", "W000001", "D2", "2", "F2", "N", "I", "I", d(2022, 1, 1), Value(Date()), " "},
        {"5", "PRASA", "4910001", "D1", "1", "F1", "U", "P", "K", d(2021, 3, 1), d(2024, 2, 20), "Z"},
    };
    for (const Card& c : cards)
        add(kKst, {{"ARCHIWUM", Value(" ")}, {"NRINW", Value(r(c.n, 11))}, {"NAZWA", Value(c.name)},
                   {"GRUPA", Value(c.group)}, {"DZIAL", Value(c.dept)}, {"OSOBA", Value(r(c.person, 6))},
                   {"FUNDUSZ", Value(c.fund)}, {"RODZAJ", Value(c.bought)}, {"ZRFINAN", Value(c.source)},
                   {"POCHODZ", Value(c.origin)}, {"DATAP", c.received}, {"DATAL", c.liquidated},
                   {"STAN", Value(c.state)}, {"RODZAMK", Value("L")}, {"RODZAMP", Value("L")},
                   {"STAWKAK", amount(10)}, {"STAWKAP", amount(20)}, {"WSPOLCZK", amount(1)},
                   {"WSPOLCZP", amount(1.5)}, {"ROKPROD", Value("2019")}, {"PRODUCENT", Value("FABRYKA")}});

    // Opening depreciation of a year is the previous year's opening plus that year's depreciation:
    // for card 1, 10000 + 12000 = 22000 on the book side and 12000 + 18000 = 30000 on the tax
    // side.
    auto year = [&](const char* n, const char* y, const char* group, const Side& k, const Side& p) {
        add(kRocz, {{"NRINW", Value(r(n, 11))}, {"ROK", Value(y)}, {"GRUPA", Value(group)},
                    {"RODZAMK", Value("L")}, {"RODZAMP", Value("L")}, {"STAWKAK", amount(10)},
                    {"STAWKAP", amount(20)}, {"WSPOLCZK", amount(1)}, {"WSPOLCZP", amount(1.5)},
                    {"W_PRZESZK", amount(k.w_przesz)}, {"W_ZWK", amount(k.w_zw)}, {"W_ZMK", amount(k.w_zm)},
                    {"W_KBK", amount(k.w_kb)}, {"UM_PRZESZK", amount(k.um_przesz)},
                    {"UM_ROKUK", amount(k.um_roku)}, {"UM_KORK", amount(k.um_kor)},
                    {"W_PRZESZP", amount(p.w_przesz)}, {"W_ZWP", amount(p.w_zw)}, {"W_ZMP", amount(p.w_zm)},
                    {"W_KBP", amount(p.w_kb)}, {"UM_PRZESZP", amount(p.um_przesz)},
                    {"UM_ROKUP", amount(p.um_roku)}, {"UM_KORP", amount(p.um_kor)}});
    };
    // Card 2 has only a 2024 row, with the 5000 of its PT01 receipt as an increase.
    year("1", "2023", "4910001", {100000, 0, 0, 0, 10000, 12000, 0}, {100000, 0, 0, 0, 12000, 18000, 0});
    year("1", "2024", "4910001", {100000, 1000, 0, 0, 22000, 2000, 50}, {100000, 1000, 0, 0, 30000, 3000, 50});
    year("2", "2024", "8000001", {0, 5000, 0, 0, 0, 0, 0}, {0, 5000, 0, 0, 0, 0, 0});
    year("3", "2023", "1010001", {1250000, 0, 0, 0, 200000, 31250, 0}, {1250000, 0, 0, 0, 200000, 31250, 0});
    // The 10000 expert correction and the 500 depreciation correction match the KB document BT01
    // of card 3.
    year("3", "2024", "1010001", {1250000, 0, 0, 10000, 231250, 5208.34, 500},
         {1250000, 0, 0, 10000, 231250, 5208.34, 500});
    year("4", "2023", "W000001", {6000, 0, 0, 0, 3000, 3000, 0}, {6000, 0, 0, 0, 3000, 3000, 0});
    year("4", "2024", "W000001", {6000, 0, 0, 0, 6000, 0, 0}, {6000, 0, 0, 0, 6000, 0, 0});
    year("5", "2023", "4910001", {20000, 0, 0, 0, 3000, 2000, 0}, {20000, 0, 0, 0, 3000, 2000, 0});
    // Card 5's decrease of 20000 equals its RT01 value, and the correction of -5200 cancels 5000 +
    // 200, leaving its depreciation at 0.
    year("5", "2024", "4910001", {20000, 0, 20000, 0, 5000, 200, -5200}, {20000, 0, 20000, 0, 5000, 200, -5200});

    // Book and tax amounts of one month; each card's January and February write-offs add up to its
    // 2024 depreciation of the year.
    auto write_off = [&](const char* n, const char* rm, const char* group, double book, double tax) {
        add(kAmort, {{"NRINW", Value(r(n, 11))}, {"RRRRMM", Value(rm)}, {"GRUPA", Value(group)},
                     {"RODZAMK", Value("L")}, {"RODZAMP", Value("L")}, {"STAWKAK", amount(10)},
                     {"STAWKAP", amount(20)}, {"WSPOLCZK", amount(1)}, {"WSPOLCZP", amount(1.5)},
                     {"WARTOSCK", amount(book)}, {"WARTOSCP", amount(tax)}});
    };
    // The December 2023 row falls in the year before, so only the two 2024 rows count: book 1000 +
    // 1000 = 2000 and tax 1500 + 1500 = 3000, as in card 1's 2024 row.
    write_off("1", "202312", "4910001", 1000, 1500);
    write_off("1", "202401", "4910001", 1000, 1500);
    write_off("1", "202402", "4910001", 1000, 1500);
    // 2604.17 + 2604.17 = 5208.34, card 3's 2024 depreciation on both sides.
    write_off("3", "202401", "1010001", 2604.17, 2604.17);
    write_off("3", "202402", "1010001", 2604.17, 2604.17);
    write_off("5", "202401", "4910001", 200, 200);

    struct Document {
        const char *type, *number, *klass;
        Value date;
        const char* n;
        double value, depreciation;
        std::vector<std::pair<const char*, Value>> more;
    };
    // The documents are added in this order, not by date: KT01 of January 15 comes after March
    // documents.
    const Document documents[] = {
        {"PT01", "1/2024", "PR", d(2024, 2, 10), "2", 5000, 0,
         {{"DATA", d(2024, 2, 10)}, {"GRUPA", Value("8000001")}, {"DZIAL", Value("D2")}, {"OSOBA", Value(r("2", 6))}, {"STAN", Value(" ")},
          {"RODZAMK", Value("L")}, {"STAWKAK", amount(10)}, {"WSPOLCZK", amount(1)}, {"RODZAMP", Value("L")},
          {"STAWKAP", amount(20)}, {"WSPOLCZP", amount(1.5)}, {"OPIS", Value("Zakup wiertarki\r\nFaktura FV-77")}}},
        {"RT01", "2/2024", "RO", d(2024, 2, 20), "5", 20000, 5200,
         {{"DATA", d(2024, 2, 20)}, {"STAN", Value("Z")}, {"STANP", Value(" ")}}},
        {"MT01", "3/2024", "MM", d(2024, 3, 5), "1", 0, 0,
         {{"DZIAL", Value("D1")}, {"DZIALP", Value("D2")}, {"OSOBA", Value(r("1", 6))},
          {"OSOBAP", Value(r("2", 6))}}},
        {"ZT01", "4/2024", "ZW", d(2024, 3, 10), "1", 1000, 0, {}},
        {"KT01", "5/2024", "KU", d(2024, 1, 15), "1", 0, 50, {}},
        // The correction sets 2.50 on both sides, the methods before it being those of the year's row.
        {"BT01", "6/2024", "KB", d(2024, 3, 12), "3", 10000, 500,
         {{"RODZAMK", Value("L")}, {"STAWKAK", amount(2.5)}, {"WSPOLCZK", amount(1)}, {"RODZAMP", Value("L")},
          {"STAWKAP", amount(2.5)}, {"WSPOLCZP", amount(1)}, {"RODZAMKP", Value("L")},
          {"STAWKAKP", amount(10)}, {"WSPOLCZKP", amount(1)}, {"RODZAMPP", Value("L")},
          {"STAWKAPP", amount(20)}, {"WSPOLCZPP", amount(1.5)}}},
        {"DT01", "7/2024", "ZD", d(2024, 3, 13), "3", 0, 0,
         {{"NRINWP", Value(r("3", 11))}, {"GRUPAP", Value("1010001")}, {"STAN", Value(" ")}, {"STANP", Value("C")},
          {"RODZAMK", Value("L")}, {"STAWKAK", amount(2.5)}, {"WSPOLCZK", amount(1)}, {"RODZAMP", Value("L")},
          {"STAWKAP", amount(2.5)}, {"WSPOLCZP", amount(1)}, {"RODZAMKP", Value("L")},
          {"STAWKAKP", amount(2.5)}, {"WSPOLCZKP", amount(1)}, {"RODZAMPP", Value("L")},
          {"STAWKAPP", amount(2.5)}, {"WSPOLCZPP", amount(1)}}},
    };
    for (const Document& doc : documents) {
        // Both sides get the same value and depreciation. RRRRMM is taken from the first six
        // characters of the document date's dtos text, so 2024-02-10 gives 202402.
        std::vector<std::pair<const char*, Value>> fields{
            {"TYPDOK", Value(doc.type)},           {"NRDOK", Value(doc.number)},
            {"KLASA", Value(doc.klass)},           {"DATADOK", doc.date},
            {"NRINW", Value(r(doc.n, 11))},        {"WARTOSCK", amount(doc.value)},
            {"WARTOSCP", amount(doc.value)},       {"UMORZK", amount(doc.depreciation)},
            {"UMORZP", amount(doc.depreciation)},  {"RRRRMM", Value(doc.date.date_or().dtos().substr(0, 6))}};
        // The per-document fields go after the common ones.
        fields.insert(fields.end(), doc.more.begin(), doc.more.end());
        add(kDokruch, fields);
    }
}

::testing::AssertionResult change_field(int table, int order, const std::string& key, const char* field,
                                        const Value& value) {
    // The seek and the write both happen within an AreaScope of the given table.
    dbf::AreaScope a(table);
    dbf::set_order(order);
    // A missing key returns a failure that names the key, and nothing is written.
    if (!dbf::seek(Value(key))) return ::testing::AssertionFailure() << "no row of key \"" << key << "\"";
    // The field is written only after the row lock has been taken; a refused lock returns a
    // failure and leaves the row as it was.
    if (!dbf::rlock()) return ::testing::AssertionFailure() << "the row of key \"" << key << "\" is not locked";
    dbf::put(field, value);
    dbf::unlock();
    return ::testing::AssertionSuccess();
}

void RegisterData::TearDown() {
    // The last key is cleared to 0 before the base fixture's TearDown runs.
    term::set_last_key(0);
    AssetTables::TearDown();
}

std::string RegisterData::print(const std::function<int()>& report, int* count) {
    // The clock stays fixed at 2024-03-15 12:34:56 while the report runs, so anything the report
    // takes from the clock is the same on every run.
    const FixedClock clock(Date::from_ymd(2024, 3, 15), 12 * 3600 + 34 * 60 + 56);
    std::error_code ec;
    // The previous print file is removed first so its text cannot carry over into the next run;
    // the error_code keeps a missing file from throwing.
    fs::remove(os::to_host("WYDRUK.PRN"), ec);
    EXPECT_TRUE(printing::USTAW_SETPRN("WYDRUK"));
    // The report's own return value is passed back through count when a pointer is given.
    const int n = report();
    if (count) *count = n;
    // The print stream is flushed and closed before the file is read, so the returned text is
    // complete.
    term::print_flush();
    term::print_close();
    return slurp(os::to_host("WYDRUK.PRN"));
}

std::vector<std::string> RegisterData::lines_with(const std::string& printed, const std::string& part) {
    std::vector<std::string> found;
    std::istringstream in(printed);
    for (std::string l; std::getline(in, l);) {
        // Printouts end their lines with "\r\n", and getline keeps the '\r', so it is dropped
        // here; a part that ends a line still matches, and the returned lines carry no '\r'.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.find(part) != std::string::npos) found.push_back(l);
    }
    return found;
}

std::vector<std::pair<int, uint32_t>> RegisterData::positions() {
    std::vector<std::pair<int, uint32_t>> s;
    // The tables are visited in the same order as SetUp opens them, so two snapshots can be
    // compared pair by pair.
    for (int n : {kKrst, kFundusz, kOsoby, kDzial, kKst, kRocz, kDokruch, kAmort}) {
        dbf::AreaScope a(n);
        s.emplace_back(dbf::order(), dbf::recno());
    }
    // The last pair holds the selected area, with 0 in place of a record number.
    s.emplace_back(dbf::select(), 0);
    return s;
}

void RegisterData::move_tables() {
    // Each of these four tables is put in order 1 and moved one row past its top. Every one of
    // them holds at least five rows, so each ends up on its second row.
    for (int n : {kKst, kRocz, kDokruch, kAmort}) {
        dbf::AreaScope a(n);
        dbf::set_order(1);
        dbf::go_top();
        dbf::skip(1);
    }
    // kKrst is selected last, so the selected area differs from the four tables just moved.
    dbf::select(kKrst);
}

}  // namespace vk::test
