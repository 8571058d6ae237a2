// The register's printouts of N cards with their yearly rows, write-offs and documents into print files, each
// against a plain C++ loop in the same run over the table the report walks, which seeks each row's card and
// writes a line per row (by hand, never in the tests): the opening balance (book and tax, itemised; its loop
// reads the same rows in the same order and writes lines of the same width), the register as at a day, the
// document list, the write-offs of a range of periods, the write-offs by cost account, the yearly turnover sheet
// and the depreciation table:
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build build/release --target bench_reports
//   taskset -c 7 build/release/tools/bench_reports/bench_reports [cards] [directory]
// Each report is timed from the range's confirmation (its work rows included) to the close of its print file.
// A ratio of the report's time to the loop's of 2 or less meets the goal. Then the write-offs of all three months
// (3 x CARDS rows) go into a print file and into a workbook saved on "Zapis", each with the peak of the memory the
// process held meanwhile (160016 cards make the 480,048 rows of a big firm's list).
//
// Measured at 160,016 cards (480,048 rows), release build (RelWithDebInfo), not pinned, on the shared machine
// (load average about 10; each run got 96-97 % of a core), against the earlier writer, which kept every cell
// until the workbook was saved:
//   the list into                 s     peak MB
//   a print file                7.7       104
//   a workbook                 20.6       105    (rows written as they come, in constant memory)
//   a workbook, rows held      26.1     1,004    (the earlier writer; its print file 10.0 s in the same run)
// The workbook's peak is the print file's: its rows no longer stay in memory.
//
// Measured at 100,000 cards, release build (RelWithDebInfo), pinned to a core of its own on a shared machine
// (load average 14-16 from other work beside it): the best of three runs for each report and each loop.
//   report                     report s   loop s   ratio
//   opening balance kind 3        3.88     2.70     1.44
//   1 register as at a day        4.18     4.78     0.88
//   3 document list               2.18     2.68     0.82
//   7 write-offs of periods       8.44     6.48     1.30
//   9 write-offs by account       4.06     4.45     0.91
//   10 yearly turnover            4.19     4.34     0.96
//   12 depreciation table         9.10     4.69     1.94
// Report 12 prints six lines of 190 characters an asset where its loop writes one a row; under callgrind at 5,000
// cards its run takes 566 million instructions.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../bench_support.h"
#include "../tool_args.h"
#include "app_init.h"
#include "assets/module_params.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/backend.h"
#include "platform/term/print_stream.h"
#include "printing/print_target.h"
#include "printing/workbook.h"
#include "reports/card_reports.h"
#include "reports/cost_accounts.h"
#include "reports/document_reports.h"
#include "reports/opening_balance.h"
#include "reports/turnover_sheets.h"
#include "reports/write_off_reports.h"
#include "reports/yearly_reports.h"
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
        const std::string text = arg(a, 0).text_or();
        // The workbook not shown is saved ("Zapis"), under the name the keys type.
        if (text.rfind("Arkusz nie", 0) == 0) return Value(2);
        std::fprintf(stderr, "%s\n", text.c_str());
        return Value(1);
    });
}

// The peak of the memory the process has held since the last reset, in MB (Linux).
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }
double peak_mb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024;
    return 0;
}

// Documents, write-offs, yearly rows, persons, departments, funds, cards and groups.
const std::vector<int> kTables{91, 92, 96, 97, 98, 102, 103, 104};

void build_tables(uint32_t n) {
    for (int t : kTables) {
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
    static const char* const kDepartments[] = {"D1", "D2"};
    fill_table("DZIALY.DBF", [] {
        for (const char* d : kDepartments) {
            dbf::append();
            dbf::put("DZIAL", Value(d));
            dbf::put("NAZWA", Value(std::string("Dział ") + d));
            dbf::put("KONTO", Value(d[1] == '1' ? "501" : "550"));
        }
    });
    fill_table("KST.DBF", [&] {
        for (uint32_t i = 1; i <= n; ++i) {
            dbf::append();
            dbf::put("ARCHIWUM", Value(" "));
            dbf::put("NRINW", Value(nrinw(i)));
            dbf::put("GRUPA", Value(kGroups[i % 5]));
            dbf::put("NAZWA", Value("Środek trwały numer " + std::to_string(i)));
            dbf::put("DZIAL", Value(kDepartments[i % 2]));
            dbf::put("STAN", Value(" "));
            dbf::put("DATAP", Value(Date::from_ymd(2020, 1 + static_cast<int>(i % 12), 10)));
        }
    });
    // Three months' write-offs of the year and one document a card.
    fill_table("AMORT.DBF", [&] {
        for (uint32_t i = 1; i <= n; ++i)
            for (const char* month : {"202401", "202402", "202403"}) {
                dbf::append();
                dbf::put("NRINW", Value(nrinw(i)));
                dbf::put("RRRRMM", Value(month));
                dbf::put("GRUPA", Value(kGroups[i % 5]));
                dbf::put("WARTOSCK", money(10 + i % 90));
                dbf::put("WARTOSCP", money(20 + i % 90));
            }
    });
    fill_table("DOKRUCH.DBF", [&] {
        for (uint32_t i = 1; i <= n; ++i) {
            dbf::append();
            dbf::put("TYPDOK", Value("ZT01"));
            dbf::put("NRDOK", Value(std::to_string(i) + "/2024"));
            dbf::put("KLASA", Value("ZW"));
            dbf::put("DATADOK", Value(Date::from_ymd(2024, 1 + static_cast<int>(i % 3), 1 + static_cast<int>(i % 28))));
            dbf::put("RRRRMM", Value("20240" + std::to_string(1 + i % 3)));
            dbf::put("NRINW", Value(nrinw(i)));
            dbf::put("WARTOSCK", money(100 + i % 400));
            dbf::put("WARTOSCP", money(100 + i % 400));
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
                dbf::put("W_ZWK", money(i % 3 == 0 ? 100 : 0));
                dbf::put("W_ZWP", money(i % 3 == 0 ? 100 : 0));
                dbf::put("UM_ROKUK", money(i % 300));
                dbf::put("UM_ROKUP", money(i % 400));
            }
    });
    for (int t : kTables) {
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

// Every row of a table in an order, its card sought and one line of `width` characters written per row.
uint32_t plain_walk(const char* table, int order, int width, const std::filesystem::path& out_path) {
    std::ofstream out(out_path, std::ios::binary);
    const int kst = dbf::area_of("KST");
    dbf::select(kst);
    dbf::set_order(6);
    dbf::select(dbf::area_of(table));
    dbf::set_order(order);
    uint32_t rows = 0;
    char line[64];
    for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) {
        const std::string number = dbf::get("NRINW").text_or();
        std::string name;
        {
            dbf::AreaScope k(kst);
            dbf::seek(Value(number));
            name = dbf::get("NAZWA").text_or();
        }
        std::snprintf(line, sizeof line, "%6u %-11s %-30.30s ", ++rows, number.c_str(), name.c_str());
        std::string text(line);
        text.resize(static_cast<size_t>(width), ' ');
        out << text << "\r\n";
    }
    return rows;
}

struct Timed {
    const char* name;
    double report, loop;
    int printed;
    uint32_t rows;
};

}  // namespace

int main(int argc, char** argv) {
    const tool::Usage usage{"bench_reports", "[CARDS] [DIRECTORY]",
                            "Times the register's printouts of CARDS cards (100000) against plain loops, in\n"
                            "DIRECTORY (emptied first) or a temporary one."};
    const tool::Arguments args(argc, argv, usage, 2);
    const auto n = static_cast<uint32_t>(args.number(1, "cards", 100'000));
    const std::filesystem::path dir = bench::work_directory("vk_bench_reports", args.text(2));
    register_all_functions();
    stand_ins();
    const assets::ParametersInMemory in_memory(params());
    // No keys: the report's looks for Esc between pages find none.
    auto quiet = std::make_unique<term::ScriptedBackend>();
    quiet->on_exhausted([] {});
    term::ScriptedBackend* keys = quiet.get();
    term::set_backend(std::move(quiet));
    os::change_dir("\\");
    dbf::set_deleted_hidden(true);

    const double build = seconds([n] { build_tables(n); });
    tables::KORAOPENALL({104, 103, 102, 98, 97, 96, 92, 91});
    std::vector<Timed> timed;
    // One report into its print file, and the loop over the table it walks.
    auto measure = [&](const char* name, const char* file, const std::function<int()>& print, const char* table,
                       int order, int width) {
        Timed t{name, 0, 0, 0, 0};
        t.report = seconds([&] {
            printing::USTAW_SETPRN(file);
            t.printed = print();
            term::print_close();
        });
        t.loop = seconds([&] { t.rows = plain_walk(table, order, width, dir / "plain.txt"); });
        timed.push_back(t);
    };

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
    timed.push_back({"opening balance kind 3", report, loop, printed, rows});

    measure("1 register as at a day", "SAKT", [] {
        reports::CardStateRange r;
        r.day = Date::from_ymd(2024, 3, 31);
        r.kind = 3;
        return reports::print_card_state(r, false);
    }, "ROCZ", 2, 174);
    measure("3 document list", "DOK", [] {
        reports::DocumentListRange r;
        r.kind = 3;
        return reports::print_document_list(r, false);
    }, "DOKRUCH", 1, 136);
    measure("7 write-offs of periods", "AMORT", [] {
        reports::AssetRowsRange r;
        r.from = "202401";
        r.to = "202403";
        r.kind = 3;
        return reports::print_write_offs(r, false);
    }, "AMORT", 1, 97);
    measure("9 write-offs by account", "AMKOSZ", [] {
        const reports::CostAccountRange r{"202401", "202403", 3, 1, " ", Value(), nullptr};
        reports::CostAccountTable table;
        if (!reports::AMKOSZCREATE(r, table)) return 0;
        return reports::print_cost_accounts(r, table, false);
    }, "AMORT", 1, 136);
    measure("10 yearly turnover", "OBR", [] {
        reports::TurnoverRange r = reports::default_turnover_range(false);
        r.kind = 3;
        reports::TurnoverRows work;
        if (!reports::OBRCREATE(r, work)) return 0;
        return reports::print_turnover(r, work, false);
    }, "ROCZ", 2, 137);
    measure("12 depreciation table", "UM", [] {
        reports::DepreciationTableRange r;
        r.year = "2024";
        return reports::print_depreciation_table(r, false);
    }, "ROCZ", 2, 190);
    // The write-offs of all three months, a row each, into a print file and into a workbook saved on "Zapis":
    // the time from the report's start to the file closed, and the peak of the memory held meanwhile.
    reports::AssetRowsRange all_months;
    all_months.from = "202401";
    all_months.to = "202403";
    all_months.kind = 1;
    struct Peak {
        const char* name;
        double s, mb;
        int printed;
    };
    std::vector<Peak> peaks;
    reset_peak();
    Peak file{"7 into a print file", 0, 0, 0};
    file.s = seconds([&] {
        printing::USTAW_SETPRN("AMORT3");
        file.printed = reports::print_write_offs(all_months, false);
        term::print_close();
    });
    file.mb = peak_mb();
    peaks.push_back(file);
    reset_peak();
    Peak book{"7 into a workbook", 0, 0, 0};
    book.s = seconds([&] {
        auto workbook = std::make_shared<printing::TOleDrvr>();
        workbook->New();
        workbook->report_name = "AMORT3";
        const printing::ExportRef previous = printing::set_export_writer(workbook);
        book.printed = reports::print_write_offs(all_months, false);
        printing::set_export_writer(previous);
        keys->add_keys("Ctrl+Y\n\"AMORT3\"\nEnter\n");
        workbook->Destroy();
    });
    book.mb = peak_mb();
    peaks.push_back(book);
    std::error_code ec;
    const auto book_size = std::filesystem::file_size(dir / "AMORT3.xlsx", ec);
    tables::KORACLOSEALL({104, 103, 102, 98, 97, 96, 92, 91});
    std::printf("cards %u (built in %.2f s)\n", n, build);
    std::printf("%-24s %8s %8s %10s %10s %8s\n", "", "printed", "rows", "report s", "loop s", "ratio");
    for (const Timed& t : timed)
        std::printf("%-24s %8d %8u %10.3f %10.3f %8.2f\n", t.name, t.printed, t.rows, t.report, t.loop,
                    t.report / t.loop);
    std::printf("\n%-24s %8s %10s %10s\n", "", "rows", "s", "peak MB");
    for (const Peak& p : peaks) std::printf("%-24s %8d %10.3f %10.1f\n", p.name, p.printed, p.s, p.mb);
    std::printf("workbook %.1f MB\n", ec ? 0.0 : static_cast<double>(book_size) / 1048576);
    std::filesystem::remove_all(dir);
    return printed == static_cast<int>(rows) ? 0 : 1;
}
