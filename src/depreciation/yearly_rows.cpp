/*
 * Builds the message shown when a year has no yearly rows for some cards. It lists at most ten
 * card lines and counts the rest, then adds the verification request and a notice that the named
 * operation was not carried out.
 */
#include "depreciation/internal/yearly_rows.h"

#include "assets/menus.h"

namespace vk::depreciation {

std::string listed_lines(const std::vector<std::string>& lines) {
    constexpr size_t kShown = 10;
    std::string text;
    for (size_t i = 0; i < lines.size() && i < kShown; ++i) text += ";" + lines[i];
    // With 13 lines, ten are listed and the remaining three are reported only as a count.
    if (lines.size() > kShown) text += ";(pozostałych: " + std::to_string(lines.size() - kShown) + ")";
    return text;
}

std::string missing_years_text(const std::string& year, const std::vector<std::string>& cards,
                               const std::string& operation) {
    return "Brak danych rocznych za rok " + year + ":" + listed_lines(cards) + ";" +
           assets::verification_request() + ";" + operation + " nie zostało wykonane.";
}

}  // namespace vk::depreciation
