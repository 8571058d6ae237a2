/*
 * Builds code dictionaries as two parallel arrays, texts first and codes second, and turns a code
 * into its text padded to the widest text. It also shows amounts through one fixed picture with
 * the sign moved up to the digits. Registration exposes all six to scripts, three of them at user
 * trust.
 */
#include "assets/text_helpers.h"

#include <algorithm>

#include "platform/calls/adapt.h"
#include "platform/text/picture.h"

namespace vk::assets {

namespace {

// Gives the list at `index` only when the dictionary is an array long enough and that element is
// itself an array. Otherwise it gives null, so WYSWSKROT treats a malformed dictionary as having
// no entries.
const Array* part(const Value& dictionary, size_t index) {
    if (!dictionary.is_array() || dictionary.array()->size() <= index) return nullptr;
    const Value& list = (*dictionary.array())[index];
    return list.is_array() ? list.array().get() : nullptr;
}

}  // namespace

// The pairs are given as {code, text} but are stored texts first; WYSWSKROT reads index 0 as the
// texts and index 1 as the codes.
Value code_dictionary(std::initializer_list<std::pair<const char*, const char*>> entries) {
    std::vector<Value> texts, codes;
    for (const auto& [code, text] : entries) {
        texts.emplace_back(std::string(text));
        codes.emplace_back(std::string(code));
    }
    return Value::make_array({Value::make_array(std::move(texts)), Value::make_array(std::move(codes))});
}

std::string WYSWSKROT(const Value& dictionary, const Value& code) {
    const Array* texts = part(dictionary, 0);
    const Array* codes = part(dictionary, 1);
    // Every text counts toward the width, even a text with no code beside it. The minimum of 1
    // makes an unknown code in an empty dictionary come out as "?".
    size_t width = 1;
    if (texts)
        for (const Value& t : *texts) width = std::max(width, t.text_or().size());
    if (texts && codes) {
        // Only positions present in both lists are compared, and the first equal code wins.
        const size_t n = std::min(texts->size(), codes->size());
        for (size_t i = 0; i < n; ++i) {
            if (!exact_equal((*codes)[i], code)) continue;
            std::string text = (*texts)[i].text_or();
            text.resize(width, ' ');
            return text;
        }
    }
    return std::string(width, '?');
}

Value states_dictionary() {
    return code_dictionary({{" ", "Aktywny"},
                       {"N", "Trwale nieczynny"},
                       {"L", "Częściowo zlikwid."},
                       {"Z", "Zlikwidowany"},
                       {"C", "Czasowo nieczynny"}});
}

// The texts are padded on the left so that they read right-aligned in a column.
Value methods_dictionary() {
    return code_dictionary({{"L", "        Liniowa"},
                       {"D", "     Degresywna"},
                       {"J", "    Jednorazowa"},
                       {"N", "Nie amortyzować"}});
}

std::string F_STAN(std::string_view code) { return WYSWSKROT(states_dictionary(), Value(std::string(code))); }
std::string F_RODZAM(std::string_view code) { return WYSWSKROT(methods_dictionary(), Value(std::string(code))); }

std::string GETFORM() { return "9,999,999,999.99"; }
// Equals the length of the picture GETFORM returns: 16 characters including separators and
// decimals.
int LENFORM() { return 16; }
// For example, an amount of -999.98 that the picture renders as "- 999.98" comes out as "
// -999.98".
std::string amount_in_picture(double amount, std::string_view picture) {
    std::string out = text::transform(Value::number(amount, 2), std::string(picture));
    // The picture leaves a separator's place blank between the sign and the digits ("- 999.98"): the sign
    // moves against them.
    if (const size_t minus = out.find("- "); minus != std::string::npos)
        std::swap(out[minus], out[minus + 1]);
    return out;
}

std::string N2W(double amount) {
    return amount_in_picture(amount, GETFORM());
}

void register_text_helpers() {
    register_function("WYSWSKROT", &WYSWSKROT);
    // Pure texts of codes and amounts: the posting algorithms may call them.
    register_function("F_STAN", &F_STAN, Trust::User);
    register_function("F_RODZAM", &F_RODZAM, Trust::User);
    register_function("GETFORM", &GETFORM);
    register_function("LENFORM", &LENFORM);
    register_function("N2W", &N2W, Trust::User);
}

}  // namespace vk::assets
