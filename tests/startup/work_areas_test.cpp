/*
 * Tests the work-area helpers: saving and restoring an area's record and order, finding the first
 * free area, deleting the current record, and looking up a group name by number. The suite
 * registers the expression, dbf, catalogue and work-area functions once. Each test starts with
 * KODY.DBF open exclusively in area 3, holding five records written E to A with an index on NAZWA,
 * and closes every area afterwards.
 */
#include "startup/work_areas.h"

#include <gtest/gtest.h>

#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/library.h"
#include "startup/fixtures.h"
#include "tables/catalogue.h"
#include "tables/install_fixture.h"

namespace vk::startup {
namespace {

class WorkAreasTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        expr::register_standard_functions();
        dbf::register_functions();
        tables::register_catalogue_functions();
        register_work_areas();
    }
    void SetUp() override {
        // A table of five names with an order by name.
        dbf::select(3);
        ASSERT_TRUE(dbf::create("\\KODY.DBF", {{"NAZWA", 'C', 10, 0}, {"KWOTA", 'N', 8, 2}}));
        ASSERT_TRUE(dbf::use("\\KODY.DBF", {.exclusive = true, .read_only = false, .alias = ""}));
        for (const char* name : {"E", "D", "C", "B", "A"}) {
            ASSERT_TRUE(dbf::append());
            dbf::put("NAZWA", Value(name));
            dbf::put("KWOTA", Value(1.5));
        }
        dbf::IndexPlan layout;
        layout.key = dbf::compile("NAZWA");
        ASSERT_TRUE(dbf::create_index("\\KODY.NTX", layout));
    }
    void TearDown() override { dbf::close_all(); }
    // The temporary root holding the table files is built before SetUp runs.
    test::TempRoot root_;
};

TEST_F(WorkAreasTest, RestoresRecordAndOrderWithoutChangingTheCurrentArea) {
    // Records were added E, D, C, B, A, so seeking B by name lands on record 4, under order 1.
    dbf::seek(Value("B"));
    const AreaState saved = SAREA();
    EXPECT_EQ(saved.area, 3);
    EXPECT_EQ(saved.recno, 4u);
    EXPECT_EQ(saved.order, 1);
    // Called by name, the saved state comes back as an array whose element 2 is the record number.
    const Value as_value = call_by_name("SAREA");
    EXPECT_EQ(as_value.at(2).num(), 4);

    dbf::set_order(0);
    dbf::go_top();
    dbf::select(1);
    std::vector<Value> args{as_value};
    // The restore works on area 3, named in the saved state, while area 1 stays selected.
    registry().call("RAREA", Args(args));
    EXPECT_EQ(dbf::select(), 1);  // the current area stays
    dbf::select(3);
    EXPECT_EQ(dbf::recno(), 4u);
    EXPECT_EQ(dbf::order(), 1);

    // A deleted record is still gone back to; a closed order leaves the order as it is.
    dbf::delete_record();
    dbf::clear_indexes();
    dbf::go_top();
    RAREA(saved);
    EXPECT_EQ(dbf::recno(), 4u);
    EXPECT_EQ(dbf::order(), 0);
    RAREA(AreaState::from_value(Value("zły")));  // no area: nothing happens
    EXPECT_EQ(dbf::recno(), 4u);
}

TEST_F(WorkAreasTest, FirstFreeAreaUpTo250) {
    // Only area 3 is open, so the lowest free area is 1; once 1 to 249 are taken it becomes 250.
    EXPECT_EQ(MWORKAREA(), 1);
    // The exclusive use is dropped so every area can open the same file shared and read-only under
    // its own alias.
    dbf::close(3);  // opened again shared below
    for (int area = 1; area < 250; ++area) {
        dbf::select(area);
        ASSERT_TRUE(dbf::use("\\KODY.DBF", {.exclusive = false, .read_only = true, .alias = "K" + std::to_string(area)}));
    }
    EXPECT_EQ(MWORKAREA(), 250);
}

TEST_F(WorkAreasTest, DeletesTheCurrentRecord) {
    dbf::go_to(2);
    std::vector<int> cleared;
    // This CZYSCREK records which record is current when VKDELETE calls it, and it is removed
    // again so other tests see the registry as before.
    registry().add("CZYSCREK", [&](Args) {
        cleared.push_back(static_cast<int>(dbf::recno()));
        return Value();
    });
    call_by_name("VKDELETE");
    EXPECT_TRUE(dbf::deleted());
    EXPECT_EQ(cleared, (std::vector<int>{2}));
    registry().remove("CZYSCREK");
}

// Table 24 gets groups 7 and 12. IDENTCLASS returns the NAME whose CLASS matches, padded with
// spaces to 20 characters, or empty for an unknown class. It keeps the selected area and closes
// table 24 again.
TEST(DepartmentsTable, DataGroupNameByGroupNumber) {
    test::Installation inst{"vk_depts"};
    inst.create({24});
    for (int group : {7, 12})
        inst.add(24, {{"DEPT", Value("D" + std::to_string(group))},
                      {"NAME", Value("Grupa " + std::to_string(group))},
                      {"CLASS", Value(group)}});
    dbf::select(3);
    EXPECT_EQ(call_by_name("IDENTCLASS", 12).text(), "Grupa 12            ");
    EXPECT_EQ(IDENTCLASS(5), "");
    EXPECT_EQ(dbf::select(), 3);
    EXPECT_FALSE(dbf::used(24));  // closed again
}

}  // namespace
}  // namespace vk::startup
