// NTX orders: creation with conditions, seeks, keys kept current, number and date keys, shared use of one index,
// a random workload against a model, and broken index files.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "fixture.h"
#include "platform/text/format.h"

namespace vk::dbf::testing {
namespace {

std::vector<std::string> names_in_order() {
    std::vector<std::string> out;
    for (go_top(); !eof(); skip()) out.emplace_back(text::rtrim(get("NAME").text()));
    return out;
}

void add(const std::string& name, double value) {
    ASSERT_TRUE(append());
    put("NAME", Value(name));
    put("VALUE", Value::number(value, 2));
}

class IndexTest : public DbfTest {
protected:
    void SetUp() override {
        DbfTest::SetUp();
        ASSERT_TRUE(create("T", {{"NAME", 'C', 10, 0}, {"VALUE", 'N', 8, 2}, {"DAY", 'D', 8, 0}}));
        ASSERT_TRUE(use("T", shared_as("")));
        for (const auto& [n, v] : std::vector<std::pair<std::string, double>>{
                 {"Łukasz", 5}, {"Adam", -12.5}, {"Zenon", 0}, {"adam", 100}, {"Ądam", -0.5}, {"Beata", -100}}) {
            add(n, v);
        }
        unlock();
    }
    IndexPlan layout(const std::string& key) {
        IndexPlan s;
        s.key = compile(key);
        return s;
    }
};

TEST_F(IndexTest, OrderFollowsTheTextOrderAndNumbersOrderNumerically) {
    ASSERT_TRUE(create_index("BYNAME", layout("NAME")));
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{"Adam", "Ądam", "Beata", "Łukasz", "Zenon", "adam"}));
    ASSERT_TRUE(create_index("BYVAL", layout("VALUE")));
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{"Beata", "Adam", "Ądam", "Zenon", "Łukasz", "adam"}));
    auto d = layout("NAME");
    d.descend = true;
    ASSERT_TRUE(create_index("DESC", d));
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{"adam", "Zenon", "Łukasz", "Beata", "Ądam", "Adam"}));
    EXPECT_TRUE(seek(Value("Ł")));
    EXPECT_EQ(text::rtrim(get("NAME").text()), "Łukasz");
    auto u = layout("UPPER(NAME)");
    u.unique = true;
    ASSERT_TRUE(create_index("UNIQ", u));
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{"Adam", "Ądam", "Beata", "Łukasz", "Zenon"}));
    auto f = layout("NAME");
    f.for_cond = compile("VALUE < 0");
    ASSERT_TRUE(create_index("NEG", f));
    EXPECT_EQ(order_for(), "VALUE < 0");
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{"Adam", "Ądam", "Beata"}));

    // Reopened from the files: key and FOR texts compiled from the file, orders selectable.
    clear_indexes();
    for (const char* f : {"BYNAME", "BYVAL", "DESC", "UNIQ", "NEG"}) ASSERT_TRUE(add_index(f));
    EXPECT_EQ(order(), 1);
    EXPECT_EQ(order_count(), 5);
    EXPECT_EQ(order_key(4), "UPPER(NAME)");
    EXPECT_TRUE(order_unique(4));
    EXPECT_TRUE(order_descend(3));
    EXPECT_EQ(order_key_size(2), 8);
    set_order(5);
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{"Adam", "Ądam", "Beata"}));
    set_order(0);
    EXPECT_EQ(names_in_order().front(), "Łukasz");  // natural order
}

TEST_F(IndexTest, SeekExactSoftLastAndPrefix) {
    for (const char* n : {"Adam", "Adam"}) add(n, 7);
    unlock();
    ASSERT_TRUE(create_index("BYNAME", layout("NAME")));
    struct Case {
        const char* key;
        bool soft, last;
        bool found;
        uint32_t recno;  // 0: end of file
    };
    const Case cases[] = {
        {"Adam", false, false, true, 2},  {"Adam", false, true, true, 8},  {"Ad", false, false, true, 2},
        {"Ab", false, false, false, 0},   {"Ab", true, false, false, 2},   {"Zz", true, false, false, 4},
        {"zzz", true, false, false, 0},   {"Ądam", false, true, true, 5}, {"Adamx", true, true, false, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(seek(Value(c.key), c.soft, c.last), c.found) << c.key;
        EXPECT_EQ(found(), c.found) << c.key;
        if (c.recno) EXPECT_EQ(recno(), c.recno) << c.key;
        else EXPECT_TRUE(eof()) << c.key;
    }
    // Hidden records are passed over: the match must also be visible.
    go_to(2);
    ASSERT_TRUE(rlock());
    delete_record();
    unlock();
    set_deleted_hidden(true);
    EXPECT_TRUE(seek(Value("Adam")));
    EXPECT_EQ(recno(), 7u);
    ASSERT_TRUE(create_index("BYVAL", layout("VALUE")));
    EXPECT_FALSE(seek(Value(-12.5)));  // record 2 is hidden
    set_deleted_hidden(false);
    EXPECT_TRUE(seek(Value(-12.5)));
    EXPECT_EQ(recno(), 2u);
    EXPECT_TRUE(seek(Value(-0.5)));
    EXPECT_EQ(recno(), 5u);
    EXPECT_FALSE(seek(Value(1.0), true));
    EXPECT_EQ(recno(), 1u);  // soft: the next greater number, 5
}

// A build with a scope (REST, WHILE) takes the records from the current one on in the order that was active,
// as after a seek; from the end of the file it takes none.
TEST_F(IndexTest, AScopedBuildWalksTheActiveOrderFromTheCurrentRecord) {
    auto by_name = layout("NAME");
    ASSERT_TRUE(create_index("BYNAME", by_name));
    by_name.for_cond = compile("VALUE < 0");
    ASSERT_TRUE(create_index("NEGATIVE", by_name));
    struct Case {
        const char* order;
        const char* seek_key;
        const char* while_cond;
        std::vector<std::string> by_value;
    };
    const Case cases[] = {
        {"BYNAME", "B", "", {"Beata", "Zenon", "Łukasz", "adam"}},
        {"BYNAME", "B", "VALUE <= 5", {"Beata", "Zenon", "Łukasz"}},
        {"BYNAME", "zz", "", {}},
        {"NEGATIVE", "A", "", {"Beata", "Adam", "Ądam"}},  // the order's own records only
    };
    for (const Case& c : cases) {
        clear_indexes();
        ASSERT_TRUE(add_index(c.order));
        seek(Value(c.seek_key), true);
        auto plan = layout("VALUE");
        plan.rest = true;
        plan.while_cond = compile(c.while_cond);
        ASSERT_TRUE(create_index("BUILT", plan)) << c.seek_key;
        EXPECT_EQ(names_in_order(), c.by_value) << c.order << " " << c.seek_key << " " << c.while_cond;
    }
    // The active order's own file built again from its walk.
    clear_indexes();
    ASSERT_TRUE(add_index("BYNAME"));
    seek(Value("B"), true);
    auto again = layout("NAME");
    again.rest = true;
    ASSERT_TRUE(create_index("BYNAME", again));
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{"Beata", "Łukasz", "Zenon", "adam"}));

    // Over many pages: the names N00000-N02999 appended out of order, the range N01000-N01999 taken.
    for (uint32_t i = 0; i < 3000; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "N%05u", (i * 1237) % 3000);
        add(name, i);
    }
    unlock();
    ASSERT_TRUE(create_index("BYNAME", layout("NAME")));
    ASSERT_TRUE(seek(Value("N01000")));
    auto range = layout("VALUE");
    range.rest = true;
    range.while_cond = compile("NAME <= \"N01999\"");
    ASSERT_TRUE(create_index("BUILT", range));
    std::set<std::string> taken;
    for (go_top(); !eof(); skip()) taken.insert(std::string(text::rtrim(get("NAME").text())));
    EXPECT_EQ(taken.size(), 1000u);
    EXPECT_EQ(*taken.begin(), "N01000");
    EXPECT_EQ(*taken.rbegin(), "N01999");
}

TEST_F(IndexTest, EveryOpenOrderIsKeptCurrent) {
    ASSERT_TRUE(create_index("BYNAME", layout("NAME")));
    auto f = layout("VALUE");
    f.for_cond = compile("VALUE > 0");
    ASSERT_TRUE(create_index("POS", f));
    clear_indexes();
    ASSERT_TRUE(add_index("BYNAME"));
    ASSERT_TRUE(add_index("POS"));
    go_top();
    ASSERT_TRUE(seek(Value("Zenon")));
    ASSERT_TRUE(rlock());
    put("NAME", Value("Bartek"));
    put("VALUE", Value::number(50, 2));  // enters the FOR order
    unlock();
    add("Cezary", 1);
    unlock();
    ASSERT_TRUE(seek(Value("Adam")));
    ASSERT_TRUE(rlock());
    put("VALUE", Value::number(-1, 2));
    unlock();
    go_to(4);  // adam, 100: leaves the FOR order
    ASSERT_TRUE(rlock());
    put("VALUE", Value::number(-3, 2));
    unlock();
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{"Adam", "Ądam", "Bartek", "Beata", "Cezary", "Łukasz", "adam"}));
    set_order(2);
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{"Cezary", "Łukasz", "Bartek"}));
    go_top();
    EXPECT_EQ(key_value(), "    1.00");
    close();
    EXPECT_EQ(check("T", {"BYNAME", "POS"}), std::vector<std::string>{});
}

// The caller's key and FOR keep the order; the file's own texts are only reported, never compiled.
TEST_F(IndexTest, AnOrderCanBeKeptWithTheCallersExpressions) {
    auto f = layout("NAME");
    f.for_cond = compile("VALUE > 0");
    ASSERT_TRUE(create_index("POS", f));
    clear_indexes();
    // A stored text that would not compile as a user text does not matter.
    {
        std::fstream io(host("POS.NTX"), std::ios::binary | std::ios::in | std::ios::out);
        io.seekp(22);
        io.write("(((\0", 4);
    }
    EXPECT_FALSE(errors_of([] { EXPECT_FALSE(add_index("POS")); }).empty());
    int key_calls = 0;
    const Expression key = fn_expr("NAME", [&] {
        ++key_calls;
        return get("NAME");
    });
    const Expression positive = fn_expr("VALUE > 0", [] { return Value(get("VALUE").num() > 0); });
    ASSERT_TRUE(add_index("POS", key, positive));
    EXPECT_EQ(order_key(1).substr(0, 3), "(((");
    add("Cezary", 1);
    add("Dorota", -1);  // outside the FOR condition
    unlock();
    EXPECT_GT(key_calls, 0);
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{"Cezary", "Łukasz", "adam"}));
    EXPECT_TRUE(seek(Value("Cez")));

    const auto errors = errors_of([] { EXPECT_FALSE(add_index("POS", Expression{}, Expression{})); });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].gen_code, gen::kArg);
    EXPECT_EQ(order_count(), 1);
}

TEST_F(IndexTest, ASecondAreaSeesChangesThroughTheChangeCounter) {
    ASSERT_TRUE(create_index("BYNAME", layout("NAME")));
    select(2);
    ASSERT_TRUE(use("T", shared_as("B")));
    ASSERT_TRUE(add_index("BYNAME"));
    EXPECT_EQ(names_in_order().size(), 6u);  // pages cached here
    select(1);
    for (int i = 0; i < 200; ++i) add("N" + std::to_string(1000 + i), i);
    unlock();
    select(2);
    EXPECT_TRUE(seek(Value("N1199")));
    const auto names = names_in_order();
    EXPECT_EQ(names.size(), 206u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return text::compare(a, b) < 0;
    }));
}

// Random appends, key changes and deletions against a model, with small and large keys (deep trees of few
// items a page, shallow ones of many), checked by walking the order both ways and by the checker.
// Held exclusively, an appended record joins the orders when it is written; one left blank joins them blank.
TEST_F(IndexTest, RandomWorkloadMatchesAModel) {
    for (const auto& [width, exclusive] : {std::pair{6, false}, std::pair{250, false}, std::pair{6, true}}) {
        close_all();
        const std::string table = "W" + std::to_string(width) + (exclusive ? "X" : "");
        ASSERT_TRUE(create(table, {{"NAME", 'C', width, 0}}));
        ASSERT_TRUE(use(table, OpenOptions{.exclusive = exclusive, .read_only = false, .alias = ""}));
        ASSERT_TRUE(create_index(table, layout("NAME")));
        std::mt19937 rng(width);
        std::map<uint32_t, std::string> model;
        auto random_key = [&] {
            std::string k(1 + rng() % 4, 'a');
            for (char& c : k) c = static_cast<char>("abcAĄŁz"[rng() % 7]);
            return k;
        };
        for (int i = 0; i < 1500; ++i) {
            const unsigned op = rng() % 10;
            if (op < 5 || model.empty()) {
                ASSERT_TRUE(append());
                const std::string k = op == 4 ? std::string() : random_key();
                if (!k.empty()) put("NAME", Value(k));
                model[recno()] = k;
            } else {
                auto it = model.begin();
                std::advance(it, rng() % model.size());
                go_to(it->first);
                ASSERT_TRUE(rlock());
                const std::string k = op < 9 ? random_key() : std::string();  // blanked, as deletions are
                put("NAME", Value(k));
                it->second = k;
            }
            unlock();
        }
        std::vector<std::pair<std::string, uint32_t>> expected;
        for (const auto& [r, k] : model) expected.emplace_back(k, r);
        std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            const int c = text::compare(a.first, b.first);
            return c < 0 || (c == 0 && a.second < b.second);
        });
        std::vector<uint32_t> forward, backward, want;
        for (const auto& e : expected) want.push_back(e.second);
        for (go_top(); !eof(); skip()) forward.push_back(recno());
        for (go_bottom(); !bof(); skip(-1)) backward.push_back(recno());
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(forward, want) << width;
        EXPECT_EQ(backward, want) << width;
        close();
        EXPECT_EQ(check(table, {table}), std::vector<std::string>{}) << width;
    }
}

// Index creation sorts the keys in memory and writes the pages in one pass: its entries must be those a model
// gives, and those the same records get when inserted one by one into an order open while they are added.
// 1500 records make trees of more than one page level.
TEST_F(IndexTest, BuiltIndexesMatchAModelAndTheInsertedOrder) {
    struct Rec {
        std::string name;
        double value;
    };
    std::mt19937 rng(7);
    std::vector<Rec> recs;
    for (int i = 0; i < 1500; ++i) {
        std::string k(1 + rng() % 3, 'a');
        for (char& c : k) c = "aAąĄbłŁz "[rng() % 9];
        recs.push_back(Rec{k, static_cast<double>(static_cast<int>(rng() % 400) - 200) / 4});
    }
    auto fill = [&] {
        for (const Rec& r : recs) {
            ASSERT_TRUE(append());
            put("NAME", Value(r.name));
            put("VALUE", Value::number(r.value, 2));
        }
        unlock();
    };
    close_all();
    ASSERT_TRUE(create("BIG", {{"NAME", 'C', 8, 0}, {"VALUE", 'N', 8, 2}}));
    ASSERT_TRUE(use("BIG", shared_as("")));
    fill();

    struct Case {
        const char* key;
        const char* for_cond;
        const char* while_cond;
        uint32_t from;  // 0: all records; else REST (or NEXT when next > 0) from this one
        long next;
        bool unique, descend;
    };
    const Case cases[] = {
        {"NAME", "", "", 0, 0, false, false},
        {"NAME", "", "", 0, 0, false, true},
        {"NAME", "", "", 0, 0, true, false},
        {"NAME", "", "", 0, 0, true, true},
        {"UPPER(NAME)", "", "", 0, 0, false, false},
        {"UPPER(NAME)", "", "", 0, 0, true, true},
        {"VALUE", "", "", 0, 0, false, false},
        {"VALUE", "", "", 0, 0, true, true},
        {"NAME + STR(VALUE, 8, 2)", "", "", 0, 0, false, false},  // many keys alike in their first 8 bytes
        {"NAME + STR(VALUE, 8, 2)", "", "", 0, 0, true, true},
        {"NAME", "VALUE < 0", "", 0, 0, false, false},
        {"NAME", "", "", 700, 0, false, false},
        {"NAME", "", "", 700, 500, true, false},
        {"NAME", "VALUE > 0", "RECNO() < 1200", 700, 0, false, true},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.key) + " for " + c.for_cond + " while " + c.while_cond +
                                  " from " + std::to_string(c.from) + " next " + std::to_string(c.next) +
                                  (c.unique ? " unique" : "") + (c.descend ? " descend" : "");
        // The model: the records the scope takes, ordered by key (reversed for descend), then record number.
        const bool numeric = std::string(c.key) == "VALUE";
        auto key_of = [&](uint32_t r) {
            std::string k = recs[r - 1].name;
            k.resize(8, ' ');
            const std::string key = c.key;
            if (key == "NAME + STR(VALUE, 8, 2)") return k + text::str(recs[r - 1].value, 8, 2);
            return key == "UPPER(NAME)" ? text::upper(k) : k;
        };
        auto cmp = [&](uint32_t x, uint32_t y) {
            const double vx = recs[x - 1].value, vy = recs[y - 1].value;
            const int d = numeric ? (vx < vy ? -1 : vx > vy) : text::compare(key_of(x), key_of(y));
            return c.descend ? -d : d;
        };
        std::vector<uint32_t> want;
        const uint32_t last = c.next ? c.from + c.next - 1 : static_cast<uint32_t>(recs.size());
        for (uint32_t r = c.from ? c.from : 1; r <= last; ++r) {
            if (*c.while_cond && r >= 1200) break;
            const double v = recs[r - 1].value;
            const std::string for_cond = c.for_cond;
            if ((for_cond == "VALUE < 0" && !(v < 0)) || (for_cond == "VALUE > 0" && !(v > 0))) continue;
            want.push_back(r);
        }
        std::stable_sort(want.begin(), want.end(), [&](uint32_t x, uint32_t y) { return cmp(x, y) < 0; });
        if (c.unique) {
            auto same = [&](uint32_t x, uint32_t y) { return cmp(x, y) == 0; };
            want.erase(std::unique(want.begin(), want.end(), same), want.end());
        }

        IndexPlan plan = layout(c.key);
        plan.for_cond = compile(c.for_cond);
        plan.while_cond = compile(c.while_cond);
        plan.rest = c.from > 0;
        plan.next = c.next;
        plan.unique = c.unique;
        plan.descend = c.descend;
        clear_indexes();
        if (c.from) go_to(c.from);
        ASSERT_TRUE(create_index("BUILT", plan)) << label;
        std::vector<uint32_t> built;
        for (go_top(); !eof(); skip()) built.push_back(recno());
        EXPECT_EQ(built, want) << label;
        if (c.from) continue;  // the checker expects every record the FOR condition takes
        EXPECT_EQ(check("BIG", {"BUILT"}), std::vector<std::string>{}) << label;

        // The same records appended one by one under an order created on the empty table.
        select(2);
        ASSERT_TRUE(create("INS", {{"NAME", 'C', 8, 0}, {"VALUE", 'N', 8, 2}}));
        ASSERT_TRUE(use("INS", shared_as("")));
        plan.rest = false;
        ASSERT_TRUE(create_index("INSERTED", plan)) << label;
        fill();
        std::vector<uint32_t> inserted;
        for (go_top(); !eof(); skip()) inserted.push_back(recno());
        EXPECT_EQ(inserted, want) << label;
        close();
        select(1);
    }
}

// A scope from the current record (REST, NEXT, WHILE) runs in the controlling order: after a seek, a WHILE on
// the key takes the records of that key wherever they lie in the table, and NEXT counts in that order.
TEST_F(IndexTest, ScopedBuildRunsInTheControllingOrder) {
    close_all();
    ASSERT_TRUE(create("SCOPE", {{"NAME", 'C', 8, 0}}));
    ASSERT_TRUE(use("SCOPE", shared_as("")));
    for (const char* n : {"B1", "A1", "C1", "B2", "A2", "B3"}) {
        ASSERT_TRUE(append());
        put("NAME", Value(n));
    }
    unlock();
    struct Case {
        const char* seek;
        const char* while_cond;
        long next;
        std::vector<uint32_t> records;  // in the new order
    };
    const Case cases[] = {
        {"B", "NAME = 'B'", 0, {1, 4, 6}},
        {"A2", "", 3, {5, 1, 4}},
        {"C", "NAME = 'C'", 0, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seek);
        ASSERT_TRUE(create_index("BYNAME", layout("NAME")));
        ASSERT_TRUE(seek(Value(c.seek)));
        IndexPlan plan = layout("NAME");
        plan.while_cond = compile(c.while_cond);
        plan.next = c.next;
        plan.rest = true;
        ASSERT_TRUE(create_index("SCOPED", plan));
        EXPECT_EQ(order_count(), 1);
        std::vector<uint32_t> built;
        for (go_top(); !eof(); skip()) built.push_back(recno());
        EXPECT_EQ(built, c.records);
    }

    // Beyond one batch of the order's entries: every record of the key is taken.
    for (int i = 0; i < 3000; ++i) {
        ASSERT_TRUE(append());
        put("NAME", Value(i % 2 ? "B" : "A"));
    }
    unlock();
    ASSERT_TRUE(create_index("BYNAME", layout("NAME")));
    ASSERT_TRUE(seek(Value("B")));
    IndexPlan plan = layout("NAME");
    plan.while_cond = compile("NAME = 'B'");
    plan.rest = true;
    ASSERT_TRUE(create_index("SCOPED", plan));
    long taken = 0;
    for (go_top(); !eof(); skip()) ++taken;
    EXPECT_EQ(taken, 1503);
}

TEST_F(IndexTest, BrokenOrForeignIndexFilesGiveErrors) {
    ASSERT_TRUE(create_index("BYNAME", layout("NAME")));
    clear_indexes();
    std::string bytes;
    {
        std::ifstream in(host("BYNAME.NTX"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto write = [&](const std::string& b) {
        std::ofstream out(host("BAD.NTX"), std::ios::binary | std::ios::trunc);
        out << b;
    };
    std::string bad_root = bytes;
    bad_root[4] = 7;  // root page pointer not on a page
    std::string bad_count = bytes;
    bad_count[1024] = '\xFF';  // more items than a page holds
    std::string bad_sig = bytes;
    bad_sig[0] = 9;
    std::string bad_key = bytes;
    bad_key.replace(22, 4, "(((\0", 4);
    for (const auto& b : {bytes.substr(0, 100), bad_root, bad_count, bad_sig, bad_key}) {
        write(b);
        const auto errors = errors_of([] { EXPECT_FALSE(add_index("BAD")); });
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().gen_code, gen::kCorruption);
        EXPECT_EQ(order_count(), 0);
    }
    // A page that breaks later is reported when it is reached (and the index rebuilt), and the checker names it.
    std::string loop = bytes;
    loop[1024 + 2 + 2 * 0] = '\x00';  // the first item slot points into the page header
    loop[1024 + 2 + 2 * 0 + 1] = '\x00';
    write(loop);
    const auto faults = check("T", {"BAD"});
    ASSERT_FALSE(faults.empty());
    EXPECT_NE(faults[0].find("uszkodzony indeks"), std::string::npos);
    const auto errors = errors_of([] {
        if (add_index("BAD")) go_top();
    });
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front().gen_code, gen::kCorruption);
}

// An index found broken while working: the positioning that met it gives its neutral result inside, the order is
// rebuilt from the table and the positioning runs again, so the caller sees the right record; the rebuild is
// announced once and the table is left as it was. An index another area (station) has open is built anew where
// it lies, so that the other area goes on with it; one whose header cannot be read cannot be made anew then: the
// order is closed and the error cannot be passed over, the file left for the next open to rebuild.
TEST_F(IndexTest, AnIndexFoundBrokenWhileWorkingIsRebuiltAndWorkGoesOn) {
    std::vector<std::string> all{"Adam", "Ądam", "Beata", "Łukasz", "Zenon", "adam"};
    for (int i = 0; i < 200; ++i) {
        all.push_back("zz" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i));
        add(all.back(), i);
    }
    unlock();
    // Every page but the root (which the open reads) broken: the first item slot points into the page's header.
    auto break_index = [&] {
        ASSERT_TRUE(create_index("BYNAME", layout("NAME")));
        clear_indexes();
        std::fstream f(host("BYNAME.NTX"), std::ios::in | std::ios::out | std::ios::binary);
        unsigned char head[8];
        f.read(reinterpret_cast<char*>(head), sizeof head);
        const uint32_t root = head[4] | head[5] << 8 | head[6] << 16 | static_cast<uint32_t>(head[7]) << 24;
        const auto size = static_cast<uint32_t>(std::filesystem::file_size(host("BYNAME.NTX")));
        ASSERT_GT(size, 3 * 1024u);
        for (uint32_t page = 1024; page < size; page += 1024) {
            if (page == root) continue;
            f.seekp(page + 2);
            f.write("\0\0", 2);
        }
    };
    struct Case {
        const char* what;
        std::function<void()> op;
        std::string name;
    };
    const std::vector<Case> cases{
        {"seek", [] { EXPECT_TRUE(seek(Value("Beata"))); }, "Beata"},
        {"go_top", [] { go_top(); }, "Adam"},
        {"go_bottom", [] { go_bottom(); }, "zz199"},
        {"skip", [] { go_to(2); skip(1); }, "Ądam"},  // record 2 is Adam
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        break_index();
        ASSERT_TRUE(add_index("BYNAME"));
        const auto errors = errors_of(c.op);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[0].gen_code, gen::kCorruption);
        EXPECT_EQ(errors[0].sub_code, kBrokenIndex);
        EXPECT_EQ(errors[1].sub_code, kIndexRebuilt);
        EXPECT_EQ(errors[1].description, "Indeks BYNAME.NTX był uszkodzony;został odbudowany");
        EXPECT_FALSE(eof());
        EXPECT_EQ(text::rtrim(get("NAME").text()), c.name);
        EXPECT_TRUE(errors_of([&] {
                        EXPECT_TRUE(seek(Value("Zenon")));
                        EXPECT_EQ(names_in_order(), all);
                    }).empty());
        EXPECT_EQ(lastrec(), 206u);
        clear_indexes();
        EXPECT_TRUE(check("T", {"BYNAME"}).empty());
    }

    // Held open by another area: built anew in place, the other area's order reading the new tree.
    break_index();
    select(2);
    ASSERT_TRUE(use("T", shared_as("T2")));
    ASSERT_TRUE(add_index("BYNAME"));
    select(1);
    ASSERT_TRUE(add_index("BYNAME"));
    {
        const auto errors = errors_of([] { EXPECT_TRUE(seek(Value("Beata"))); });
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[1].sub_code, kIndexRebuilt);
        EXPECT_EQ(order_count(), 1);
        select(2);
        EXPECT_TRUE(errors_of([&] { EXPECT_EQ(names_in_order(), all); }).empty());
        select(1);
        EXPECT_TRUE(check("T", {"BYNAME"}).empty());
    }

    // Its header gone as well (the file cut short while both have it open): refused, saying why, and nothing is
    // presented as found.
    clear_indexes();
    select(2);
    clear_indexes();
    break_index();
    ASSERT_TRUE(add_index("BYNAME"));
    select(1);
    ASSERT_TRUE(add_index("BYNAME"));
    std::filesystem::resize_file(host("BYNAME.NTX"), 4);
    std::optional<ErrorInfo> refused;
    const auto errors = errors_of([&] {
        try {
            seek(Value("Beata"));
        } catch (const RuntimeError& e) {
            refused = e.info();
        }
    });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->gen_code, gen::kCorruption);
    EXPECT_FALSE(refused->can_default);
    EXPECT_EQ(refused->filename, "BYNAME.NTX");
    EXPECT_NE(refused->description.find("przy następnym otwarciu zbioru"), std::string::npos);
    EXPECT_NE(refused->description.find("(inne stanowisko ma indeks otwarty)"), std::string::npos)
        << refused->description;
    EXPECT_EQ(order_count(), 0);
    EXPECT_FALSE(found());
    EXPECT_EQ(lastrec(), 206u);
    EXPECT_FALSE(check("T", {"BYNAME"}).empty());
}

// An index whose header reads well but whose pages lie (an entry of a record past the table's end, two entries
// out of order): the walk that meets the lie says so, the order is rebuilt (in place, another area holding it open
// or not) and the walk goes on over every record, none skipped.
TEST_F(IndexTest, AWalkMeetingAnIndexThatLiesRebuildsItAndSkipsNothing) {
    std::vector<std::string> all{"Adam", "Ądam", "Beata", "Łukasz", "Zenon", "adam"};
    for (int i = 0; i < 200; ++i) {
        all.push_back("zz" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i));
        add(all.back(), i);
    }
    unlock();
    // The first leaf below the root (which the open reads) as the file holds it: the place of each of its items.
    auto items = [&] {
        std::ifstream f(host("BYNAME.NTX"), std::ios::binary);
        auto u32 = [&f](uint32_t at) {
            unsigned char b[4];
            f.seekg(at);
            f.read(reinterpret_cast<char*>(b), 4);
            return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
        };
        auto item = [&](uint32_t page, int i) { return page + (u32(page + 2 + 2 * i) & 0xFFFF); };
        const uint32_t leaf = u32(item(u32(4), 0));
        std::vector<uint32_t> at;
        for (int i = 0; i < 6; ++i) at.push_back(item(leaf, i));
        return at;
    };
    struct Case {
        const char* what;
        std::function<void(std::fstream&, const std::vector<uint32_t>&)> lie;
    } cases[] = {
        {"an entry past the end",
         [](std::fstream& f, const std::vector<uint32_t>& at) {
             f.seekp(at[2] + 4);
             f.write("\x39\x30\0\0", 4);  // record 12345
         }},
        {"entries out of order",
         [](std::fstream& f, const std::vector<uint32_t>& at) {
             const size_t item = 8 + 10;
             std::string one(item, '\0'), three(item, '\0');
             f.seekg(at[1]);
             f.read(one.data(), item);
             f.seekg(at[3]);
             f.read(three.data(), item);
             f.seekp(at[1]);
             f.write(three.data(), item);
             f.seekp(at[3]);
             f.write(one.data(), item);
         }},
    };
    for (const Case& c : cases) {
        for (const bool held_elsewhere : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (held_elsewhere ? ", held open by another area" : ""));
            select(1);
            ASSERT_TRUE(create_index("BYNAME", layout("NAME")));
            clear_indexes();
            {
                std::fstream f(host("BYNAME.NTX"), std::ios::in | std::ios::out | std::ios::binary);
                c.lie(f, items());
            }
            ASSERT_FALSE(check("T", {"BYNAME"}).empty());
            if (held_elsewhere) {
                select(2);
                ASSERT_TRUE(use("T", shared_as("T2")));
                ASSERT_TRUE(add_index("BYNAME"));
                select(1);
            }
            ASSERT_TRUE(add_index("BYNAME"));
            std::vector<std::string> walked;
            const auto errors = errors_of([&] { walked = names_in_order(); });
            EXPECT_EQ(walked, all);
            ASSERT_EQ(errors.size(), 2u);
            EXPECT_EQ(errors[0].sub_code, kBrokenIndex);
            EXPECT_EQ(errors[1].description, "Indeks BYNAME.NTX był uszkodzony;został odbudowany");
            clear_indexes();
            if (held_elsewhere) close(2);
            select(1);
            EXPECT_EQ(check("T", {"BYNAME"}), std::vector<std::string>{});
        }
    }
}

// Changes that touch a key's fields, a FOR condition's, both or neither: every order holds every record under the
// key it has now, whether its fields were known (plain field, pure functions) or not (LOWER).
TEST_F(DbfTest, OrdersFollowChangesWhicheverFieldsTheyTouch) {
    struct Rec {
        std::string code, name, kind, note;
        double sum;
    };
    std::vector<Rec> model{{"C01", "bcde", "A", "", 10}, {"C02", "cdef", "B", "", 5},
                           {"C03", "defg", "A", "", -1}, {"C04", "efgh", "B", "", 0}};
    ASSERT_TRUE(create("T", {{"CODE", 'C', 3, 0}, {"NAME", 'C', 4, 0}, {"KIND", 'C', 1, 0}, {"SUM", 'N', 8, 2},
                             {"NOTE", 'C', 5, 0}}));
    ASSERT_TRUE(use("T", OpenOptions{.exclusive = true, .read_only = false, .alias = ""}));
    for (const Rec& r : model) {
        ASSERT_TRUE(append());
        put("CODE", Value(r.code));
        put("NAME", Value(r.name));
        put("KIND", Value(r.kind));
        put("SUM", Value::number(r.sum, 2));
    }
    IndexPlan by_code;
    by_code.key = compile("CODE");
    IndexPlan by_kind;
    by_kind.key = compile("KIND + UPPER(NAME)");
    by_kind.for_cond = compile("SUM >= 0");
    IndexPlan by_lower;
    by_lower.key = compile("LOWER(NAME)");
    ASSERT_TRUE(create_index("BYCODE", by_code));
    ASSERT_TRUE(create_index("BYKIND", by_kind));
    ASSERT_TRUE(create_index("BYLOWER", by_lower));
    close();

    // Each order: its key of a record, and whether it holds the record.
    auto upper = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    const std::vector<std::function<std::optional<std::string>(const Rec&)>> keys{
        [](const Rec& r) { return std::optional<std::string>(r.code); },
        [&](const Rec& r) { return r.sum >= 0 ? std::optional<std::string>(r.kind + upper(r.name)) : std::nullopt; },
        [](const Rec& r) { return std::optional<std::string>(r.name); },
    };

    struct Case {
        const char* what;
        uint32_t rec;
        std::vector<std::pair<std::string, Value>> puts;
    };
    const std::vector<Case> cases{
        {"a field no order reads", 1, {{"NOTE", Value("x")}}},
        {"the plain key", 2, {{"CODE", Value("C09")}}},
        {"the FOR field, leaving", 1, {{"SUM", Value::number(-5, 2)}}},
        {"the FOR field, entering", 3, {{"SUM", Value::number(7, 2)}}},
        {"the FOR field, staying in", 2, {{"SUM", Value::number(6, 2)}}},
        {"the expression's first field", 4, {{"KIND", Value("C")}}},
        {"a field inside a call", 2, {{"NAME", Value("aaaa")}}},
        {"a key field given its own value", 3, {{"CODE", Value("C03")}}},
        {"a key field changed and changed back", 1, {{"CODE", Value("C07")}, {"CODE", Value("C01")}}},
        {"several at once", 4,
         {{"CODE", Value("C00")}, {"NAME", Value("zzzz")}, {"SUM", Value::number(-2, 2)}, {"NOTE", Value("y")}}},
        {"out of the FOR and back, the key changed", 4,
         {{"SUM", Value::number(3, 2)}, {"KIND", Value("A")}, {"NAME", Value("abab")}}},
    };
    for (const bool exclusive : {false, true}) {
        for (const Case& c : cases) {
            const std::string label = std::string(c.what) + (exclusive ? ", exclusive" : ", shared");
            ASSERT_TRUE(use("T", OpenOptions{.exclusive = exclusive, .read_only = false, .alias = ""})) << label;
            for (const char* f : {"BYCODE", "BYKIND", "BYLOWER"}) ASSERT_TRUE(add_index(f)) << label;
            set_order(0);
            go_to(c.rec);
            ASSERT_TRUE(rlock()) << label;
            Rec& r = model[c.rec - 1];
            for (const auto& [field, value] : c.puts) {
                put(field, value);
                if (field == "CODE") r.code = value.text();
                if (field == "NAME") r.name = value.text();
                if (field == "KIND") r.kind = value.text();
                if (field == "NOTE") r.note = value.text();
                if (field == "SUM") r.sum = value.num();
            }
            unlock();
            for (size_t o = 0; o < keys.size(); ++o) {
                set_order(static_cast<int>(o) + 1);
                std::vector<std::pair<std::string, uint32_t>> want;
                for (uint32_t n = 1; n <= model.size(); ++n) {
                    const auto key = keys[o](model[n - 1]);
                    if (!key) continue;
                    want.emplace_back(*key, n);
                    EXPECT_TRUE(seek(Value(*key))) << label << ", order " << o + 1 << ", record " << n;
                    EXPECT_EQ(recno(), n) << label << ", order " << o + 1;
                }
                std::sort(want.begin(), want.end());
                std::vector<uint32_t> want_recs, walked;
                for (const auto& w : want) want_recs.push_back(w.second);
                for (go_top(); !eof(); skip()) walked.push_back(recno());
                EXPECT_EQ(walked, want_recs) << label << ", order " << o + 1;
            }
            close();
            EXPECT_EQ(check("T", {"BYCODE", "BYKIND", "BYLOWER"}), std::vector<std::string>{}) << label;
        }
    }
}

// Keys that join character fields and DTOS of date fields are built from the record's bytes rather than evaluated:
// after appends and changes of every such field (a date emptied, a text shortened) each order must hold what
// evaluating its key gives, which the check computes on its own.
TEST_F(DbfTest, KeysJoiningFieldsHoldWhatTheirExpressionsGive) {
    ASSERT_TRUE(create("K", {{"A", 'C', 4, 0}, {"D", 'D', 8, 0}, {"B", 'C', 3, 0}, {"N", 'N', 5, 0}}));
    ASSERT_TRUE(use("K", OpenOptions{.exclusive = true, .read_only = false, .alias = ""}));
    const std::vector<std::pair<std::string, bool>> keys{{"FIELD->A+DTOS(FIELD->D)+FIELD->B", false},
                                                         {"B+A", false},
                                                         {"DTOS(D)", true},
                                                         {"A+STR(N,5)", false}};
    std::vector<std::string> names;
    for (size_t i = 0; i < keys.size(); ++i) {
        IndexPlan plan;
        plan.key = compile(keys[i].first);
        plan.descend = keys[i].second;
        names.push_back("K" + std::to_string(i + 1));
        ASSERT_TRUE(create_index(names.back(), plan)) << keys[i].first;
    }
    ASSERT_TRUE(use("K", OpenOptions{.exclusive = true, .read_only = false, .alias = ""}));
    for (const std::string& n : names) ASSERT_TRUE(add_index(n));
    set_order(1);
    const Date day = Date::from_ymd(2024, 3, 15);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(append());
        put("A", Value(std::string(1, static_cast<char>('a' + i)) + "b"));
        if (i % 2 == 0) put("D", Value(Date::from_ymd(2024, 1 + i, 10 + i)));
        put("B", Value(i % 3 ? "xy" : ""));
        put("N", Value::number(i * 7, 0));
    }
    go_to(3);
    put("D", Value(Date()));
    put("A", Value("q"));
    go_to(2);
    put("D", Value(day));
    put("B", Value("zzz"));
    go_to(5);
    put("A", Value("abcd"));
    go_top();
    EXPECT_TRUE(seek(Value("bb  20240315zzz")));
    EXPECT_EQ(recno(), 2u);
    close();
    EXPECT_EQ(check("K", names), std::vector<std::string>{});
}

}  // namespace
}  // namespace vk::dbf::testing

namespace vk::dbf::testing {
namespace {

// A write to an index that fails (a full disk) is the program's write error naming the index, raised to the
// error handler like a failed record write, in every operation that brings an order up to date: never an
// exception that ends the program.
TEST_F(IndexTest, AFailedIndexWriteIsRaisedAsAWriteError) {
    ASSERT_TRUE(create_index("BYNAME", layout("NAME")));
    struct stat index {};
    ASSERT_EQ(::stat(host("BYNAME.NTX").c_str(), &index), 0);
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"a key changed", [] {
             go_to(2);
             put("NAME", Value("Xawery"));
             go_to(1);
         }},
        {"a record appended", [] { append(); }},
        {"a commit", [] {
             go_to(3);
             put("NAME", Value("Ela"));
             commit();
         }},
        {"an order cleared", [] {
             go_to(4);
             put("NAME", Value("Ola"));
             clear_indexes();
         }},
        {"a close", [] {
             go_to(5);
             put("NAME", Value("Iza"));
             close();
         }},
    };
    for (const auto& [what, operation] : cases) {
        SCOPED_TRACE(what);
        if (used()) close();
        ASSERT_TRUE(use("T", shared_as("")));
        ASSERT_TRUE(add_index("BYNAME"));
        ASSERT_TRUE(flock());
        set_change_watch([&](int fd, uint64_t, int64_t, int64_t length, bool, const char*) {
            struct stat st {};
            return length > 0 && fstat(fd, &st) == 0 && st.st_ino == index.st_ino ? 39 : 0;
        });
        const auto errors = errors_of(operation);
        set_change_watch({});
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.front().gen_code, gen::kWrite);
        EXPECT_NE(errors.front().filename.find("BYNAME"), std::string::npos) << errors.front().filename;
    }
}

}  // namespace
}  // namespace vk::dbf::testing
