// The card register over N cards (by hand, never in the tests):
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/release --target bench_cards
//   build/release/tools/bench_cards/bench_cards [cards] [directory]
// Opens the asset workspace and runs the card register on the scripted terminal, goes to the last card (End) and
// back to the first (Home), and leaves; then looks cards up by name: the pick list of names opened on a name and
// one chosen, the asset picker's search by a typed name, and the register's search dialog by a name and by a name
// pattern. Prints the time of each (VK_BENCH_SCREENS=FILE records the screens).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../bench_support.h"
#include "../tool_args.h"
#include "app_init.h"
#include "assets/asset_workspace.h"
#include "assets/card_picker.h"
#include "assets/card_search.h"
#include "assets/module_params.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "startup/alert_by_name.h"
#include "startup/starter.h"
#include "startup/users.h"
#include "tables/opener.h"

namespace {

using namespace vk;
using bench::fill_table;
using bench::TimedScript;
using bench::wall_ms;


// Runs fn on the scripted terminal with the keys; the times of the waits, the start first.
std::vector<double> timed(const std::string& keys, const std::function<void()>& fn) {
    auto script = std::make_unique<TimedScript>();
    TimedScript* s = script.get();
    script->add_keys(keys);
    static int run = 0;
    if (const char* out = std::getenv("VK_BENCH_SCREENS"))  // to check the steps
        script->record_screens(std::string(out) + "." + std::to_string(++run));
    term::set_backend(std::move(script));
    const double start = wall_ms();
    try {
        fn();
    } catch (const term::InputExhausted&) {
    }
    std::vector<double> times{start};
    times.insert(times.end(), s->waits.begin(), s->waits.end());
    times.push_back(wall_ms());
    term::set_backend(std::make_unique<term::ScriptedBackend>());
    return times;
}

std::map<int, Value>& params() {
    static std::map<int, Value> p{{1, Value(false)}, {3, Value("202403")}, {6, Value("M")}, {21, Value("01")}};
    return p;
}

const char* const kWords[] = {"KOPARKA", "SPYCHARKA", "KOMPUTER", "DRUKARKA", "BIURKO", "REGAŁ", "SAMOCHÓD",
                              "SERWER", "TOKARKA", "FREZARKA", "WIERTARKA", "PRASA", "SUSZARKA", "MONITOR"};

// Two words spread over the cards, then the card's own number: every name is another card's only (a name
// shared by two cards would open a pick list waiting for a key).
std::string name_of(uint32_t i) {
    const uint32_t h = i * 2654435761u;
    char number[16];
    std::snprintf(number, sizeof number, "%07u", i);
    return std::string(kWords[h % 14]) + " " + kWords[(h / 14) % 14] + " " + number;
}

// Every 50th card is archived (liquidated in a past year): the card itself, or the one before it, is active.
uint32_t active(uint32_t card) {
    return card % 50 ? card : card - 1;
}

void build_tables(uint32_t n) {
    for (int t : assets::kWorkspaceTables) {
        tables::KORAOPEN(t, {}, "AP");
        tables::KORACLOSE(t);
    }
    fill_table("KST.DBF", [n] {
        char nr[16];
        for (uint32_t i = 1; i <= n; ++i) {
            std::snprintf(nr, sizeof nr, "%11u", i);
            dbf::append();
            dbf::put("ARCHIWUM", Value(i % 50 ? " " : "T"));
            dbf::put("NRINW", Value(std::string(nr)));
            dbf::put("GRUPA", Value("4910001"));
            dbf::put("NAZWA", Value(name_of(i)));
            dbf::put("DZIAL", Value(i % 3 ? "PROD" : "ADM"));
            dbf::put("OSOBA", Value("     1"));
            dbf::put("DATAP", Value(Date::from_ymd(2020, 1 + static_cast<int>(i % 12), 10)));
            dbf::put("DATAN", Value(Date::from_ymd(2020, 1 + static_cast<int>(i % 12), 10)));
            dbf::put("STAN", Value(" "));
            dbf::put("RODZAMK", Value("L"));
            dbf::put("RODZAMP", Value("L"));
            dbf::put("SEZON", Value(std::string(12, ' ')));
            dbf::put("POKAZ_AMP", Value(true));
        }
    });
    fill_table("ROCZ.DBF", [n] {
        char nr[16];
        for (uint32_t i = 1; i <= n; ++i) {
            std::snprintf(nr, sizeof nr, "%11u", i);
            dbf::append();
            dbf::put("NRINW", Value(std::string(nr)));
            dbf::put("ROK", Value("2024"));
            dbf::put("GRUPA", Value("4910001"));
            for (const char* f : {"W_PRZESZK", "W_PRZESZP", "W_BOK", "W_BOP"}) dbf::put(f, Value::number(1000, 2));
        }
    });
    for (int t : {96, 103}) {
        tables::KORAOPEN(t, {}, "API");
        tables::KORACLOSE(t);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const tool::Usage usage{"bench_cards", "[CARDS] [DIRECTORY]",
                            "Times the card register and the look-ups by name over CARDS cards (100000), in\n"
                            "DIRECTORY (emptied first) or a temporary one."};
    const tool::Arguments args(argc, argv, usage, 2);
    const auto n = static_cast<uint32_t>(args.number(1, "cards", 100'000));
    const std::filesystem::path dir = bench::work_directory("vk_bench_cards", args.text(2));
    std::filesystem::create_directories(dir / "TQ" / "INSTAL");  // where the workspace keeps its window settings
    register_all_functions();
    const assets::ParametersInMemory in_memory(params());
    startup::USER_SYSTEM(startup::kModuleNumber);
    startup::current_user().rights = std::string(25, '0');
    dbf::set_deleted_hidden(true);
    text::date_settings().format = "yyyy.mm.dd";
    vars().declare_public("PRNTR", Value(5));
    vars().declare_public("PRNTF", Value(5));

    call_by_name("DBFOPEN", startup::module_help_descriptor("DeZIR"), "APNC");  // the module's help table
    const double b0 = wall_ms();
    build_tables(n);
    std::printf("cards %u: tables built in %.0f ms\n", n, wall_ms() - b0);

    // The register: open, End (the last card), Home, then Esc leaves it and the workspace.
    const std::vector<double> reg = timed("End\nHome\nEsc\nEsc\n", [] {
        if (assets::UST_EWIST()) assets::STEWID(assets::CardKind::Active);
        tables::KORACLOSEALL({std::begin(assets::kWorkspaceTables), std::end(assets::kWorkspaceTables)});
    });
    std::printf("%-44s %10s   (%zu waits)\n", "", "ms", reg.size() - 2);
    if (reg.size() >= 4) {
        std::printf("%-44s %10.1f\n", "open the workspace and the card register", reg[1] - reg[0]);
        std::printf("%-44s %10.1f\n", "End: to the last card", reg[2] - reg[1]);
        std::printf("%-44s %10.1f\n", "Home: back to the first card", reg[3] - reg[2]);
    }

    // Searches by name, with the workspace's tables open.
    tables::KORAOPENALL({std::begin(assets::kWorkspaceTables), std::end(assets::kWorkspaceTables)}, "A");
    const std::string wanted = name_of(active(n / 2 + 1)).substr(0, 12);
    const auto held = std::make_shared<Value>(Value(wanted + std::string(55 - wanted.size(), ' ')));
    const Value field = startup::alert_get(held, {.picture = "@K!"});
    const std::vector<double> list = timed("Enter\n", [&] { assets::ZKSTNAZWA(field, Value(" ")); });
    std::printf("%-44s %10.1f\n", "name pick list opened on a name, one chosen", list.back() - list.front());

    const auto number = std::make_shared<Value>(Value(std::string(11, ' ')));
    const Value gets = Value::make_array({startup::alert_get(number, {}), field});
    constexpr int kLookups = 1000;
    const double s0 = wall_ms();
    int found = 0;
    for (int i = 0; i < kLookups; ++i) {
        *held = Value(name_of(active(static_cast<uint32_t>(i) * 97 % n + 1)));
        found += assets::SPRNAZW(gets, "valid") ? 1 : 0;
    }
    std::printf("%-44s %10.3f   (%d of %d found)\n", "picker's search by a typed name, each", (wall_ms() - s0) / kLookups,
                found, kLookups);
    // The register's search dialog ("Szukaj"): the name typed into its third field, the form accepted; the time
    // from the acceptance to the card found (a seek on the name order), and for a pattern (a scan of every card,
    // the matching ones listed and the first taken).
    auto search = [](const std::string& typed, const char* after) {
        {
            dbf::AreaScope kst(103);
            dbf::go_top();
        }
        const std::vector<double> t = timed("Down\nDown\n\"" + text::cp852_to_utf8(typed) + "\"\nPgDn\n" + after,
                                            [] { assets::SZUKST(assets::CardKind::Active); });
        dbf::AreaScope kst(103);
        return std::pair{t, text::cp852_to_utf8(text::rtrim(dbf::get("NAZWA").text_or()))};
    };
    {
        const auto [t, found] = search(name_of(active(n / 2 + 1)), "");
        std::printf("%-44s %10.1f   (%s)\n", "search dialog by a name (seek)", t.back() - t[t.size() - 2],
                    found.c_str());
    }
    {
        const auto [t, found] = search("*KOPARKA 00*", "Enter\n");
        std::printf("%-44s %10.1f   (%s)\n", "search dialog by a name pattern (scan, list)",
                    t[t.size() - 2] - t[t.size() - 3], found.c_str());
    }
    tables::KORACLOSEALL({std::begin(assets::kWorkspaceTables), std::end(assets::kWorkspaceTables)});
    std::filesystem::remove_all(dir);
    return 0;
}
