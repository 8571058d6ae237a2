/*
 * Turns text, number and date keys into the words of a selection text, builds such a text from
 * keys, and tests whether a key appears in it as a whole blank-separated word. CHOOSED (also
 * registered as MYALCHSED) and PURECHOOSED expose these to user expressions. They differ in
 * whether the all-mark counts and in what an empty key gives.
 */
#include "screen/selection.h"

#include "platform/calls/adapt.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"

namespace vk::screen {

std::string selection_key(const Value& key) {
    switch (key.type()) {
        case Type::Text:
            return std::string(text::alltrim(key.text()));
        case Type::Number: {
            const Number& n = key.number_info();
            // With no width set, the default width is used; ltrim then strips the leading blanks
            // that str pads the digits with.
            return std::string(text::ltrim(
                text::str(n.value, n.width > 0 ? n.width : text::kDefaultNumberWidth, n.decimals)));
        }
        case Type::Date:
            return key.date().empty() ? std::string() : text::dtoc(key.date(), "yyyymmdd");
        default:
            return {};
    }
}

std::string make_selection(const std::vector<std::string>& keys, size_t width) {
    std::string out;
    for (const auto& k : keys) {
        if (!out.empty()) out += ' ';
        out += k;
    }
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}

bool is_listed(std::string_view selection, std::string_view key) {
    if (key.empty()) return false;
    // Wrapping both sides in blanks matches only whole keys, so "12" is not found inside "112" or
    // "120".
    std::string hay = " " + std::string(text::alltrim(selection)) + " ";
    std::string needle = " " + std::string(key) + " ";
    return hay.find(needle) != std::string::npos;
}

bool is_selected(std::string_view selection, std::string_view key) {
    if (key.empty()) return false;
    return text::alltrim(selection).starts_with(kAllMark) || is_listed(selection, key);
}

namespace {

// An empty key, such as a NIL or an empty date, gives false.
Value CHOOSED(std::string selection, Value key) {
    return is_selected(selection, selection_key(key));
}

Value PURECHOOSED(std::string selection, Value key) {
    std::string k = selection_key(key);
    // Unlike CHOOSED, an empty key gives NIL here rather than false.
    if (k.empty()) return Value();
    return is_listed(selection, k);
}

}  // namespace

void register_selection_functions() {
    register_function("CHOOSED", &CHOOSED, Trust::User);
    register_function("MYALCHSED", &CHOOSED, Trust::User);
    register_function("PURECHOOSED", &PURECHOOSED, Trust::User);
}

}  // namespace vk::screen
