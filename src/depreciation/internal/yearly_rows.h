// The yearly rows the closes need and do not find (internal to src/depreciation): a close names the cards and
// stops, the verification of the yearly data adds their rows with what it can rebuild of them.
#pragma once

#include <string>
#include <vector>

namespace vk::depreciation {

// The lines of a list in a message, each after a ";": the first ten, then how many more.
std::string listed_lines(const std::vector<std::string>& lines);

// The message of a close (`operation`, "Zamknięcie okresu" ...) stopped by the cards (number and name) that have
// no yearly row of the year.
std::string missing_years_text(const std::string& year, const std::vector<std::string>& cards,
                               const std::string& operation);

}  // namespace vk::depreciation
