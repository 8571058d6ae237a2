/*
 * Proposes the next number from the numbers already stored and pads typed numbers to their stored
 * widths. For nrinw the typed text's leading letters become a prefix. Only numbers with that
 * prefix and no further letter count toward the next value. For nrdok, either the plain numbers or
 * those ending in "/year" count. In each case the proposal is one above the greatest numeric value
 * found, not the last in text order, and it wraps to 1 past its digit limit.
 */
#include "assets/numbering.h"

#include <algorithm>
#include <cstdint>

#include "platform/text/cp852.h"

namespace vk::assets {

namespace {

// The value of the digits of a number part, blanks ignored (at most eleven digits, so it fits).
int64_t number_value(std::string_view text) {
    // Blanks are skipped and the first other character ends the value: "1 2" gives 12 and
    // "12/2024" gives 12.
    int64_t n = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') n = n * 10 + (c - '0');
        else if (c != ' ') break;
    }
    return n;
}

// Text already at or over the width comes back unchanged.
std::string right(std::string text, size_t width, char fill = ' ') {
    if (text.size() < width) text.insert(0, width - text.size(), fill);
    return text;
}

std::string left(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

bool has_letter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return text::is_alpha(static_cast<uint8_t>(c)); });
}

// "  AB12" gives "AB". "12AB" gives "" because its first character after trimming is a digit, even
// though it has a letter.
std::string nrinw_prefix(std::string_view typed) {
    if (!has_letter(typed)) return {};
    const std::string_view t = text::ltrim(typed);
    size_t n = 0;
    while (n < t.size() && text::is_alpha(static_cast<uint8_t>(t[n]))) ++n;
    return std::string(t.substr(0, n));
}

// numbers must be sorted ascending, because lower_bound searches them.
std::string propose_nrinw(std::string_view typed, const std::vector<std::string>& numbers, bool right_aligned) {
    const std::string prefix = nrinw_prefix(typed);
    std::string tried;
    if (has_letter(typed)) {
        // The first blank-padded form of the prefix some number without further letters begins with.
        for (size_t blanks = 0; blanks + prefix.size() <= kNrInwWidth; ++blanks) {
            const std::string candidate = std::string(blanks, ' ') + prefix;
            // Only the first number not below the candidate is checked, which is the smallest one
            // carrying it.
            auto it = std::lower_bound(numbers.begin(), numbers.end(), candidate);
            if (it != numbers.end() && starts_with(*it, candidate) &&
                !has_letter(std::string_view(*it).substr(candidate.size()))) {
                tried = candidate;
                break;
            }
        }
        if (tried.empty()) tried = prefix;  // nothing carries the prefix: the base stays empty
    }
    // The base: the greatest numeric value among the numbers that begin with the tried text and have no
    // letter after it (the last in text order would miss "10" after "9" with left-aligned numbers).
    const std::string* base = nullptr;
    int64_t best = -1;
    for (const std::string& number : numbers) {
        if (!starts_with(number, tried)) continue;
        const std::string_view rest = std::string_view(number).substr(tried.size());
        if (has_letter(rest)) continue;
        const int64_t value = number_value(text::ltrim(rest));
        // On equal values the later number in the list becomes the base.
        if (value >= best) {
            best = value;
            base = &number;
        }
    }
    // With no base the proposal starts at 1; e.g. left-aligned "9" and "10" give best 10 and next
    // 11.
    int64_t next = (base ? best : 0) + 1;
    // Past eleven nines the count starts again at 1.
    if (next > 99999999999LL) next = 1;
    const std::string digits = std::to_string(next);
    const size_t width = kNrInwWidth > prefix.size() ? kNrInwWidth - prefix.size() : 0;
    if (right_aligned) {
        // Zeros fill only when the base's first character is '0'; otherwise blanks fill.
        const char fill = base && !base->empty() && (*base)[0] == '0' ? '0' : ' ';
        return prefix + right(digits, width, fill);
    }
    // Left-aligned: a zero-filled base keeps its zero-filled width.
    std::string number = digits;
    if (base) {
        const std::string_view rest = text::alltrim(std::string_view(*base).substr(tried.size()));
        // E.g. a base ending "007" gives next 8 written as "008". When the next value outgrows
        // that width, as with "999" and 1000, it is written in full.
        if (!rest.empty() && rest[0] == '0') number = right(digits, rest.size(), '0');
    }
    return left(prefix + number, kNrInwWidth);
}

std::string propose_nrdok(const std::vector<std::string>& numbers, bool yearly, std::string_view year) {
    int64_t best = 0;
    for (const std::string& number : numbers) {
        const size_t slash = number.find('/');
        const std::string_view trimmed = text::rtrim(number);
        // Yearly counts only numbers with a slash whose right-trimmed text ends in the year;
        // otherwise only numbers without a slash count.
        const bool counts = yearly ? slash != std::string::npos && trimmed.size() >= year.size() &&
                                         trimmed.substr(trimmed.size() - year.size()) == year
                                   : slash == std::string::npos;
        // Without a slash, substr(0, npos) takes the whole number.
        if (counts) best = std::max(best, number_value(text::ltrim(std::string_view(number).substr(0, slash))));
    }
    int64_t next = best + 1;
    if (next > (yearly ? 99999LL : 9999999999LL)) next = 1;
    // E.g. best 7 for year "2024" gives "    8/2024", right-aligned to kNrDokWidth.
    if (yearly) return right(right(std::to_string(next), 5) + "/" + std::string(year), kNrDokWidth);
    return right(std::to_string(next), kNrDokWidth);
}

std::string pad_nrinw(std::string_view value, bool right_aligned) {
    const std::string trimmed(text::alltrim(value));
    // A value longer than kNrInwWidth after trimming is kept whole.
    return right_aligned ? right(trimmed, kNrInwWidth) : left(trimmed, kNrInwWidth);
}

std::string pad_nrdok(std::string_view value) {
    std::string v(value);
    const size_t slash = v.rfind('/');
    if (slash != std::string::npos) {
        // Blanks around the part before the last slash are dropped by the alltrim below: "12
        // /2024" ends as "12/2024", right-aligned to kNrDokWidth.
        v = right(std::string(text::alltrim(std::string_view(v).substr(0, slash))), slash) + v.substr(slash);
    }
    return right(std::string(text::alltrim(v)), kNrDokWidth);
}

}  // namespace vk::assets
