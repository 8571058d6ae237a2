// The close and its cancellation of a register whose changes fill the memory write-back keeps them in (held
// small here, as a big firm's fills the usual one).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "assets/asset_tables.h"
#include "assets/module_params.h"
#include "depreciation/period_close.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "support/child_process.h"
#include "tables/opener.h"

namespace vk::depreciation {
namespace {

using test::amount;
using test::d;

class BigClose : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        params[1] = Value(true);
        params[7] = Value("B");
        params[8] = Value("D");
        params[12] = Value(false);
        otherwise = 2;
    }
    void TearDown() override {
        dbf::set_write_back_frames(0);
        AssetTables::TearDown();
    }

    // Cards written off monthly since 2020, each with its twelve rows of the year before.
    void make_register(int cards) {
        for (int n : {91, 92, 94, 95, 96, 99, 103}) ASSERT_TRUE(tables::KORAOPEN(n, {}, "XAP"));
        for (int i = 1; i <= cards; ++i) {
            char nr[16];
            std::snprintf(nr, sizeof nr, "%05d", i);
            add(103, {{"NRINW", Value(nr)}, {"ARCHIWUM", Value(" ")}, {"GRUPA", Value("491")},
                      {"NAZWA", Value("Środek")}, {"STAN", Value(" ")}, {"DATAP", d(2020, 5, 5)},
                      {"RODZAMK", Value("L")}, {"RODZAMP", Value("L")}, {"STAWKAK", amount(10)},
                      {"STAWKAP", amount(10)}, {"WSPOLCZK", amount(1)}, {"WSPOLCZP", amount(1)}});
            add(96, {{"NRINW", Value(nr)}, {"ROK", Value("2024")}, {"GRUPA", Value("491")},
                     {"W_PRZESZK", amount(12000)}, {"W_PRZESZP", amount(12000)},
                     {"UM_PRZESZK", amount(4000)}, {"UM_PRZESZP", amount(4000)}});
            for (int m = 1; m <= 12; ++m) {
                char rm[8];
                std::snprintf(rm, sizeof rm, "2023%02d", m);
                add(92, {{"NRINW", Value(nr)}, {"RRRRMM", Value(rm)}, {"GRUPA", Value("491")},
                         {"WARTOSCK", amount(100)}, {"WARTOSCP", amount(100)}});
            }
        }
        dbf::close_all();
    }
};

// The close and its cancellation change more than the memory holds (the write-offs' indexes are built anew in
// one piece): the cancellation gives back every row and the period, as at any size the close works at.
TEST_F(BigClose, TheCancellationWorksWhereverTheCloseDoes) {
    constexpr int kCards = 120;
    make_register(kCards);
    const test::Rows years = test::table_rows(96);
    dbf::set_write_back_frames(4);
    for (const char* period : {"202403", "202412"}) {
        SCOPED_TRACE(period);
        params[3] = Value(period);
        alerts.clear();
        AKTUALIZUJ();
        ASSERT_NE(params[3].text_or(), period);
        EXPECT_EQ(test::table_rows(92, true).size(), 13u * kCards);
        ANULUJ();
        EXPECT_EQ(params[3].text_or(), period);
        for (const std::string& a : alerts)
            EXPECT_TRUE(a.starts_with("Naliczenie odpisów") || a.starts_with("Usunięcie odpisów")) << a;
        EXPECT_EQ(test::table_rows(92).size(), 12u * kCards);
        EXPECT_TRUE(test::table_rows(96) == years) << "the yearly rows are not as before the close";
    }
}

// A limit really met: the files may not grow past the size the system allows (here hardly past the largest one
// the close left). The cancellation stops, says so without blaming the disk, and leaves everything as it was.
TEST_F(BigClose, ACancellationStoppedByTheFileSizeLimitSaysSo) {
    make_register(40);
    AKTUALIZUJ();
    ASSERT_EQ(params[3].text_or(), "202404");
    const std::filesystem::path data = os::to_host(assets::parameter_file()).parent_path();
    uintmax_t largest = 0;
    for (const auto& e : std::filesystem::directory_iterator(data))
        if (e.is_regular_file()) largest = std::max(largest, e.file_size());
    const auto before = test::file_contents(data);
    const pid_t child = test::fork_child();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{largest + 512, largest + 512};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) test::end_child(1);
        alerts.clear();
        ANULUJ();
        EXPECT_EQ(params[3].text_or(), "202404");
        ASSERT_FALSE(alerts.empty());
        EXPECT_NE(alerts.back().find("Przekroczony dopuszczalny rozmiar pliku"), std::string::npos) << alerts.back();
        EXPECT_EQ(alerts.back().find("dysk"), std::string::npos) << alerts.back();
        test::end_child(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(test::exited_with(status, 0));
    EXPECT_TRUE(test::file_contents(data) == before) << "the tables changed";
}

}  // namespace
}  // namespace vk::depreciation
