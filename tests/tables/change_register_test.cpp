/*
 * Exercises the change register, a table REJZMIA.DBF in the install directory that records changes
 * to data. ZAPRZ appends rows only when the register exists; ZMIAINI reads the lists of monitored
 * tables and switches journalling on, after which REJZMIA_START snapshots a record, REJZMIA_END
 * lists the changed fields and REJZMIA_ZAP writes them. Each test runs on a fresh temp root;
 * rows() reads the register back in a spare area and restores the selection, and the tests check
 * that the code under test keeps the caller's area too. Substitute clocks fix the date and time of
 * rows, and child processes append at once to show that locking loses no row.
 */
#include "tables/change_register.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/clock.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "support/fixed_clock.h"
#include "support/unlimited_waits.h"
#include "tables/fixtures.h"

namespace fs = std::filesystem;

namespace vk::tables {
namespace {

// The register's path in DOS form, under the install directory of the temp root.
constexpr const char* kRegister = "\\TQ\\INSTAL\\REJZMIA.DBF";

class ChangeRegister : public ::testing::Test {
  protected:
    test::TablesRoot root_;

    fs::path install() const { return root_.path() / "TQ" / "INSTAL"; }

    // The register as an administrator creates it: the current structure, empty.
    void create_register() {
        dbf::Structure fields;
        // The structure is taken from the program's own description of the register, so these
        // tests follow changes to its fields.
        for (const FieldEntry& f : change_register_table().fields) fields.push_back({f.name, f.type, f.len, f.dec});
        ASSERT_TRUE(dbf::create(kRegister, fields));
    }

    // Writes a list file exactly as given, line ends included, into the install directory.
    void write_list(const char* name, const std::string& text) { std::ofstream(install() / name) << text; }

    // The register's rows, each as {field name -> trimmed text}.
    std::vector<std::map<std::string, std::string>> rows() {
        std::vector<std::map<std::string, std::string>> out;
        // Reads in spare area 300 and returns to the caller's area afterwards, so reading the
        // register never disturbs an area a test set up.
        const int saved = dbf::select();
        dbf::select(300);
        EXPECT_TRUE(dbf::use(kRegister));
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) {
            std::map<std::string, std::string> row;
            for (int i = 1; i <= dbf::field_count(); ++i) {
                const Value v = dbf::get(i);
                // Numbers are written with no decimals, dates as yyyymmdd, anything else as
                // trimmed text.
                row[dbf::field(i).name] = v.is_number()  ? text::format_fixed(v.num(), 0)
                                          : v.is_date() ? v.date().dtos()
                                                        : std::string(text::alltrim(v.text_or()));
            }
            out.push_back(row);
        }
        dbf::close();
        dbf::select(saved);
        return out;
    }

    // A client table open in area 5 as KL, one record.
    void open_clients() {
        // Area 5 stays selected afterwards with the new record current, which the journal tests
        // then edit.
        const std::string path = std::string(test::TablesRoot::kDataDir) + "KLIENCI.DBF";
        ASSERT_TRUE(dbf::create(path, {{"KLIENT", 'C', 8, 0}, {"NAZWA", 'C', 20, 0}, {"ILE", 'N', 6, 2}}));
        dbf::select(5);
        ASSERT_TRUE(dbf::use(path, {.exclusive = true, .alias = "KL"}));
        ASSERT_TRUE(dbf::append());
        dbf::put("KLIENT", Value("K001"));
        dbf::put("NAZWA", Value("Kowalski"));
        dbf::put("ILE", Value(1.5));
        dbf::commit();
    }
};

TEST_F(ChangeRegister, ParameterSaveRowOnlyWhereTheTableExists) {
    // Noon of a fixed day gives the date and time the row must carry.
    const test::FixedClock clock(Date::from_ymd(2026, 12, 15), 12 * 3600.0);
    const Value changes = Value::make_array({Value::make_array({Value("Zapisano parametry"), Value(""), Value("")})});
    dbf::select(7);
    // Without the register file ZAPRZ writes nothing and doesn't create it, under either letter
    // case.
    ZAPRZ(changes, "stparam", "\\DANE\\ST\\STPARAM.MEM", "", "", "", 0);
    EXPECT_FALSE(fs::exists(install() / "REJZMIA.DBF"));
    EXPECT_FALSE(fs::exists(install() / "REJZMIA.dbf"));

    create_register();
    ZAPRZ(changes, "stparam", "\\DANE\\ST\\STPARAM.MEM", "", "", "", 0);
    ZAPRZ(Value::make_array(), "stparam", "x", "", "", "", 0);  // no change, no row
    const auto r = rows();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].at("NAZWAZB"), "stparam");
    EXPECT_EQ(r[0].at("SYMBOL"), "\\DANE\\ST\\STPARAM.MEM");
    EXPECT_EQ(r[0].at("POLE"), "Zapisano parametry");
    EXPECT_EQ(r[0].at("PRZED"), "");
    // NRREK takes the last argument of ZAPRZ, here 0.
    EXPECT_EQ(r[0].at("NRREK"), "0");
    EXPECT_EQ(r[0].at("DATA_ZM"), "20261215");
    EXPECT_EQ(r[0].at("GODZ_ZM"), "12:00:00");
    EXPECT_EQ(dbf::select(), 7);  // the caller's area again, the register closed
    // area_of gives 0 when an alias is open nowhere, so the register's alias RZ has been closed.
    EXPECT_EQ(dbf::area_of("RZ"), 0);
}

// A clock that moves on at every reading, through the given moments, then stays at the last.
class SteppingClock : public os::Clock {
  public:
    // Installs itself as the clock and keeps the one it replaced, which the destructor puts back,
    // so the substitute lasts exactly as long as the object.
    explicit SteppingClock(std::vector<os::LocalTime> moments)
        : moments_(std::move(moments)), previous_(os::set_clock(this)) {}
    ~SteppingClock() override { os::set_clock(previous_); }
    SteppingClock(const SteppingClock&) = delete;
    SteppingClock& operator=(const SteppingClock&) = delete;
    // Hands out the moments one per reading, then repeats the last: with two moments the first
    // reading gets the first and every later reading the second.
    os::LocalTime now() override { return next_ + 1 < moments_.size() ? moments_[next_++] : moments_.back(); }

  private:
    std::vector<os::LocalTime> moments_;
    size_t next_ = 0;
    os::Clock* previous_;
};

TEST_F(ChangeRegister, RowsTakeDateAndTimeFromOneReadingOfTheClock) {
    create_register();
    const Date day = Date::from_ymd(2026, 12, 31);
    const Date next = Date::from_ymd(2027, 1, 1);
    struct Case {
        std::vector<os::LocalTime> moments;
        std::set<std::pair<std::string, std::string>> allowed;  // {date, time} of a row
    } cases[] = {
        // The clock passes midnight (and New Year) while the rows are written: each row holds one moment whole.
        {{{day, 86399.99}, {next, 0}},
         {{"20261231", "23:59:59"}, {"20270101", "00:00:00"}}},
        {{{day, 86399.99}, {day, 86399.99}, {next, 0.5}, {next, 1}},
         {{"20261231", "23:59:59"}, {"20270101", "00:00:00"}, {"20270101", "00:00:01"}}},
        {{{next, 9 * 3600 + 5 * 60 + 7.25}}, {{"20270101", "09:05:07"}}},
    };
    const Value changes = Value::make_array({Value::make_array({Value("NAZWA"), Value("A"), Value("B")}),
                                             Value::make_array({Value("ILE"), Value("1"), Value("2")})});
    // Rows pile up in one register across the cases, so seen marks where each case's rows begin.
    size_t seen = 0;
    for (const Case& c : cases) {
        const SteppingClock clock(c.moments);
        // Two changes give two rows, and each row's date and time must come from one reading:
        // 86399.99 on the last day gives 23:59:59 and the next day's 0 gives 00:00:00, never the
        // old day at midnight.
        ZAPRZ(changes, "klienci", "K001", "", "", "", 1);
        const auto r = rows();
        ASSERT_GT(r.size(), seen) << "the changes were written";
        for (; seen < r.size(); ++seen) {
            const std::pair<std::string, std::string> moment{r[seen].at("DATA_ZM"), r[seen].at("GODZ_ZM")};
            EXPECT_TRUE(c.allowed.contains(moment)) << moment.first << " " << moment.second;
        }
    }
}

TEST_F(ChangeRegister, AnOldRegisterGainsTheUserNumberAsText) {
    // A register of an older structure: the user number as a two-digit number and no UZYTKC field.
    ASSERT_TRUE(dbf::create(kRegister, {{"NAZWAZB", 'C', 8, 0}, {"UZYTK", 'N', 2, 0}, {"POLE", 'C', 20, 0}}));
    ASSERT_TRUE(dbf::use(kRegister, {.exclusive = true, .alias = ""}));
    ASSERT_TRUE(dbf::append());
    dbf::put("NAZWAZB", Value("stary"));
    dbf::put("UZYTK", Value(7));
    // Closed again so ZAPRZ opens the register itself.
    dbf::close();
    ZAPRZ(Value::make_array({Value::make_array({Value("Zapisano parametry"), Value(""), Value("")})}), "nowy", "",
          "", "", "", 0);
    const auto r = rows();
    ASSERT_EQ(r.size(), 2u);
    // After ZAPRZ meets the old structure, the old row's number 7 is found as text in UZYTKC.
    EXPECT_EQ(r[0].at("UZYTKC"), "7");
    EXPECT_EQ(r[1].at("NAZWAZB"), "nowy");
}

TEST_F(ChangeRegister, ListsOfMonitoredTables) {
    EXPECT_FALSE(ZMIAINI());  // no register: off
    create_register();
    // Table names are separated by spaces; the CR LF at the end is cut off.
    write_list("listaZbA.txt", "klienci towary\r\n");
    // An empty list means every table, as kasy under D and the WSZYSTKIE alert show.
    write_list("listaZbD.txt", "");
    write_list("listaZbK.txt", "faktury");  // no line end: nothing cut
    EXPECT_TRUE(ZMIAINI());
    struct Case {
        const char* name;
        const char* kind;
        bool monitored;
    } cases[] = {{"klienci", "A", true}, {"towary", "A", true}, {"kasy", "A", false}, {"kasy", "D", true},
                 {"faktury", "K", true}, {"klienci", "K", false}};
    for (const Case& c : cases) EXPECT_EQ(WYBRANY(c.name, c.kind), c.monitored) << c.name << " " << c.kind;

    // Collects the alert texts that LZBA and LZBD produce.
    test::AlertCapture alerts;
    LZBA();
    LZBD();
    ASSERT_EQ(alerts.texts.size(), 2u);
    EXPECT_EQ(alerts.texts[0], "Zbiory monitorowane podczas aktualizacji;;klienci towary");
    EXPECT_EQ(alerts.texts[1], "Zbiory monitorowane podczas dopisywania;;WSZYSTKIE");
}

TEST_F(ChangeRegister, JournalOfAnUpdateAnAppendAndADeletion) {
    create_register();
    open_clients();
    Value snapshot, changes;
    EXPECT_FALSE(REJZMIA_START(snapshot, "A"));  // off until ZMIAINI
    ASSERT_TRUE(ZMIAINI());

    // The snapshot is taken of the current record in area 5, KL, before it is changed.
    ASSERT_TRUE(REJZMIA_START(snapshot, "A"));
    ASSERT_TRUE(snapshot.is_array());
    dbf::put("NAZWA", Value("Nowak"));
    dbf::put("ILE", Value(2.25));
    // END compares the record with the snapshot and lists the two fields that changed.
    ASSERT_TRUE(REJZMIA_END(snapshot, changes));
    ASSERT_EQ(changes.size(), 2u);
    // A writes one row per changed field; D and K write one row each without a change list,
    // marking an append and a deletion.
    REJZMIA_ZAP(changes, "A");
    REJZMIA_ZAP(Value(), "D");
    REJZMIA_ZAP(Value(), "K");

    const auto r = rows();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].at("NAZWAZB"), "klienci");
    EXPECT_EQ(r[0].at("SYMBOL"), "K001");  // KL: the client
    EXPECT_EQ(r[0].at("POLE"), "NAZWA");
    EXPECT_EQ(r[0].at("PRZED"), "Kowalski");
    EXPECT_EQ(r[0].at("PO"), "Nowak");
    EXPECT_EQ(r[0].at("NRREK"), "1");
    // ILE, numeric 6.2, is written with four decimals before and after.
    EXPECT_EQ(r[1].at("PRZED"), "1.5000");
    EXPECT_EQ(r[1].at("PO"), "2.2500");
    EXPECT_EQ(r[2].at("POLE"), "DOPISANO");
    EXPECT_EQ(r[3].at("POLE"), "SKASOWANO");

    // Areas from 251 are the system's own: never journalled.
    dbf::select(251);
    Value other;
    // START reports false there and leaves the snapshot nil.
    EXPECT_FALSE(REJZMIA_START(other, "A"));
    EXPECT_TRUE(other.is_nil());
}

TEST_F(ChangeRegister, UnmonitoredTablesLeaveNoRows) {
    create_register();
    // Only towary is monitored for A and D, so the client table's edits must leave nothing.
    write_list("listaZbA.txt", "towary\r\n");
    write_list("listaZbD.txt", "towary\r\n");
    ASSERT_TRUE(ZMIAINI());
    open_clients();
    Value snapshot, changes;
    ASSERT_TRUE(REJZMIA_START(snapshot, "A"));
    // START still succeeds for an unmonitored table but gives a nil snapshot, which END and ZAP
    // then pass over.
    EXPECT_TRUE(snapshot.is_nil());
    dbf::put("NAZWA", Value("Nowak"));
    EXPECT_TRUE(REJZMIA_END(snapshot, changes));
    REJZMIA_ZAP(changes, "A");
    REJZMIA_ZAP(Value(), "D");
    EXPECT_TRUE(rows().empty());
}

TEST_F(ChangeRegister, RecordIdentifiersByAliasAndTableName) {
    struct Case {
        const char* alias;
        const char* table;
        RecordIds want;
    } cases[] = {
        {"FP", "fakturyp", {"F/1", "", "3", "IX", ""}},
        {"FP", "dostawyp", {"D/9", "", "3", "S1", ""}},
        {"ZZ", "faktury", {"F/1", "", "", "", ""}},
        {"PRORAPM", "rapm", {"R7", "", "12", "M1 DOK", ""}},
        {"KC", "kartoteka", {"S1", "", "", "", "    2.5000"}},
        {"DEKR", "dekrety", {"DW1      3/   2", "", "", "", ""}},
        {"XX", "inne", {"", "", "", "", ""}},
        {"XX", "", {"", "", "", "", ""}},
    };
    // One table holding every field an identifier may draw on, opened under each case's alias in
    // turn.
    const std::string path = std::string(test::TablesRoot::kDataDir) + "IDS.DBF";
    ASSERT_TRUE(dbf::create(path, {{"FAKTURA", 'C', 3, 0},  {"DOSTAWA", 'C', 3, 0}, {"POZYCJA", 'C', 1, 0},
                                   {"INDEKS", 'C', 2, 0},   {"SWW", 'C', 2, 0},     {"NRRAP", 'C', 2, 0},
                                   {"NRMAG", 'C', 2, 0},    {"NRDOK", 'C', 3, 0},   {"NRPOZ", 'N', 3, 0},
                                   {"STANAKT", 'N', 8, 2},  {"NRDOW", 'C', 3, 0},   {"NR_POZ", 'N', 6, 0},
                                   {"KOL_POZ", 'N', 4, 0}}));
    for (const Case& c : cases) {
        dbf::select(9);
        ASSERT_TRUE(dbf::use(path, {.exclusive = true, .alias = c.alias}));
        // The record is appended only on the first pass; later cases reopen the same file with it.
        if (dbf::lastrec() == 0) {
            ASSERT_TRUE(dbf::append());
            const std::pair<const char*, Value> values[] = {
                {"FAKTURA", Value("F/1")}, {"DOSTAWA", Value("D/9")}, {"POZYCJA", Value("3")},
                {"INDEKS", Value("IX")},   {"SWW", Value("S1")},      {"NRRAP", Value("R7")},
                {"NRMAG", Value("M1")},    {"NRDOK", Value("DOK")},   {"NRPOZ", Value(12)},
                {"STANAKT", Value(2.5)},   {"NRDOW", Value("DW1")},   {"NR_POZ", Value(3)},
                {"KOL_POZ", Value(2)}};
            for (const auto& [name, v] : values) dbf::put(name, v);
            dbf::commit();
        }
        // WSTAWRZ picks identifier fields by alias and table name together: FP with fakturyp takes
        // FAKTURA, with dostawyp DOSTAWA, and an unknown pair gives empty identifiers.
        const RecordIds ids = WSTAWRZ(c.table);
        EXPECT_EQ(ids.symbol, c.want.symbol) << c.alias << " " << c.table;
        EXPECT_EQ(ids.warehouse, c.want.warehouse) << c.alias;
        EXPECT_EQ(ids.position, c.want.position) << c.alias;
        EXPECT_EQ(ids.second, c.want.second) << c.alias;
        EXPECT_EQ(ids.info, c.want.info) << c.alias;
        dbf::close();
    }
}

TEST_F(ChangeRegister, ChangedMemoOfAClientNote) {
    create_register();
    const std::string path = std::string(test::TablesRoot::kDataDir) + "NOTATKI.DBF";
    ASSERT_TRUE(dbf::create(path, {{"KLIENT", 'C', 8, 0}, {"OPIS", 'M', 10, 0}}));
    // The note table sits in area 33 while area 2 is selected, so REJMEMO must reach it by number
    // and then return to area 2.
    dbf::select(33);
    ASSERT_TRUE(dbf::use(path, {.exclusive = true, .alias = "NOT"}));
    ASSERT_TRUE(dbf::append());
    dbf::put("KLIENT", Value("K7"));
    dbf::put("OPIS", Value("stary opis"));
    dbf::commit();
    dbf::select(2);
    REJMEMO(33, "stary opis");  // unchanged: no row
    // The memo now differs from the old text passed, so one row is written: the field name with
    // -memo added, the table name from the file in lower case.
    REJMEMO(33, "nowy opis");
    const auto r = rows();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].at("POLE"), "OPIS-memo");
    EXPECT_EQ(r[0].at("NAZWAZB"), "notatki");
    EXPECT_EQ(r[0].at("SYMBOL"), "K7");
    EXPECT_EQ(r[0].at("PRZED"), "stary opis");
    EXPECT_EQ(r[0].at("PO"), "nowy opis");
    EXPECT_EQ(dbf::select(), 2);
}

TEST_F(ChangeRegister, TwoProcessesAppendingLoseNoRow) {
    create_register();
    constexpr int kRows = 60;
    std::vector<pid_t> children;
    for (int station = 0; station < 2; ++station) {
        // Each station is a process of its own, appending to the one register at the same time.
        const pid_t pid = fork();
        if (pid == 0) {
            set_retry_screen(nullptr);
            // With the retry screen off and waits unlimited, a lock held by the other station only
            // delays a child.
            test::wait_for_locks_without_limit();
            // Each symbol is unique across both stations, station then index, so a lost or
            // overwritten row shows as a missing symbol.
            for (int i = 0; i < kRows; ++i)
                ZAPRZ(Value::make_array({Value::make_array({Value("POLE"), Value(""), Value("")})}), "st",
                      std::to_string(station) + "-" + std::to_string(i), "", "", "", i);
            // _exit ends the child without running destructors or exit handlers, leaving the temp
            // root and the test framework's state to the parent.
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> symbols;
    for (const auto& row : rows()) symbols.insert(row.at("SYMBOL"));
    // 120 distinct symbols: every row of both stations arrived.
    EXPECT_EQ(symbols.size(), 2u * kRows);
}

TEST_F(ChangeRegister, BrowseInTheChosenOrderWithItsOwnIndex) {
    create_register();
    ZAPRZ(Value::make_array({Value::make_array({Value("POLE"), Value(""), Value("")})}), "st", "s", "", "", "", 0);
    std::vector<std::string> calls;
    int order = 3;
    Value columns;
    std::string format_seen, index_seen;
    // Screen functions are replaced in the registry by stubs that log their calls, so POKAZZMIA
    // runs without a screen and the order of calls can be checked.
    registry().add("UNSETT", [&](Args) { calls.push_back("UNSETT"); return Value(); });
    registry().add("SETT", [&](Args) { calls.push_back("SETT"); return Value(); });
    // The order menu must offer five entries; the stub's answer picks the order, 0 standing for
    // Esc.
    registry().add("VACHOICE", [&](Args a) {
        EXPECT_EQ(arg(a, 2).size(), 5u);
        return Value(order);
    });
    // Records what the browse sees while it runs: its columns, the date format, the order file in
    // use and the current alias.
    registry().add("KORABROWSE", [&](Args a) {
        calls.push_back("KORABROWSE");
        columns = arg(a, 4);
        format_seen = text::date_settings().format;
        index_seen = dbf::order_file();
        EXPECT_EQ(dbf::alias(), "RZ");
        return Value(0);
    });
    const std::string format = text::date_settings().format;
    dbf::select(12);
    POKAZZMIA();
    EXPECT_EQ(calls, (std::vector<std::string>{"UNSETT", "KORABROWSE", "SETT"}));
    ASSERT_TRUE(columns.is_array());
    EXPECT_EQ(columns.size(), 11u);
    // The seventh column shows the change date through dtos(data_zm).
    EXPECT_EQ(columns.at(7).at(2).text(), "dtos(data_zm)");
    // During the browse dates use four-digit years; the caller's format is back afterwards.
    EXPECT_EQ(format_seen, "yyyy.mm.dd");
    EXPECT_EQ(text::date_settings().format, format);
    EXPECT_FALSE(index_seen.empty());
    EXPECT_FALSE(fs::exists(os::to_host(index_seen)));  // deleted afterwards
    // No register index under the register's own name is left behind either.
    EXPECT_FALSE(fs::exists(install() / "REJZMIA.ntx"));
    EXPECT_EQ(dbf::select(), 12);
    EXPECT_EQ(dbf::area_of("RZ"), 0);

    calls.clear();
    order = 0;  // Esc in the order menu
    POKAZZMIA();
    // Esc skips the browse, but UNSETT and SETT still run as a pair.
    EXPECT_EQ(calls, (std::vector<std::string>{"UNSETT", "SETT"}));
}

}  // namespace
}  // namespace vk::tables
