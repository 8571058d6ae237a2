#include "assets/code_lookups.h"

#include "assets/asset_areas.h"
#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"

namespace vk::assets {

namespace {

// Field `result` of the record whose key is exactly `code` (padded to the key field's width) in the first
// order of the table, padded or cut to `width`; "?" padded when there is none.
std::string read_code(std::string_view alias, std::string_view key_field, std::string_view code,
                      std::string_view result, std::optional<int> width) {
    const int area = table_area(alias);
    if (area == 0) return "?";
    InArea in(area);
    dbf::set_order(1);
    const dbf::FieldDef key = dbf::field(dbf::field_pos(key_field));
    std::string padded(code.substr(0, std::min<size_t>(code.size(), static_cast<size_t>(key.len))));
    padded.resize(static_cast<size_t>(key.len), ' ');
    const size_t w = static_cast<size_t>(width.value_or(dbf::field(dbf::field_pos(result)).len));
    std::string text = "?";
    if (dbf::seek(Value(padded)) && dbf::get(key_field).text_or() == padded) text = dbf::get(result).text_or();
    text.resize(w, ' ');
    return text;
}

std::string_view code_table(int kind) { return kind == 1 ? "FUNDUSZ" : "DZIAL"; }

}  // namespace

std::string CZYTAJKOD(int kind, std::string_view code, std::optional<int> width) {
    return read_code(code_table(kind), code_table(kind), code, "NAZWA", width);
}

std::string CZYTAJKONTO(int kind, std::string_view code) {
    return read_code(code_table(kind), code_table(kind), code, "KONTO", 13);
}

std::string CZYTAJOS(std::string_view nrewid, std::optional<int> width) {
    return read_code("OSOBY", "NREWID", nrewid, "NAZWISKO", width.value_or(47));
}

std::string CZYTAJGRUPE(std::string_view group, std::optional<int> width) {
    return read_code("KRST", "GRUPA", group, "NAZWA", width.value_or(70));
}

std::string CZYTAJTYPD(std::string_view type_kind) {
    // TYPDOK (2) + RODZAJ (2): the key of the first order.
    const int area = table_area("TYPYDOK");
    if (area == 0) return "?";
    InArea in(area);
    dbf::set_order(1);
    std::string key(type_kind.substr(0, std::min<size_t>(type_kind.size(), 4)));
    key.resize(4, ' ');
    std::string text = "?";
    if (dbf::seek(Value(key)) && dbf::get("TYPDOK").text_or() + dbf::get("RODZAJ").text_or() == key)
        text = dbf::get("NAZWA").text_or();
    text.resize(20, ' ');
    return text;
}

void register_code_lookup_functions() {
    auto width = [](Args a, size_t i) -> std::optional<int> {
        return arg(a, i).is_number() ? std::optional<int>(static_cast<int>(arg(a, i).num())) : std::nullopt;
    };
    registry().add("CZYTAJKOD", [=](Args a) {
        return Value(CZYTAJKOD(static_cast<int>(arg(a, 0).num_or(0)), arg(a, 1).text_or(), width(a, 2)));
    });
    register_function("CZYTAJKONTO", &CZYTAJKONTO);
    registry().add("CZYTAJOS", [=](Args a) { return Value(CZYTAJOS(arg(a, 0).text_or(), width(a, 1))); });
    registry().add("CZYTAJGRUPE", [=](Args a) { return Value(CZYTAJGRUPE(arg(a, 0).text_or(), width(a, 1))); });
    register_function("CZYTAJTYPD", &CZYTAJTYPD);
}

}  // namespace vk::assets
