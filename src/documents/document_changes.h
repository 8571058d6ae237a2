// What saving or deleting an asset document changes: every field of the document, the card, the card's yearly
// row and the asset's liquidation document as (record, field, before, after), the renumbering or regrouping of
// the asset's rows, and the description of the plan change. A pure computation over values read under locks.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "assets/card_register.h"
#include "platform/value/value.h"

namespace vk::documents {

using Fields = std::map<std::string, Value>;

enum class Record { Document, Card, Year, Liquidation, Other };

struct FieldChange {
    Record record;
    std::string field;
    Value before, after;
    uint32_t recno = 0;  // the record of an Other document
};

// Another document of the asset dated in the financial year, as stored.
struct StoredDocument {
    uint32_t recno = 0;
    Fields fields;
};

// The asset's rows in the insurance, write-off, yearly and document tables moved to another inventory number
// and/or group.
struct RowMove {
    std::string from;      // the rows' inventory number now
    std::string to;        // their number afterwards (== from: not renumbered)
    std::string group;     // their group afterwards (empty: not regrouped)
};

// The records as read under the locks.
struct DocumentState {
    std::string klasa;                  // the document's class (a new one: its type's)
    bool is_new = false;                // the document record was just appended
    Fields document;                    // the stored document
    Fields card;
    Fields year;                        // the card's yearly row of the financial year
    std::optional<Fields> liquidation;  // the asset's liquidation document (never the document itself)
    uint32_t recno = 0;                 // the document's record (0: a new one)
    std::vector<StoredDocument> others;  // the asset's other documents of the financial year
    // The card's current gross values and accumulated depreciation (book, tax), in cents: what a new
    // liquidation takes over.
    int64_t gross_book = 0, gross_tax = 0, depreciation_book = 0, depreciation_tax = 0;
    std::string symbop;   // the type's posting symbol
    std::string userid;   // the user number
    bool book_at_month_start = false;  // write-offs of a "J" book method begin in the document's month
};

struct DocumentChanges {
    std::vector<FieldChange> fields;
    std::optional<RowMove> rows;
    Value plan;  // PlanChange (27 slots); NIL when the plan is not told
};

// The changes of saving the form's buffer over the document.
DocumentChanges save_changes(const DocumentState& state, const assets::AssetCard& buffer);
// A depreciation correction ("KB", "KU") may not leave the asset's accumulated depreciation on a side below zero
// (a liquidated asset's excepted). `now` is the side's accumulated depreciation with the stored document in it,
// `stored` what the stored document holds (0 for a new one), `entered` the amount it is saved with.
extern const char* const kDepreciationBelowZero;
bool depreciation_below_zero(const std::string& klasa, int64_t now, int64_t stored, int64_t entered);
// The refusal of a save whose correction takes the accumulated depreciation of either side below zero, as read
// under the locks; empty when the save may go on.
std::string depreciation_refusal(const DocumentState& state, const assets::AssetCard& buffer);

// The changes that reverse the document before it is deleted (a receipt's asset is removed by the writer).
DocumentChanges delete_changes(const DocumentState& state);

// The description of a document's plan entry: its type, a blank, its number, a blank and the first line of its
// comment (at most 79 columns, trailing blanks removed); type and number as their fields hold them, in 4 and 10
// columns, so that a document's entry reads alike whether the document wrote it or a generation of the plan.
std::string plan_description(const std::string& type, const std::string& number, const std::string& comment);

// The first period a plan change takes effect in: the month of `date`, or the month after (December: January
// of the next year).
std::string plan_period(const Date& date, bool month_after);

// The first period a value change ("ZW") or a depreciation correction ("KU") takes effect in on a side of the
// given method. When one-time write-offs are made in the month (`one_time_in_month`) the close books a fully
// one-time asset's change in the document's month: a correction counts from it on every side (on another side
// the close leaves it out of that month, and so does the plan's computation), a value change too; otherwise a
// correction, and a value change of a one-time side, count from the month after.
std::string value_change_period(const std::string& klasa, const Date& date, char method, bool one_time_in_month);

}  // namespace vk::documents
