// The opening-balance printout (book and tax, itemised) of N cards with their yearly rows into a print
// file, against a plain C++ loop in the same run that reads the same rows in the same order, seeks each card and
// writes lines of the same width (by hand, never in the tests):
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/release --target bench_reports
//   build/release/tools/bench_reports/bench_reports [cards] [directory]
// The report is timed from the range's confirmation to the close of the print file. A ratio of the report's
// time to the loop's of 3 or less meets the goal.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "../bench_support.h"
#include "app_init.h"
#include "assets/module_params.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/backend.h"
#include "platform/term/print_stream.h"
#include "printing/print_target.h"
#include "reports/opening_balance.h"
#include "tables/opener.h"

namespace {

using namespace vk;
using bench::fill_table;
using bench::seconds;

Value money(double v) { return Value::number(v, 2); }

std::map<int, Value>& params() {
    static std::map<int, Value> p{{1, Value(true)}, {3, Value("202403")}, {21, Value("01")}, {30, Value(true)},
                                  {31, Value(" ")}};
    return p;
}

void stand_ins() {
    registry().add("MYALERT", [](Args a) {
        std::fprintf(stderr, "%s\n", arg(a, 0).text_or().c_str());
        return Value(1);
    });
}

void build_tables(uint32_t n) {
    for (int t : {96, 103, 104}) {
        tables::KORAOPEN(t, {}, "AP");
        tables::KORACLOSE(t);
    }
    static const char* const kGroups[] = {"1010001", "4870001", "7420001", "8030001", "W000001"};
    fill_table("KRST.DBF", [] {
        for (const char* g : kGroups) {
            dbf::append();
            dbf::put("GRUPA", Value(g));
            dbf::put("NAZWA", Value(std::string("Grupa ") + g));
        }
    });
    auto nrinw = [](uint32_t i) {
        char s[16];
        std::snprintf(s, sizeof s, "%11u", i);
        return std::string(s);
    };
    fill_table("KST.DBF", [&] {
        for (uint32_t i = 1; i <= n; ++i) {
            dbf::append();
            dbf::put("ARCHIWUM", Value(" "));
            dbf::put("NRINW", Value(nrinw(i)));
            dbf::put("GRUPA", Value(kGroups[i % 5]));
            dbf::put("NAZWA", Value("Środek trwały numer " + std::to_string(i)));
            dbf::put("DATAP", Value(Date::from_ymd(2020, 1 + static_cast<int>(i % 12), 10)));
        }
    });
    fill_table("ROCZ.DBF", [&] {
        for (uint32_t i = 1; i <= n; ++i)
            for (const char* year : {"2023", "2024"}) {
                dbf::append();
                dbf::put("NRINW", Value(nrinw(i)));
                dbf::put("ROK", Value(year));
                dbf::put("GRUPA", Value(kGroups[i % 5]));
                dbf::put("RODZAMK", Value("L"));
                dbf::put("RODZAMP", Value("D"));
                dbf::put("STAWKAK", money(10));
                dbf::put("STAWKAP", money(20));
                dbf::put("WSPOLCZK", money(1));
                dbf::put("WSPOLCZP", money(2));
                dbf::put("W_PRZESZK", money(1000 + i % 5000));
                dbf::put("W_PRZESZP", money(1000 + i % 5000));
                dbf::put("UM_PRZESZK", money(i % 700));
                dbf::put("UM_PRZESZP", money(i % 900));
            }
    });
    for (int t : {96, 103, 104}) {
        tables::KORAOPEN(t, {}, "API");
        tables::KORACLOSE(t);
    }
}

// The same rows read in the report's order, each card sought, two lines of 174 characters written per row.
uint32_t plain_loop(const std::filesystem::path& out_path) {
    std::ofstream out(out_path, std::ios::binary);
    const int kst = dbf::area_of("KST"), rocz = dbf::area_of("ROCZ");
    dbf::select(kst);
    dbf::set_order(6);
    dbf::select(rocz);
    dbf::set_order(2);
    uint32_t rows = 0;
    char line[256];
    for (dbf::seek(Value("2024"), true); !dbf::eof() && dbf::get("ROK").text_or() == "2024"; dbf::skip(1)) {
        const std::string number = dbf::get("NRINW").text_or();
        std::string name;
        {
            dbf::AreaScope k(kst);
            dbf::seek(Value(number));
            name = dbf::get("NAZWA").text_or();
        }
        for (const char* side : {"K", "P"}) {
            const double v = dbf::get(std::string("W_PRZESZ") + side).num_or(0);
            const double u = dbf::get(std::string("UM_PRZESZ") + side).num_or(0);
            std::snprintf(line, sizeof line, "%4u %-8s %-11s %-55s %-11s %1s %8.2f %8.2f %16.2f %16.2f %16.2f %9.2f\r\n",
                          rows + 1, dbf::get("GRUPA").text_or().c_str(), number.c_str(), name.c_str(), side,
                          dbf::get(std::string("RODZAM") + side).text_or().c_str(),
                          dbf::get(std::string("STAWKA") + side).num_or(0),
                          dbf::get(std::string("WSPOLCZ") + side).num_or(0), v, u, v - u, v == 0 ? 0 : u * 100 / v);
            out << line;
        }
        ++rows;
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    const uint32_t n = argc > 1 ? static_cast<uint32_t>(std::stoul(argv[1])) : 100'000;
    const std::filesystem::path dir = bench::work_directory("vk_bench_reports", argc > 2 ? argv[2] : nullptr);
    register_all_functions();
    stand_ins();
    const assets::ParametersInMemory in_memory(params());
    // No keys: the report's looks for Esc between pages find none.
    auto quiet = std::make_unique<term::ScriptedBackend>();
    quiet->on_exhausted([] {});
    term::set_backend(std::move(quiet));
    os::change_dir("\\");
    dbf::set_deleted_hidden(true);

    const double build = seconds([n] { build_tables(n); });
    tables::KORAOPENALL({104, 103, 96});
    reports::OpeningBalanceRange range;
    range.year = "2024";
    range.kind = 3;
    int printed = 0;
    const double report = seconds([&] {
        printing::USTAW_SETPRN("BO");
        printed = reports::print_opening_balance(range, false);
        term::print_close();
    });
    uint32_t rows = 0;
    const double loop = seconds([&] { rows = plain_loop(dir / "plain.txt"); });
    tables::KORACLOSEALL({104, 103, 96});
    std::printf("cards %u (built in %.2f s): report printed %d rows, %ju bytes; loop %u rows, %ju bytes\n", n, build,
                printed, static_cast<uintmax_t>(std::filesystem::file_size(os::to_host("BO.PRN"))), rows,
                static_cast<uintmax_t>(std::filesystem::file_size(dir / "plain.txt")));
    std::printf("%-24s %10s %10s %8s\n", "", "report s", "loop s", "ratio");
    std::printf("%-24s %10.3f %10.3f %8.2f\n", "opening balance kind 3", report, loop, report / loop);
    std::filesystem::remove_all(dir);
    return printed == static_cast<int>(rows) ? 0 : 1;
}
