// A register over an indexed table of 100,000 and then 1,000,000 records, driven by the scripted terminal:
// open, PgDn x10, End, Home, PgUp; without a scope, then with a prefix scope over half the table. Prints the
// time of each step and the ratio of the large table's time to the small one's (run by hand, never in the
// tests):
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build build/bench
//   --target bench_register build/bench/tools/bench_register/bench_register [directory]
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
#include "platform/vars/variables.h"
#include "screen/register_engine.h"
#include "startup/users.h"

namespace {

using namespace vk;
using bench::TimedScript;
using bench::wall_ms;


// One label per wait for a key that TimedScript records: the open, then ten PgDn, End, Home and
// PgUp. Handling the final Esc is not timed.
const char* const kSteps[] = {"open",   "PgDn 1", "PgDn 2", "PgDn 3",  "PgDn 4", "PgDn 5", "PgDn 6",
                              "PgDn 7", "PgDn 8", "PgDn 9", "PgDn 10", "End",    "Home",   "PgUp"};
// 14 steps, the length of each run's result.
constexpr size_t kStepCount = sizeof kSteps / sizeof kSteps[0];

// Area 1 is closed first, so the previous table is released before the next size is created.
void make_table(const std::string& name, uint32_t records) {
    dbf::select(1);
    dbf::close();
    const std::string dbf_path = "\\" + name + ".DBF";
    dbf::create(dbf_path, {{"GRUPA", 'C', 4, 0}, {"KOD", 'C', 8, 0}, {"NAZWA", 'C', 30, 0}});
    dbf::use(dbf_path, {.exclusive = true, .read_only = false, .alias = "REG"});
    char code[16];
    for (uint32_t i = 0; i < records; ++i) {
        dbf::append();
        // GRUPA alternates by record, so the prefix 0001 covers half the records.
        dbf::put(1, Value(i % 2 ? "0001" : "0000"));
        // KOD comes from i through a 32-bit product that wraps before the modulo, so it is not i
        // itself and always stays below records.
        std::snprintf(code, sizeof code, "%08u", (i * 2654435761u) % records);
        dbf::put(2, Value(std::string(code)));
        dbf::put(3, Value("Środek trwały " + std::string(code)));
    }
    dbf::commit();
    dbf::IndexPlan plan;
    // Ordering by GRUPA first keeps all 0001 records together in key order.
    plan.key = dbf::compile("GRUPA+KOD");
    dbf::create_index("\\" + name + ".NTX", plan);
}

std::vector<double> run_once(const Value& scope) {
    auto script = std::make_unique<TimedScript>();
    TimedScript* timed = script.get();
    script->add_keys("PgDn\nPgDn\nPgDn\nPgDn\nPgDn\nPgDn\nPgDn\nPgDn\nPgDn\nPgDn\nEnd\nHome\nPgUp\nEsc\n");
    term::set_backend(std::move(script));
    screen::RegisterOptions reg;
    reg.top = 3;
    reg.bottom = 21;
    reg.right = 78;
    reg.area = Value(1);
    reg.scope = scope;
    reg.name = "BENCH";
    // The first step runs from before go_top to the first wait, so it includes opening the
    // register.
    const double start = wall_ms();
    dbf::go_top();
    screen::run_register(reg);
    std::vector<double> steps;
    double before = start;
    for (const double w : timed->waits) {
        steps.push_back(w - before);
        before = w;
    }
    // A run with fewer waits is padded with zeros, and extra waits are dropped.
    steps.resize(kStepCount);
    // A fresh scripted backend releases the TimedScript whose waits were just read.
    term::set_backend(std::make_unique<term::ScriptedBackend>());
    return steps;
}

// The median of five runs, step by step.
std::vector<double> run(const Value& scope) {
    std::vector<std::vector<double>> runs;
    for (int i = 0; i < 5; ++i) runs.push_back(run_once(scope));
    std::vector<double> median(kStepCount);
    for (size_t s = 0; s < kStepCount; ++s) {
        std::vector<double> v;
        for (const auto& r : runs) v.push_back(r[s]);
        std::sort(v.begin(), v.end());
        // v.size()/2 is 2, the third of the five sorted times.
        median[s] = v[v.size() / 2];
    }
    return median;
}

}  // namespace

int main(int argc, char** argv) {
    const tool::Usage usage{"bench_register", "[DIRECTORY]",
                            "Times a register over 100000 and 1000000 records, in DIRECTORY (emptied first) or a\n"
                            "temporary one."};
    const tool::Arguments args(argc, argv, usage, 1);
    const std::filesystem::path dir = bench::work_directory("vk_bench_register", args.text(1));
    register_all_functions();
    dbf::set_deleted_hidden(true);
    startup::USER_SYSTEM(14);
    startup::current_user().rights = std::string(25, '0');
    vars().declare_public("PRNPRZER", Value(0));
    screen::RegisterHandlers h;
    // Each row shows GRUPA and KOD followed by the name, so the screens show the order of the
    // index.
    h.display = [](int row, const std::string&, bool, Value&) {
        term::write_at(row, 1, dbf::get(1).text() + dbf::get(2).text() + " " + dbf::get(3).text());
    };
    h.header = [](Value&) { term::write_at(2, 0, "Rejestr"); };
    h.start = [](const std::string&, Value&) {};
    screen::register_handlers("BENCH", h);

    const Value prefix = block_of([](Args) { return Value("0001"); });
    struct Result {
        std::vector<double> none, scoped, stepped;
    } results[2];
    const uint32_t sizes[2] = {100000, 1000000};
    for (int i = 0; i < 2; ++i) {
        const double t = wall_ms();
        make_table("BENCH" + std::to_string(i), sizes[i]);
        std::printf("table of %u records built in %.0f ms\n", sizes[i], wall_ms() - t);
        // The runs without a scope come first for both sizes and use an empty Value as the scope.
        results[i].none = run(Value());
        results[i].scoped = run(prefix);
        // The peer: the same scope with the conjunction switch on, where End walks the scope step by step.
        screen::SETCONJ(true);
        results[i].stepped = run(prefix);
        // The switch is turned off again, so the next size's none and scoped runs run without it.
        screen::SETCONJ(false);
    }
    std::printf("\n%-8s | %12s %12s %6s | %12s %12s %6s\n", "step", "100k none", "1M none", "ratio",
                "100k half", "1M half", "ratio");
    for (size_t s = 0; s < kStepCount; ++s)
        std::printf("%-8s | %9.3f ms %9.3f ms %6.2f | %9.3f ms %9.3f ms %6.2f\n", kSteps[s],
                    results[0].none[s], results[1].none[s], results[1].none[s] / results[0].none[s],
                    results[0].scoped[s], results[1].scoped[s], results[1].scoped[s] / results[0].scoped[s]);
    // Index 11 is "End" in kSteps.
    const size_t end = 11;
    std::printf(
        "%-8s | %9.3f ms %9.3f ms %6.2f   (End walking the half scope step by step, for comparison)\n",
        "End walk", results[0].stepped[end], results[1].stepped[end],
        results[1].stepped[end] / results[0].stepped[end]);
    dbf::close_all();
    // The work directory is removed even when it was given on the command line.
    std::filesystem::remove_all(dir);
    return 0;
}
