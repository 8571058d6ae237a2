// The texts of a card's coded fields, one list each, as the card screens, the register and the card printout show
// them; and the document classes, as the document-type forms offer them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vk::assets {

using CodeTexts = std::vector<std::pair<const char*, const char*>>;  // code, text

extern const CodeTexts kBoughtTexts;       // RODZAJ
extern const CodeTexts kFinancingTexts;    // ZRFINAN
extern const CodeTexts kOriginTexts;       // POCHODZ
extern const CodeTexts kLiquidationTexts;  // SPLIKW
extern const CodeTexts kSeasonalTexts;     // SEZONAM
extern const CodeTexts kMethodTexts;       // RODZAMK, RODZAMP
extern const CodeTexts kStateTexts;        // STAN, STANP
extern const CodeTexts kDocumentClassTexts;  // KLASA of a document type

// The text of a code; empty for a code not in the list.
std::string code_text(const CodeTexts& codes, std::string_view code);
// The text of a code padded to the longest text of its list (blanks for a code not in it).
std::string padded_code_text(const CodeTexts& codes, std::string_view code);

}  // namespace vk::assets
