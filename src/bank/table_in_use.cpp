/*
 * Holds a numbered table selected for the lifetime of one object. A table already open under the
 * alias is reused, and its order and record are remembered; otherwise the table is opened here and
 * closed by the destructor. The destructor puts back the order and record and reselects the area
 * that was current before.
 */
#include "bank/internal/table_in_use.h"

#include "platform/dbf/dbf.h"
#include "tables/opener.h"

namespace vk::bank {

TableInUse::TableInUse(int number, std::string_view alias, std::string_view mode, int order,
                       const std::optional<std::string>& directory)
    : number_(number), previous_area_(dbf::select()) {
    if (const int open = dbf::area_of(alias); open > 0) {
        area_ = open;
        dbf::select(area_);
        previous_order_ = dbf::order();
        previous_record_ = dbf::recno();
    } else if (tables::KORAOPEN(number, {}, mode, nullptr, directory)) {
        area_ = dbf::select();
        opened_here_ = true;
    } else {
        dbf::select(previous_area_);
        return;
    }
    // An order number above the table's order count leaves the current order in place.
    if (order <= dbf::order_count()) dbf::set_order(order);
}

TableInUse::~TableInUse() {
    if (opened_here_) {
        tables::KORACLOSE(number_);
    } else if (area_ > 0 && dbf::used(area_)) {
        dbf::select(area_);
        dbf::set_order(previous_order_);
        dbf::go_to(previous_record_);
    }
    dbf::select(previous_area_);
}

}  // namespace vk::bank
