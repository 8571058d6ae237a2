/*
 * Saves and restores a work area's position for by-name callers, finds the first free area,
 * deletes the current record, and looks up a data-group name in table 24 while leaving the
 * caller's area, order and open tables as they were.
 */
#include "startup/work_areas.h"

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"

namespace vk::startup {

Value AreaState::to_value() const { return Value::make_array({Value(area), Value(static_cast<long long>(recno)), Value(order)}); }

AreaState AreaState::from_value(const Value& v) {
    // Elements are read 1-based: area at 1, record at 2, order at 3; a record outside 1 to
    // 4294967295 becomes 0.
    if (!v.is_array() || v.size() < 3) return {};
    const double recno = v.at(2).num_or(0);
    return {int_of(v.at(1)), recno > 0 && recno < 4294967296.0 ? static_cast<uint32_t>(recno) : 0u, int_of(v.at(3))};
}

AreaState SAREA() {
    AreaState s;
    s.area = dbf::select();
    if (dbf::used()) {
        s.recno = dbf::recno();
        s.order = dbf::order();
    }
    return s;
}

void RAREA(const AreaState& state) {
    // A closed or out-of-range area is left untouched, so a stale state does nothing.
    if (state.area < 1 || state.area > dbf::kMaxAreas || !dbf::used(state.area)) return;
    dbf::AreaScope scope(state.area);
    dbf::go_to(state.recno);
    if (state.order == 0) {
        dbf::set_order(0);
    } else if (state.order > 0 && state.order <= dbf::order_count() && !dbf::order_key(state.order).empty()) {
        dbf::set_order(state.order);
    }
}

int MWORKAREA() {
    // Area 250 itself is never tested: with 1 to 249 all in use it is returned anyway.
    for (int area = 1; area < 250; ++area)
        if (!dbf::used(area)) return area;
    return 250;
}

void VKDELETE() {
    if (!dbf::used()) return;
    // Blanked first (by the table layer's record clearing), so deleted records gather at the top of every order.
    call_if_registered("CZYSCREK");
    dbf::delete_record();
}

std::string IDENTCLASS(double number) {
    constexpr int kDepartments = 24;  // a table opens in the work area of its number
    const int previous = dbf::select();
    const bool was_open = dbf::used(kDepartments);
    // The table is opened here only when it was closed, and only then closed again below, so a
    // caller's open copy stays open.
    if (!was_open && !call_if_registered("KORAOPEN", kDepartments).logical_or(false)) return {};
    std::string name;
    {
        dbf::AreaScope scope(kDepartments);
        const int order = dbf::order();
        dbf::set_order(2);
        if (dbf::seek(call_by_name("SSS", number))) name = dbf::get("NAME").text_or();
        dbf::set_order(order);
    }
    if (!was_open) call_if_registered("KORACLOSE", kDepartments);
    dbf::select(previous);
    return name;
}

void register_work_areas() {
    register_function("SAREA", &SAREA);
    register_function("RAREA", &RAREA);
    register_function("MWORKAREA", &MWORKAREA);
    register_function("IDENTCLASS", &IDENTCLASS);
    register_function("VKDELETE", &VKDELETE);
}

}  // namespace vk::startup
