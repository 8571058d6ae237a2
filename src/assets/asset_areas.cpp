/*
 * Helpers shared by the asset module's table code: inventory-number keys, module parameters,
 * work-area lookup, amounts in whole cents, form-field access and the validator refusal. None of
 * them keeps state of its own.
 */
#include "assets/asset_areas.h"

#include <cmath>

#include "assets/module_params.h"
#include "assets/numbering.h"
#include "platform/calls/error.h"
#include "platform/calls/registry.h"
#include "platform/text/cp852.h"
#include "screen/get_field.h"
#include "startup/alert_by_name.h"
#include "startup/helpers.h"

namespace vk::assets {

// Cuts the number to kNrInwWidth characters, then pads it with spaces. With a width of 11, "AB12"
// becomes "AB12" followed by seven spaces.
std::string number_key(std::string_view nrinw) {
    std::string key(nrinw.substr(0, kNrInwWidth));
    key.resize(kNrInwWidth, ' ');
    return key;
}

Value module_param(int n) { return STMEM(n); }
bool module_flag(int n) { return module_param(n).logical_or(false); }
std::string module_text(int n) { return module_param(n).text_or(); }

int table_area(std::string_view alias) {
    // dbf::area_of gives 0 for an unknown alias, so 0 is also this function's not-found result.
    if (const int area = dbf::area_of(alias)) return area;
    ErrorInfo e;
    e.gen_code = gen::kNoTable;
    e.sub_code = 1002;
    e.operation = std::string(alias);
    e.description = "Alias does not exist";
    raise_error(std::move(e));
    return 0;
}

int64_t cents_of(double amount) {
    if (!std::isfinite(amount)) return 0;
    // XROUND to 2 decimals, counted in cents; an amount no cent count can hold is taken as 0, as XROUND
    // takes one its picture cannot show.
    const double cents = startup::xround_units(amount, 2);
    // The 9e18 bound keeps the cast below the int64 limit of about 9.22e18. Example: -0.125
    // becomes -12.5 cents, which rounds half away from zero to -13.
    return std::fabs(cents) < 9e18 ? static_cast<int64_t>(cents) : 0;
}
int64_t cents_of(const Value& amount) { return cents_of(amount.num_or(0)); }
double amount_of(int64_t cents) { return static_cast<double>(cents) / 100.0; }
Value money(int64_t cents) { return Value::number(amount_of(cents), 2); }
int64_t field_cents(const char* name) { return cents_of(dbf::get(name)); }

int field_position(const char* name) {
    const int pos = dbf::field_pos(name);
    // Position 0 means there is no such field. The by-name read then raises the same error a
    // direct read would, and 0 comes back if the handler lets the caller go on.
    if (pos == 0) dbf::get(name);
    return pos;
}

int64_t cents_at(int pos) {
    int64_t cents = 0;
    return dbf::get_units(pos, 2, cents) ? cents : cents_of(dbf::get(pos));
}

void put_cents(int pos, int64_t cents) { dbf::put_units(pos, cents, 2); }

Value field_value(const Value& field) {
    if (const screen::GetRef g = screen::get_of(field)) return g->has_focus ? g->unformatted() : g->var_get();
    return field;
}

void put_field_value(const Value& field, const Value& value) {
    const screen::GetRef g = screen::get_of(field);
    if (!g) return;
    g->var_put(value);
    if (g->has_focus) g->reset();
    g->display();
}

bool refuse(const std::string& message) {
    startup::alert(message);
    return false;
}

DocumentSets document_sets(std::string_view klasa) {
    // Example: "ZD" sets methods, group and state but not place, and an unknown class sets all
    // four to false.
    const bool receipt = klasa == "PR";
    return {receipt || klasa == "KB" || klasa == "ZD", receipt || klasa == "ZD", receipt || klasa == "MM",
            receipt || klasa == "ZD" || klasa == "RO"};
}

}  // namespace vk::assets
