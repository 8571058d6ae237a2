// The close and its cancellation of a register whose changes fill the memory write-back keeps them in (held
// small here, as a big firm's fills the usual one), or whose files meet the size limit; and the tables a stopped
// unit's journal still names (its playback waits for another station's lock), which are not emptied or packed
// meanwhile: the playback puts records back by their numbers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "assets/asset_tables.h"
#include "assets/module_params.h"
#include "depreciation/period_close.h"
#include "depreciation/plan.h"
#include "depreciation/plan_files.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/vars/variables.h"
#include "support/child_process.h"
#include "support/killed_at.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::depreciation {
namespace {

using test::amount;
using test::d;

class BigClose : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        ready_to_close();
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

class StoppedUnit : public BigClose {
  protected:
    static constexpr int kOtherStation = 300;

    void SetUp() override {
        BigClose::SetUp();
        make_register(1);
        open(98);
        add(98, {{"DZIAL", Value("D1")}});
        dbf::close_all();
        vars().set("PRNTF", Value(1));
    }
    void TearDown() override {
        if (dbf::used(kOtherStation)) dbf::close(kOtherStation);
        BigClose::TearDown();
    }

    // A unit over the departments and the table `open_target` opens (giving its area) changes the first
    // department and deletes the table's first record, and is killed; another station keeps the department's
    // record locked, so its playback is still to come. The target's host path.
    std::filesystem::path stop_unit_over(const std::function<int()>& open_target) {
        EXPECT_TRUE(test::unit_killed_while_held(
            [&](std::vector<int>& areas) -> std::shared_ptr<void> {
                if (!tables::KORAOPEN(98, {}, "AP")) return nullptr;
                areas = {98, open_target()};
                if (areas.back() <= 0) return nullptr;
                return tables::WriteJournal::begin(tables::JournalFiles{areas, {}});
            },
            [](int area) {
                if (area == 98) {
                    dbf::put("DZIAL", Value("X1"));
                } else {
                    dbf::delete_record();
                }
            },
            os::from_host(os::to_host(assets::parameter_file()).parent_path() / "DZIALY.DBF"), kOtherStation));
        const int target = open_target();  // its playback is tried, and left for later
        const std::filesystem::path path = dbf::table_files(target).front();
        dbf::close(target);
        return path;
    }
    std::string refusal(const std::filesystem::path& table) {
        return "Rekordy zbioru " + os::from_host(table) + " nie mogą być teraz przeniesione.;" +
               tables::pending_unit_reason();
    }
};

TEST_F(StoppedUnit, TheLiquidatedAssetsCloseCancellationRefusesWhileItsWriteOffsAreNamed) {
    const std::filesystem::path amort = stop_unit_over([] { return tables::KORAOPEN(92, {}, "AP") ? 92 : 0; });
    const auto stopped = test::file_contents(amort.parent_path());
    alerts.clear();
    ANULZLIKW();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back(), refusal(amort));
    EXPECT_TRUE(test::file_contents(amort.parent_path()) == stopped) << "the tables changed";

    dbf::close(kOtherStation);
    alerts.clear();
    ANULZLIKW();
    for (const std::string& a : alerts) EXPECT_EQ(a.find("nie mogą być teraz przeniesione"), std::string::npos) << a;
    EXPECT_EQ(test::table_rows(92, true).size(), 12u);  // the playback gave the row back
}

TEST_F(StoppedUnit, ThePlansGenerationRefusesWhileItsFilesAreNamed) {
    ASSERT_TRUE(generate_plan(true));
    const std::string year = plan_year();
    const std::filesystem::path plan = stop_unit_over([&] { return OPENPLAM(year, "P") ? dbf::area_of("PLAM") : 0; });
    const auto stopped = test::file_contents(plan.parent_path());
    alerts.clear();
    EXPECT_FALSE(generate_plan(true));
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back(), refusal(plan));
    EXPECT_TRUE(test::file_contents(plan.parent_path()) == stopped) << "the plan changed";

    dbf::close(kOtherStation);
    alerts.clear();
    EXPECT_TRUE(generate_plan(true)) << (alerts.empty() ? "" : alerts.back());
}

}  // namespace
}  // namespace vk::depreciation
