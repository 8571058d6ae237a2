/*
 * Tests the global variable table that vars() returns. Publics live until released, while privates
 * belong to the innermost Variables::Frame and vanish when it is destroyed. Lookups ignore case
 * and find the innermost visible name. TearDown releases everything, so each test starts empty.
 */
#include <gtest/gtest.h>

#include "platform/vars/variables.h"

namespace vk {
namespace {

class VariablesTest : public ::testing::Test {
protected:
    void TearDown() override { vars().release_all(); }
};

// The inner private "x" hides the public "X" because names ignore case. Assigning to an unknown
// name creates a private in the current frame, and type_of gives 'U' once that private is gone.
TEST_F(VariablesTest, PrivatesHideOuterNamesAndVanishWithTheirFrame) {
    vars().declare_public("X", Value(1));
    {
        Variables::Frame frame;
        vars().declare_private("x", Value("inner"));
        EXPECT_EQ(vars().get("X").text(), "inner");
        vars().set("NewOne", Value(true));  // undeclared: a private of this frame
        EXPECT_EQ(vars().type_of("newone"), 'L');
    }
    EXPECT_EQ(vars().get("x").num(), 1);
    EXPECT_FALSE(vars().exists("NEWONE"));
    EXPECT_EQ(vars().type_of("NEWONE"), 'U');
}

// Assignment finds the outer private because it is visible, so it is changed in place rather than
// shadowed.
TEST_F(VariablesTest, AssignmentReachesTheVisibleVariable) {
    vars().declare_private("A", Value(1));
    {
        Variables::Frame frame;
        vars().set("a", Value(2));  // no new private: the outer one is visible
    }
    EXPECT_EQ(vars().get("A").num(), 2);
}

// A mask lists visible names of both kinds, and a false second argument narrows the list to one of
// them. The keep list spares ST_BO while ST_RM is released, and declaring an existing public
// returns its old value unchanged.
TEST_F(VariablesTest, EnumeratesByMaskAndReleases) {
    vars().declare_public("ST_BO", Value(true));
    vars().declare_private("ST_RM", Value("202401"));
    vars().declare_private("OTHER", Value(1));
    auto st = vars().visible("st_*");
    ASSERT_EQ(st.size(), 2u);
    EXPECT_EQ(st[0].name, "ST_BO");
    EXPECT_TRUE(st[0].is_public);
    EXPECT_EQ(vars().visible("ST_*", false).size(), 1u);
    vars().release_all({"ST_BO"});
    EXPECT_TRUE(vars().exists("ST_BO"));
    EXPECT_FALSE(vars().exists("ST_RM"));
    EXPECT_EQ(vars().declare_public("ST_BO", Value(false)).logical(), true);  // an existing public stays
}

}  // namespace
}  // namespace vk
