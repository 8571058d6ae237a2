// What the period close and its cancellation share: the walk over the active cards and the period's words
// (internal to src/depreciation).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "depreciation/internal/table_numbers.h"
#include "platform/dbf/dbf.h"
#include "platform/value/date.h"

namespace vk::depreciation {

// The card table of a walk: its area and the fields the walk reads, looked up once.
struct CardWalk {
    int area, archiwum, nrinw, nazwa, datal;

    CardWalk();
    bool active() const;
    bool liquidated() const;
    // The card's number, a blank and its name, for the progress.
    std::string card_text() const;
    std::string liquidation_text() const;
};

// The walk over active cards in number order; `with_liquidation` keeps only those with a liquidation date.
template <class Fn>
void each_active_card(const CardWalk& walk, bool with_liquidation, Fn&& fn) {
    dbf::AreaScope in(walk.area);
    dbf::set_order(kCardsActive);
    dbf::seek(Value(" "));
    while (!dbf::eof() && walk.active()) {
        if (!with_liquidation || walk.liquidated()) fn();
        dbf::select(walk.area);
        dbf::skip();
    }
}

// Counted in record order, which reads the table ahead in large blocks.
long count_active_cards(const CardWalk& walk, bool with_liquidation);

// The liquidation date lies in the financial year of rm.
bool liquidated_in_year(Date liquidated, std::string_view rm);
// "miesiąc 2024/03", "kwartał 2024/I" or "rok 2024" for the question of a close or cancellation.
std::string period_words(std::string_view rm);
// Adds an amount to a money field of the current record.
void add_cents(const char* field, int64_t cents);
// The first processing period: the financial year's first month in the year work began.
std::string first_period();
// Quarterly write-offs with a financial year that does not begin at a calendar quarter are refused.
bool quarters_allowed();

}  // namespace vk::depreciation
