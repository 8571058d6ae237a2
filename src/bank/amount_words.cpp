#include "bank/amount_words.h"

#include <array>
#include <cmath>

#include "bank/currencies.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/text/format.h"
#include "startup/helpers.h"

namespace vk::bank {

namespace {

constexpr std::array<std::string_view, 10> kUnits{"",     "jeden", "dwa",    "trzy",  "cztery",
                                                  "pięć", "sześć", "siedem", "osiem", "dziewięć"};
constexpr std::array<std::string_view, 10> kTeens{
    "dziesięć",   "jedenaście", "dwanaście",    "trzynaście",  "czternaście",
    "piętnaście", "szesnaście", "siedemnaście", "osiemnaście", "dziewiętnaście"};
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
    return last == "dwa" || last == "trzy" || last == "cztery" ? few : many;
}

// SLOWNIE of a whole number without its grosze ("/100" and the four characters before it), trimmed.
std::string whole_words(double whole) {
    std::string words = slownie(whole);
    words.resize(words.size() - 8);
    while (!words.empty() && words.back() == ' ') words.pop_back();
    return words;
}

}  // namespace

std::string slownie(double amount) {
    // The digits of the amount with its grosze; callers pass positive amounts, a sign is not written.
    const std::string text = text::format_fixed(startup::XROUND(std::fabs(amount), 2), 2);
    const size_t point = text.find('.');
    std::string whole = text.substr(0, point);
    const std::string grosze = text.substr(point + 1, 2);
    const std::string tail = "  " + grosze + "/100";
    while (whole.size() % 3 != 0) whole.insert(0, "0");
    if (whole == "000") return "zero" + tail;

    std::string words;
    const size_t groups = whole.size() / 3;
    for (size_t g = 0; g < groups && g <= kScales.size(); ++g) {
        const std::string_view digits = std::string_view(whole).substr(whole.size() - 3 * (g + 1), 3);
        int form = 2;
        const std::string group = group_words(digits, form);
        const std::string_view scale = g == 0 || group.empty() ? std::string_view{} : kScales[g - 1][form];
        words = group + std::string(scale) + " " + words;
    }
    return words + tail;
}

std::string SLOWNIE(const Value& amount) {
    return amount.is_number() ? slownie(amount.num()) : "0";
}

std::string FORM_SLOWNIE(double amount, std::string_view currency, std::optional<std::string> label) {
    std::string text = label.value_or("Słownie");
    if (currency != "ZLN") {
        return text + " " + trimmed(Value(NAZWAWALUTY(currency))) + ": " + slownie(amount);
    }
    // Rounded once: the grosze are the two decimals of the rounded amount.
    const double rounded = startup::XROUND(std::fabs(amount), 2);
    const double whole = std::floor(rounded);
    const std::string zlote = whole_words(whole);
    const std::string grosze = whole_words(std::round((rounded - whole) * 100));
    return text + ": " + zlote + " " + std::string(declined(zlote, "złoty", "złote", "złotych")) + " " +
           grosze + " " + std::string(declined(grosze, "grosz", "grosze", "groszy"));
}

void register_amount_words_functions() {
    register_function("SLOWNIE", &SLOWNIE);
    register_function("FORM_SLOWNIE", &FORM_SLOWNIE);
}

}  // namespace vk::bank
