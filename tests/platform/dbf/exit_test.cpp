// Files still open when the program ends: the program may end from anywhere (a key script running out, the
// terminal closed, the fatal-error screen), and the work areas, destroyed with the program's statics, close them.
#include <sys/wait.h>

#include <cstdlib>

#include "fixture.h"
#include "support/child_process.h"

namespace vk::dbf::testing {
namespace {

// A table held exclusively with its index, changed in a unit whose changes stay in memory (or, without write-back,
// just open), and a file held by hold_file: the process ends through exit() and must end cleanly, with no memory
// touched after it was freed.
TEST_F(DbfTest, FilesLeftOpenAreClosedCleanlyWhenTheProgramEnds) {
    make_people("P", 300);
    for (const bool write_back : {true, false}) {
        SCOPED_TRACE(write_back ? "changes kept in memory" : "no write-back");
        const pid_t child = test::fork_child();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ASSERT_TRUE(use("P", OpenOptions{.exclusive = true, .read_only = false, .alias = ""}));
            IndexPlan plan;
            plan.key = compile("NAME");
            ASSERT_TRUE(create_index("BYNAME", plan));
            EXPECT_GT(hold_file("HELD.TMP"), 0);
            set_change_watch([](int, uint64_t, int64_t, int64_t, bool, const char*) { return 0; });  // as a journal's
            set_write_back(write_back);
            for (int r = 1; r <= 300; r += 7) {
                go_to(static_cast<uint32_t>(r));
                ASSERT_TRUE(rlock());
                put("NAME", Value("Z" + std::to_string(r)));
            }
            ASSERT_TRUE(append());
            put("NAME", Value("NEW"));
            go_top();
            if (::testing::Test::HasFailure()) test::end_child();
            std::exit(0);  // as the program ends: every static destroyed, the areas still open
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(test::exited_with(status, 0));
    }
}

}  // namespace
}  // namespace vk::dbf::testing
