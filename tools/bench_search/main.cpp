// The search dialog over a table of 100,000 cards, beside hand-written C++ selecting the same records with the
// table engine in the same run: a search on an indexed field (a seek and the WHILE) and one by a wildcard name
// (a scan with the FOR). Prints the median of five runs of each and the ratio (run by hand, never in the tests):
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build build/bench
//   --target bench_search && build/bench/tools/bench_search/bench_search [directory]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../bench_support.h"
#include "../tool_args.h"
#include "app_init.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "screen/drop_downs.h"
#include "screen/form_reader.h"
#include "screen/search_dialog.h"
#include "startup/alert_by_name.h"

namespace {

using namespace vk;
using bench::seconds;

// The record count also bounds the scrambled name numbers, so each name number stays within eight
// digits.
constexpr uint32_t kCards = 100000;

// Builds KARTY in area 1. It is created and filled exclusively, K1 (NRINW) and K2 (UPPER(NAZWA))
// are built, and then the table is reopened shared with both indexes and order 1 active.
void make_table() {
    dbf::select(1);
    dbf::create("\\KARTY.DBF", {{"NRINW", 'C', 11, 0}, {"NAZWA", 'C', 40, 0}});
    dbf::use("\\KARTY.DBF", {.exclusive = true, .alias = "KARTY"});
    char code[16];
    for (uint32_t i = 0; i < kCards; ++i) {
        dbf::append();
        // Record i gets a ten-digit code, for example 0000050000 for i = 50000. The field holds 11
        // characters, so the search bounds carry a trailing space.
        std::snprintf(code, sizeof code, "%010u", i);
        dbf::put(1, Value(std::string(code)));
        // Multiplying by 2654435761 (mod 2^32), then reducing by kCards, scatters the name numbers
        // away from the code order. For example, i = 1 gives 35761, so the name is "Środek trwały
        // 00035761".
        std::snprintf(code, sizeof code, "%08u", (i * 2654435761u) % kCards);
        dbf::put(2, Value("Środek trwały " + std::string(code)));
    }
    dbf::commit();
    for (const char* key : {"NRINW", "UPPER(NAZWA)"}) {
        dbf::IndexPlan plan;
        plan.key = dbf::compile(key);
        dbf::create_index(std::string("\\") + (key[0] == 'N' ? "K1" : "K2") + ".NTX", plan);
    }
    // Shared from here on, as the search on a copy opens the table a second time.
    dbf::use("\\KARTY.DBF", {.exclusive = false, .alias = "KARTY"});
    // Order 1 is K1 (NRINW) and order 2 is K2 (UPPER(NAZWA)). The descriptions in Form::dialog and
    // the seek in by_hand rely on these numbers.
    dbf::add_index("\\K1.NTX");
    dbf::add_index("\\K2.NTX");
    dbf::set_order(1);
}

// Holds the three field values behind shared pointers, so the dialog's fields read whatever the
// caller sets. A copied Form shares these holders with its source.
struct Form {
    bool on_copy = false;
    std::shared_ptr<Value> from = std::make_shared<Value>(), to = std::make_shared<Value>(),
                           name = std::make_shared<Value>();
    // Binds rows 0–2 to from, to and name. The descriptions make the first two a range on NRINW
    // under order 1 and the third a NAZWA search under order 2. It has one order choice ("Numer")
    // and two browse columns.
    screen::SearchDialog dialog() const {
        screen::SearchDialog d;
        auto get = [](const std::shared_ptr<Value>& v, int row) {
            return screen::ALERTGET(startup::holder_block(v), "POLE", "", {}, {}, Value("Pole: "), {}, {}, {}, row, 10)->self();
        };
        d.fields = Value::make_array({get(from, 0), get(to, 1), get(name, 2)});
        auto desc = [](const char* e, int order, bool range) {
            return Value::make_array({Value(e), Value(order), Value(range), Value(1)});
        };
        d.descriptions = Value::make_array({desc("NRINW", 1, true), desc("NRINW", 1, false), desc("NAZWA", 2, false)});
        Value list = screen::DDARNEW(Value(1));
        screen::DDARADD(list, Value("Numer"), Value("N"));
        d.orders = list;
        d.order_keys = Value::make_array({Value("NRINW")});
        d.columns = Value::make_array({Value::make_array({Value("Numer"), Value("NRINW")}),
                                       Value::make_array({Value("Nazwa"), Value("NAZWA")})});
        d.on_copy = on_copy;
        return d;
    }
};

// One run of the dialog: the form is confirmed once (its values already set), the browse takes the first row.
double dialog_run(const Form& form, uint32_t& chosen) {
    auto script = std::make_unique<term::ScriptedBackend>();
    script->add_keys("Enter\n");
    term::set_backend(std::move(script));
    int forms = 0;
    // MYALERT answers 1 only to the first call whose second argument is an array, which confirms
    // the form once. Every later call gets 0.
    registry().add("MYALERT", [&forms](Args a) { return Value(arg(a, 1).is_array() && forms++ == 0 ? 1 : 0); });
    // Each run starts from the top, so the recno read afterwards is where the dialog's browse
    // stopped.
    dbf::go_top();
    const double t = seconds([&] { screen::SZUKAJ_OG(form.dialog()); });
    chosen = dbf::recno();
    return t;
}

// The hand-written selection: the same temporary index built with C++ conditions over the fields.
double by_hand(bool seek, uint32_t& count) {
    // After the temporary index is dropped, the table's indexes are reopened in this order, so
    // order 1 stays NRINW for the next run.
    const std::vector<std::string> files = {"\\K1.NTX", "\\K2.NTX"};
    const double t = seconds([&] {
        dbf::IndexPlan plan;
        plan.key = dbf::compile("NRINW");
        if (seek) {
            dbf::set_order(1);
            // This is a soft seek to the first code at or above 0000050000. With rest set, the
            // index runs from there while the WHILE holds, ending at 0000050999, so it takes 1000
            // records.
            dbf::seek(Value("0000050000"), true);
            plan.rest = true;
            plan.while_cond = {".T.", [] { return Value(dbf::get(1).text() <= "0000050999 "); }};
        } else {
            dbf::go_top();
            plan.for_cond = {".T.", [] {
                                 // The FOR tests every record for 12345 in the upper-cased name,
                                 // matching the dialog's *12345* pattern.
                                 return Value(text::upper(dbf::get(2).text()).find("12345") != std::string::npos);
                             }};
        }
        dbf::create_index("\\HAND.NTX", plan);
        count = 0;
        // The count of records the selection yields is printed beside the times.
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) ++count;
        dbf::clear_indexes();
        for (const std::string& f : files) dbf::add_index(f);
        dbf::erase_file("\\HAND.NTX");
    });
    return t;
}

// Returns the middle of the sorted copy; with five runs, that is the third.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

// work_directory makes the directory the drive root, so the "\\" paths in make_table and by_hand
// land inside it.
int main(int argc, char** argv) {
    const tool::Usage usage{"bench_search", "[DIRECTORY]",
                            "Times the search dialog over 100000 cards against hand-written selections, in\n"
                            "DIRECTORY (emptied first) or a temporary one."};
    const tool::Arguments args(argc, argv, usage, 1);
    const std::filesystem::path dir = bench::work_directory("vk_bench_search", args.text(1));
    register_all_functions();
    const double built = seconds(make_table);
    std::printf("table of %u cards built in %.2f s\n\n", kCards, built);

    Form indexed, wildcard, indexed_copy, wildcard_copy;
    *indexed.from = Value("0000050000 ");
    *indexed.to = Value("0000050999 ");
    *indexed.name = Value(std::string(40, ' '));
    *wildcard.from = Value(std::string(11, ' '));
    *wildcard.to = Value(std::string(11, ' '));
    *wildcard.name = Value(std::string("*12345*") + std::string(33, ' '));
    // Each copy takes its source's value holders, so the pair differs only in on_copy.
    for (auto [copy, of] : {std::pair{&indexed_copy, &indexed}, std::pair{&wildcard_copy, &wildcard}}) {
        *copy = *of;
        copy->on_copy = true;
    }

    struct Row {
        const char* name;
        const Form* form;
        bool seek;
    } rows[] = {{"indexed range (seek + WHILE)", &indexed, true},
                {"wildcard name (scan + FOR)", &wildcard, false},
                {"indexed range on a copy", &indexed_copy, true},
                {"wildcard name on a copy", &wildcard_copy, false}};
    std::printf("%-30s | %12s %12s %7s | %s\n", "search", "dialog", "by hand", "ratio", "records");
    for (const Row& r : rows) {
        std::vector<double> dialog, hand;
        uint32_t chosen = 0, count = 0;
        // Dialog and hand runs alternate five times. Each side's median is taken separately, and
        // the ratio is dialog ms over hand ms.
        for (int i = 0; i < 5; ++i) {
            dialog.push_back(dialog_run(*r.form, chosen));
            hand.push_back(by_hand(r.seek, count));
        }
        const double d = median(dialog) * 1e3, h = median(hand) * 1e3;
        std::printf("%-30s | %9.2f ms %9.2f ms %7.2f | %u (chosen record %u)\n", r.name, d, h, d / h, count, chosen);
    }
    // The tables are closed before the work directory is removed.
    dbf::close_all();
    std::filesystem::remove_all(dir);
    return 0;
}
