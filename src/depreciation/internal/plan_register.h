// What the plan register shares with its forms (internal to src/depreciation): the year and side shown, the
// shown asset and its entries, and the places of the financial months on the screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "depreciation/internal/plan_rows.h"
#include "platform/value/value.h"

namespace vk::depreciation {

struct RegisterState {
    std::string year;     // the plan year shown
    bool earlier = false;  // an earlier year's plan: not generated
};
RegisterState& shown();
// The side shown: 0 book, 1 tax.
int side_shown();

// Whether an asset is shown (PLAM is not at its end).
bool has_header();
// The entries of the shown header, positioned on its first.
void entries_of_header();
// The records of the shown header's entries, in date order (the entry file's position is kept).
std::vector<uint32_t> entries_of_shown_header();
// Whether the selected entry belongs to the shown asset.
bool entry_shown();

// Calendar month (1-12) of financial month k (1-12).
int calendar_month(int k);
// Places of the financial months: rows by month within the quarter, columns by quarter.
int month_row(int k);
int month_col(int k);

// The department's name in the asset box: up to the person's label.
constexpr int kDepartmentNameWidth = 20;

// Entry buffer slots.
constexpr int kGroup = 1, kDepartment = 2, kPerson = 3, kState = 5, kDate = 6, kChange = 7, kSeason = 8,
              kSeasonMode = 9, kMethod = 10, kRate = 11, kFactor = 12, kGross = 13, kAccumulated = 14,
              kFirstAmount = 15, kDescription = 27, kEntrySlots = 27;

// The entry a buffer describes (the shown side filled from it).
PlanEntry entry_of_buffer(const Value& b, int side);

// The register's heading and the shown asset's box.
void NAGPLAP();

// The entry form: the buffer prepared ("D" a new entry, else the selected one), the form read, the buffer
// accepted and written.
Value US_PLAP(const std::string& mode);
bool KTRDPL(const Value& buffer, const Value& copy);
void GT_PLAP(int row, const std::string& mode, Value& buffer);
bool SP_PLAP(const std::string& mode, const Value& buffer);
bool RP_PLAP(const std::string& mode, const Value& buffer);

// The header form.
std::string ANOWYNRINW();
bool ANOWYN(const std::string& nrinw);
Value US_PLAM(const std::string& mode);
bool GT_PLAM(const std::string& mode, Value& buffer);
bool RP_PLAM(const std::string& mode, const Value& b);
void DOPISZPLAM(const std::string& mode);

}  // namespace vk::depreciation
