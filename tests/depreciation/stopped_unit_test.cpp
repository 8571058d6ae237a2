// Tables a stopped unit's journal still names (its playback waits for another station's lock) are not emptied or
// packed: the playback puts records back by their numbers. The liquidated assets' close cancellation and the
// plan's generation refuse, say why, and work once the playback is done.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <functional>

#include "assets/asset_tables.h"
#include "assets/module_params.h"
#include "depreciation/period_close.h"
#include "depreciation/plan.h"
#include "depreciation/plan_files.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/vars/variables.h"
#include "support/child_process.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::depreciation {
namespace {

using test::amount;
using test::d;

class StoppedUnit : public test::AssetTables {
  protected:
    static constexpr int kOtherStation = 300;

    void SetUp() override {
        AssetTables::SetUp();
        params[1] = Value(true);
        params[7] = Value("B");
        params[8] = Value("D");
        params[12] = Value(false);
        otherwise = 2;
        std::ofstream(os::to_host(assets::parameter_file())) << "202403";
        for (int n : {91, 92, 94, 95, 96, 98, 99, 103}) open(n);
        add(103, {{"NRINW", Value("0001")}, {"GRUPA", Value("491")}, {"NAZWA", Value("Środek")},
                  {"DATAP", d(2020, 5, 5)}, {"RODZAMK", Value("L")}, {"RODZAMP", Value("L")},
                  {"STAWKAK", amount(10)}, {"STAWKAP", amount(10)}, {"WSPOLCZK", amount(1)},
                  {"WSPOLCZP", amount(1)}});
        add(96, {{"NRINW", Value("0001")}, {"ROK", Value("2024")}, {"GRUPA", Value("491")},
                 {"W_PRZESZK", amount(12000)}, {"W_PRZESZP", amount(12000)}});
        add(92, {{"NRINW", Value("0001")}, {"RRRRMM", Value("202312")}, {"GRUPA", Value("491")},
                 {"WARTOSCK", amount(100)}, {"WARTOSCP", amount(100)}});
        add(98, {{"DZIAL", Value("D1")}});
        dbf::close_all();
        vars().set("PRNTF", Value(1));
    }
    void TearDown() override {
        if (dbf::used(kOtherStation)) dbf::close(kOtherStation);
        AssetTables::TearDown();
    }

    // A unit over the departments and the table `open_target` opens (giving its area) changes the first
    // department and deletes the table's first record, and is killed; another station keeps the department's record locked, so its playback is still to
    // come. The target's host path.
    std::filesystem::path stop_unit_over(const std::function<int()>& open_target) {
        const pid_t child = test::fork_child();
        if (child == 0) {
            if (!tables::KORAOPEN(98, {}, "AP")) test::end_child(1);
            const int target = open_target();
            if (target <= 0) test::end_child(2);
            auto unit = tables::WriteJournal::begin(tables::JournalFiles{{98, target}, {}});
            if (!unit) test::end_child(3);
            for (int area : {98, target}) {
                dbf::select(area);
                dbf::go_to(1);
                if (!dbf::rlock()) test::end_child(4);
                if (area == 98) {
                    dbf::put("DZIAL", Value("X1"));
                } else {
                    dbf::delete_record();
                }
                dbf::commit();
            }
            test::kill_child();
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(test::killed_by(status, SIGKILL));
        dbf::select(kOtherStation);
        EXPECT_TRUE(dbf::use(os::from_host(os::to_host(assets::parameter_file()).parent_path() / "DZIALY.DBF"),
                             {false, false, "OTHER"}));
        EXPECT_TRUE(dbf::rlock(1));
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
    EXPECT_EQ(test::table_rows(92, true).size(), 1u);  // the playback gave the row back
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
