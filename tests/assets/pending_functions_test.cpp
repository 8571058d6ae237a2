// Functions the program calls by name that are not built yet stand in with neutral answers. The list below
// may only shrink: a name leaves it when its function is built, and a new stand-in must not appear unnoticed.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app_init.h"
#include "startup/pending_stubs.h"

namespace vk {
namespace {

const std::set<std::string> kStillStandingIn = {};

TEST(PendingFunctions, NoStandInBeyondTheKnownOnes) {
    register_all_functions();
    for (const std::string& name : startup::pending_names())
        EXPECT_TRUE(kStillStandingIn.contains(name)) << name << " stands in for a function that is not built";
}

TEST(PendingFunctions, ARegisteredFunctionIsBuiltAndAMissingOneIsNot) {
    register_all_functions();
    EXPECT_FALSE(startup::is_pending("CHECKMTEWID"));
    EXPECT_TRUE(startup::is_pending("NO_SUCH_FUNCTION"));
    EXPECT_FALSE(startup::is_pending("BRAK"));
}

}  // namespace
}  // namespace vk
