/*
 * Converts between CP852 and Unicode, UTF-8 and the other single-byte pages, and builds the case
 * and order tables that the text functions read. Each forward table from code_pages.h gives the
 * Unicode point of an upper-half byte, and ReverseTable inverts one. The translations, case pairs
 * and order ranks are all derived from these on first use through function-local statics, so
 * nothing needs setting up beforehand. OrderTables calls case_tables() while it is being built, so
 * the case pairs exist before the ranks. One UTF-8 reader, next_code_point, is shared by
 * validation, conversion and upper_utf8, so all three agree on what is malformed.
 */
#include "platform/text/cp852.h"

#include <array>
#include <unordered_map>

#include "platform/text/code_pages.h"

namespace vk::text {
namespace {

// CP852 is the fall-through case, so every page value gets a forward table.
const char32_t* table_of(CodePage page) {
    switch (page) {
        case CodePage::Windows1250: return tables::kWindows1250;
        case CodePage::Iso8859_2: return tables::kIso8859_2;
        case CodePage::Mazovia: return tables::kMazovia;
        case CodePage::Cp852: break;
    }
    return tables::kCp852;
}

// Byte of a code point in one code page; built once per page.
class ReverseTable {
public:
    // Zero entries are bytes with no code point and are left out. When two bytes carry the same
    // point, emplace keeps the first one, the lower byte.
    explicit ReverseTable(const char32_t* upper_half) {
        for (int i = 0; i < 128; ++i)
            if (upper_half[i] != 0) map_.emplace(upper_half[i], static_cast<uint8_t>(128 + i));
    }
    // ASCII maps to itself without a lookup. A point the page lacks gives 0, the same as a real
    // NUL, so callers tell the two apart by looking at their input.
    uint8_t find(char32_t cp) const {
        if (cp < 128) return static_cast<uint8_t>(cp);
        auto it = map_.find(cp);
        return it == map_.end() ? 0 : it->second;
    }

private:
    std::unordered_map<char32_t, uint8_t> map_;
};

// One inverse per page, built on the first call and kept for the run.
const ReverseTable& reverse_of(CodePage page) {
    static const ReverseTable cp852(tables::kCp852), win(tables::kWindows1250), iso(tables::kIso8859_2),
        maz(tables::kMazovia);
    switch (page) {
        case CodePage::Windows1250: return win;
        case CodePage::Iso8859_2: return iso;
        case CodePage::Mazovia: return maz;
        case CodePage::Cp852: break;
    }
    return cp852;
}

// Translation between two single-byte pages, byte to byte (0 where the target lacks the character).
std::array<uint8_t, 256> make_translation(CodePage from, CodePage to) {
    std::array<uint8_t, 256> t{};
    const char32_t* src = table_of(from);
    const ReverseTable& dst = reverse_of(to);
    // The lower half is shared by all pages and copied as it is. An upper-half byte goes through
    // its code point into the target page, giving 0 when the target lacks it.
    for (int b = 0; b < 256; ++b) t[b] = b < 128 ? static_cast<uint8_t>(b) : dst.find(src[b - 128]);
    return t;
}

// Only the eight directions out of and into CP852 are built, four each, indexed by the enum value
// of the other page. A call whose source is not CP852 gets the table from that source into CP852.
const std::array<uint8_t, 256>& translation(CodePage from, CodePage to) {
    static const std::array<std::array<uint8_t, 256>, 4> out = {
        make_translation(CodePage::Cp852, CodePage::Cp852), make_translation(CodePage::Cp852, CodePage::Windows1250),
        make_translation(CodePage::Cp852, CodePage::Iso8859_2), make_translation(CodePage::Cp852, CodePage::Mazovia)};
    static const std::array<std::array<uint8_t, 256>, 4> in = {
        make_translation(CodePage::Cp852, CodePage::Cp852), make_translation(CodePage::Windows1250, CodePage::Cp852),
        make_translation(CodePage::Iso8859_2, CodePage::Cp852), make_translation(CodePage::Mazovia, CodePage::Cp852)};
    return from == CodePage::Cp852 ? out[static_cast<int>(to)] : in[static_cast<int>(from)];
}

std::string translate(std::string_view text, CodePage from, CodePage to, char replacement) {
    const auto& t = translation(from, to);
    std::string result(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        const uint8_t m = t[b];
        // A byte that translates to 0 becomes the replacement, except NUL itself, which stays NUL.
        result[i] = (m == 0 && b != 0) ? replacement : static_cast<char>(m);
    }
    return result;
}

struct CaseTables {
    std::array<uint8_t, 256> up{}, down{};
    std::array<bool, 256> alpha{}, is_up{}, is_down{};
    // Starts as the identity, so digits, punctuation and box characters keep their byte in both
    // directions and are neither letters nor cased.
    CaseTables() {
        for (int b = 0; b < 256; ++b) up[b] = down[b] = static_cast<uint8_t>(b);
        for (int b = 'a'; b <= 'z'; ++b) {
            up[b] = static_cast<uint8_t>(b - 32);
            down[b - 32] = static_cast<uint8_t>(b);
            alpha[b] = alpha[b - 32] = is_down[b] = is_up[b - 32] = true;
        }
        // Latin letters of the upper half: pair each small letter with its capital through Unicode case mapping
        // of the Latin-1 Supplement and Latin Extended-A blocks.
        const ReverseTable& rev = reverse_of(CodePage::Cp852);
        for (int b = 128; b < 256; ++b) {
            const char32_t cp = tables::kCp852[b - 128];
            char32_t cap = 0;
            // Latin-1 small letters sit 0x20 above their capitals (ó U+00F3, Ó U+00D3). U+00F7,
            // the division sign, lies inside that range but is not a letter.
            if ((cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)) cap = cp - 0x20;
            else if (cp >= 0x100 && cp <= 0x17F) {
                // Pairs are (even, odd) except in 0x139-0x148 and 0x179-0x17E, where they are (odd, even).
                const bool odd_first = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
                // For example ą U+0105 is odd and pairs with Ą U+0104. ł U+0142 lies in the
                // odd-first run, so being even makes it small, with capital Ł U+0141.
                const bool is_small = odd_first ? (cp % 2 == 0) : (cp % 2 == 1);
                if (is_small) cap = cp - 1;
            }
            if (cap == 0) continue;
            const uint8_t capital = rev.find(cap);
            // A small letter whose capital is missing from CP852 is skipped: it keeps its own byte
            // under upper() and is not marked as a letter.
            if (capital == 0) continue;
            up[b] = capital;
            down[capital] = static_cast<uint8_t>(b);
            alpha[b] = alpha[capital] = is_down[b] = is_up[capital] = true;
        }
        // ß has no capital, so it is marked as a small letter without a pair, and upper() leaves
        // it unchanged.
        const uint8_t sharp_s = rev.find(0xDF);
        alpha[sharp_s] = is_down[sharp_s] = true;
    }
};

const CaseTables& case_tables() {
    static const CaseTables t;
    return t;
}

struct OrderTables {
    std::array<uint8_t, 256> rank{}, unrank{};
    OrderTables() {
        const ReverseTable& rev = reverse_of(CodePage::Cp852);
        // Polish letters follow their base letter.
        const std::u32string after[26] = {U"Ą", U"", U"Ć", U"", U"Ę", U"", U"", U"", U"", U"", U"", U"Ł", U"",
                                          U"Ń", U"Ó", U"", U"", U"", U"Ś", U"", U"", U"", U"", U"", U"", U"ŹŻ"};
        // placed keeps any byte from taking two ranks. The final pass over the upper half
        // therefore only fills in the bytes not yet ranked, and rank stays a permutation.
        std::array<bool, 256> placed{};
        int next = 0;
        auto place = [&](uint8_t b) {
            if (placed[b]) return;
            placed[b] = true;
            unrank[next] = b;
            rank[b] = static_cast<uint8_t>(next);
            ++next;
        };
        // Ranks follow byte order through ASCII, with each letter's Polish companions inserted
        // right after it. 'A' gets 65, 'Ą' 66, 'B' 67, 'C' 68 and 'Ć' 69, so every ASCII byte
        // after them is shifted up.
        for (int b = 0; b < 128; ++b) {
            place(static_cast<uint8_t>(b));
            const bool capital = b >= 'A' && b <= 'Z';
            const bool small = b >= 'a' && b <= 'z';
            if (!capital && !small) continue;
            for (char32_t cp : after[capital ? b - 'A' : b - 'a']) {
                const uint8_t cap = rev.find(cp);
                // The list holds capitals; after a small letter, the small form is placed instead,
                // found through the case table.
                place(small ? case_tables().down[cap] : cap);
            }
        }
        for (int b = 128; b < 256; ++b) place(static_cast<uint8_t>(b));
    }
};

const OrderTables& order_tables() {
    static const OrderTables t;
    return t;
}

}  // namespace

// Picks 1 to 4 bytes by the range of the point. The lead byte carries the length marker and the
// top bits, and each continuation byte carries six more bits.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The lower half is ASCII and needs no table.
char32_t cp852_to_unicode(uint8_t byte) { return byte < 128 ? byte : tables::kCp852[byte - 128]; }

uint8_t unicode_to_cp852(char32_t cp) { return reverse_of(CodePage::Cp852).find(cp); }

std::string cp852_to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (char c : text) append_utf8(out, cp852_to_unicode(static_cast<uint8_t>(c)));
    return out;
}

namespace {

constexpr char32_t kMalformed = 0xFFFFFFFF;

// The code point of the UTF-8 sequence at text[i] and its length in bytes. A malformed sequence (a stray
// continuation byte, a cut sequence, an overlong form, a surrogate, a point beyond U+10FFFF) gives kMalformed
// and the length of its bytes up to the first that does not belong.
size_t next_code_point(std::string_view text, size_t i, char32_t& cp) {
    // Always returns at least 1, so callers that add the length always move forward.
    const uint8_t b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    int extra;
    char32_t min;
    // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and above only
    // points past U+10FFFF. They are rejected at once, along with stray continuation bytes.
    if (b >= 0xC2 && b <= 0xDF)
        extra = 1, min = 0x80, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF)
        extra = 2, min = 0x800, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4)
        extra = 3, min = 0x10000, cp = b & 0x07;
    else {
        cp = kMalformed;
        return 1;
    }
    size_t k = 1;
    for (; k <= static_cast<size_t>(extra); ++k) {
        // A missing or foreign byte ends the sequence before it, and the returned length leaves
        // that byte to start the next sequence. For example "\xE2\x41" gives kMalformed with
        // length 1, then 'A'.
        if (i + k >= text.size() || (static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) {
            cp = kMalformed;
            return k;
        }
        cp = (cp << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
    }
    // Checked after all the bytes are read. E0 80 80 decodes to 0, below the 0x800 minimum for
    // three bytes, and ED A0 80 decodes to the surrogate U+D800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kMalformed;
    return k;
}

}  // namespace

bool valid_utf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        i += next_code_point(text, i, cp);
        if (cp == kMalformed) return false;
    }
    return true;
}

std::string utf8_to_cp852(std::string_view text, char replacement) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        i += next_code_point(text, i, cp);
        // Each malformed run becomes one replacement, as does a point CP852 lacks. U+0000 maps to
        // byte 0 and stays as it is.
        const uint8_t mapped = cp == kMalformed ? 0 : unicode_to_cp852(cp);
        out += (mapped == 0 && cp != 0) ? replacement : static_cast<char>(mapped);
    }
    return out;
}

std::string from_cp852(std::string_view text, CodePage to, char replacement) {
    return translate(text, CodePage::Cp852, to, replacement);
}

std::string to_cp852(std::string_view text, CodePage from, char replacement) {
    return translate(text, from, CodePage::Cp852, replacement);
}

uint8_t upper(uint8_t c) { return case_tables().up[c]; }
uint8_t lower(uint8_t c) { return case_tables().down[c]; }
bool is_alpha(uint8_t c) { return case_tables().alpha[c]; }
bool is_upper(uint8_t c) { return case_tables().is_up[c]; }
bool is_lower(uint8_t c) { return case_tables().is_down[c]; }

std::string upper_utf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp;
        const size_t n = next_code_point(utf8, i, cp);
        const uint8_t mapped = cp == kMalformed ? 0 : unicode_to_cp852(cp);
        // Upper-half characters are cased in CP852 and written back as UTF-8, and ASCII ones
        // directly. Anything without a CP852 form, malformed bytes included, is copied unchanged.
        if (mapped >= 0x80) append_utf8(out, cp852_to_unicode(upper(mapped)));
        else if (mapped != 0) out += static_cast<char>(upper(mapped));
        else out.append(utf8.substr(i, n));
        i += n;
    }
    return out;
}

std::string upper(std::string_view text) {
    const auto& t = case_tables().up;
    std::string out(text);
    for (char& c : out) c = static_cast<char>(t[static_cast<uint8_t>(c)]);
    return out;
}

std::string lower(std::string_view text) {
    const auto& t = case_tables().down;
    std::string out(text);
    for (char& c : out) c = static_cast<char>(t[static_cast<uint8_t>(c)]);
    return out;
}

uint8_t rank(uint8_t c) { return order_tables().rank[c]; }
uint8_t unrank(uint8_t r) { return order_tables().unrank[r]; }

// Only the first differing byte decides, by rank rather than by byte value. When the bytes are
// equal up to the shorter length, the shorter string orders first.
int compare(std::string_view a, std::string_view b) {
    const auto& r = order_tables().rank;
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t x = static_cast<uint8_t>(a[i]), y = static_cast<uint8_t>(b[i]);
        if (x != y) return r[x] < r[y] ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string descend(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(descend(static_cast<uint8_t>(c)));
    return out;
}

// On a mismatch, the last "*" absorbs one more name character and matching resumes after it. For
// example, mask "A*C" against "ABBC" retries at n = 2 and then at n = 3 before 'C' matches. Bytes
// compare through upper(), so Polish letters match in either case.
bool wildcard_match(std::string_view mask, std::string_view name) {
    // Iterative matching with backtracking to the last "*".
    size_t m = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || upper(static_cast<uint8_t>(mask[m])) ==
                                                        upper(static_cast<uint8_t>(name[n])))) {
            ++m, ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            star = m++;
            mark = n;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    // Stars left at the end of the mask match the empty rest and were skipped above; an empty mask
    // matches only an empty name.
    return m == mask.size();
}

// Only blanks (0x20) are cut; tabs and other bytes stay. The result is a view into the argument's
// storage and must not outlive it.
std::string_view rtrim(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    return text.substr(0, end);
}

std::string_view ltrim(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size() && text[begin] == ' ') ++begin;
    return text.substr(begin);
}

std::string_view alltrim(std::string_view text) { return ltrim(rtrim(text)); }

// Returns an owned string, since upper() builds a new one from the trimmed view.
std::string upper_trimmed(std::string_view text) { return upper(alltrim(text)); }

}  // namespace vk::text
