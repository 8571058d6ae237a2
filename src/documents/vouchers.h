// Accounting vouchers (STDOW) and their decree lines (STDEKR): the checks of a line being typed, the balance
// of a voucher, and the changes that touch a voucher with all its lines (renumbering, deletion) as one unit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/value/date.h"
#include "platform/value/value.h"

namespace vk::documents {

inline constexpr int kVoucherTable = 94, kLineTable = 95;
inline constexpr int kLinesByNumber = 1;  // STDEKR: NRDOW+STR(NR_POZ,6)+STR(KOL_POZ,2)
inline constexpr int kLinesByPeriod = 3;  // STDEKR: RRRRMM

// A typed account trimmed and filled on the right with "0" to the field's width; an empty one stays empty.
// It is the one stored form of a decree line's account, however the line was written (typed or by a posting
// algorithm), so that one account has one spelling in the table and in every sum by account.
std::string PADRKONTO(std::string_view account, size_t width);
// True for the account fields of a decree line: KONTO, KONTOMA, KONTO4 (in any case).
bool is_account_field(std::string_view name);

// Proposals for a new line of a voucher (table STDEKR open): the highest position + 1, or 1 without lines;
// the highest sub-position of that position + 1, or 1.
int GENNRPOZ(const std::string& nrdow);
int GENNRKOL(const std::string& nrdow, int nr_poz);
// True when no line but record `own` carries the voucher, position and sub-position; else says
// "Duplikat numeru dekretu.".
bool VALPOZKOL(const std::string& nrdow, int nr_poz, int kol_poz, uint32_t own = 0);
// With both the debit and the credit account empty asks whether the line is accepted so; true to accept.
bool KONTRK(std::string_view debit, std::string_view credit);
// The operation date must lie in the year and month of the voucher's date to be posted; says why when not.
bool KONTRD(Date operation, Date voucher_date);

// The debit and credit sums of a voucher's lines in cents (a line with both accounts counts on both sides).
struct VoucherSums {
    int64_t debit = 0, credit = 0;
};
VoucherSums voucher_sums(const std::string& nrdow);
// The balance check's message text.
std::string balance_text(const VoucherSums& sums);
void KONTRDOW(const std::string& nrdow);

// Renumbers the voucher of record `header` (STDOW) and every line of it from `from` to `to`: all lines are
// locked first (the timed retry), then written in one unit with the header. False, with a message, when a
// line could not be locked or the unit failed; nothing is changed then.
bool renumber_voucher(uint32_t header, const std::string& from, const std::string& to);
// Deletes the current voucher (STDOW) with its lines in one unit: its lines are locked first, then
// `delete_header` deletes the header (false: nothing is deleted), then the lines go.
bool delete_voucher(const std::function<bool()>& delete_header);

// Called inside the renumbering and deletion units after the first line is written (tests stop a station
// there).
void set_voucher_unit_hook(std::function<void()> hook);

// The voucher screen (register tab -4 of the menu's workspace), the check before lines are typed, and the
// voucher lookup of a field.
void EWIDDOW();
void USTEWDDEKR();
bool OKDEKR();
void PODPDOW(const Value& field);

void register_voucher_functions();
void register_voucher_screen_functions();

}  // namespace vk::documents
