// The document writers: saving a document (RP_DOK) and reversing one before its deletion (KAS_DOK), each as
// one unit over the asset's records: locks taken in one order (the card, its yearly row, the liquidation
// document, then the tables whose rows move), the records read again under them and checked, the changes
// computed, then applied under the write journal, so that a unit cut short by a dead process or a write error
// is played back whole. While documents keep the depreciation plan, the plan's update is part of the same unit.
#pragma once

#include <functional>
#include <string>

#include "platform/value/value.h"

namespace vk::documents {

// Saves the buffer: "A" into the current DOKRUCH record, locked; "D" as a new document (add_document).
// Failures are shown.
void RP_DOK(const std::string& mode, Value& buffer);
// A write of another table that belongs to the new document's unit (the stock-taking position the document
// settles, marked with the asset it received): run inside the unit after the document, with the table's record
// current and locked by the caller, and given the asset number of the (last) document; its area joins the unit.
struct WrittenAlong {
    int area = 0;
    std::function<void(const std::string& nrinw)> write;
};
// Adds a new document (a receipt: one per copy, each with its card). Its record is appended inside the unit
// that fills it, once every lock is held and every question answered, so that no blank document exists
// meanwhile and none is left by a program stopped at any moment. True when written: the new record (the last
// one of a receipt) is then current in DOKRUCH and locked; false leaves DOKRUCH where it was, and `along`
// unwritten.
bool add_document(Value& buffer, const WrittenAlong& along = {});
// Reverses the current document's effects and deletes it (a receipt: with its asset); true when done. The
// document record stays locked for the register.
bool KAS_DOK();

// Called before each write of a unit with its number, from 1 (tests stop a unit there).
void set_write_step_hook(std::function<void(int step)> hook);

}  // namespace vk::documents
