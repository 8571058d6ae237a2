/*
 * Writes amounts in Polish words. slownie pads the whole part into groups of three digits, names
 * each group from its hundreds, teens or tens and units, adds the scale word in the form the group
 * calls for, and appends the grosze as "NN/100". SLOWNIE and FORM_SLOWNIE expose it to formulas.
 * FORM_SLOWNIE writes zloty amounts with declined nouns chosen from slownie's own words, and other
 * currencies after their names. Amounts outside the range alert and give empty text, and
 * words_in_lines breaks text into fixed-width lines.
 */
#include "bank/amount_words.h"

#include <array>
#include <cmath>

#include "bank/currencies.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "startup/alert_by_name.h"
#include "startup/helpers.h"

namespace vk::bank {

namespace {

// Indexed by digit; entry 0 is empty, so a zero unit writes nothing.
constexpr std::array<std::string_view, 10> kUnits{"",     "jeden", "dwa",    "trzy",  "cztery",
                                                  "pięć", "sześć", "siedem", "osiem", "dziewięć"};
constexpr std::array<std::string_view, 10> kTeens{
    "dziesięć",   "jedenaście", "dwanaście",    "trzynaście",  "czternaście",
    "piętnaście", "szesnaście", "siedemnaście", "osiemnaście", "dziewiętnaście"};
// Entry 1 is empty because a tens digit of 1 is written from kTeens.
constexpr std::array<std::string_view, 10> kTens{"",
                                                 "",
                                                 "dwadzieścia",
                                                 "trzydzieści",
                                                 "czterdzieści",
                                                 "pięćdziesiąt",
                                                 "sześćdziesiąt",
                                                 "siedemdziesiąt",
                                                 "osiemdziesiąt",
                                                 "dziewięćdziesiąt"};
constexpr std::array<std::string_view, 10> kHundreds{"",          "sto",        "dwieście", "trzysta",
                                                     "czterysta", "pięćset",    "sześćset", "siedemset",
                                                     "osiemset",  "dziewięćset"};
// Scale words of the thousands, millions and billions by form: exactly one; units 2-4 outside the teens;
// other.
constexpr std::array<std::array<std::string_view, 3>, 3> kScales{{
    {"tysiąc", "tysiące", "tysięcy"},
    {"milion", "miliony", "milionów"},
    {"miliard", "miliardy", "miliardów"},
}};

// The words of one group of three digits, each followed by a blank, and the form of its scale word.
std::string group_words(std::string_view digits, int& form) {
    // Only a group of exactly one takes the singular scale form, such as "tysiąc"; "021" still
    // takes form 2.
    if (digits == "001") {
        form = 0;
        return "jeden ";
    }
    const int hundreds = digits[0] - '0', tens = digits[1] - '0', units = digits[2] - '0';
    std::string words;
    if (tens == 1) {
        words = std::string(kTeens[units]) + " ";
        form = 2;
    } else {
        if (tens > 1) words = std::string(kTens[tens]) + " ";
        if (units > 0) words += std::string(kUnits[units]) + " ";
        // Example: "342" gives "trzysta czterdzieści dwa " with form 1 ("tysiące"), and "315"
        // gives "trzysta piętnaście " with form 2. "000" gives no words.
        form = units >= 2 && units <= 4 ? 1 : 2;
    }
    if (hundreds > 0) words = std::string(kHundreds[hundreds]) + " " + words;
    return words;
}

// The noun of a number written in words: the single word "jeden", a last word of 2-4, or any other.
std::string_view declined(std::string_view words, std::string_view one, std::string_view few,
                          std::string_view many) {
    if (words == "jeden") return one;
    const size_t blank = words.rfind(' ');
    const std::string_view last = blank == std::string_view::npos ? words : words.substr(blank + 1);
    // Example: "dwadzieścia dwa" ends in "dwa" and takes the few form, while "dwanaście" takes the
    // many form.
    return last == "dwa" || last == "trzy" || last == "cztery" ? few : many;
}

// SLOWNIE of a whole number in range without its grosze ("/100" and the four characters before it), trimmed.
std::string whole_words(double whole) {
    // Out of range falls back to "zero". The resize cuts the 8-character tail (two blanks, two
    // digits and "/100"), and the group words' trailing blanks are trimmed after.
    std::string words = slownie(whole).value_or("zero  00/100");
    words.resize(words.size() - 8);
    while (!words.empty() && words.back() == ' ') words.pop_back();
    return words;
}

// The words of an amount SLOWNIE cannot write: none, and a message saying so.
std::string out_of_range(double amount) {
    startup::alert("Kwoty " + text::format_fixed(amount, 2) +
                   " nie można zapisać słownie.;Słownie zapisuje się kwoty od 0.00 do 999999999999.99.");
    return {};
}

}  // namespace

std::optional<std::string> slownie(double amount) {
    // The words reach the billions; a sign is not written: such amounts have no words here.
    const double rounded = startup::XROUND(amount, 2);
    // The negated test also refuses NaN.
    if (!(rounded >= 0 && rounded < 1e12)) return std::nullopt;
    // fabs turns a rounded -0.0, which passes the range check, into 0.0, so the digits are
    // formatted from a non-negative value.
    const std::string text = text::format_fixed(std::fabs(rounded), 2);
    const size_t point = text.find('.');
    std::string whole = text.substr(0, point);
    const std::string grosze = text.substr(point + 1, 2);
    const std::string tail = "  " + grosze + "/100";
    while (whole.size() % 3 != 0) whole.insert(0, "0");
    if (whole == "000") return "zero" + tail;

    std::string words;
    const size_t groups = whole.size() / 3;
    // At most four groups, the units and three scales, which is as many as values below 1e12 need.
    for (size_t g = 0; g < groups && g <= kScales.size(); ++g) {
        const std::string_view digits = std::string_view(whole).substr(whole.size() - 3 * (g + 1), 3);
        int form = 2;
        const std::string group = group_words(digits, form);
        // A group of zeros gets no scale word. Example: 2001 gives "dwa tysiące jeden" before the
        // tail.
        const std::string_view scale = g == 0 || group.empty() ? std::string_view{} : kScales[g - 1][form];
        words = group + std::string(scale) + " " + words;
    }
    return words + tail;
}

std::string SLOWNIE(const Value& amount) {
    if (!amount.is_number()) return "0";
    const std::optional<std::string> words = slownie(amount.num());
    return words ? *words : out_of_range(amount.num());
}

std::string FORM_SLOWNIE(double amount, std::string_view currency, std::optional<std::string> label) {
    const std::optional<std::string> words = slownie(amount);
    if (!words) return out_of_range(amount);
    std::string text = label.value_or("Słownie");
    // Other currencies keep slownie's words, grosze as "NN/100", after the currency's name.
    if (currency != "ZLN") {
        return text + " " + trimmed(Value(NAZWAWALUTY(currency))) + ": " + *words;
    }
    // Rounded once: the grosze are the two decimals of the rounded amount.
    const double rounded = startup::XROUND(std::fabs(amount), 2);
    const double whole = std::floor(rounded);
    const std::string zlote = whole_words(whole);
    // Rounding the hundredths removes float error, since (12.29 - 12) * 100 falls just below 29.
    // Example: 12.05 gives "dwanaście złotych pięć groszy".
    const std::string grosze = whole_words(std::round((rounded - whole) * 100));
    return text + ": " + zlote + " " + std::string(declined(zlote, "złoty", "złote", "złotych")) + " " +
           grosze + " " + std::string(declined(grosze, "grosz", "grosze", "groszy"));
}

std::vector<std::string> words_in_lines(std::string_view words, size_t width, size_t at_least) {
    std::vector<std::string> lines;
    std::string_view rest = text::alltrim(words);
    while (!rest.empty() && width > 0) {
        // Looks for the last blank within width + 1 characters, so a blank right after a
        // full-width word still allows a full line. Example: "ala ma kota" at width 6 gives "ala
        // ma" and "kota  ".
        size_t end = rest.size() <= width ? rest.size() : rest.substr(0, width + 1).rfind(' ');
        // With no usable blank, the text is cut hard at width.
        if (end == std::string_view::npos || end == 0) end = width;
        std::string line(text::rtrim(rest.substr(0, end)));
        line.resize(width, ' ');
        lines.push_back(std::move(line));
        rest = text::ltrim(rest.substr(end));
    }
    while (lines.size() < at_least) lines.emplace_back(width, ' ');
    return lines;
}

void register_amount_words_functions() {
    register_function("SLOWNIE", &SLOWNIE);
    register_function("FORM_SLOWNIE", &FORM_SLOWNIE);
}

}  // namespace vk::bank
