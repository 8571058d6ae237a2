/*
 * Builds the world each bank test runs in. SetUp makes the currency and payments directories under
 * a temporary root, sets the date format, the scripted terminal and the printer variables, and
 * installs a set descriptor whose classes point to those directories. The record helpers each open
 * their table by number through KORAOPEN, append one record field by field and close the table
 * again. make_table instead creates a DBF file of a given structure in an area from
 * dbf::first_free(200). TearDown closes every area and restores the terminal backend and date
 * settings.
 */
#include "bank_tables.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "tables/data_sets.h"
#include "tables/descriptor.h"
#include "tables/opener.h"
#include "support/key_script.h"

namespace vk::test {
namespace fs = std::filesystem;

namespace {

// AreaScope keeps the area selected while the fields are put. The commit and unlock follow the
// append so the record is written and its lock released. A failed append ends the helper through
// ASSERT before any field is put.
void append(int area, const std::vector<std::pair<const char*, Value>>& fields) {
    dbf::AreaScope scope(area);
    ASSERT_TRUE(dbf::append());
    for (const auto& [name, value] : fields) dbf::put(name, value);
    dbf::commit();
    dbf::unlock();
}

// Opens table n (created when missing) for the fixture to write, and closes it when done.
void write_to(int n, const std::vector<std::pair<const char*, Value>>& fields) {
    // The record goes to the area that is selected after the open. KORACLOSE runs only when the
    // append gets through, because a failed ASSERT returns first.
    ASSERT_TRUE(tables::KORAOPEN(n, {}, "AP")) << n;
    append(dbf::select(), fields);
    tables::KORACLOSE(n);
}

}  // namespace

void BankTables::SetUp() {
    fs::create_directories(root_.path() / "DANE" / "FK");
    fs::create_directories(root_.path() / "DANE" / "WAL");
    // With this set, records marked deleted do not show to the code under test.
    dbf::set_deleted_hidden(true);
    // The date format is set here and reset in TearDown, so date text in screens and fields
    // depends on it.
    text::date_settings().format = "yyyy.mm.dd";
    term::set_backend(std::make_unique<term::ScriptedBackend>());
    vars().declare_public("PRNTR", Value(1));
    vars().declare_public("PRNTF", Value(1));
    // Each class gives its directory, a number, a title and its own key. The two payments classes
    // share kPayments and number 2, so both kinds of table lie in \DANE\FK\.
    tables::SetDescriptor set;
    set.classes["05_WAL"] = {kCurrencies, 1, "Waluty", "05_WAL"};
    set.classes["06_KAS"] = {kPayments, 2, "Kasy", "06_KAS"};
    set.classes["06_BA6"] = {kPayments, 2, "Zapłaty", "06_BA6"};
    tables::set_current_set(set);
}

void BankTables::TearDown() {
    dbf::close_all();
    // A fresh scripted backend replaces whatever screen or key state a test left on the terminal.
    term::set_backend(std::make_unique<term::ScriptedBackend>());
    text::date_settings() = {};
}

std::vector<std::string> BankTables::with_keys(const std::string& keys, const std::function<void()>& fn) {
    return test::cp852_screens_of_keys(keys, fn);
}

// The average comes before the unit, buying and selling rates, so most tests give only a code, a
// date and an average, with the unit defaulting to 1. All three rates are stored with 4 decimals.
void BankTables::rate(const char* code, Date date, double average, double unit, double buying, double selling,
                      const char* table) {
    write_to(16, {{"WALUTA", Value(code)},
                  {"DATA", Value(date)},
                  {"TABELA_KUR", Value(table)},
                  {"KURS_ZAKUP", Value::number(buying, 4)},
                  {"KURS_SPRZE", Value::number(selling, 4)},
                  {"KURS_SRED", Value::number(average, 4)},
                  {"JEDNOSTKA", Value(unit)}});
}

// The euro parity is stored with 8 decimals. GETEUROP reads this field back as, for example,
// 1.95583.
void BankTables::currency(const char* code, const char* name, const char* short_name, double euro) {
    write_to(15, {{"WALUTA", Value(code)},
                  {"NAZWA", Value(name)},
                  {"SKROT", Value(short_name)},
                  {"P_EURO", Value::number(euro, 8)}});
}

// CZYBANK tells a bank account from a cash desk, so one code can be written as both. CashDesks
// does this with KEU.
void BankTables::desk(bool bank, const char* code, const char* currency) {
    write_to(58, {{"CZYBANK", Value(bank)}, {"KASA", Value(code)}, {"WALUTA", Value(currency)}});
}

void BankTables::kind(const std::string& code, const char* side) {
    write_to(245, {{"RODZAJ", Value(code)}, {"STRONA", Value(side)}});
}

// The file is opened exclusive and writable for the appends and closed at the end, so a test opens
// it afterwards through the table opener.
void BankTables::make_table(const std::string& file,
                            const std::vector<std::tuple<const char*, char, int, int>>& fields,
                            const std::vector<std::vector<std::pair<const char*, Value>>>& records) {
    dbf::Structure structure;
    for (const auto& [name, type, len, dec] : fields) structure.push_back({name, type, len, dec});
    const int area = dbf::first_free(200);
    dbf::AreaScope scope(area);
    ASSERT_TRUE(dbf::create(file, structure));
    ASSERT_TRUE(dbf::use(file, {.exclusive = true, .read_only = false, .alias = {}}));
    for (const auto& r : records) append(area, r);
    dbf::close();
}

}  // namespace vk::test
