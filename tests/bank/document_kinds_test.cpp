// The lists of user-defined finance-document kinds.
#include "bank/document_kinds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bank_tables.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"

namespace vk::bank {
namespace {

class DocumentKinds : public test::BankTables {};

TEST_F(DocumentKinds, KindsByTheirSide) {
    kind("KP", "W");
    kind("BW", "M");
    kind("A\"", "W");
    kind("X", "W");
    kind("ZŁ", " ");
    kind("01", "WN");
    // Only kinds of two characters without a quote are listed, which leaves out X and A". A side
    // beginning with W goes to the MA list, and every other side, blank included, goes to the WN
    // list.
    INITDRDLIST();
    // The codes come sorted, each followed by ".".
    EXPECT_EQ(GETDRDLIST(), "01.BW.KP.ZŁ.");
    EXPECT_EQ(GETDRDMALIST(), "01.KP.") << "a side beginning with W lists the kind among the MA kinds";
    EXPECT_EQ(GETDRDWNLIST(), "BW.ZŁ.");
    EXPECT_FALSE(dbf::area_of("DEROD")) << "a table opened here is closed again";
    // EMPTYDRDLIST clears every list, not only the full one.
    EMPTYDRDLIST();
    EXPECT_EQ(GETDRDLIST(), "");
    EXPECT_EQ(GETDRDWNLIST(), "");
}

TEST_F(DocumentKinds, FromAGivenDirectory) {
    kind("KP", "W");
    std::filesystem::create_directories(os::to_host("\\INNE"));
    make_table("\\INNE\\DEROD.DBF", {{"RODZAJ", 'C', 2, 0}, {"NAZWA", 'C', 40, 0}, {"STRONA", 'C', 1, 0}},
               {{{"RODZAJ", Value("RW")}, {"STRONA", Value("M")}}});
    // A directory that is given has its DEROD.DBF read instead of the payments class's table.
    INITDRDLIST("\\INNE");
    EXPECT_EQ(GETDRDLIST(), "RW.");
    INITDRDLIST("");
    EXPECT_EQ(GETDRDLIST(), "KP.") << "no directory: the data class's";
}

TEST_F(DocumentKinds, ADamagedTableGivesEmptyLists) {
    kind("KP", "W");
    INITDRDLIST();
    ASSERT_EQ(GETDRDLIST(), "KP.");
    // The file is cut down to a few bytes, so that the next INITDRDLIST cannot open it. The lists
    // are then emptied rather than kept from the load before.
    std::ofstream(os::to_host(std::string(kPayments) + "DEROD.DBF"), std::ios::binary | std::ios::trunc)
        << "\x03zepsuty";
    INITDRDLIST();
    EXPECT_EQ(GETDRDLIST(), "");
    EXPECT_FALSE(alerts.empty()) << "the opener tells why";
}

}  // namespace
}  // namespace vk::bank
