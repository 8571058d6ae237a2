// Files still open when the program ends: the program may end from anywhere (a key script running out, the
// terminal closed, the fatal-error screen), and the work areas, destroyed with the program's statics, close them.
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "fixture.h"
#include "support/child_process.h"

namespace vk::dbf::testing {
namespace {

// A table held exclusively with its index, changed in a unit whose changes stay in memory (or, without write-back,
// just open), and a file held by hold_file: the process ends through exit() and must end cleanly, with no memory
// touched after it was freed. The child leaves state in everything closing uses: a change watch with state of its
// own (as a journal's, called again for the changes still in memory), write-back on with blocks not yet written,
// frames of the pool holding them.
TEST_F(DbfTest, FilesLeftOpenAreClosedCleanlyWhenTheProgramEnds) {
    make_people("P", 300);
    for (const bool write_back : {true, false}) {
        SCOPED_TRACE(write_back ? "changes kept in memory" : "no write-back");
        const pid_t child = test::fork_child();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A failed ASSERT returns from here, not into the test runner of the child.
            [write_back] {
                ASSERT_TRUE(use("P", OpenOptions{.exclusive = true, .read_only = false, .alias = ""}));
                IndexPlan plan;
                plan.key = compile("NAME");
                ASSERT_TRUE(create_index("BYNAME", plan));
                EXPECT_GT(hold_file("HELD.TMP"), 0);
                auto changes = std::make_shared<std::vector<int64_t>>();
                set_change_watch([changes](int, uint64_t, int64_t offset, int64_t, bool, const char*) {
                    changes->push_back(offset);
                    return 0;
                });
                set_write_back(write_back);
                for (int r = 1; r <= 300; r += 7) {
                    go_to(static_cast<uint32_t>(r));
                    ASSERT_TRUE(rlock());
                    put("NAME", Value("Z" + std::to_string(r)));
                }
                ASSERT_TRUE(append());
                put("NAME", Value("NEW"));
                go_top();
                EXPECT_FALSE(changes->empty());
            }();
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
