// The register of asset documents: the list of one card's documents or of all (one class), the class screens
// that show a document, the forms that enter and update one, the search and the movement between cards. The
// writers behind its saves and deletions are in document_writer.h.
#pragma once

#include <string>

#include "platform/value/value.h"

namespace vk::documents {

// Opens the register: without a class (NIL) the current card's documents, with one (empty: every class) all
// documents of the class.
void STEWIDOK(const Value& klass = {});
// The register's header; given, sets the mode (per card) and the class restriction first.
void NAGDOK(const Value& per_asset = {}, const Value& klass = {});
// "Dokument nie zatwierdzony" / "Dokument zatwierdzony" on the frame's bottom row.
std::string TEXT_ZATW();
// A document's row, or (lit) its full display.
void DS_DOK(int row, const std::string& mode, bool full);
void STR_DOK(const std::string& mode);
// The 46-slot buffer of a new ("D") or the current ("A") document.
Value US_DOK(const std::string& mode);
// The entry ("D") or update ("A") form over the buffer; Esc as the last key when left or refused.
void GT_DOK(const std::string& mode, Value& buffer);
// The accept of the form: a value change or correction leaving the asset a negative net value is stored only when
// the user confirms it.
bool SP_DOK(const std::string& mode, const Value& buffer);
void SZUKDOK();
// The movement between cards of the per-card register: 'N', 'P' or a key code.
void F_DOKDNUP(int key);
// The card buffer of a receipt's new card.
void USD_ST(Value& buffer);

void register_document_register_functions();

}  // namespace vk::documents
