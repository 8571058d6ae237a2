// The table validators on a small table: repetition and existence, by an order or by a callback, with the
// table's order and record put back.
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "app_init.h"
#include "form_fixture.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "screen/field_validators.h"
#include "support/temp_root.h"

namespace vk::screen {
namespace {

// Each test gets a one-field table KODY in work area 1, holding "B", "A" and "C" in that physical
// order, indexed on KOD and left in order 0. The tests check that the validators put that order
// and the record position back.
class TableValidators : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        temp_.emplace("vk-forms");
        dir_ = temp_->path();
        // The function-local static runs register_all_functions once per process, however many
        // tests call SetUp.
        static const bool registered = (register_all_functions(), true);
        (void)registered;
        dbf::select(1);
        // KOD is four characters wide, so the tests pass codes padded to that width, such as "A
        // ".
        ASSERT_TRUE(dbf::create("KODY", {{"KOD", 'C', 4, 0}}));
        ASSERT_TRUE(dbf::use("KODY", dbf::OpenOptions{.exclusive = true, .read_only = false, .alias = ""}));
        // The appends give record numbers 1, 2 and 3 to "B", "A" and "C", so record 2 holds "A"
        // while the index lists A, B, C.
        for (const char* k : {"B", "A", "C"}) {
            ASSERT_TRUE(dbf::append());
            dbf::put("KOD", Value(k));
        }
        dbf::IndexPlan layout;
        layout.key = dbf::compile("KOD");
        ASSERT_TRUE(dbf::create_index("KODY", layout));
        dbf::set_order(0);
        // Messages are answered with Esc.
        keys("Esc\nEsc\nEsc\nEsc\nEsc\nEsc");
    }
    void TearDown() override {
        dbf::close_all();
        temp_.reset();
        FormTest::TearDown();
    }
    // Builds a block that returns the current record's KOD. The tests pass it where an order
    // number would go, to use the callback form of the lookup.
    Value code_of() {
        return block_of([](Args) -> Value { return dbf::get("KOD"); });
    }
    // Kept in an optional so TearDown can end it at a chosen point, after dbf::close_all.
    std::optional<vk::test::TempRoot> temp_;
    std::filesystem::path dir_;
};

// With record 2 ("A") current, its own code is no repetition by default, and the second argument
// true makes it count. "C" lives in record 3, so it repeats, and "D" is absent. The callback form
// gives the same answers.
TEST_F(TableValidators, RepetitionIsFoundByOrderOrCallbackExceptInTheRecordBeingEdited) {
    dbf::go_to(2);  // editing "A"
    EXPECT_TRUE(NKONTRD(Value("A   "), Value(), Value(1))) << "the edited record itself is no repetition";
    EXPECT_FALSE(NKONTRD(Value("A   "), Value(true), Value(1))) << "unless it counts";
    EXPECT_FALSE(NKONTRD(Value("C   "), Value(), Value(1)));
    EXPECT_TRUE(NKONTRD(Value("D   "), Value(), Value(1)));
    EXPECT_TRUE(NKONTRD(Value("A   "), Value(), code_of()));
    EXPECT_FALSE(NKONTRD(Value("B   "), Value(), code_of()));
    EXPECT_EQ(dbf::recno(), 2u);
    EXPECT_EQ(dbf::order(), 0);
}

TEST_F(TableValidators, ExistenceIsFoundByOrderOrCallback) {
    dbf::go_to(3);
    EXPECT_TRUE(NKONTRR(Value("B   "), Value(1)));
    EXPECT_FALSE(NKONTRR(Value("X   "), Value(1)));
    EXPECT_TRUE(NKONTRR(Value("C   "), code_of()));
    EXPECT_FALSE(NKONTRR(Value("Z   "), code_of(), Value(), Value("Nie ma")));
    EXPECT_EQ(dbf::recno(), 3u);
    EXPECT_EQ(dbf::order(), 0);
}

// The field at row 3, column 5 is 13 characters wide. SPR_SC turns "\DANE" plus 8 spaces into
// "\DANE\" plus 7 spaces, so the width stays 13. With true, the directory must also exist.
TEST_F(TableValidators, PathFieldGetsItsSlashAndMustTakeAFile) {
    std::filesystem::create_directories(dir_ / "DANE");
    GetRef g = field(Value("\\DANE        "), 3, 5);
    GETACTIVE(g);
    EXPECT_TRUE(SPR_SC());
    EXPECT_EQ(value(1).text(), "\\DANE\\       ");
    EXPECT_TRUE(SPR_SC(Value(true)));
    g->var_put(Value("\\BRAK        "));
    EXPECT_FALSE(SPR_SC(Value(true))) << "a directory that does not exist takes no file";
    EXPECT_EQ(value(1).text(), "\\BRAK\\       ");
}

}  // namespace
}  // namespace vk::screen
