#include "tables/opener.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/io_faults.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "startup/error_handler.h"
#include "support/child_process.h"
#include "support/index_damage.h"
#include "tables/archive.h"
#include "tables/catalogue.h"
#include "tables/fixtures.h"
#include "tables/locks.h"
#include "tables/write_journal.h"

namespace vk::tables {
namespace {

using test::AlertCapture;
using test::RecordingScreen;
using test::TablesRoot;

constexpr int kScratchArea = 200;

std::string data_path(const char* file) {
    return std::string(TablesRoot::kDataDir) + file;
}

// A table of an older structure with the given rows (NIL leaves a field blank); a row whose first value is
// the text "*deleted*" is written and then marked deleted.
void make_table(const char* file, const dbf::Structure& fields, const std::vector<std::vector<Value>>& rows) {
    ASSERT_TRUE(dbf::create(data_path(file), fields));
    dbf::select(kScratchArea);
    ASSERT_TRUE(dbf::use(data_path(file), dbf::OpenOptions{true, false, "OLD"}));
    for (const auto& row : rows) {
        ASSERT_TRUE(dbf::append());
        const bool deleted = !row.empty() && row[0].is_text() && row[0].text() == "*deleted*";
        for (size_t i = deleted ? 1 : 0; i < row.size(); ++i)
            if (!row[i].is_nil()) dbf::put(static_cast<int>(i + 1), row[i]);
        if (deleted) dbf::delete_record();
    }
    dbf::commit();
    dbf::close(kScratchArea);
}

dbf::FieldDef field_of(std::string_view name) {
    const int pos = dbf::field_pos(name);
    return pos > 0 ? dbf::field(pos) : dbf::FieldDef{"", ' ', 0, 0};
}

ino_t inode(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> index_paths(int n) {
    std::vector<std::string> out;
    const auto d = KO_ST(n);
    for (const auto& i : d->indexes) out.push_back(data_path(i.file.c_str()));
    return out;
}

// In a child: appends a record to the table open in the current area (host path `table`), killed at the append's
// count: the record is in the file, the header does not count it yet.
[[noreturn]] void append_killed_at_count(const std::filesystem::path& table) {
    const int64_t size = static_cast<int64_t>(std::filesystem::file_size(table));
    os::set_io_fault([&](os::IoStep step) {
        if (step == os::IoStep::FileWrite && static_cast<int64_t>(std::filesystem::file_size(table)) > size) {
            std::ifstream in(table, std::ios::binary);
            in.seekg(size - 1);
            if (in.get() == ' ') test::kill_child();
        }
        return 0;
    });
    dbf::append(true);
    test::end_child(4);
}

class Opener : public ::testing::Test {
  protected:
    TablesRoot root;
    RecordingScreen screen;
};

TEST_F(Opener, EveryAssetTableIsCreatedCheckedAndIndexed) {
    for (int n = 91; n <= 106; ++n) {
        ASSERT_TRUE(KORAOPEN(n, {}, "AP")) << n;
        const TableDescriptor d = *KO_ST(n);
        EXPECT_EQ(dbf::select(), n);
        EXPECT_EQ(dbf::alias(), d.alias);
        ASSERT_EQ(dbf::order_count(), static_cast<int>(d.indexes.size())) << d.alias;
        EXPECT_EQ(dbf::order(), d.indexes.empty() ? 0 : 1);
        for (size_t i = 0; i < d.indexes.size(); ++i)
            EXPECT_EQ(dbf::order_key(static_cast<int>(i + 1)), d.indexes[i].key) << d.alias << " " << i + 1;
        for (const auto& f : d.fields) {
            const dbf::FieldDef have = field_of(f.name);
            EXPECT_EQ(have.type, f.type) << d.alias << "->" << f.name;
            if (f.type == 'C' || f.type == 'N') {
                EXPECT_GE(have.len, f.len) << d.alias << "->" << f.name;
            }
        }
        EXPECT_EQ(ERRRETFILE(n), data_path(d.dbf.c_str()));
        EXPECT_TRUE(dbf::check(data_path(d.dbf.c_str()), index_paths(n)).empty()) << d.alias;
    }
    dbf::select(101);
    EXPECT_EQ(field_of("MCZMIAK").len, 6);
    EXPECT_TRUE(std::filesystem::exists(root.data() / "KST.DBT"));  // an M field brings its memo file

    // Open and checked: "O" leaves it as it is, record position included.
    dbf::select(103);
    ASSERT_TRUE(dbf::append());
    dbf::put("NRINW", Value("1"));
    dbf::commit();
    const uint32_t recno = dbf::recno();
    dbf::set_order(2);
    EXPECT_TRUE(KORAOPEN(103, {}, "O"));
    EXPECT_EQ(dbf::recno(), recno);
    EXPECT_EQ(dbf::order(), 2);

    // No field list: never created.
    AlertCapture alerts;
    EXPECT_FALSE(KORAOPEN(107, {}, "AP"));
    EXPECT_EQ(alerts.texts.size(), 1u);
}

TEST_F(Opener, OldStructuresAreConvertedKeepingTheirRecords) {
    make_table("ROCZ.DBF",
               {{"GRUPA", 'C', 7, 0}, {"NRINW", 'C', 10, 0}, {"ROK", 'C', 4, 0}, {"EXTRA", 'C', 5, 0}},
               {{Value("G1"), Value("123"), Value("2020"), Value("x")},
                {Value("*deleted*"), Value("G9"), Value("999"), Value("2020")},
                {Value("G2"), Value("0123"), Value("2021"), Value("y")}});
    {
        AlertCapture refuse({2});
        EXPECT_FALSE(KORAOPEN(96));
        ASSERT_EQ(refuse.texts.size(), 1u);
        EXPECT_EQ(refuse.texts[0], "Nieaktualna struktura zbioru " + data_path("ROCZ.DBF"));
        EXPECT_FALSE(dbf::used(96));
    }
    AlertCapture accept({1});
    ASSERT_TRUE(KORAOPEN(96));
    EXPECT_EQ(field_of("NRINW").len, 11);
    EXPECT_EQ(field_of("EXTRA").len, 5);  // a field the list does not name stays
    EXPECT_EQ(field_of("UM_KORP").type, 'N');
    EXPECT_EQ(dbf::lastrec(), 2u);  // deleted records are not copied
    dbf::set_order(0);
    dbf::go_to(1);
    EXPECT_EQ(dbf::get("NRINW").text(), "        123");
    EXPECT_EQ(dbf::get("EXTRA").text(), "x    ");
    dbf::go_to(2);
    EXPECT_EQ(dbf::get("NRINW").text(), "00000000123");
    EXPECT_EQ(dbf::get("W_BOK").num(), 0);
    dbf::set_order(1);
    EXPECT_TRUE(
        dbf::seek(Value("00000000123"
                        "2021")));
    EXPECT_FALSE(std::filesystem::exists(root.data() / "ROCZ.$$F"));

    // The plan period fields in stages: a missing one gets the month, then year and month; a C2 one the year.
    make_table("PLAP.DBF", {{"STID", 'N', 12, 0}, {"DATAPLAN", 'D', 8, 0}, {"MCZMIAK", 'C', 2, 0}},
               {{Value(1), Value(Date::from_ymd(2008, 3, 15)), Value("07")},
                {Value(2), Value(Date::from_ymd(2009, 7, 1)), Value("11")}});
    ASSERT_TRUE(KORAOPEN(101, {}, "P"));
    dbf::set_order(0);
    dbf::go_to(1);
    EXPECT_EQ(dbf::get("MCZMIAK").text(), "200807");
    EXPECT_EQ(dbf::get("MCZMIAP").text(), "200803");
    dbf::go_to(2);
    EXPECT_EQ(dbf::get("MCZMIAK").text(), "200911");
    EXPECT_EQ(dbf::get("MCZMIAP").text(), "200907");

    make_table("INWM.DBF", {{"STATUS", 'C', 1, 0}, {"DATAINW", 'D', 8, 0}}, {{Value("T")}, {Value(" ")}});
    ASSERT_TRUE(KORAOPEN(105, {}, "P"));
    dbf::go_top();
    for (; !dbf::eof(); dbf::skip(1)) EXPECT_EQ(dbf::get("SYMBOL").text(), "01");

    // Wider than listed stays; narrower is widened without a conversion.
    make_table("KST.DBF", {{"NRINW", 'C', 11, 0}, {"NAZWA", 'C', 60, 0}, {"OPIS", 'M', 10, 0}},
               {{Value("1"), Value("Tokarka"), Value("opis karty")}});
    make_table("KRST.DBF", {{"GRUPA", 'C', 7, 0}, {"NAZWA", 'C', 40, 0}}, {{Value("100"), Value("Budynki")}});
    ASSERT_TRUE(KORAOPEN(103, {}, "P"));
    EXPECT_EQ(field_of("NAZWA").len, 60);
    dbf::go_top();
    EXPECT_EQ(std::string(text::rtrim(dbf::get("OPIS").text())), "opis karty");
    ASSERT_TRUE(KORAOPEN(104, {}, "P"));
    EXPECT_EQ(field_of("NAZWA").len, 70);
    dbf::go_top();
    EXPECT_EQ(std::string(text::rtrim(dbf::get("NAZWA").text())), "Budynki");

    // "T" makes every listed field exactly as listed.
    ASSERT_TRUE(KORAOPEN(103, {}, "PT"));
    EXPECT_EQ(field_of("NAZWA").len, 55);
}

TEST_F(Opener, AConversionThatOpensAnotherTableFillsTheConvertedOne) {
    make_table("INWM.DBF", {{"STATUS", 'C', 1, 0}, {"DATAINW", 'D', 8, 0}}, {{Value("T")}, {Value(" ")}});
    ASSERT_TRUE(KORAOPEN(91, {}, "AP"));
    const uint32_t documents = dbf::lastrec();
    auto d = KORAFILE(105);
    ASSERT_TRUE(d);
    KORAPREPARE(*d);
    int calls = 0;
    for (FieldEntry& f : d->fields)
        if (f.name == "SYMBOL")
            f.convert = [&calls] {
                // Looks something up in another table, which it opens and leaves selected.
                EXPECT_TRUE(KORAOPEN(91, {}, "P"));
                return Value(++calls == 1 ? "07" : "08");
            };
    ASSERT_TRUE(DBFOPEN(*d, "P"));
    EXPECT_EQ(calls, 2);
    dbf::select(105);
    dbf::set_order(0);
    const char* expected[] = {"07", "08"};
    for (uint32_t rec = 1; rec <= 2; ++rec) {
        dbf::go_to(rec);
        EXPECT_EQ(dbf::get("SYMBOL").text(), expected[rec - 1]) << rec;
        EXPECT_EQ(dbf::get("STATUS").text(), rec == 1 ? "T" : " ");
    }
    dbf::select(91);
    EXPECT_EQ(dbf::lastrec(), documents) << "nothing is written into the table the conversion opened";
}

TEST_F(Opener, MissingForeignAndDamagedIndexesAreRebuilt) {
    ASSERT_TRUE(KORAOPEN(103, {}, "AP"));
    dbf::close(103);
    const auto file = [&](const char* name) { return root.data() / name; };

    // One index missing: all of them are built again.
    std::filesystem::create_hard_link(file("KST.NTX"), file("KEEP.OLD"));  // keeps the old inode taken
    const ino_t before = inode(file("KST.NTX"));
    std::filesystem::remove(file("KSTGI.NTX"));
    ASSERT_TRUE(KORAOPEN(103));
    EXPECT_NE(inode(file("KST.NTX")), before);
    dbf::close(103);

    // An index of another key in the place of KSTI.NTX; then one that differs only in letter case.
    auto write_index = [&](const char* key) {
        dbf::select(kScratchArea);
        ASSERT_TRUE(dbf::use(data_path("KST.DBF"), dbf::OpenOptions{true, false, "OLD"}));
        dbf::IndexPlan layout;
        layout.key = dbf::compile(key);
        ASSERT_TRUE(dbf::create_index(data_path("KSTI.NTX"), layout));
        dbf::close(kScratchArea);
    };
    write_index("FIELD->NAZWA");
    ASSERT_TRUE(KORAOPEN(103));
    EXPECT_EQ(dbf::order_key(6), "FIELD->NRINW");
    dbf::close(103);
    write_index("field->nrinw");
    const ino_t same_case = inode(file("KSTI.NTX"));
    ASSERT_TRUE(KORAOPEN(103));
    EXPECT_EQ(inode(file("KSTI.NTX")), same_case);
    dbf::close(103);

    // The same key text built over a narrower field (5 characters, not 11): its keys are cut, so it is rebuilt.
    dbf::select(kScratchArea);
    ASSERT_TRUE(dbf::create(data_path("NARROW.DBF"), {{"NRINW", 'C', 5}}));
    ASSERT_TRUE(dbf::use(data_path("NARROW.DBF"), dbf::OpenOptions{true, false, "NARROW"}));
    dbf::IndexPlan narrow;
    narrow.key = dbf::compile("FIELD->NRINW");
    ASSERT_TRUE(dbf::create_index(data_path("NARROW.NTX"), narrow));
    dbf::close(kScratchArea);
    std::filesystem::copy_file(file("NARROW.NTX"), file("KSTI.NTX"), std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(KORAOPEN(103));
    EXPECT_EQ(dbf::order_key(6), "FIELD->NRINW");
    EXPECT_EQ(dbf::order_key_size(6), 11);
    dbf::close(103);
    EXPECT_TRUE(dbf::check(data_path("KST.DBF"), index_paths(103)).empty());

    // A damaged index file (a reindex cut short): rebuilt, and the user told so.
    std::ofstream(file("KSTL.NTX"), std::ios::binary | std::ios::trunc) << "not an index at all";
    AlertCapture alerts;
    ASSERT_TRUE(KORAOPEN(103));
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_NE(alerts.texts[0].find("Uszkodzony indeks zbioru " + data_path("KST.DBF")), std::string::npos)
        << alerts.texts[0];
    EXPECT_NE(alerts.texts[0].find("KSTL.NTX"), std::string::npos) << alerts.texts[0];
    EXPECT_EQ(dbf::order_key(7), "DTOS(FIELD->DATAL)+FIELD->GRUPA+FIELD->NRINW");
    EXPECT_TRUE(dbf::check(data_path("KST.DBF"), index_paths(103)).empty());
}

std::string file_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The trimmed inventory numbers of the current area's table in its active order.
std::vector<std::string> numbers_in_order() {
    std::vector<std::string> out;
    for (dbf::go_top(); !dbf::eof(); dbf::skip())
        out.push_back(std::string(text::alltrim(dbf::get("NRINW").text())));
    return out;
}

// A table's own index without a FOR condition holds every record: one whose root holds nothing while the table
// holds cards is said to be damaged and rebuilt in place, whether the table is opened or its indexes reopened,
// and whether another station holds the index open or not; no card is left out of a walk.
TEST_F(Opener, AnOwnIndexWhoseRootHoldsNothingOverCardsIsSaidAndRebuilt) {
    ErrorHandlerScope handler(startup::DEFERROR);
    ASSERT_TRUE(KORAOPEN(103, {}, "AP"));
    for (const char* number : {"3", "1", "2"}) {
        ASSERT_TRUE(dbf::append());
        dbf::put("ARCHIWUM", Value(" "));
        dbf::put("NRINW", Value(number));
    }
    dbf::delete_record();  // its entry is in the index too (the check), though walks pass over it
    dbf::commit();
    dbf::close(103);
    const std::vector<std::string> all{"1", "3"};
    const auto kst = root.data() / "KST.NTX";

    enum Road { kOpen, kOpenProtected, kReopen };
    struct Case {
        const char* what;
        Road road;
        bool held_elsewhere;
    } cases[] = {{"the open", kOpen, false},
                 {"the open, another station holding the index", kOpen, true},
                 {"the open inside a protected call (a close's)", kOpenProtected, false},
                 {"the indexes reopened", kReopen, false},
                 {"the indexes reopened, another station holding the index", kReopen, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.held_elsewhere) {
            dbf::select(kScratchArea);
            ASSERT_TRUE(dbf::use(data_path("KST.DBF"), dbf::OpenOptions{false, false, "OTHER"}));
            ASSERT_TRUE(dbf::add_index(data_path("KST.NTX")));
        }
        AlertCapture alerts;
        if (c.road == kReopen) {
            ASSERT_TRUE(KORAOPEN(103));
            test::empty_index_root(kst);
            ASSERT_TRUE(RESTIND(INFOIND()));
        } else {
            test::empty_index_root(kst);
            ASSERT_FALSE(dbf::check(data_path("KST.DBF"), {data_path("KST.NTX")}).empty());
            bool opened = false;
            ErrorInfo e;
            if (c.road == kOpenProtected)
                ASSERT_TRUE(run_protected([&] { opened = KORAOPEN(103); }, &e)) << e.description;
            else
                opened = KORAOPEN(103);
            ASSERT_TRUE(opened);
        }
        dbf::set_order(1);
        EXPECT_EQ(numbers_in_order(), all);
        EXPECT_EQ(alerts.texts, std::vector<std::string>{"Indeks " + data_path("KST.NTX") +
                                                         " był uszkodzony;został odbudowany"});
        dbf::close(103);
        if (c.held_elsewhere) {
            dbf::select(kScratchArea);
            EXPECT_EQ(numbers_in_order(), all);
            dbf::close(kScratchArea);
        }
        EXPECT_TRUE(dbf::check(data_path("KST.DBF"), index_paths(103)).empty());
    }
}

// An empty index where nothing is missing is used as it is: one the program built over a part of the table
// (WHILE), a table's own index with a FOR condition no record meets, and a table's own index whose table's only
// record another station is appending right now (its keys not in yet).
TEST_F(Opener, AnEmptyIndexMissingNothingIsLeftAsItIs) {
    ErrorHandlerScope handler(startup::DEFERROR);
    AlertCapture alerts;
    TableDescriptor d;
    d.number = 251;
    d.alias = "KEYS";
    d.dir_source = TablesRoot::kDataDir;
    d.dbf = "KEYS.DBF";
    d.indexes = {{"KEYS.NTX", "FIELD->NAME"}, {"KEYSX.NTX", "FIELD->NAME", false, "FIELD->NAME = 'X'"}};
    d.fields = {{"NAME", 'C', 10}};
    ASSERT_TRUE(DBFOPEN(d, "AP"));
    ASSERT_TRUE(dbf::append());
    dbf::put("NAME", Value("Adam"));
    dbf::commit();
    dbf::unlock();
    dbf::go_top();
    ASSERT_TRUE(ADDINDEX(IndexRequest{data_path("SCOPED"), "FIELD->NAME", "FIELD->NAME = 'Z'"}));
    const std::string scoped = file_bytes(root.data() / "SCOPED.NTX");
    const std::string with_for = file_bytes(root.data() / "KEYSX.NTX");
    ASSERT_TRUE(RESTIND(INFOIND()));
    for (const int order : {2, 3}) {
        dbf::set_order(order);
        dbf::go_top();
        EXPECT_TRUE(dbf::eof()) << order;
    }
    dbf::close(251);
    ASSERT_TRUE(DBFOPEN(d, ""));
    dbf::set_order(2);
    dbf::go_top();
    EXPECT_TRUE(dbf::eof());
    dbf::close(251);
    EXPECT_TRUE(file_bytes(root.data() / "SCOPED.NTX") == scoped);
    EXPECT_TRUE(file_bytes(root.data() / "KEYSX.NTX") == with_for);

    // Another station has counted its new record and holds it, its keys still to come.
    ASSERT_TRUE(KORAOPEN(103, {}, "AP"));
    dbf::close(103);
    const std::string empty = file_bytes(root.data() / "KST.NTX");
    dbf::select(kScratchArea);
    ASSERT_TRUE(dbf::use(data_path("KST.DBF"), dbf::OpenOptions{false, false, "OTHER"}));
    ASSERT_TRUE(dbf::append());
    ASSERT_TRUE(KORAOPEN(103));
    EXPECT_EQ(dbf::lastrec(), 1u);
    dbf::close(103);
    EXPECT_TRUE(file_bytes(root.data() / "KST.NTX") == empty);
    dbf::close(kScratchArea);
    EXPECT_TRUE(alerts.texts.empty()) << alerts.texts.front();
}

// Orders are kept with the descriptor's expressions, compiled at the program's trust, also when the list of open
// indexes is reopened with an extra index.
TEST_F(Opener, IndexesAreKeptWithTheDescriptorsExpressions) {
    registry().add("PROGRAMKEY", [](Args args) { return Value("#" + arg(args, 0).text_or()); }, Trust::Program);
    TableDescriptor d;
    d.number = 251;
    d.alias = "KEYS";
    d.dir_source = TablesRoot::kDataDir;
    d.dbf = "KEYS.DBF";
    d.indexes = {{"KEYS.NTX", "PROGRAMKEY(FIELD->NAME)"}};
    d.fields = {{"NAME", 'C', 10}};
    ASSERT_TRUE(DBFOPEN(d, "AP"));
    ASSERT_TRUE(ADDINDEX(IndexRequest{data_path("TMPKEYS"), "PROGRAMKEY(FIELD->NAME)+'x'"}));
    ASSERT_EQ(LASTINDEX(), 2);
    EXPECT_TRUE(RESTIND(INFOIND()));
    ASSERT_EQ(LASTINDEX(), 2);
    ASSERT_TRUE(dbf::append());
    dbf::put("NAME", Value("Adam"));
    dbf::commit();
    dbf::unlock();
    EXPECT_TRUE(HARDSEEK(Value(1), Value("#Adam")));
    EXPECT_TRUE(HARDSEEK(Value(2), Value("#Adam")));
    dbf::close(251);

    // A file built with a FOR condition the entry does not have would lack records: rebuilt.
    dbf::select(kScratchArea);
    ASSERT_TRUE(dbf::use(data_path("KEYS.DBF"), dbf::OpenOptions{true, false, "OLD"}));
    dbf::IndexPlan layout;
    layout.key = dbf::compile("PROGRAMKEY(FIELD->NAME)");
    layout.for_cond = dbf::compile("FIELD->NAME > 'X'");
    ASSERT_TRUE(dbf::create_index(data_path("KEYS.NTX"), layout));
    dbf::close(kScratchArea);
    ASSERT_TRUE(DBFOPEN(d, ""));
    EXPECT_EQ(dbf::order_for(1), "");
    EXPECT_TRUE(HARDSEEK(Value(1), Value("#Adam")));
    registry().remove("PROGRAMKEY");
}

TEST_F(Opener, ExclusiveOpenWaitsAndGivesUp) {
    ASSERT_TRUE(KORAOPEN(98, {}, "AP"));
    dbf::close(98);
    dbf::select(kScratchArea);
    ASSERT_TRUE(dbf::use(data_path("DZIALY.DBF"), dbf::OpenOptions{true, false, "HOLDER"}));

    vars().set("PRNTF", Value(1));
    AlertCapture alerts;
    EXPECT_FALSE(KORAOPEN(98, {}, "H"));
    EXPECT_EQ(screen.messages.size(), 3u);  // tries at 1.0, 0.5 and 0 seconds left
    EXPECT_EQ(screen.messages[0], "Proszę czekać na dostęp do zbioru " + data_path("DZIALY.DBF") + " ...");
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_NE(alerts.texts[0].find(data_path("DZIALY.DBF") + ";" + startup::ERRDOSDESC(32) + " (DOS 32)"),
              std::string::npos)
        << alerts.texts[0];
    EXPECT_FALSE(dbf::used(98));

    screen.messages.clear();
    screen.esc_after = 0;  // Esc given up at once
    EXPECT_FALSE(KORAOPEN(98, {}, "H"));
    EXPECT_EQ(screen.messages.size(), 1u);

    dbf::close(kScratchArea);
    screen.esc_after = -1;
    EXPECT_TRUE(KORAOPEN(98, {}, "X"));
    EXPECT_TRUE(dbf::exclusive());
}

// Another station's unit over a table: while it plays the table back after a killed close, or works on it with
// the table held, an open waits under the retry rule and gives up, and never sees the table half restored; a unit
// over the table opened shared lets it open. The other station is a process of its own, stopped at the point
// by a pipe.
TEST_F(Opener, ATableAnotherStationsUnitHoldsIsWaitedFor) {
    struct Case {
        const char* name;
        bool killed_first;  // a unit killed part way, then played back by the other station
        bool exclusive;     // how the other station's unit has the table open
        bool waits;
    };
    const Case cases[] = {{"played back", true, true, true},
                          {"live unit, table held", false, true, true},
                          {"live unit, table shared", false, false, false}};
    AlertCapture shown;
    ASSERT_TRUE(KORAOPEN(98, {}, "AP"));
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(ADDREC());
        dbf::put("DZIAL", Value(std::to_string(1000 + i)));
    }
    dbf::close_all();
    const std::filesystem::path table = root.data() / "DZIALY.DBF";
    auto bytes = [&table] {
        std::ifstream in(table, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes();
    // The unit's work: every record changed and written out.
    auto change_all = [] {
        for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
            if (!dbf::exclusive()) {
                ASSERT_TRUE(dbf::rlock());
            }
            dbf::put("DZIAL", Value("X" + std::to_string(dbf::recno())));
        }
        dbf::commit();
        dbf::set_write_back(false);
    };
    vars().set("PRNTF", Value(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.killed_first) {
            const pid_t killed = test::fork_child();
            if (killed == 0) {
                if (!KORAOPEN(98, {}, "XAP")) _exit(1);
                auto j = WriteJournal::begin(JournalFiles{{98}, {}});
                change_all();
                test::kill_child();
            }
            int status = 0;
            waitpid(killed, &status, 0);
            ASSERT_TRUE(test::killed_by(status, SIGKILL));
        }
        int reached[2], go_on[2];
        ASSERT_EQ(pipe(reached), 0);
        ASSERT_EQ(pipe(go_on), 0);
        auto stop_here = [&] {
            char b = 'x';
            if (write(reached[1], &b, 1) != 1 || read(go_on[0], &b, 1) != 1) _exit(7);
        };
        const pid_t other = test::fork_child();
        if (other == 0) {
            if (c.killed_first) {
                // Stopped at its first write back, holding the journal and the tables.
                bool stopped = false;
                os::set_io_fault([&](os::IoStep step) {
                    if (step == os::IoStep::FileWrite && !stopped) {
                        stopped = true;
                        stop_here();
                    }
                    return 0;
                });
                test::end_child(recover_journals(root.data()) == 1 ? 0 : 2);
            }
            if (!KORAOPEN(98, {}, c.exclusive ? "XAP" : "AP")) _exit(1);
            auto j = WriteJournal::begin(JournalFiles{{98}, {}});
            change_all();
            stop_here();
            dbf::close_all();
            j->roll_back();
            test::end_child();
        }
        char b = 0;
        ASSERT_EQ(read(reached[0], &b, 1), 1);

        screen.messages.clear();
        {
            AlertCapture alerts;
            EXPECT_EQ(KORAOPEN(98, {}, "AP"), !c.waits);
            EXPECT_EQ(screen.messages.empty(), !c.waits);
            if (c.waits) {
                EXPECT_EQ(screen.messages[0], "Proszę czekać na dostęp do zbioru " + data_path("DZIALY.DBF") + " ...");
            }
            for (const std::string& text : alerts.texts) EXPECT_EQ(text.find("Zalecana reorganizacja"), std::string::npos);
        }
        dbf::close_all();

        ASSERT_EQ(write(go_on[1], "x", 1), 1);
        int status = 0;
        waitpid(other, &status, 0);
        EXPECT_TRUE(test::exited_with(status, 0));
        for (int fd : {reached[0], reached[1], go_on[0], go_on[1]}) close(fd);
        EXPECT_TRUE(KORAOPEN(98, {}, "AP"));
        dbf::close_all();
        EXPECT_TRUE(bytes() == before);
    }
    for (const auto& t : shown.texts) ADD_FAILURE() << t;
}

// A unit stopped part way (killed at the count of its append to the yearly table, after it changed card 2's
// row and a department) while another station keeps the department's record locked: its journal stays to be
// played back. Meanwhile the yearly table's extra record is no damage to advise a reorganisation for, and
// neither a reorganisation nor a conversion of an older structure moves its records (card 1's row is deleted:
// both would move card 2's row to record 1 and card 3's to record 2, where the playback would write card 2's
// old row). Once the lock is let go, the playback gives every card its own row back.
TEST_F(Opener, NothingMovesTheRecordsAPendingUnitNames) {
    const struct {
        const char* name;
        bool older_structure;
        const char* mode;
    } cases[] = {{"reorganisation", false, "R"}, {"conversion of an older structure", true, "P"}};
    const std::filesystem::path rocz = root.data() / "ROCZ.DBF";
    auto bytes = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    vars().set("PRNTF", Value(1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dbf::close_all();
        ERASECHECKED();
        for (const auto& e : std::filesystem::directory_iterator(root.data()))
            std::filesystem::remove(e.path());
        // Card 1's row (its group left blank) deleted, then the rows of cards 2 and 3.
        const std::vector<std::vector<Value>> rows = {{Value("*deleted*"), Value("1"), Value("2026")},
                                                      {Value("G2"), Value("2"), Value("2026")},
                                                      {Value("G3"), Value("3"), Value("2026")}};
        if (c.older_structure) {
            make_table("ROCZ.DBF", {{"GRUPA", 'C', 7, 0}, {"NRINW", 'C', 10, 0}, {"ROK", 'C', 4, 0}}, rows);
        } else {
            ASSERT_TRUE(KORAOPEN(96, {}, "AP"));
            for (const auto& row : rows) {
                ASSERT_TRUE(ADDREC());
                for (size_t i = 1; i <= 3; ++i)
                    if (row[i - 1].text() != "*deleted*") dbf::put(static_cast<int>(i), row[i - 1]);
                if (row[0].text() == "*deleted*") dbf::delete_record();
            }
            dbf::commit();
        }
        ASSERT_TRUE(KORAOPEN(98, {}, "AP"));
        ASSERT_TRUE(ADDREC());
        dbf::put("DZIAL", Value("D1"));
        dbf::close_all();

        const pid_t child = test::fork_child();
        if (child == 0) {
            if (!KORAOPEN(98, {}, "AP") || !KORAOPEN(96, {}, c.older_structure ? "APS" : "AP"))
                test::end_child(1);
            auto unit = WriteJournal::begin(JournalFiles{{98, 96}, {}});
            if (!unit) test::end_child(2);
            dbf::select(98);
            dbf::go_to(1);
            if (!dbf::rlock()) test::end_child(3);
            dbf::put("DZIAL", Value("X1"));
            dbf::commit();
            dbf::select(96);
            dbf::go_to(2);
            if (!dbf::rlock()) test::end_child(3);
            dbf::put("GRUPA", Value("CHANGED"));
            dbf::commit();
            append_killed_at_count(rocz);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(test::killed_by(status, SIGKILL));

        // The other station's lock on the department.
        constexpr int kOtherStation = 300;
        dbf::select(kOtherStation);
        ASSERT_TRUE(dbf::use(data_path("DZIALY.DBF"), {false, false, "OTHER"}));
        ASSERT_TRUE(dbf::rlock(1));
        const std::string held = bytes(rocz);
        {
            AlertCapture alerts;
            if (!c.older_structure) {
                // The unit's record past the header's count is neither counted nor met, in the file's order
                // or an index's, also one built anew ("I"): the playback cuts it off.
                for (const char* open_mode : {"", "I"}) {
                    ASSERT_TRUE(KORAOPEN(96, {}, open_mode));
                    EXPECT_EQ(dbf::lastrec(), 3u) << open_mode;
                    for (const int order : {0, 1}) {
                        dbf::set_order(order);
                        for (dbf::go_top(); !dbf::eof(); dbf::skip(1))
                            EXPECT_LE(dbf::recno(), 3u) << open_mode << order;
                        dbf::go_bottom();
                        EXPECT_LE(dbf::recno(), 3u) << open_mode << order;
                    }
                    dbf::close(96);
                }
                for (const std::string& t : alerts.texts) ADD_FAILURE() << t;
            }
            EXPECT_FALSE(KORAOPEN(96, {}, c.mode));
            EXPECT_EQ(alerts.texts,
                      std::vector<std::string>{"Błąd aktualizacji zbioru " + data_path("ROCZ.DBF") + ";" +
                                               pending_unit_reason()});
        }
        EXPECT_EQ(bytes(rocz), held);

        dbf::close(kOtherStation);
        EXPECT_EQ(recover_journals(root.data()), 1);
        ASSERT_TRUE(KORAOPEN(96, {}, c.older_structure ? "S" : ""));
        dbf::set_order(0);
        for (uint32_t r = 2; r <= 3; ++r) {
            dbf::go_to(r);
            EXPECT_EQ(std::string(text::rtrim(dbf::get("GRUPA").text())), "G" + std::to_string(r)) << r;
        }
        EXPECT_EQ(dbf::lastrec(), 3u);
        dbf::close_all();
        EXPECT_EQ(dbf::check(data_path("ROCZ.DBF"), index_paths(96)), std::vector<std::string>{});
    }
}

// A unit stopped at the count of its append to the persons, after it changed a department that another station
// keeps locked: the persons' indexes built anew meanwhile hold the appended record. The playback that cuts the
// record off (it restores no record of the persons) takes its entries out of them.
TEST_F(Opener, APlaybackTakesTheRecordsItCutsOffOutOfIndexesBuiltMeanwhile) {
    ASSERT_TRUE(KORAOPEN(98, {}, "AP"));
    ASSERT_TRUE(ADDREC());
    dbf::put("DZIAL", Value("D1"));
    ASSERT_TRUE(KORAOPEN(97, {}, "AP"));
    ASSERT_TRUE(ADDREC());
    dbf::put("NREWID", Value("1"));
    dbf::close_all();
    const pid_t child = test::fork_child();
    if (child == 0) {
        if (!KORAOPEN(98, {}, "AP") || !KORAOPEN(97, {}, "AP")) test::end_child(1);
        auto unit = WriteJournal::begin(JournalFiles{{98, 97}, {}});
        dbf::select(98);
        if (!dbf::rlock(1)) test::end_child(3);
        dbf::put("DZIAL", Value("X1"));
        dbf::commit();
        dbf::select(97);
        append_killed_at_count(root.data() / "OSOBY.DBF");
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(test::killed_by(status, SIGKILL));
    vars().set("PRNTF", Value(1));
    constexpr int kOtherStation = 300;
    dbf::select(kOtherStation);
    ASSERT_TRUE(dbf::use(data_path("DZIALY.DBF"), {false, false, "OTHER"}));
    ASSERT_TRUE(dbf::rlock(1));
    EXPECT_EQ(recover_journals(root.data()), 0);
    // Built from the records the file holds, the uncounted one included.
    dbf::select(97);
    ASSERT_TRUE(dbf::use(data_path("OSOBY.DBF")));
    for (const std::string& index : index_paths(97)) ASSERT_TRUE(dbf::add_index(index));
    dbf::reindex();
    EXPECT_EQ(dbf::lastrec(), 2u);
    dbf::close(97);
    dbf::close(kOtherStation);
    EXPECT_EQ(recover_journals(root.data()), 1);
    EXPECT_EQ(dbf::check(data_path("OSOBY.DBF"), index_paths(97)), std::vector<std::string>{});
}

// The environment's open mode: a table opened without X or H opens shared, or exclusively while SETEXCLUSIVE is on.
TEST_F(Opener, TablesOpenedWithoutAModeLetterFollowTheEnvironment) {
    const struct {
        bool exclusive_mode;
        const char* letters;
        bool exclusive;
    } cases[] = {{false, "AP", false}, {false, "XAP", true}, {true, "AP", true}, {true, "HAP", false}, {true, "XAP", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.exclusive_mode ? "on " : "off ") + c.letters);
        SETEXCLUSIVE(c.exclusive_mode);
        ASSERT_TRUE(KORAOPEN(98, {}, c.letters));
        EXPECT_EQ(dbf::exclusive(), c.exclusive);
        dbf::close_all();
    }
    EXPECT_TRUE(SETEXCLUSIVE(false));
    EXPECT_FALSE(SETEXCLUSIVE(false));
}

TEST_F(Opener, DirectoryLockOfTheArchive) {
    ASSERT_TRUE(KORAOPEN(98, {}, "AP"));
    dbf::close(98);
    PathLock lock;
    ASSERT_TRUE(LOCKPATH(TablesRoot::kDataDir, &lock));
    EXPECT_FALSE(KORAOPEN(98, {}, "E"));
    {
        AlertCapture alerts({1, 2});  // "Powtórz", then "Przerwij"
        EXPECT_FALSE(KORAOPEN(98));
        ASSERT_EQ(alerts.texts.size(), 2u);
        EXPECT_EQ(alerts.texts[0], "Brak dostępu do katalogu zbioru: " + data_path("DZIALY.DBF"));
    }
    EXPECT_TRUE(KORAOPEN(98, {}, "L"));
    dbf::close(98);
    release_path_lock(lock);

    // A lock file nobody holds is left from an earlier run: removed, and the table opens.
    std::ofstream(root.data() / "PATHLOCK.$$$") << "";
    EXPECT_TRUE(KORAOPEN(98));
    EXPECT_FALSE(std::filesystem::exists(root.data() / "PATHLOCK.$$$"));
}

// A restore broken off in the directory is finished by an open only under the directory lock: never while
// another station holds the directory, and no other station takes it while the open finishes the list.
TEST_F(Opener, ABrokenRestoreIsFinishedUnderTheDirectoryLock) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(KORAOPEN(98, {}, "AP"));
    dbf::close_all();
    const fs::path list = root.data() / kSwapList;
    const fs::path staged = root.data() / "$1.$$$";
    const auto slurp = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    // Another station holds the directory: the incomplete list and its staged file stay for it.
    std::ofstream(list, std::ios::binary) << "VKSWAP 1\nF\t$1.$$$\tINNE.DAT\n";
    std::ofstream(staged, std::ios::binary) << "staged";
    int held[2], go_on[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(go_on), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        PathLock lock;
        char b = LOCKPATH(TablesRoot::kDataDir, &lock) ? 'x' : '-';
        if (write(held[1], &b, 1) != 1 || read(go_on[0], &b, 1) != 1) _exit(7);
        _exit(0);
    }
    char b = 0;
    ASSERT_EQ(read(held[0], &b, 1), 1);
    ASSERT_EQ(b, 'x');
    EXPECT_TRUE(KORAOPEN(98, {}, "LP"));  // the lock ignored for the open itself
    dbf::close_all();
    EXPECT_EQ(slurp(list), "VKSWAP 1\nF\t$1.$$$\tINNE.DAT\n");
    EXPECT_EQ(slurp(staged), "staged");
    ASSERT_EQ(write(go_on[1], "x", 1), 1);
    int status = 0;
    waitpid(holder, &status, 0);
    for (int fd : {held[0], held[1], go_on[0], go_on[1]}) close(fd);

    // The directory free again: the list is rolled back.
    EXPECT_TRUE(KORAOPEN(98, {}, "AP"));
    dbf::close_all();
    EXPECT_FALSE(fs::exists(list));
    EXPECT_FALSE(fs::exists(staged));

    // While the open reads the list (a pipe, written by the other station once the open reads it) the other
    // station cannot take the directory; the complete list is carried out.
    std::ofstream(staged, std::ios::binary) << "staged";
    ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
    const pid_t other = fork();
    if (other == 0) {
        const int fd = ::open(list.c_str(), O_WRONLY);
        if (fd < 0) _exit(7);
        PathLock lock;
        const bool taken = LOCKPATH(TablesRoot::kDataDir, &lock);
        const std::string text = "VKSWAP 1\nF\t$1.$$$\tINNE.DAT\nEND\n";
        if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(7);
        close(fd);
        _exit(taken ? 1 : 0);
    }
    EXPECT_TRUE(KORAOPEN(98, {}, "AP"));
    dbf::close_all();
    if (fs::exists(list)) kill(other, SIGKILL);  // never read: the other station would wait for ever
    status = 0;
    waitpid(other, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(fs::exists(list));
    EXPECT_FALSE(fs::exists(staged));
    EXPECT_EQ(slurp(root.data() / "INNE.DAT"), "staged");
}

TEST_F(Opener, BadInputGivesMessages) {
    AlertCapture alerts;
    std::ofstream(root.data() / "DZIALY.DBF", std::ios::binary) << "this is no table";
    EXPECT_FALSE(KORAOPEN(98, {}, "AP"));
    ASSERT_EQ(alerts.texts.size(), 1u);

    EXPECT_FALSE(KORAOPEN(97, {}, "AP", nullptr, std::string("\\NO\\SUCH\\DIR\\")));
    ASSERT_EQ(alerts.texts.size(), 2u);
    EXPECT_EQ(alerts.texts[1].rfind("Błąd tworzenia zbioru roboczego \\NO\\SUCH\\DIR\\OSOBY.DBF", 0), 0u);

    TableDescriptor odd;
    odd.number = 251;
    odd.alias = "ODD";
    odd.dir_source = TablesRoot::kDataDir;
    odd.dbf = "ODD.DBF";
    odd.fields = {{"NAME", 'C', 10}, {"WHAT", 'X', 3}};
    EXPECT_FALSE(DBFOPEN(odd, "AP"));
    ASSERT_EQ(alerts.texts.size(), 3u);
    EXPECT_EQ(alerts.texts[2].rfind("Błąd tworzenia zbioru " + data_path("ODD.DBF"), 0), 0u);

    EXPECT_FALSE(KORAOPEN(999));
    ASSERT_EQ(alerts.texts.size(), 4u);
    EXPECT_EQ(alerts.texts[3], "Próba otwarcia nieznanego zbioru !");
    EXPECT_FALSE(KORAOPEN(999, {}, "E"));
    EXPECT_EQ(alerts.texts.size(), 4u);

    // A table to convert to a field list naming an unknown type.
    odd.fields = {{"NAME", 'C', 10}};
    ASSERT_TRUE(DBFOPEN(odd, "AP"));
    odd.fields.push_back({"WHAT", 'X', 3});
    EXPECT_FALSE(DBFOPEN(odd, "PT"));
    ASSERT_EQ(alerts.texts.size(), 5u);
    EXPECT_EQ(alerts.texts[4], "Błąd aktualizacji zbioru " + data_path("ODD.DBF") + ";Nieznany typ pola WHAT");
}

// A header counting fewer records than the file holds: the open reports it and loses nothing, a reorganisation
// keeps every record and its memo; a missing memo file is named as such.
TEST_F(Opener, DamagedTablesAreReportedAndReorganisedWhole) {
    ASSERT_TRUE(KORAOPEN(103, {}, "AP"));
    for (int i = 1; i <= 12; ++i) {
        ASSERT_TRUE(ADDREC());
        dbf::put("NRINW", Value(std::to_string(i)));
        dbf::put("OPIS", Value("opis " + std::to_string(i)));
    }
    dbf::commit();
    dbf::close(103);
    const auto table = root.data() / "KST.DBF";
    {
        std::fstream f(table, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4);
        f.put('\x05');  // the header counts 5 of the 12 records
    }
    AlertCapture alerts;
    ASSERT_TRUE(KORAOPEN(103));
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_EQ(alerts.texts[0].rfind("Uszkodzony zbiór " + data_path("KST.DBF") +
                                        ";Nagłówek podaje rekordów: 5, zbiór zawiera: 12",
                                    0),
              0u)
        << alerts.texts[0];
    EXPECT_EQ(dbf::lastrec(), 12u);
    dbf::close(103);

    ASSERT_TRUE(KORAOPEN(103, {}, "R"));  // reported again, then rewritten
    ASSERT_EQ(alerts.texts.size(), 2u);
    EXPECT_EQ(alerts.texts[1], alerts.texts[0]);
    EXPECT_FALSE(dbf::damage());
    EXPECT_EQ(dbf::lastrec(), 12u);
    dbf::set_order(0);
    dbf::go_to(12);
    EXPECT_EQ(std::string(text::rtrim(dbf::get("OPIS").text())), "opis 12");
    dbf::close(103);

    std::filesystem::remove(root.data() / "KST.DBT");
    EXPECT_FALSE(KORAOPEN(103));
    ASSERT_EQ(alerts.texts.size(), 3u);
    EXPECT_NE(alerts.texts[2].find(data_path("KST.DBT")), std::string::npos) << alerts.texts[2];
}

TEST_F(Opener, CatalogueOpensByNumberAndByName) {
    EXPECT_FALSE(KORAOPENALL({}));
    EXPECT_TRUE(KORAOPENALL({103, 999, 98}, "AP"));
    EXPECT_TRUE(dbf::used(103));
    EXPECT_TRUE(dbf::used(98));

    // Another area holding the alias is closed first; the table number's area is reused.
    dbf::close(103);
    dbf::select(kScratchArea);
    ASSERT_TRUE(dbf::use(data_path("DZIALY.DBF"), dbf::OpenOptions{false, false, "KST"}));
    ASSERT_TRUE(KORAOPEN(103));
    EXPECT_FALSE(dbf::used(kScratchArea));

    dbf::select(50);
    KORACLOSE(98);
    EXPECT_FALSE(dbf::used(98));
    EXPECT_EQ(dbf::select(), 50);
    KORACLOSE(std::string_view("kst"));
    EXPECT_FALSE(dbf::used(103));

    // Remember-areas mode: the first free area from 5, recorded for the number.
    GETOPENMODE(true);
    SELDICTINIT();
    ASSERT_TRUE(KORAOPEN(98));
    EXPECT_EQ(SELDICTSCAN(98), 5);
    EXPECT_TRUE(dbf::used(5));
    KORACLOSE(98);
    EXPECT_FALSE(dbf::used(5));
    GETOPENMODE(false);

    // System tables by name: the first free area from 1.
    vars().declare_public("DIRINST", Value("\\TQ\\INSTAL\\"));
    const int help = VEKOPEN("KORAHELP", "AP");
    EXPECT_EQ(help, 1);
    EXPECT_EQ(VEKOPEN("korahelp"), help);
    VEKCLOSE("KORAHELP");
    EXPECT_FALSE(dbf::used(help));
    EXPECT_EQ(VEKOPEN("NOSUCH", "E"), 0);

    ASSERT_TRUE(KORAOPEN(3, {}, "AP"));
    ASSERT_TRUE(KORAOPEN(20, {}, "AP"));
    ASSERT_TRUE(KORAOPEN(2, {}, "AP"));
    DBCLOSEANY();
    EXPECT_TRUE(dbf::used(1));
    EXPECT_TRUE(dbf::used(3));
    EXPECT_FALSE(dbf::used(20));
}

// A user-system table named through KO_SOU: tested for and created empty again, never while it is open.
TEST_F(Opener, UserSystemTablesAreInitialisedEmpty) {
    EXPECT_FALSE(SYSFILEEXIST("LOGI"));  // no KO_SOU: no such table
    EXPECT_FALSE(SYSFILEINIT("LOGI"));
    registry().add("KO_SOU", [](Args args) {
        if (arg(args, 0).text_or() != "LOGI") return Value();
        TableDescriptor d;
        d.alias = "LOGI";
        d.dir_source = TablesRoot::kDataDir;
        d.default_dir = TablesRoot::kDataDir;
        d.dbf = "LOGI.DBF";
        d.indexes = {{"LOGI.NTX", "FIELD->KTO"}};
        d.fields = {{"KTO", 'C', 8}};
        return d.to_value();
    });
    EXPECT_FALSE(SYSFILEEXIST("LOGI"));
    EXPECT_FALSE(SYSFILEEXIST("INNE"));
    EXPECT_FALSE(SYSFILEINIT("INNE"));
    dbf::select(7);
    ASSERT_TRUE(SYSFILEINIT("LOGI"));
    EXPECT_TRUE(SYSFILEEXIST("LOGI"));
    EXPECT_EQ(dbf::select(), 7);
    EXPECT_EQ(dbf::area_of("LOGI"), 0);  // closed again

    const int area = VEKOPEN("LOGI");
    ASSERT_GT(area, 0);
    ASSERT_TRUE(dbf::append());
    dbf::put("KTO", Value("JAN"));
    dbf::commit();
    dbf::unlock();
    EXPECT_FALSE(SYSFILEINIT("LOGI"));  // held open: not deleted
    EXPECT_EQ(dbf::lastrec(), 1u);
    VEKCLOSE("LOGI");
    ASSERT_TRUE(SYSFILEINIT("LOGI"));
    ASSERT_GT(VEKOPEN("LOGI"), 0);
    EXPECT_EQ(dbf::lastrec(), 0u);
    EXPECT_TRUE(dbf::check(data_path("LOGI.DBF"), {data_path("LOGI.NTX")}).empty());
    VEKCLOSE("LOGI");
    registry().remove("KO_SOU");
}

TEST_F(Opener, ExtraIndexesOnTheOpenTable) {
    ASSERT_TRUE(KORAOPEN(98, {}, "AP"));
    for (const char* code : {"B", "A", "C"}) {
        ASSERT_TRUE(dbf::append());
        dbf::put("DZIAL", Value(code));
        dbf::put("NAZWA", Value(std::string("Dział ") + code));
    }
    dbf::commit();
    IndexRequest by_name{data_path("TMPNAZ.NTX"), "FIELD->NAZWA"};
    by_name.descend = true;
    ASSERT_TRUE(ADDINDEX(by_name));
    EXPECT_EQ(LASTINDEX(), 2);
    EXPECT_EQ(dbf::order(), 2);
    EXPECT_EQ(std::string(text::rtrim(dbf::get("DZIAL").text())), "C");
    const auto files = INFOIND();
    ASSERT_EQ(files.size(), 2u);
    DELINDEX("\\dane\\st\\tmp");
    EXPECT_EQ(INFOIND(), std::vector<std::string>{files[0]});

    AlertCapture alerts;
    IndexRequest broken{data_path("BAD.NTX"), "FIELD->NAZWA", {}, "FIELD->NOSUCH = 1"};
    EXPECT_FALSE(ADDINDEX(broken));
    EXPECT_EQ(alerts.texts.size(), 2u);
    EXPECT_EQ(alerts.texts[0], "Warunek for: FIELD->NOSUCH = 1 ");
    EXPECT_EQ(INFOIND(), std::vector<std::string>{files[0]});
}

}  // namespace
}  // namespace vk::tables
