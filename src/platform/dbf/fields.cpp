/*
 * Reads fields of the current record as text, trimmed text, dates and numbers. A field of another
 * type gives the empty text, the empty date or 0 through the Value's fallbacks.
 */
#include "platform/dbf/fields.h"

#include "platform/dbf/dbf.h"
#include "platform/text/cp852.h"

namespace vk::dbf {

std::string text_field(std::string_view name) {
    return get(name).text_or();
}

std::string trimmed_field(std::string_view name) {
    return std::string(text::alltrim(text_field(name)));
}

bool blank_field(std::string_view name) {
    return text::alltrim(text_field(name)).empty();
}

Date date_field(std::string_view name) {
    return get(name).date_or();
}

double number_field(std::string_view name) {
    return get(name).num_or(0);
}

std::string text_field(int pos) {
    // A character field is copied from the record buffer without building a Value; any other type
    // falls back to get().
    if (const auto raw = char_field(pos)) return std::string(*raw);
    return get(pos).text_or();
}

Date date_field(int pos) {
    return get(pos).date_or();
}

}  // namespace vk::dbf
