// Code page 852, the program's text encoding: conversions at the edges, Polish upper and lower case, and the
// program's one text order (used by comparisons, index keys and DESCEND; it must never change once indexes exist).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vk::text {

// Unicode code point of a CP852 byte (all 256, box drawing included).
char32_t cp852_to_unicode(uint8_t byte);
// CP852 byte of a code point; 0 when the code page has no such character.
uint8_t unicode_to_cp852(char32_t cp);

std::string cp852_to_utf8(std::string_view text);
// Appends one code point in UTF-8.
void append_utf8(std::string& out, char32_t cp);
// Characters without a CP852 form become the replacement; malformed UTF-8 (overlong forms and surrogates
// included) too.
std::string utf8_to_cp852(std::string_view text, char replacement = '?');
// Whether the bytes are well-formed UTF-8.
bool valid_utf8(std::string_view text);

// The other single-byte code pages the program speaks; unmapped characters become the replacement.
enum class CodePage { Cp852, Windows1250, Iso8859_2, Mazovia };
std::string from_cp852(std::string_view text, CodePage to, char replacement = '?');
std::string to_cp852(std::string_view text, CodePage from, char replacement = '?');

// Upper and lower case with the Polish letters (and the other Latin-2 letters of the code page).
uint8_t upper(uint8_t c);
uint8_t lower(uint8_t c);
std::string upper(std::string_view text);
std::string lower(std::string_view text);
// UTF-8 text with the characters the code page holds in upper case and every other one kept as it is.
std::string upper_utf8(std::string_view utf8);
bool is_alpha(uint8_t c);
bool is_upper(uint8_t c);
bool is_lower(uint8_t c);
inline bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// The one text order: A Ą B C Ć ... L Ł ... Z Ź Ż, capitals before small letters as in ASCII, every other byte
// after the ASCII range by its code. rank() is a permutation of 0-255.
uint8_t rank(uint8_t c);
uint8_t unrank(uint8_t r);
// Compares byte strings under the text order; a shorter string that is a prefix orders first.
int compare(std::string_view a, std::string_view b);
// The byte with the opposite rank: inverting every byte of a key reverses its order.
inline uint8_t descend(uint8_t c) { return unrank(static_cast<uint8_t>(255 - rank(c))); }
std::string descend(std::string_view text);

// Case-insensitive name match with "*" (any run) and "?" (one character).
bool wildcard_match(std::string_view mask, std::string_view name);

// Trimming of blanks (and, for alltrim of data, nothing else).
std::string_view rtrim(std::string_view text);
std::string_view ltrim(std::string_view text);
std::string_view alltrim(std::string_view text);
// Trimmed and in upper case (names of files, directories and aliases).
std::string upper_trimmed(std::string_view text);

}  // namespace vk::text
