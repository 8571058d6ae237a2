#include "reports/report_columns.h"

#include "assets/asset_areas.h"
#include "assets/text_helpers.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/text/picture.h"
#include "printing/column_report.h"
#include "startup/helpers.h"

namespace vk::reports {

ColumnLayout::ColumnLayout(const std::vector<int>& widths) : layout_(Value::make_array()) {
    int shown = 0;
    for (int w : widths) {
        layout_.push(Value::make_array({Value(w < 0 ? -w : w), Value(w < 0 ? 1 : 0)}));
        if (w == 0) continue;
        width_ += w < 0 ? -w : w;
        ++shown;
    }
    width_ += shown > 0 ? shown - 1 : 0;
}

Value ColumnLayout::line(const std::vector<std::string>& cells) const {
    Value values = Value::make_array();
    for (const std::string& c : cells) values.push(Value(c));
    return printing::YOUTLINE(layout_, values);
}

std::string amount_text(int64_t cents) { return assets::N2W(assets::amount_of(cents)); }

std::string wear_text(int64_t depreciation, int64_t value) {
    const double p =
        value == 0 ? 0 : startup::XROUND(static_cast<double>(depreciation) * 100 / static_cast<double>(value), 2);
    return text::transform(Value::number(p, 2), "999.99");
}

std::string range_parts(const std::string& from, const std::string& to) {
    const std::string f(text::alltrim(from)), t(text::alltrim(to));
    std::string s;
    if (!f.empty()) s += " od " + f;
    if (!t.empty()) s += " do " + t;
    return s;
}

std::string kind_words(int kind) {
    if (kind == 2) return "podatkowa";
    if (kind == 3) return "księgowa i podatkowa";
    return "księgowa";
}

const char* kind_label(int side) { return side == 0 ? "Księgowa" : "Podatkowa"; }

std::string date_text(Date d) { return d.empty() ? std::string(10, ' ') : text::dtoc(d); }

Value purchase_kinds() { return assets::code_dictionary({{"N", "Nowy"}, {"U", "Używany"}}); }

Value financing_sources() {
    return assets::code_dictionary({{"W", "Środki własne"},
                                    {"B", "Środki budżetowe"},
                                    {"P", "Kredyt krajowy"},
                                    {"Z", "Środki z zagranicy"},
                                    {"K", "Zagr. kredyt bankowy"},
                                    {"I", "Inne źródła"}});
}

Value origins() { return assets::code_dictionary({{"K", "Kraj"}, {"I", "Import"}}); }

std::string code_label(const Value& dictionary, const std::string& code) {
    if (text::alltrim(code).empty()) return {};
    return std::string(text::alltrim(assets::WYSWSKROT(dictionary, Value(code))));
}

}  // namespace vk::reports
