// The document writers: saving a document (RP_DOK) and reversing one before its deletion (KAS_DOK), each as
// one unit over the asset's records: locks taken in one order (the card, its yearly row, the liquidation
// document, then the tables whose rows move), the records read again under them and checked, the changes
// computed, then applied under the write journal, so that a unit cut short by a dead process or a write error
// is played back whole. The depreciation plan is told afterwards.
#pragma once

#include <functional>
#include <string>

#include "platform/value/value.h"

namespace vk::documents {

// Saves the buffer into the current DOKRUCH record, locked: "D" a record the register has just appended,
// "A" a stored document. Failures are shown; a refused new document is blanked and deleted.
void RP_DOK(const std::string& mode, Value& buffer);
// Reverses the current document's effects and deletes it (a receipt: with its asset); true when done. The
// document record stays locked for the register.
bool KAS_DOK();

// Called before each write of a unit with its number, from 1 (tests stop a unit there).
void set_write_step_hook(std::function<void(int step)> hook);

}  // namespace vk::documents
