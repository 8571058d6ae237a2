// Keeps a work area's record and order and puts them back at the end of the scope (internal to src/tables).
#pragma once

#include <cstdint>

#include "platform/dbf/dbf.h"

namespace vk::tables {

class KeptPosition {
  public:
    explicit KeptPosition(int area) : area_(area) {
        dbf::AreaScope scope(area_);
        record_ = dbf::recno();
        order_ = dbf::order();
    }
    ~KeptPosition() {
        dbf::AreaScope scope(area_);
        dbf::set_order(order_);
        dbf::go_to(record_);
    }
    KeptPosition(const KeptPosition&) = delete;
    KeptPosition& operator=(const KeptPosition&) = delete;

  private:
    int area_;
    uint32_t record_ = 0;
    int order_ = 0;
};

}  // namespace vk::tables
