// The slots of an entry of the register group's stack (1-based, as the by-name side counts): the register's
// key, its position when it gave way to another (order, record, page row, scope, area), and the second
// table's of a two-part form. Internal to src/screen: the group and the record form both keep them.
#pragma once

#include <cstddef>

namespace vk::screen {

enum : size_t {
    kSlotKey = 1,
    kSlotOrder,
    kSlotRecno,
    kSlotRow,
    kSlotScope,
    kSlotArea,
    kSlotOwnOrder,
    kSlotOwnRecno,
    kSlotUnused,
    kSlotOwnArea,
    kSlotPart,
};

}  // namespace vk::screen
