#include "screen/record_form.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/os/paths.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "screen/register_engine.h"
#include "screen/get_field.h"
#include "screen/register_group.h"
#include "screen/window_registers.h"
#include "scripted.h"
#include "startup/users.h"

namespace vk::screen::test {
namespace {

namespace fs = std::filesystem;
using vk::test::u8;

// HDR (area 1, NR): "001" "002" ... "007"; DET (area 2, NR+POZ): rows of "001" (01, 02) and "002" (01).
// The header is a list of three rows (3-5), the detail a list of four (8-11) scoped on the header's NR.
constexpr int kHdr = 1, kDet = 2;

Value element(const char* field, int col, const char* prompt = "") {
    return Value::make_array({Value(), Value(), Value(), Value(prompt), Value(), Value(0), Value(col),
                              Value(field), Value(), Value()});
}

class RecordFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vk::test::with_keys("", [] {});
        std::string tmpl = (fs::temp_directory_path() / "vk-form-XXXXXX").string();
        dir_ = mkdtemp(tmpl.data());
        os::set_root(dir_);
        startup::USER_SYSTEM(14);
        startup::current_user().rights = std::string(25, '0');
        dbf::set_deleted_hidden(true);
        MW_LINIA(1);
        dbf::select(kHdr);
        ASSERT_TRUE(dbf::create("\\HDR.DBF", {{"NR", 'C', 3, 0}, {"NAZWA", 'C', 10, 0}}));
        ASSERT_TRUE(dbf::use("\\HDR.DBF", {.exclusive = false, .read_only = false, .alias = "HDR"}));
        for (int i = 1; i <= 7; ++i) {
            ASSERT_TRUE(dbf::append());
            dbf::put("NR", Value("00" + std::to_string(i)));
            dbf::put("NAZWA", Value("Nagl " + std::to_string(i)));
        }
        dbf::commit();
        dbf::unlock();
        dbf::IndexPlan plan;
        plan.key = dbf::compile("NR");
        ASSERT_TRUE(dbf::create_index("\\HDR.NTX", plan));
        dbf::select(kDet);
        ASSERT_TRUE(dbf::create("\\DET.DBF", {{"NR", 'C', 3, 0}, {"POZ", 'C', 2, 0}, {"OPIS", 'C', 10, 0}}));
        ASSERT_TRUE(dbf::use("\\DET.DBF", {.exclusive = false, .read_only = false, .alias = "DET"}));
        for (auto [nr, poz] : {std::pair{"001", "01"}, {"001", "02"}, {"002", "01"}}) {
            ASSERT_TRUE(dbf::append());
            dbf::put("NR", Value(nr));
            dbf::put("POZ", Value(poz));
            dbf::put("OPIS", Value(std::string("Opis ") + nr + poz));
        }
        dbf::commit();
        dbf::unlock();
        plan.key = dbf::compile("NR+POZ");
        ASSERT_TRUE(dbf::create_index("\\DET.NTX", plan));
        SETEXIT(Value(3));
    }
    void TearDown() override {
        CLEARBLOCK();
        dbf::close_all();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // The tables stay open: the screen's OPEN selects them, its CLOSE leaves them; ASSIGN gives the elements.
    static void install_blocks() {
        BLCHANGE(1, {}, block_of([](Args a) {
                     dbf::select(static_cast<int>(a[0].num()));
                     dbf::set_order(1);
                     dbf::go_top();
                     return Value(true);
                 }),
                 {});
        BLCHANGE(19, {}, block_of([](Args) { return Value(true); }), {});
        // A new detail row belongs to the header's record.
        BLCHANGE(14, {}, {}, block_of([](Args a) {
                     if (!a[0].logical() && dbf::get("NR").text() == "   ") {
                         Value nr;
                         {
                             dbf::AreaScope area(kHdr);
                             nr = dbf::get("NR");
                         }
                         dbf::put("NR", nr);
                     }
                     return Value();
                 }));
        BLCHANGE(2, block_of([](Args a) {
                     a[1] = a[0].logical() ? Value::make_array({element("NR", 1), element("NAZWA", 6)})
                                           : Value::make_array({element("POZ", 1), element("OPIS", 5)});
                     return Value();
                 }),
                 {}, {});
    }

    static Value detail_scope() {
        return block_of([](Args) {
            dbf::AreaScope area(kHdr);
            return dbf::eof() ? Value("###") : dbf::get("NR");
        });
    }

    static std::vector<Value> form_args(bool detail = true, Value header_scope = {}) {
        std::vector<Value> a(24);
        a[0] = Value(3), a[1] = Value(0), a[2] = Value(5), a[3] = Value(40);
        a[4] = Value(kHdr), a[5] = Value(1), a[6] = std::move(header_scope), a[8] = Value(1);
        if (detail) {
            a[11] = Value(8), a[12] = Value(0), a[13] = Value(11), a[14] = Value(40);
            a[15] = Value(kDet), a[16] = Value(1), a[17] = detail_scope(), a[19] = Value(1);
        }
        return a;
    }

    vk::test::KeyRun run(const std::string& keys, bool detail = true, Value header_scope = {}) {
        install_blocks();
        const std::vector<Value> a = form_args(detail, std::move(header_scope));
        return vk::test::with_keys(keys + "\nEsc\n", [&] { NFORM(a); });
    }

    static std::vector<std::string> lines_of(const std::string& screen) {
        std::vector<std::string> out;
        size_t pos = 0, end;
        while ((end = screen.find('\n', pos)) != std::string::npos) {
            out.push_back(screen.substr(pos, end - pos));
            pos = end + 1;
        }
        return out;
    }
    // The codes shown on rows first..last (trimmed), and the row lit with ">".
    static std::vector<std::string> rows(const std::string& screen, int first, int last, int* lit = nullptr) {
        const auto l = lines_of(screen);
        std::vector<std::string> out;
        if (lit) *lit = -1;
        for (int r = first; r <= last && r < static_cast<int>(l.size()); ++r) {
            const std::string& line = l[static_cast<size_t>(r)];
            if (lit && !line.empty() && line[0] == '>') *lit = r - first;
            std::string t = line.size() > 1 ? line.substr(1, 15) : std::string();
            while (!t.empty() && t.back() == ' ') t.pop_back();
            if (!t.empty()) out.push_back(t);
        }
        return out;
    }

    static std::vector<std::string> detail_rows() {
        dbf::AreaScope area(kDet);
        std::vector<std::string> out;
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1))
            out.push_back(dbf::get("NR").text() + dbf::get("POZ").text() + " " +
                          std::string(text::rtrim(dbf::get("OPIS").text())));
        return out;
    }

    fs::path dir_;
};

TEST_F(RecordFormTest, StartsWithBothPartsDrawnAndTheHeaderActive) {
    const auto s = run("");
    ASSERT_FALSE(s.screens.empty());
    int lit = -1;
    EXPECT_EQ(rows(s.screens[0], 3, 5, &lit), (std::vector<std::string>{"001  Nagl 1", "002  Nagl 2", "003  Nagl 3"}));
    EXPECT_EQ(lit, 0);
    EXPECT_EQ(rows(s.screens[0], 8, 11), (std::vector<std::string>{"01  Opis 00101", "02  Opis 00102"}));
    EXPECT_NE(s.screens[0].find(u8("Różne")), std::string::npos);
    EXPECT_EQ(GETEXIT(), 1);  // Esc
}

// The key list of a form with lines tells of F2 right after its title, in lines like its own.
TEST_F(RecordFormTest, TheKeyListOfAFormWithLinesTellsOfF2AfterItsTitle) {
    run("");
    const std::string rule(76, '\xC4');
    EXPECT_EQ(call_by_name("HLPGET", Value("KLAWISZEFUNKCYJNE")).text_or(),
              "Klawisze funkcyjne\r\n" + rule +
                  "\r\nF2        przełączanie aktywnej części ewidencji między część nagłówkową,\r\n"
                  "          a część specyfikacji\r\n" +
                  rule + "\r\n" + rule + "\r\n");
}

TEST_F(RecordFormTest, AHeaderMoveReloadsTheDetail) {
    const auto s = run("Down");
    ASSERT_GE(s.screens.size(), 2u);
    int lit = -1;
    rows(s.screens[1], 3, 5, &lit);
    EXPECT_EQ(lit, 1);
    EXPECT_EQ(rows(s.screens[1], 8, 11), (std::vector<std::string>{"01  Opis 00201"}));
}

TEST_F(RecordFormTest, PagingStopsAtTheScopeEnds) {
    struct Case {
        const char* keys;
        std::vector<std::string> page;
        int lit;
    } cases[] = {
        {"End", {"005  Nagl 5", "006  Nagl 6", "007  Nagl 7"}, 2},
        {"PgDn", {"001  Nagl 1", "002  Nagl 2", "003  Nagl 3"}, 2},
        {"PgDn\nPgDn", {"003  Nagl 3", "004  Nagl 4", "005  Nagl 5"}, 2},
        {"End\nHome", {"001  Nagl 1", "002  Nagl 2", "003  Nagl 3"}, 0},
        {"End\nPgUp", {"005  Nagl 5", "006  Nagl 6", "007  Nagl 7"}, 0},
        {"Up", {"001  Nagl 1", "002  Nagl 2", "003  Nagl 3"}, 0},
    };
    for (const Case& c : cases) {
        SETEXIT(Value(3));
        const auto s = run(c.keys, false);
        ASSERT_GE(s.screens.size(), 2u) << c.keys;
        int lit = -1;
        const std::string& last = s.screens.back();
        EXPECT_EQ(rows(last, 3, 5, &lit), c.page) << c.keys;
        EXPECT_EQ(lit, c.lit) << c.keys;
    }
}

TEST_F(RecordFormTest, TheStartModeFollowsTheWayTheFormEnded) {
    SETEXIT(Value(3));
    run("\"Z\"", false);  // "Zakończ"
    EXPECT_EQ(GETEXIT(), 0);
    run("", false);
    EXPECT_EQ(GETEXIT(), 1);
}

// A user's session on the detail: two rows added, one changed, one deleted; the table holds what was shown.
TEST_F(RecordFormTest, DetailRowsAddedChangedAndDeletedReachTheTable) {
    // Header on 003 (no rows): F2 to the detail, add two rows, Esc ends the adding.
    const std::string keys =
        "Down\nDown\nF2\n\"D\"\n\"01\"\n\"Pierwszy\"\nEnter\n\"02\"\nCtrl+Y\n\"Drugi\"\nEnter\nEsc\n"
        // Update the current row (02): its text.
        "\"A\"\nEnter\nCtrl+Y\n\"Zmieniony\"\nEnter\n"
        // Delete the first row.
        "Up\n\"K\"\nEnter";
    const auto s = run(keys);
    EXPECT_EQ(detail_rows(), (std::vector<std::string>{"00101 Opis 00101", "00102 Opis 00102",
                                                        "00201 Opis 00201", "00302 Zmieniony"}));
}

// Deleting the last record of the list leaves the one before it current, the page still showing the list.
TEST_F(RecordFormTest, DeletingTheLastRecordShowsTheOneBefore) {
    const auto s = run("End\n\"K\"\nEnter", false);
    ASSERT_FALSE(s.screens.empty());
    int lit = -1;
    EXPECT_EQ(rows(s.screens.back(), 3, 5, &lit), (std::vector<std::string>{"005  Nagl 5", "006  Nagl 6"}));
    EXPECT_EQ(lit, 1);
}

}  // namespace
}  // namespace vk::screen::test

namespace vk::screen::test {
namespace {

// "Różne" over a logical header scope offers "Filtr": the condition typed narrows the list.
TEST_F(RecordFormTest, AFilterTypedInRozneNarrowsTheHeader) {
    const Value all = block_of([](Args) { return Value(true); });
    const auto s = run("\"R\"\nEnter\n\"NR>='005'\"\nEnter", false, all);
    ASSERT_FALSE(s.screens.empty());
    EXPECT_EQ(rows(s.screens.back(), 3, 5), (std::vector<std::string>{"005  Nagl 5", "006  Nagl 6", "007  Nagl 7"}));
}

// The paging steps by name, called from "Szukaj" on the header list of three rows (seven records): each moves
// and answers as the form's own keys do.
TEST_F(RecordFormTest, ThePagingStepsAreReachableByName) {
    struct Case {
        const char* keys;  // before "Szukaj"
        const char* name;
        std::vector<Value> args;
        Value result;      // NIL: none checked
        uint32_t recno;
        int position;
        int mark_row = 0;  // a cell right of the window checked after the call
        const char* mark = "";
    } cases[] = {
        {"", "F_LDOWN", {}, Value(true), 2, 1},
        {"", "F_LUP", {}, Value(false), 1, 0},
        {"End", "F_LDOWN", {Value(false)}, Value(false), 7, 2},
        {"Down\nDown", "F_LDOWN", {}, Value(true), 4, 2},
        {"", "F_DPNEXT", {}, {}, 2, 1},
        {"Down", "F_DPPREV", {}, {}, 1, 0},
        {"", "FRM_NDOWN", {Value(2)}, {}, 3, 2},
        {"Down\nDown", "FRM_NUP", {Value(5)}, {}, 1, 0},
        {"", "F_SKEND", {Value(0), Value(3)}, Value(2), 7, 2},
        {"Down", "F_SKEND", {Value(0), Value(9)}, Value(5), 7, 5},
        {"", "F_SKOKI", {Value(2)}, Value(6), 7, 0},
        {"", "F_SKOKI", {Value(10)}, Value(0), 1, 0},
        {"", "F_GOEND", {}, {}, 7, 2},
        {"", "F_SPRDOL", {}, {}, 1, 0, 5, "»"},
        {"", "F_STRZD", {Value(true)}, {}, 1, 0, 5, " "},
        {"", "F_STRZG", {}, {}, 1, 0, 3, "«"},
        {"", "F_SPRGORA", {}, {}, 1, 0, 3, " "},
        {"End", "F_SPRGORA", {}, {}, 7, 2, 3, "«"},
        {"", "F_DODAJREK", {}, Value(true), 8, 0},  // last: the record stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " " + c.name);
        Value result;
        uint32_t recno = 0, lastrec = 0;
        int position = -1;
        std::string mark;
        install_blocks();
        BLCHANGE(27, block_of([&](Args) {
                     std::vector<Value> args = c.args;
                     result = registry().call(c.name, Args(args));
                     recno = dbf::recno();
                     lastrec = dbf::lastrec();
                     position = call_by_name("GETPOSITION").num();
                     if (c.mark_row > 0) {
                         const term::Cell cell = term::cell_at(c.mark_row, 41);
                         mark = std::string(1, static_cast<char>(cell.ch));
                     }
                     return Value();
                 }),
                 {}, {});
        const std::vector<Value> a = form_args(false);
        vk::test::with_keys(std::string(c.keys) + "\n\"S\"\nEsc\n", [&] { NFORM(a); });
        CLEARBLOCK();
        if (!c.result.is_nil()) {
            EXPECT_TRUE(expr::equal(result, c.result)) << result.text_or("?");
        }
        if (std::string(c.name) == "F_DODAJREK") {
            EXPECT_EQ(lastrec, c.recno);
        } else {
            EXPECT_EQ(recno, c.recno);
        }
        EXPECT_EQ(position, c.position);
        if (c.mark_row > 0) {
            EXPECT_EQ(mark, c.mark);
        }
    }
}

// The blocks a screen installs hold for its own run only: the form puts the defaults back when it returns.
TEST_F(RecordFormTest, TheInstalledBlocksAreClearedWhenTheFormReturns) {
    int calls = 0;
    install_blocks();
    BLCHANGE(27, block_of([&calls](Args) { return Value(++calls); }), {}, {});
    const std::vector<Value> a = form_args(false);
    vk::test::with_keys("\"S\"\nEsc\n", [&] { NFORM(a); });
    EXPECT_EQ(calls, 1);
    install_blocks();
    vk::test::with_keys("\"S\"\nEsc\n", [&] { NFORM(a); });
    EXPECT_EQ(calls, 1);
}

// The bar edited while the form runs: a caption taken away, replaced, and the default put back.
TEST_F(RecordFormTest, TheBarCaptionsAreTakenReplacedAndRestored) {
    struct Case {
        std::vector<std::pair<const char*, std::vector<Value>>> calls;
        bool next_shown;
        const char* also = nullptr;
    } cases[] = {
        {{{"DELMENU", {Value(2)}}}, false},
        {{{"PUTMENU", {Value(2), Value("Inny")}}}, false, "Inny"},
        {{{"DELMENU", {Value(2)}}, {"RESTMENU", {Value(2)}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls.front().first);
        install_blocks();
        BLCHANGE(27, block_of([&c](Args) {
                     for (const auto& [name, args] : c.calls) {
                         std::vector<Value> copy = args;
                         registry().call(name, Args(copy));
                     }
                     return Value();
                 }),
                 {}, {});
        const std::vector<Value> a = form_args(false);
        const auto s = vk::test::with_keys("\"S\"\nEsc\n", [&] { NFORM(a); });
        CLEARBLOCK();
        ASSERT_GE(s.screens.size(), 2u);
        const std::string& last = s.screens.back();
        EXPECT_EQ(last.find(u8("Następny")) != std::string::npos, c.next_shown);
        if (c.also) {
            EXPECT_NE(last.find(c.also), std::string::npos);
        }
    }
}

// The standard printout hands the paged report with page sums its name, report and page headers and one line
// definition; a stand-in report runs it over the header table: each line from its own record.
TEST_F(RecordFormTest, TheStandardPrintoutListsEachRecordWithItsOwnValues) {
    struct Report {
        Value callback, cargo, name, rheader, pheader, line;
        std::vector<std::string> printed;
    };
    auto rep = std::make_shared<Report>();
    std::vector<std::pair<std::string, std::optional<FunctionEntry>>> saved;
    auto stand_in = [&saved](const std::string& name, NativeFunction fn) {
        const FunctionEntry* old = registry().find(name);
        saved.emplace_back(name, old ? std::optional(*old) : std::nullopt);
        registry().add(name, std::move(fn));
    };
    const Value object("report");
    stand_in("SPRINTSUM", [rep, object](Args a) {
        rep->callback = arg(a, 0);
        return object;
    });
    stand_in("NPRINT:SET", [rep](Args a) {
        (arg(a, 1).text() == "CARGO" ? rep->cargo : rep->name) = arg(a, 2);
        return Value(true);
    });
    stand_in("NPRINT:GET", [rep](Args a) { return arg(a, 1).text() == "CARGO" ? rep->cargo : Value(); });
    stand_in("NPRINT:RHEADER", [rep](Args a) { return rep->rheader = arg(a, 1); });
    stand_in("NPRINT:ADDPHEADER", [rep](Args a) { return rep->pheader = arg(a, 1); });
    stand_in("NPRINT:ADDLINE", [rep](Args a) { return rep->line = arg(a, 1); });
    stand_in("NPRINT:DBEXECUTE", [rep, object](Args) {
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) {
            call_block(rep->callback, {object, Value(static_cast<double>(dbf::recno()))});
            std::string text;
            for (const Value& cell : *rep->line.at(1).array())
                text += (cell.is_block() ? call_block(cell, {object}) : Value("?")).text() + "|";
            rep->printed.push_back(text);
        }
        return Value();
    });
    double counted = -1;
    stand_in("CALLPRINT", [&counted](Args a) {
        counted = call_block(arg(a, 0)).num();
        return Value(0);
    });
    BLCHANGE(26, {}, block_of([](Args) { return call_by_name("F_FRMSTDPRINT", Value(), Value(false)); }), {});
    const Value print_on = block_of([](Args) { return call_by_name("SETSTDPRINT", Value(true)); });
    // The print flag is set once the engine is loaded.
    install_blocks();
    BLCHANGE(6, print_on, {}, {});
    std::vector<Value> a(24);
    a[0] = Value(3), a[1] = Value(0), a[2] = Value(5), a[3] = Value(40);
    a[4] = Value(kHdr), a[5] = Value(1), a[8] = Value(1);
    vk::test::with_keys("\"W\"\nEsc\n", [&] { NFORM(a); });
    for (auto& [name, entry] : saved) {
        if (entry)
            registry().add(name, entry->fn);
        else
            registry().remove(name);
    }
    EXPECT_EQ(rep->name.text_or(), "Wydruk ewidencji ");
    ASSERT_TRUE(rep->rheader.is_array());
    EXPECT_EQ(rep->rheader.at(1).at(1).text(), "Wydruk ewidencji ");
    EXPECT_EQ(rep->rheader.at(2).at(1).num(), 15);  // (3 + 1) + (10 + 1)
    ASSERT_TRUE(rep->pheader.is_array());
    EXPECT_EQ(rep->pheader.at(1).at(1).text(), "NR");
    EXPECT_EQ(rep->pheader.at(1).at(2).text(), "NAZWA");
    EXPECT_EQ(rep->pheader.at(2).at(1).num(), 3);
    EXPECT_EQ(rep->pheader.at(2).at(2).num(), 10);
    ASSERT_EQ(rep->printed.size(), 7u);
    EXPECT_EQ(rep->printed[0], "001|Nagl 1    |");
    EXPECT_EQ(rep->printed[6], "007|Nagl 7    |");
    EXPECT_EQ(counted, 7);  // the lines counted in the report's cargo
}

}  // namespace
}  // namespace vk::screen::test

namespace vk::screen::test {
namespace {

using vk::test::shown;

TEST_F(RecordFormTest, TheStandardPrintoutGoesToTheDestinationsUnderItsName) {
    // The destinations get the printout's name: a printer writing a file proposes it.
    const FunctionEntry* old = registry().find("WYDRUK");
    const std::optional<FunctionEntry> saved = old ? std::optional(*old) : std::nullopt;
    Value given;
    registry().add("WYDRUK", [&given](Args a) { return given = arg(a, 2), Value(); });
    install_blocks();
    BLCHANGE(6, block_of([](Args) { return call_by_name("SETSTDPRINT", Value(true)); }), {}, {});
    std::vector<Value> a(24);
    a[0] = Value(3), a[1] = Value(0), a[2] = Value(5), a[3] = Value(40);
    a[4] = Value(kHdr), a[5] = Value(1), a[8] = Value(1);
    vk::test::with_keys("\"W\"\nEsc\n", [&] { NFORM(a); });
    if (saved)
        registry().add("WYDRUK", saved->fn);
    else
        registry().remove("WYDRUK");
    EXPECT_EQ(given.text_or(), "Wydruk ewidencji ");
}

TEST_F(RecordFormTest, ARecordAnotherStationHoldsIsNeitherUpdatedNorDeleted) {
    {
        dbf::AreaScope other(200);
        ASSERT_TRUE(dbf::use("\\HDR.DBF", {.exclusive = false, .read_only = false, .alias = "OTHER"}));
        ASSERT_TRUE(dbf::rlock(1u, false));
    }
    run("\"A\"\nEnter\n\"X\"\nEnter", false);
    const auto screens = run("\"K\"\n\"K\"", false);
    EXPECT_FALSE(shown(screens, "Kasowanie")) << "the question is not asked";
    dbf::AreaScope area(kHdr);
    dbf::go_to(1);
    EXPECT_FALSE(dbf::deleted());
    EXPECT_EQ(dbf::get("NAZWA").text(), "Nagl 1    ");
    dbf::close(200);
}

// With continuous add off one record is added per "Dopisz"; the form starts from the current record's values.
TEST_F(RecordFormTest, ContinuousAddOffAddsOneRecordPrefilledFromTheCurrentOne) {
    install_blocks();
    std::vector<Value> a(24);
    a[0] = Value(3), a[1] = Value(0), a[2] = Value(5), a[3] = Value(40);
    a[4] = Value(kHdr), a[5] = Value(1), a[8] = Value(1), a[10] = Value(false);
    const auto s = vk::test::with_keys("\"D\"\n\"009\"\nEnter\nEnter\nEsc\n", [&] { NFORM(a); });
    dbf::AreaScope area(kHdr);
    EXPECT_EQ(dbf::lastrec(), 8u);
    dbf::go_to(8);
    EXPECT_EQ(dbf::get("NR").text(), "009");
    EXPECT_EQ(dbf::get("NAZWA").text(), "Nagl 1    ");
}

// The condition of a filter is the user's: a function outside the user set, a syntax error and a value that is
// not logical each show a message and ask again; the corrected condition then applies.
TEST_F(RecordFormTest, ABadFilterConditionIsAskedAgain) {
    const Value all = block_of([](Args) { return Value(true); });
    for (const char* bad : {"FERASE('HDR.DBF')==0", "NR>=", "NR"}) {
        const auto s = run(std::string("\"R\"\nEnter\n\"") + bad + "\"\nEnter\nCtrl+Y\n\"NR>='006'\"\nEnter", false,
                           all);
        ASSERT_FALSE(s.screens.empty());
        EXPECT_EQ(rows(s.screens.back(), 3, 5), (std::vector<std::string>{"006  Nagl 6", "007  Nagl 7"})) << bad;
        EXPECT_TRUE(fs::exists(dir_ / "HDR.DBF"));
    }
}

// A condition that holds on the current record but fails on others: those are out of scope, the form goes on.
TEST_F(RecordFormTest, ARunTimeErrorWhilePagingLeavesTheRecordOutOfScope) {
    const Value all = block_of([](Args) { return Value(true); });
    const auto s = run("\"R\"\nEnter\n\"IIF(NR=='001', .T., NAZWA+1>0)\"\nEnter\nDown\nEnd", false, all);
    ASSERT_FALSE(s.screens.empty());
    EXPECT_EQ(rows(s.screens.back(), 3, 5), (std::vector<std::string>{"001  Nagl 1"}));
}

// "Różne" over a text scope offers "Grupa": a typed prefix shows only the keys beginning with it.
TEST_F(RecordFormTest, AGroupPrefixNarrowsATextScope) {
    const auto s = run("\"R\"\nEnter\n\"00\"\nEnd\n\"5\"\nEnter", false);
    ASSERT_FALSE(s.screens.empty());
    EXPECT_TRUE(shown(s, "Grupa"));
    EXPECT_EQ(rows(s.screens.back(), 3, 5), (std::vector<std::string>{"005  Nagl 5"}));
}

TEST_F(RecordFormTest, BlchangeReplacesOnlyTheGivenBlocksAndReturnsThePrevious) {
    const Value post = block_of([](Args) { return Value(); });
    const Value before = BLCHANGE(7, {}, {}, {});
    const Value old = BLCHANGE(7, {}, {}, post);
    ASSERT_TRUE(old.is_array());
    EXPECT_TRUE(old.at(1).is_nil());
    EXPECT_TRUE(old.at(2).is_block());
    EXPECT_TRUE(old.at(3).is_nil());
    const Value now = BLCHANGE(7, {}, {}, {});
    EXPECT_TRUE(now.at(3).is_block());
    EXPECT_TRUE(now.at(2).is_block());
    CLEARBLOCK();
    EXPECT_TRUE(BLCHANGE(7, {}, {}, {}).at(3).is_nil());
    (void)before;
}

// The form bar's codes: moving keys end it with their internal codes, a bound key with 99 after its callback.
TEST_F(RecordFormTest, TheFormBarGivesItsCodes) {
    const std::vector<std::string> captions = {"Szukaj", "Następny", "Poprzedni"};
    struct Case {
        const char* keys;
        int code;
    } cases[] = {{"Up", 11},   {"Down", 12}, {"Home", 13}, {"End", 14},         {"PgDn", 17},
                 {"PgUp", 18}, {"F2", 19},   {"Esc", 0},   {"Right\nEnter", 3}, {"\"n\"", 2}};
    for (const Case& c : cases) {
        int code = -1;
        vk::test::with_keys(c.keys, [&] { code = EWCHOICE(0, 0, 1, captions, 1, 2, {}); });
        EXPECT_EQ(code, c.code) << c.keys;
    }
    int called = 0;
    int code = -1;
    vk::test::with_keys("F5", [&] {
        term::bind_key(-4, block_of([&called](Args) {
                           ++called;
                           return Value();
                       }));
        code = EWCHOICE(0, 0, 1, captions, 1, 1, {});
        term::bind_key(-4, Value());
    });
    EXPECT_EQ(code, 99);
    EXPECT_EQ(called, 1);
}

}  // namespace
}  // namespace vk::screen::test

namespace vk::screen::test {
namespace {

// F2 moves to the detail and back; the detail lit while it is the active part.
TEST_F(RecordFormTest, F2SwitchesBetweenTheParts) {
    const auto s = run("F2\nF2\nDown");
    ASSERT_GE(s.screens.size(), 4u);
    int lit = -1;
    rows(s.screens[1], 8, 11, &lit);
    EXPECT_EQ(lit, 0) << "the detail is active";
    rows(s.screens[3], 3, 5, &lit);
    EXPECT_EQ(lit, 1) << "Down moved the header";
    EXPECT_EQ(rows(s.screens[3], 8, 11), (std::vector<std::string>{"01  Opis 00201"}));
}

// Image mode 2 starts with the detail active.
TEST_F(RecordFormTest, ImageModeTwoLeavesTheDetailActive) {
    install_blocks();
    std::vector<Value> a = form_args();
    a[21] = Value(2);
    const auto s = vk::test::with_keys("Down\nEsc\n", [&] { NFORM(a); });
    ASSERT_GE(s.screens.size(), 2u);
    int lit = -1;
    rows(s.screens[1], 8, 11, &lit);
    EXPECT_EQ(lit, 1) << "Down moved the detail";
}

// The form through its switching entry: the ordinary form while FLAGMTEWID is off; with it on, the window
// menu's hot keys, Alt + a shortcut letter and the moving keys run the form's actions.
TEST_F(RecordFormTest, TheSwitchingEntryAndTheWindowMenuRunTheFormsActions) {
    vars().declare_public("FLAGMTEWID");
    install_blocks();
    const std::vector<Value> a = form_args();
    const auto plain = vk::test::with_keys("Down\nDown\nEsc\n", [&] { NFORM(a); });
    SETEXIT(Value(3));
    install_blocks();
    const auto switched = vk::test::with_keys("Down\nDown\nEsc\n", [&] { MTANFORM(a); });
    EXPECT_EQ(switched.screens, plain.screens);

    // The header record lit on a screen (0: none).
    auto lit_record = [](const std::string& screen) {
        int lit = -1;
        const std::vector<std::string> r = rows(screen, 3, 5, &lit);
        return lit < 0 ? 0 : std::stoi(r[static_cast<size_t>(lit)].substr(0, 3));
    };
    const struct {
        const char* keys;
        bool detail;
        int moved;   // records from where the form started
        int at = 0;  // or the record it ends on (-1: none lit, the detail is active)
    } cases[] = {{"Down\nDown\n", true, 2},          {"Home\n\"N\"\n", false, 0, 2},
                 {"Home\nAlt+N\nAlt+N\nAlt+P\n", false, 0, 2}, {"End\nUp\n", true, 0, 6},
                 {"Home\n", true, 0, 1},               {"F2\nDown\n", true, 0, -1},
                 // "q" asks for the mouse's moves up and down, which have no count from the menu
                 {"Down\n\"q\"\n", true, 1}};
    vars().set("FLAGMTEWID", Value(true));
    for (const auto& c : cases) {
        SETEXIT(Value(3));
        install_blocks();
        const Value mine = block_of([](Args) { return Value(); });
        const std::vector<Value> args = form_args(c.detail);
        bool n_bound = true, down_bound = true, f2_back = false;
        const auto s = vk::test::with_keys(std::string(c.keys) + "Esc\n", [&] {
            term::clear_bindings();
            term::bind_key(term::key::F2, mine);
            term::bind_key('q', block_of([](Args) {
                               MTDOEWID(20);
                               call_by_name("MTDOEWID", Value(21));
                               MTDOEWID(20);
                               return Value();
                           }));
            MTANFORM(args);
            n_bound = !term::key_binding('N').is_nil();
            down_bound = !term::key_binding(term::key::Down).is_nil();
            f2_back = exact_equal(term::key_binding(term::key::F2), mine);
        });
        ASSERT_GE(s.screens.size(), 2u) << c.keys;
        const int start = lit_record(s.screens.front()), end = lit_record(s.screens.back());
        EXPECT_EQ(end, c.at > 0 ? c.at : c.at < 0 ? 0 : start + c.moved) << c.keys;
        EXPECT_NE(lines_of(s.screens.back())[0].find("Szukaj"), std::string::npos) << "the menu bar";
        EXPECT_FALSE(s.keys_ran_out) << c.keys;
        EXPECT_FALSE(n_bound) << c.keys;
        EXPECT_FALSE(down_bound) << c.keys;
        EXPECT_TRUE(f2_back) << c.keys << ": F2 is bound back";
    }
    vars().set("FLAGMTEWID", Value(false));
}

class RecordFormGroupTest : public RecordFormTest {
  protected:
    void SetUp() override {
        RecordFormTest::SetUp();
        EWGRCLEAR();
        vars().declare_public("S", Value(""));  // the environment the group sets again is in place
        RegisterHandlers h;
        h.display = [](int row, const std::string&, bool, Value&) { term::write_at(row, 1, dbf::get("NR").text()); };
        h.header = [](Value&) {};
        h.start = [](const std::string&, Value&) {};
        register_handlers("FRMLST", h);
    }
    void TearDown() override {
        EWGRCLEAR();
        RecordFormTest::TearDown();
    }
};

// A form (F3) and a list (F4) in a group: switching to the list and coming back with Esc puts the form's
// header where it was and the detail active again.
TEST_F(RecordFormGroupTest, ASwitchAndEscBackRestoreTheFormsPositionsAndActivePart) {
    std::vector<std::string> opened;
    EWGRADD(Value(-2), block_of([&](Args) {
                opened.push_back("form");
                install_blocks();
                NFORM(form_args());
                return Value();
            }),
            Value("Formularz"));
    EWGRADD(Value(-3), block_of([&](Args) {
                opened.push_back("list");
                RegisterOptions o;
                o.top = 3, o.bottom = 5, o.right = 40, o.area = Value(kHdr), o.name = "FRMLST";
                o.lines = Value(1);
                run_register(o);
                return Value();
            }),
            Value("Lista"));
    // In the form Down and F2, F4 to the list, Esc back to the form, Esc to leave.
    const auto s = vk::test::with_keys("Down\nF2\nF4\nEsc\nEsc\n", [] { EWGRDO(Value(-2)); });
    EXPECT_EQ(opened, (std::vector<std::string>{"form", "list", "form"}));
    ASSERT_GE(s.screens.size(), 2u);
    // The form again: the header on 002 (its detail row shown), the detail lit.
    const std::string& back = s.screens.back();
    int lit = -1;
    EXPECT_EQ(rows(back, 8, 11), (std::vector<std::string>{"01  Opis 00201"}));
    rows(back, 8, 11, &lit);
    EXPECT_EQ(lit, 0) << "the detail is active again";
}

}  // namespace
}  // namespace vk::screen::test

namespace vk::screen::test {
namespace {

// "Następny" from the header fits the detail window around the layout window: rows 8-9 above rows 10-11.
TEST_F(RecordFormTest, TheDetailWindowIsFittedAroundTheLayoutWindow) {
    install_blocks();
    std::vector<Value> a = form_args();
    a[22] = Value::make_array({Value(10), Value(0), Value(11), Value(40)});
    vk::test::with_keys("\"N\"\nEsc\n", [&] { NFORM(a); });
    EXPECT_EQ(call_by_name("GETXILN").num(), 2);
    const Value w = call_by_name("GETXYN");
    EXPECT_EQ(w.at(1).num(), 8);
    EXPECT_EQ(w.at(3).num(), 9);
}

}  // namespace
}  // namespace vk::screen::test
