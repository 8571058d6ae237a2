// A table of the catalogue in use for a scope: the area where it is open already, else opened here and closed
// again at the end. The caller's selected area, and the order and record of a table found open, are put back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vk::bank {

class TableInUse {
  public:
    // Opens table `number` (alias `alias`) with the opener's mode letters unless an area holds the alias; the
    // table's area is selected, at order `order`.
    TableInUse(int number, std::string_view alias, std::string_view mode, int order = 1,
               const std::optional<std::string>& directory = std::nullopt);
    ~TableInUse();
    TableInUse(const TableInUse&) = delete;
    TableInUse& operator=(const TableInUse&) = delete;

    bool ok() const { return area_ > 0; }

  private:
    int number_;
    int previous_area_;
    int area_ = 0;
    bool opened_here_ = false;
    int previous_order_ = 0;
    uint32_t previous_record_ = 0;
};

}  // namespace vk::bank
