/*
 * Holds the fixed code-to-label tables for asset card fields and document classes, and looks a
 * label up by its code. Each table is an ordered list of pairs. code_text gives the bare label,
 * and padded_code_text gives one widened to the table's longest label for fixed-width display.
 */
#include "assets/card_codes.h"

#include <algorithm>

namespace vk::assets {

const CodeTexts kBoughtTexts = {{"N", "Nowy"}, {"U", "Używany"}};
const CodeTexts kFinancingTexts = {{"W", "Środki własne"},      {"B", "Środki budżetowe"},
                                   {"P", "Kredyt krajowy"},     {"Z", "Środki z zagranicy"},
                                   {"K", "Zagr. kredyt bankowy"}, {"I", "Inne źródła"}};
const CodeTexts kOriginTexts = {{"K", "Kraj"}, {"I", "Import"}};
const CodeTexts kLiquidationTexts = {{"F", "Fizyczna likwidacja"},     {"G", "Naturalne przyczyny gosp."},
                                     {"W", "Wypadek losowy"},          {"P", "Nieodpłatne przekazanie"},
                                     {"L", "Przekazanie do leasingu"}, {"Z", "Zmiana rodzaju działalności"},
                                     {"B", "Niedobór"},                {"A", "Aport"},
                                     {"S", "Sprzedaż"},                {"N", "Inne"}};
const CodeTexts kSeasonalTexts = {{"S", "Amortyzacja sezonowa"}, {"R", "Amortyzacja przez cały rok"}};
// The labels are padded on the left to one width, so they show right-aligned.
const CodeTexts kMethodTexts = {
    {"L", "        Liniowa"}, {"D", "     Degresywna"}, {"J", "    Jednorazowa"}, {"N", "Nie amortyzować"}};
// The blank code stands for an active asset.
const CodeTexts kStateTexts = {{" ", "Aktywny"},
                               {"N", "Trwale nieczynny"},
                               {"L", "Częściowo zlikwid."},
                               {"Z", "Zlikwidowany"},
                               {"C", "Czasowo nieczynny"}};
const CodeTexts kDocumentClassTexts = {{"PR", "Przyjęcie"},       {"RO", "Rozchód"},         {"MM", "Przesunięcie"},
                                       {"ZW", "Zmiana wartości"}, {"KU", "Korekta umorzeń"}, {"KB", "Korekta biegłego"},
                                       {"ZD", "Zmiana danych"}};

// The first matching code wins; an unknown code yields an empty text.
std::string code_text(const CodeTexts& codes, std::string_view code) {
    for (const auto& [c, t] : codes)
        if (code == c) return t;
    return "";
}

std::string padded_code_text(const CodeTexts& codes, std::string_view code) {
    // The width is the longest label in bytes, found in the same pass as the match.
    size_t width = 0;
    std::string text;
    for (const auto& [c, t] : codes) {
        width = std::max(width, std::string_view(t).size());
        if (code == c) text = t;
    }
    // An unknown code gives a blank text of the full width, so columns keep their size.
    text.resize(width, ' ');
    return text;
}

}  // namespace vk::assets
