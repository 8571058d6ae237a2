/*
 * Helpers shared by the depreciation registers. They read the current card's inventory number,
 * format a date as text, and build a search-dialog field through startup::alert_get with an
 * optional pick-list action.
 */
#include "depreciation/internal/register_parts.h"

#include <utility>

#include "assets/asset_areas.h"
#include "assets/buffer_form.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/text/picture.h"
#include "screen/get_field.h"
#include "startup/alert_by_name.h"

namespace vk::depreciation {

std::string card_number() {
    dbf::AreaScope kst(assets::table_area("KST"));
    return dbf::eof() ? std::string() : dbf::text_field("NRINW");
}

std::string date_text(Date d) {
    return text::transform(Value(d), "");
}

Value search_field(const std::shared_ptr<Value>& value, int row, int col, const char* prompt,
                   const char* picture, std::function<void(const Value&)> pick, Value post) {
    const Value get = startup::alert_get(
        value, {.row = row, .col = col, .picture = picture, .prompt = prompt, .post_block = std::move(post)});
    // The pick action is bound to the field only when one is given. An empty function leaves the
    // field without a lookup key.
    if (pick) assets::BufferForm::key_action(screen::get_of(get), std::move(pick));
    return get;
}

}  // namespace vk::depreciation
