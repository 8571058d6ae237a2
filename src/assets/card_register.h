// The asset card register's data side: the card buffer the register's forms edit, its preparation from the
// current card, the values kept for the next new card, the card writer (card, yearly row, group in the write-off
// and yearly rows) and the deletion of an asset's rows, each under record locks; the register's status line.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/value/date.h"
#include "platform/value/value.h"

namespace vk::assets {

// One card being added or updated: the card's fields, its yearly row's opening values (amounts in cents) and
// the receipt document's values the document register fills in.
struct AssetCard {
    std::string grupa, nrinw, nazwa, dzial, osoba;
    Date datan, datap;
    std::string nrfabr, rokprod, producent, opis;
    int64_t wartoscp = 0;
    std::string pole1, pole2, fundusz, rodzaj, zrfinan, pochodz, splikw, sezon, sezonam, rodzamk, rodzamp;
    double stawkak = 0, stawkap = 0, wspolczk = 1, wspolczp = 1;
    int64_t w_bok = 0, w_bop = 0, w_przeszk = 0, w_przeszp = 0;
    int64_t um_bok = 0, um_bop = 0, um_przeszk = 0, um_przeszp = 0;
    std::string konto, symbum;
    Date datal;
    std::string stan;
    bool pokaz_amp = true;
    std::array<Value, 6> document;  // slots 41-46

    // The 46-slot array the by-name forms and the document register use, and back.
    Value to_value() const;
    static AssetCard from_value(const Value& slots);
};

inline constexpr int kCardSlots = 46;

// The kind of a card register: active cards or cards liquidated in closed years (read-only).
enum class CardKind { Active, Liquidated };
// The archive flag of the kind's cards.
std::string archive_flag(CardKind kind);

// The year of the financial year being processed ("yyyy").
std::string processing_year();

// A new card ("D"): a proposed number and defaults, or the kept values of the previous new card; an update
// ("A"): the current card and its yearly row of the processing year.
AssetCard prepare_card(std::string_view mode);
// Keeps the values of an accepted new card for the next one when the module repeats values.
void keep_card_values(const AssetCard& card);
// Forgets the kept values (a new run of the program).
void forget_kept_values();

// Writes the card into the current, locked KST record ("D": the record just appended) and its yearly row, on
// the card screen `screen` for an update. `receipt`: the card comes from a receipt document, whose values are
// an increase of the year. When the yearly row cannot be appended or locked nothing of the change is written
// (a new record is blanked and deleted), the user is told, and false is returned.
bool write_card(std::string_view mode, const AssetCard& card, int screen, bool receipt = false);
// Whether the card's buffer keeps the season of the current card (KST), or a changed one may be taken
// (season_change_allowed; the refusal is shown).
bool season_kept_or_allowed(const AssetCard& card);
// Adds a new card: its KST record appended and written with its yearly row in one journalled unit, so a program
// stopped between the append and the write leaves no blank card. True with the new record current and locked
// in KST; false when it could not be appended (the retry refused) or written (as write_card).
bool add_card(const AssetCard& card);
// Tests: called inside add_card's unit between the append and the write.
void set_card_append_hook(std::function<void()> hook);

// Removes the asset's insurance, document, write-off and yearly rows: every row is locked first, and only when
// all are held is anything deleted. False (with the table's message) when a row could not be locked.
bool delete_card_rows(std::string_view nrinw);

// Status line pieces of the register.
std::string order_caption(int order);
std::string TEXT_SORT(int order, char fill);
std::string TEXTSTAN(std::string_view state, char fill);
std::string TEXTRM();
// The state's text ("Aktywny" ...), empty for an unknown code.
std::string state_text(std::string_view state);

void register_card_register_functions();

}  // namespace vk::assets

namespace vk::assets {

// The department restriction of the card register: a temporary conditional index of the active cards whose
// department begins with the trimmed code, in the key of `order`, made the controlling order of KST. The code
// is data to the condition, never part of an expression text. False (the previous order kept) when it cannot
// be built.
bool restrict_to_department(const std::string& code, int order);
// Removes the restriction index (and its file) and sets `order`.
void drop_department_restriction(int order);
// Whether a department passes the restriction to `code`.
bool department_matches(std::string_view department, std::string_view code);

}  // namespace vk::assets
