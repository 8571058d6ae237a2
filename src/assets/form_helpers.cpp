/*
 * Helpers, called by name, that act on a dialog's list of fields. Each one walks the fields array,
 * takes the get behind each element and matches it by its lower-cased name. ODSWGET then refreshes
 * the buffer and display of each match, and ODSWPICT replaces its picture.
 */
#include "assets/form_helpers.h"

#include "platform/calls/adapt.h"
#include "platform/text/cp852.h"
#include "screen/get_field.h"

namespace vk::assets {

namespace {

template <class Fn>
void for_each_field(const Value& fields, Fn&& fn) {
    // A fields value that is not an array does nothing, and elements with no get behind them are
    // skipped.
    if (!fields.is_array()) return;
    for (const Value& f : *fields.array())
        if (const screen::GetRef g = screen::get_of(f)) fn(*g);
}

}  // namespace

void ODSWGET(const Value& fields, const Value& names) {
    if (!names.is_array()) return;
    for_each_field(fields, [&](screen::BGet& g) {
        // Only the field's name is lower-cased; the names list is compared as given, so its
        // entries must already be lower case to match.
        const std::string name = text::lower(g.name);
        for (const Value& n : *names.array()) {
            if (n.is_text() && n.text() == name) {
                g.update_buffer();
                g.display();
                // The first matching name ends the search, so a name listed twice still redisplays
                // the field once.
                break;
            }
        }
    });
}

void ODSWPICT(const Value& fields, std::string_view name, std::string_view picture) {
    const std::string wanted = text::lower(name);
    for_each_field(fields, [&](screen::BGet& g) {
        if (text::lower(g.name) == wanted) g.picture = std::string(picture);
    });
}

void register_form_helpers() {
    register_function("ODSWGET", &ODSWGET);
    register_function("ODSWPICT", &ODSWPICT);
}

}  // namespace vk::assets
