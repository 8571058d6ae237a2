// The close and its cancellation of a register whose changes fill the memory write-back keeps them in (held
// small here, as a big firm's fills the usual one).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "assets/asset_tables.h"
#include "assets/module_params.h"
#include "depreciation/period_close.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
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

}  // namespace
}  // namespace vk::depreciation
