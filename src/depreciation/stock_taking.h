// Stock-taking: inventories (INWM) with one position per asset (INWP) holding the quantity on record and the
// quantity counted. Inventories are generated from the active cards within ranges of department, person and
// group, counted in the register, approved for good, and each difference is settled by a receipt or a
// liquidation document written through the document register.
#pragma once

#include <string>

#include "platform/value/date.h"
#include "platform/value/value.h"

namespace vk::depreciation {

// Slots of the position buffer (1-based).
namespace position {
inline constexpr size_t kName = 1, kGroup = 2, kCounted = 3, kPerson = 4, kDepartment = 5, kRemarks = 6,
                        kSlots = 6;
}

// The inventory the register shows: INWM's current record (none at its end).
struct Inventory {
    std::string symbol;
    Date date;
    bool approved = false;
    bool exists() const { return !date.empty(); }
    // The key of its positions in every order of INWP: symbol + DTOS(date).
    std::string key() const { return symbol + date.dtos(); }
};
Inventory shown_inventory();

// The order names of the positions (1-4).
std::string stock_order_name(int order);

// The workspace setup: the register as tab -3 of the register group.
void USTEWDINW();
// The register (true).
bool STEWIINWENT();

// Generation: with `new_inventory` a new inventory after the last one, else more positions for the one shown.
void GENERINWENT(bool new_inventory);
// Writes the positions of the active cards within the ranges into the inventory of symbol and date (a new header
// added when `add_header`), the cards' yearly rows of the financial year giving their values. Duplicates are asked
// about once per run (`ask` gives the answer: 1 replace, 2 skip); Esc stops after a card. The number of positions
// written.
struct GenerationRanges {
    std::string department;  // one department, blank for all
    std::string person_from, person_to, group_from, group_to;
};
int GENINW(const std::string& symbol, Date date, bool add_header, const GenerationRanges& ranges);
void ZATWINWENT();
void KASUJINWENT();
void GENERDOKUM();
void AKTUWAGI();
void WYBORINWENT();
void ZMKOLEJN();
// The search within the shown inventory.
void SZUKINWENT();

// Handlers.
void NAGINWENT();
void DS_INWENT(int row, bool lit);
Value US_INWENT(const std::string& mode);
void GT_INWENT(int row, const std::string& mode, Value& buffer);
void RP_INWENT(const std::string& mode, const Value& buffer);
bool KAS_INWENT();

// Forgets the generation ranges and the positions' order kept for the run.
void forget_stock_taking_ranges();

void register_stock_taking_functions();

}  // namespace vk::depreciation
