// Insurance contracts of the assets (UBEZP): the register of one card's contracts (tab -2 of the asset workspace),
// the next premium due date and instalment of a contract, the reminder of contracts ending and premiums falling
// due within a horizon, and the recomputation of overdue due dates.
#pragma once

#include <string>
#include <vector>

#include "platform/value/date.h"
#include "platform/value/value.h"

namespace vk::depreciation {

// Slots of the contract buffer (1-based, the table's field order).
namespace contract {
inline constexpr size_t kStart = 1, kEnd = 2, kNumber = 3, kKind = 4, kValue = 5, kPremium = 6, kPayment = 7,
                        kDue = 8, kInstalment = 9, kRemarks = 10, kSlots = 10;
}

// The payment mode's label ("M" "Miesięcznie", "K" "Kwartalnie", "R" "Rocznie") right-aligned in 11; blanks for
// any other code.
std::string payment_label(const std::string& mode);

// The next premium due date: the k-th monthly (or quarterly) date counted from the start, the first not before
// today; a yearly contract's start while it has not passed. Empty past the end of cover or for any other mode.
Date PODAJTERMIN(const std::string& mode, Date start, Date end);
// The instalment of a total (yearly) premium: a twelfth, a quarter or the whole, rounded to the cent; 0 for any
// other mode.
double PODAJSKLADKE(const std::string& mode, double premium);
// The reminder's horizon: today, moved by `count` calendar months ("M") or days ("D") when count is above 0.
Date F_DATADO(const std::string& mode, int count);

// The reminder's dialog: its text and the lines of its list (nothing to show: no lines).
struct Reminder {
    std::string title;
    std::vector<std::string> lines;
};
// What the reminder shows for the settings; UBEZP open.
Reminder insurance_reminder(const std::string& end_mode, int end_count, const std::string& premium_mode,
                            int premium_count);
// Shows what is due (modes "M", "D", or "N" for no reminder); opens UBEZP for itself when needed.
void KTRUBEZP(const std::string& end_mode, int end_count, const std::string& premium_mode, int premium_count);
// Asks the reminder's settings (the stored ones proposed) and runs the reminder.
void KTRUTERMIN();
// Gives every contract whose cover has not ended and whose due date has passed its next due date.
void WYZNACZTERMIN();

// The register and its handlers.
bool STEWIUBEZ();
void NAGUBEZ();
void DS_UBEZ(int row, bool lit);
Value US_UBEZ(const std::string& mode);
void GT_UBEZ(const std::string& mode, Value& buffer);
void RP_UBEZ(const std::string& mode, const Value& buffer);

void register_insurance_functions();

}  // namespace vk::depreciation
