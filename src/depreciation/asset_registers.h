// The two read-only registers of the asset workspace that show one card's rows at a time: the write-off register
// ("AMORT", the card's AMORT rows in three views: book and tax, book, tax) and the yearly-values register ("ROCZ",
// the card's years with the values of the year under the cursor). Both move from card to card with hot keys and
// print through PRINTAMORT and PRINTROCZ. Rows are written only by the period and year closes.
#pragma once

#include <cstdint>
#include <string>

namespace vk::depreciation {

// The label of a depreciation method ("Liniowa" ...) in 15 characters, left- or right-aligned; blanks for an
// unknown code.
std::string method_label(const std::string& code, bool right_aligned);

// The write-off register's view (module state slot 2): 1 book and tax, 2 book, 3 tax.
int write_off_view();

// The registers' entries (true).
bool STEWIAMORT();
bool STEWIROCZ();

// Handlers of the write-off register.
void NAGAMORT();
void DS_AMORT(int row, bool lit);
void SZUKAMORT();
// The card's write-offs of the current financial year, book and tax, in cents.
struct YearTotal {
    int64_t book = 0, tax = 0;
};
YearTotal year_total(const std::string& nrinw);
// Writes the current card's year total on row 22 with the amount picture.
void SUMAMORT(const std::string& picture = "999,999,999.99");
// The next view (1 -> 2 -> 3 -> 1), the year total and the list redrawn.
void ZMEKRAM();
// Card movement of the write-off register and of the yearly-values register (also the insurance register):
// the next card of the class by the key, its rows, the card header and the list from its top.
void F_AMDNUP(int key);
void F_UBDNUP(int key);

// Handlers of the yearly-values register.
void NAGROCZ();
void DS_ROCZ(int row, bool lit);
void SZUKROCZ();

// What the registers of one card's rows share (also the insurance register): the private variables, the card
// movement keys and the print callbacks of a register; its run over the current card's rows of its table `alias`
// (order 1, NRINW first) in rows 10 to `bottom`, columns 1 to `right`, with the editing actions' help identifiers
// when it is editable; and the card search followed by the card's rows.
void declare_card_register(const std::string& name, void (*move)(int), const char* print_function);
void run_card_register(const std::string& name, const std::string& alias, int bottom, int right, bool editable);
void search_card_rows();

void register_asset_register_functions();

}  // namespace vk::depreciation
