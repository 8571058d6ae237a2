// The built program on the demo installation: the monthly write-off list, long enough to run over several pages,
// sent to each destination of the destination dialog. The screens recorded while it runs (a replay records the
// screen each time the status line moves on) show the status line with its page and row count moving before the
// report ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "support/scripted_run.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

// The demo's write-offs copied under further inventory numbers: a list of a few pages.
void add_write_offs(const test::ScriptedRun& program, int copies) {
    const fs::path previous = os::root();
    os::set_root(program.root());
    {
        dbf::AreaScope area(200);
        ASSERT_TRUE(dbf::use("\\TQ\\DANE\\ST\\AMORT.DBF", {true, false, "", false}));
        ASSERT_TRUE(dbf::add_index("\\TQ\\DANE\\ST\\AMORTN.NTX"));
        ASSERT_TRUE(dbf::add_index("\\TQ\\DANE\\ST\\AMORTR.NTX"));
        std::vector<std::vector<Value>> rows;
        for (uint32_t r = 1; r <= dbf::lastrec(); ++r) {
            dbf::go_to(r);
            std::vector<Value> fields;
            for (int f = 1; f <= dbf::field_count(); ++f) fields.push_back(dbf::get(f));
            rows.push_back(fields);
        }
        for (int copy = 1; copy <= copies; ++copy) {
            for (const std::vector<Value>& fields : rows) {
                ASSERT_TRUE(dbf::append());
                for (int f = 1; f <= dbf::field_count(); ++f) dbf::put(f, fields[static_cast<size_t>(f) - 1]);
                std::string number = std::to_string(100 + copy);
                dbf::put("NRINW", Value(std::string(11 - number.size(), ' ') + number));
            }
        }
        dbf::commit();
        dbf::close();
    }
    os::set_root(previous);
}

// The status lines (the bottom rows) of the screens that show one, in the order recorded.
std::vector<std::string> status_lines(const test::ScriptedRun& program) {
    const std::string status = "Trwa wydruk - klawisz 'Esc' przerywa drukowanie  Str. ";
    std::vector<std::string> lines;
    for (const std::string& screen : program.screens()) {
        const size_t last = screen.rfind('\n', screen.size() - 2);
        const std::string bottom = screen.substr(last == std::string::npos ? 0 : last + 1);
        const size_t at = bottom.find(status);
        if (at != std::string::npos) lines.push_back(bottom.substr(at + status.size()));
    }
    return lines;
}

TEST(PrintProgressRun, TheStatusLineMovesOnWhileALongReportRunsToEveryDestination) {
    if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
    test::ScriptedRun program("vk-progress-run");
    ASSERT_TRUE(program.install());
    program.set_parameters({{"ST_RM", Value("202601")}});
    add_write_offs(program, 8);
    // The range with its periods cleared: every write-off.
    const std::string range = "Enter\nEnter\nCtrl+Y\nEnter\nCtrl+Y\nPgDn\n";
    const struct {
        const char* destination;
        std::string keys;  // from the destination dialog to the report's range
        const char* made;  // the file the report went into, or what the last screen shows of it
    } cases[] = {
        {"Ekran", "Enter\n", "Przeglądanie zbioru"},
        // The demo's virtual printer writes the job into a file of the user's choice.
        {"Drukarka", "Right\nEnter\nCtrl+Y\n\"DRUK\"\nEnter\n", "DRUK.HTML"},
        {"Zbiór", test::kToPrintFile + "\"ODPISY\"\nEnter\n", "ODPISY.PRN"},
        {"Zbiór XML", "Right\nRight\nRight\nEnter\nCtrl+Y\n\"ODPISY\"\nEnter\n", "ODPISY.XML"},
        {"Zbiór CSV", "Right\nRight\nRight\nRight\nEnter\nCtrl+Y\n\"ODPISY\"\nEnter\nEnter\n", "ODPISY.CSV"},
        {"Excel", "Right\nRight\nRight\nRight\nRight\nEnter\n", "Raport został zapisany do arkusza."},
        // "Drukarki...", the PDF emulator chosen, then "Drukarka" and the file's name.
        {"PDF",
         "Right\nRight\nRight\nRight\nRight\nRight\nEnter\nEnter\nRight\nEnter\n"
         "Left\nLeft\nLeft\nLeft\nLeft\nEnter\nCtrl+Y\n\"ODPISY\"\nEnter\n",
         "ODPISY.PDF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        // Login; "6 Wydruki", "2 Zbiorcze zestawienia miesięczne", "2 Zestawienie odpisów amortyzacyjnych za
        // miesiąc".
        EXPECT_EQ(program.run("Enter\n\"6\"\n\"2\"\n\"2\"\n" + c.keys + range), 3) << program.errors();
        EXPECT_TRUE(fs::exists(program.root() / c.made) || program.shown(c.made)) << c.made;
        const std::vector<std::string> lines = status_lines(program);
        // Pages 1, 2 and 3 came one after another, the rows read growing with them.
        std::vector<size_t> at;
        for (const char* page : {"1  Wiersz ", "2  Wiersz ", "3  Wiersz "}) {
            size_t i = 0;
            while (i < lines.size() && lines[i].rfind(page, 0) != 0) ++i;
            ASSERT_LT(i, lines.size()) << page << "\n" << program.screens_text();
            at.push_back(i);
        }
        EXPECT_LT(at[0], at[1]);
        EXPECT_LT(at[1], at[2]);
        auto rows_read = [&lines](size_t i) { return std::stoi(lines[i].substr(lines[i].find("Wiersz ") + 7)); };
        EXPECT_LT(rows_read(at[0]), rows_read(at[1]));
        EXPECT_LT(rows_read(at[1]), rows_read(at[2]));
    }
}

}  // namespace
}  // namespace vk
