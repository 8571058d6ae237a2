// The standard library: text functions, STR and TRANSFORM.
#include <algorithm>
#include <cmath>

#include "platform/expr/internal/lib_util.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/text/picture.h"

namespace vk::expr::lib {
namespace {

// Gives the address of argument i's text when that argument exists and is text, otherwise null;
// each caller treats null as a wrong or missing argument.
const std::string* text_arg(Args a, size_t i) { return i < a.size() && a[i].is_text() ? &a[i].text() : nullptr; }

// A start position as the language counts it: 1-based, negative from the end, 0 as 1.
size_t start_index(long long start, size_t size) {
    // A positive start counts from 1 and is clamped to the size, so a later substr at that index
    // gives an empty text instead of throwing: start 3 of 10 bytes gives index 2, and start 20
    // gives 10.
    if (start > 0) return static_cast<size_t>(std::min<long long>(start - 1, static_cast<long long>(size)));
    if (start == 0) return 0;
    // A negative start counts back from the end: -3 on a 10-byte text gives index 7, which covers
    // the last three bytes. Anything further back than the first byte clamps to 0.
    const long long from_end = static_cast<long long>(size) + start;
    return from_end < 0 ? 0 : static_cast<size_t>(from_end);
}

// ---- STR and its relatives

Value STR(Args a) {
    // Only a number can be formatted. Any other first argument raises the argument error.
    if (!arg(a, 0).is_number()) return bad_args("STR", a);
    const Number& n = a[0].number_info();
    int width, decimals;
    // An explicit width wins and is clamped to 0..255, with the decimals clamped to 0..16.
    if (has(a, 1)) {
        width = static_cast<int>(std::clamp<long long>(whole(a, 1), 0, 255));
        decimals = static_cast<int>(std::clamp<long long>(whole(a, 2), 0, 16));
    } else if (n.width > 0) {
        width = n.width;
        decimals = n.decimals;
    } else {
        decimals = n.decimals;
        // A number without a width gets the default width for its decimals.
        width = text::default_width(decimals);
    }
    return Value(text::str(n.value, width, decimals));
}

// Takes STR's text and turns the leading blanks into zeros, keeping a minus sign in front. "
// -42" has first = 3 and is negative, so four bytes become '0' ("000042"), and then byte 0 becomes
// '-' ("-00042"); "   42" becomes "00042".
Value STRZERO(Args a) {
    Value v = STR(a);
    // When STR has already failed, its non-text error value passes through untouched.
    if (!v.is_text()) return v;
    std::string& s = v.text();
    const size_t first = s.find_first_not_of(' ');
    // An all-blank text or one starting with '*' is returned as STR gave it, without zero filling.
    if (first == std::string::npos || s[first] == '*') return v;
    const bool negative = s[first] == '-';
    std::fill(s.begin(), s.begin() + static_cast<long>(first) + (negative ? 1 : 0), '0');
    if (negative) s[0] = '-';
    return v;
}

Value VAL(Args a) {
    const std::string* s = text_arg(a, 0);
    if (!s) return bad_args("VAL", a);
    // The decimals are capped at 16, the same cap STR applies to explicit decimals.
    return Value::number(text::val(*s), std::min(text::val_decimals(*s), 16));
}

// A value as the padding functions see it.
std::string as_text(const Value& v) {
    switch (v.type()) {
        case Type::Text: return v.text();
        case Type::Number: {
            const Number& n = v.number_info();
            return std::string(text::ltrim(text::str(n.value, n.width > 0 ? n.width : text::default_width(n.decimals),
                                                     n.decimals)));
        }
        case Type::Date: return text::dtoc(v.date());
        case Type::Logical: return v.logical() ? "T" : "F";
        default: return {};
    }
}

// The width is the second argument, and the fill is the first byte of the third argument or a
// space. A text at least as long as the width is cut instead of padded: PADL keeps its rightmost
// bytes, while PADR and PADC keep its leftmost.
Value pad(const char* name, Args a, int where) {  // -1 left, 0 centre, 1 right
    const long long n = whole(a, 1, -1);
    // A missing or negative width gives an empty text rather than an error.
    if (!has(a, 1) || n < 0) return Value(std::string());
    Value failure;
    // A width above kMaxValueLength raises the limit error before any allocation.
    if (!length_ok(name, n, a, &failure)) return failure;
    std::string s = as_text(arg(a, 0));
    const std::string* fill_text = text_arg(a, 2);
    const char fill = fill_text && !fill_text->empty() ? (*fill_text)[0] : ' ';
    const size_t width = static_cast<size_t>(n);
    if (s.size() >= width) {
        if (where < 0) return Value(s.substr(s.size() - width));
        return Value(s.substr(0, width));
    }
    const size_t missing = width - s.size();
    // PADC splits the missing bytes with the smaller half in front: PADC("ab", 7) has 5 missing, 2
    // before and 3 after, giving "  ab   ".
    const size_t before = where < 0 ? missing : (where == 0 ? missing / 2 : 0);
    return Value(std::string(before, fill) + s + std::string(missing - before, fill));
}

Value PADR(Args a) { return pad("PADR", a, 1); }
Value PADL(Args a) { return pad("PADL", a, -1); }
Value PADC(Args a) { return pad("PADC", a, 0); }

// ---- cutting and trimming

Value SUBSTR(Args a) {
    const std::string* s = text_arg(a, 0);
    if (!s || !arg(a, 1).is_number()) return bad_args("SUBSTR", a);
    // The start follows start_index, so SUBSTR("hello", -3, 2) starts at index 2 and gives "ll".
    const size_t from = start_index(whole(a, 1), s->size());
    if (!has(a, 2)) return Value(s->substr(from));
    const long long count = whole(a, 2);
    // A zero or negative count gives an empty text.
    if (count <= 0) return Value(std::string());
    // The count is clamped to the text size before the cast, so a huge count cannot wrap. substr
    // then trims it to what is left after the start.
    return Value(s->substr(from, static_cast<size_t>(std::min<long long>(count, static_cast<long long>(s->size())))));
}

Value LEFT(Args a) {
    const std::string* s = text_arg(a, 0);
    if (!s) return bad_args("LEFT", a);
    const long long n = whole(a, 1);
    // A count of zero or less gives an empty text; a count past the end gives the whole text.
    return Value(n <= 0 ? std::string() : s->substr(0, static_cast<size_t>(std::min<long long>(n, s->size()))));
}

Value RIGHT(Args a) {
    const std::string* s = text_arg(a, 0);
    if (!s) return bad_args("RIGHT", a);
    const long long n = whole(a, 1);
    if (n <= 0) return Value(std::string());
    // The count is clamped to the size so the subtraction below cannot go below zero.
    const size_t k = static_cast<size_t>(std::min<long long>(n, s->size()));
    return Value(s->substr(s->size() - k));
}

// Trim is a function pointer fixed at compile time, so each trim function gets its own instance
// with the same argument check.
template <std::string_view (*Trim)(std::string_view)>
Value trimmed(const char* name, Args a) {
    const std::string* s = text_arg(a, 0);
    if (!s) return bad_args(name, a);
    return Value(std::string(Trim(*s)));
}

Value ALLTRIM(Args a) { return trimmed<text::alltrim>("ALLTRIM", a); }
Value LTRIM(Args a) { return trimmed<text::ltrim>("LTRIM", a); }
Value RTRIM(Args a) { return trimmed<text::rtrim>("RTRIM", a); }
// TRIM and RTRIM share rtrim and so give the same result.
Value TRIM(Args a) { return trimmed<text::rtrim>("TRIM", a); }

Value UPPER(Args a) {
    const std::string* s = text_arg(a, 0);
    if (!s) return bad_args("UPPER", a);
    return Value(text::upper(*s));
}

Value LOWER(Args a) {
    const std::string* s = text_arg(a, 0);
    if (!s) return bad_args("LOWER", a);
    return Value(text::lower(*s));
}

// ---- searching and building

Value AT(Args a) {
    // Returns the 1-based position of the first occurrence, or 0: AT("lo", "hello") finds index 3
    // and returns 4.
    const std::string *needle = text_arg(a, 0), *hay = text_arg(a, 1);
    if (!needle || !hay) return bad_args("AT", a);
    // An empty needle gives 0 instead of matching at position 1.
    if (needle->empty()) return Value(0);
    const size_t at = hay->find(*needle);
    return Value(at == std::string::npos ? 0.0 : static_cast<double>(at + 1));
}

// Like AT, but gives the 1-based position of the last occurrence.
Value RAT(Args a) {
    const std::string *needle = text_arg(a, 0), *hay = text_arg(a, 1);
    if (!needle || !hay) return bad_args("RAT", a);
    if (needle->empty()) return Value(0);
    const size_t at = hay->rfind(*needle);
    return Value(at == std::string::npos ? 0.0 : static_cast<double>(at + 1));
}

Value LEN(Args a) {
    const Value& v = arg(a, 0);
    // For texts this counts bytes, for arrays it counts elements; every other type is an argument
    // error.
    if (v.is_text()) return Value(static_cast<double>(v.text().size()));
    if (v.is_array()) return Value(static_cast<double>(v.size()));
    return bad_args("LEN", a);
}

Value REPLICATE(Args a) {
    const std::string* s = text_arg(a, 0);
    if (!s || !arg(a, 1).is_number()) return bad_args("REPLICATE", a);
    // A negative count is treated as zero.
    const long long n = std::max(0LL, whole(a, 1));
    Value failure;
    // Compares the count with kMaxValueLength divided by the text size instead of multiplying, so
    // the product cannot overflow. Passing kMaxValueLength + 1 makes length_ok fail for certain
    // and fill in the limit error.
    if (!s->empty() && n > static_cast<long long>(kMaxValueLength / s->size()) &&
        !length_ok("REPLICATE", static_cast<long long>(kMaxValueLength) + 1, a, &failure))
        return failure;
    std::string out;
    out.reserve(s->size() * static_cast<size_t>(n));
    for (long long i = 0; i < n; ++i) out += *s;
    return Value(std::move(out));
}

Value SPACE(Args a) {
    if (!arg(a, 0).is_number()) return bad_args("SPACE", a);
    const long long n = std::max(0LL, whole(a, 0));
    Value failure;
    if (!length_ok("SPACE", n, a, &failure)) return failure;
    return Value(std::string(static_cast<size_t>(n), ' '));
}

// Only the low 8 bits are kept, so CHR(321) equals CHR(65).
Value CHR(Args a) {
    if (!arg(a, 0).is_number()) return bad_args("CHR", a);
    return Value(std::string(1, static_cast<char>(static_cast<uint8_t>(whole(a, 0) & 0xFF))));
}

Value ASC(Args a) {
    const std::string* s = text_arg(a, 0);
    if (!s) return bad_args("ASC", a);
    // Gives the first byte as an unsigned value from 0 to 255; an empty text gives 0.
    return Value(s->empty() ? 0 : static_cast<int>(static_cast<uint8_t>((*s)[0])));
}

// The arguments are text, search, replacement (missing means delete), the first occurrence to
// replace (1-based, at least 1) and how many to replace (absent means all). STRTRAN("a.b.c.d",
// ".", "-", 2, 1) keeps the first dot, replaces the second, keeps the third and gives "a.b-c.d".
Value STRTRAN(Args a) {
    const std::string *s = text_arg(a, 0), *find = text_arg(a, 1);
    if (!s || !find) return bad_args("STRTRAN", a);
    const std::string* with = text_arg(a, 2);
    const std::string replacement = with ? *with : std::string();
    const long long first = std::max(1LL, whole(a, 3, 1));
    const long long count = has(a, 4) ? whole(a, 4) : -1;
    // An empty search text would be found at i every time without i advancing, so it returns the
    // text unchanged; a count of 0 does the same.
    if (find->empty() || count == 0) return Value(*s);
    std::string out;
    long long seen = 0, done = 0;
    size_t i = 0;
    while (i < s->size()) {
        const size_t at = s->find(*find, i);
        if (at == std::string::npos) break;
        ++seen;
        out.append(*s, i, at - i);
        // Occurrences before the first one counted, and those after the count is used up, are
        // copied back unchanged.
        if (seen >= first && (count < 0 || done < count)) {
            out += replacement;
            ++done;
        } else {
            out += *find;
        }
        // Scanning resumes after the whole match, so matches never overlap: "aa" is found only
        // once in "aaa".
        i = at + find->size();
        Value failure;
        // The length is checked after each match, so an output that keeps growing stops at the
        // limit and does not build the whole text first.
        if (!length_ok("STRTRAN", static_cast<long long>(out.size()), a, &failure)) return failure;
    }
    out.append(*s, i, std::string::npos);
    return Value(std::move(out));
}

Value STUFF(Args a) {
    const std::string *s = text_arg(a, 0), *insert = text_arg(a, 3);
    if (!s) return bad_args("STUFF", a);
    // A start below 1 is treated as 1, so unlike SUBSTR a negative start here does not count from
    // the end.
    const size_t at = start_index(std::max(1LL, whole(a, 1, 1)), s->size());
    // The removal is clamped to what lies after the start: STUFF("abcdef", 2, 3, "XY") removes
    // "bcd" and gives "aXYef".
    const size_t removed = static_cast<size_t>(std::clamp<long long>(whole(a, 2), 0, s->size() - at));
    std::string out = s->substr(0, at);
    if (insert) out += *insert;
    out.append(*s, at + removed, std::string::npos);
    return Value(std::move(out));
}

template <bool (*Test)(uint8_t)>
Value first_is(Args a) {
    const std::string* s = text_arg(a, 0);
    return Value(s && !s->empty() && Test(static_cast<uint8_t>((*s)[0])));
}

// Wraps is_digit in the bool(uint8_t) signature that first_is takes as its template argument.
bool digit(uint8_t c) { return text::is_digit(c); }

// ---- TRANSFORM

Value TRANSFORM(Args a) {
    const Value& v = arg(a, 0);
    const std::string* p = text_arg(a, 1);
    // Arrays, blocks and objects have no picture form. A missing or non-text picture is passed on
    // as an empty picture.
    if (v.is_array() || v.is_block() || v.is_object()) return bad_args("TRANSFORM", a);
    return Value(text::transform(v, p ? *p : std::string()));
}

}  // namespace

// enter_pure also records the function as pure, which lets fields_read and key_parts see through
// calls to it. The plain enter calls only make a function callable by name.
void register_text() {
    enter_pure("ALLTRIM", &ALLTRIM);
    enter("AT", &AT);
    enter("ASC", &ASC);
    enter("CHR", &CHR);
    enter("ISALPHA", &first_is<text::is_alpha>);
    enter("ISDIGIT", &first_is<digit>);
    enter("ISLOWER", &first_is<text::is_lower>);
    enter("ISUPPER", &first_is<text::is_upper>);
    enter_pure("LEFT", &LEFT);
    enter("LEN", &LEN);
    enter("LOWER", &LOWER);
    enter_pure("LTRIM", &LTRIM);
    enter("PADC", &PADC);
    enter("PADL", &PADL);
    enter("PADR", &PADR);
    enter("RAT", &RAT);
    enter("REPLICATE", &REPLICATE);
    enter_pure("RIGHT", &RIGHT);
    enter_pure("RTRIM", &RTRIM);
    enter("SPACE", &SPACE);
    enter_pure("STR", &STR);
    enter("STRTRAN", &STRTRAN);
    enter_pure("STRZERO", &STRZERO);
    enter("STUFF", &STUFF);
    enter_pure("SUBSTR", &SUBSTR);
    enter("TRANSFORM", &TRANSFORM);
    enter_pure("TRIM", &TRIM);
    enter_pure("UPPER", &UPPER);
    enter_pure("VAL", &VAL);
}

}  // namespace vk::expr::lib
