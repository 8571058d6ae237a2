// Redisplaying named fields of a form and changing a field's picture.
#include "assets/form_helpers.h"

#include "asset_tables.h"
#include "platform/term/term.h"
#include "screen/form_reader.h"
#include "screen/get_field.h"

namespace vk::assets {
namespace {

using FormHelpers = test::AssetTables;

TEST_F(FormHelpers, NamedFieldsAreRedisplayedAndGetTheirPicture) {
    auto first = std::make_shared<Value>(Value("abc"));
    auto second = std::make_shared<Value>(Value("def"));
    auto field = [](std::shared_ptr<Value> v, const char* name, int row) {
        term::set_cursor(row, 0);
        // The block reads through the shared pointer, so each redisplay shows what the value holds
        // at that moment, not the text it had when the field was made.
        screen::GetRef g = screen::NORMALGET(block_of([v](Args) -> Value { return *v; }), name);
        // This draws "abc" and "def" on rows 5 and 6, where the cursor was just set.
        g->display();
        return g->self();
    };
    const Value fields = Value::make_array({field(first, "Pierwsze", 5), field(second, "DRUGIE", 6)});
    *first = Value("xyz");
    *second = Value("uvw");
    // "inne" matches no field, and "pierwsze" matches the field named "Pierwsze", so only row 5 is
    // redrawn, now showing "xyz".
    ODSWGET(fields, Value::make_array({Value("pierwsze"), Value("inne")}));
    EXPECT_EQ(term::screen_line(5).substr(0, 3), "xyz");
    EXPECT_EQ(term::screen_line(6).substr(0, 3), "def") << "a field not named stays as shown";

    ODSWPICT(fields, "drugie", "@!");
    ODSWGET(fields, Value::make_array({Value("DRUGIE")}));
    EXPECT_EQ(term::screen_line(6).substr(0, 3), "def") << "the names are given lower-cased";
    ODSWGET(fields, Value::make_array({Value("drugie")}));
    // The "@!" picture set above upper-cases the shown text, so "uvw" appears as "UVW".
    EXPECT_EQ(term::screen_line(6).substr(0, 3), "UVW");
    EXPECT_EQ(screen::get_of(fields.at(1))->picture, "");
}

}  // namespace
}  // namespace vk::assets
