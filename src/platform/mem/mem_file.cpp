/*
 * Converts variables to and from the .MEM byte layout and moves them between files and the
 * variable store. encode and decode work on bytes only: encode merges entries whose cut,
 * upper-cased names coincide, and decode stops at the first unreadable entry, keeping those
 * before. save collects visible variables by mask, encodes them and writes the file, while restore
 * reads, decodes and assigns each entry to the visible variable it most likely came from. Both
 * file operations loop through the error handler while it answers Retry.
 */
#include "platform/mem/mem_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/calls/error.h"
#include "platform/os/file_io.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"

namespace vk::mem {
namespace {

// Every entry starts with a header of this size; decode stops once fewer bytes than this remain.
constexpr size_t kHeader = 32;
constexpr char kEnd = 0x1A;

// Type codes as stored: the letter with bit 7 set.
constexpr uint8_t kText = 'C' | 0x80;
constexpr uint8_t kNumber = 'N' | 0x80;
constexpr uint8_t kDate = 'D' | 0x80;
constexpr uint8_t kLogical = 'L' | 0x80;
constexpr uint8_t kStamp = 'T' | 0x80;

// Highest Julian day of a four-digit year; a stored day outside 1 ... this is no date.
constexpr double kLastJulianDay = 5373484;

// The static_assert fails compilation on big-endian hosts, so the 8 native bytes are always
// little-endian in the file.
void put_double(std::string& out, double d) {
    static_assert(std::endian::native == std::endian::little);
    char bytes[8];
    std::memcpy(bytes, &d, 8);
    out.append(bytes, 8);
}

// Callers must supply at least 8 bytes; decode checks the value's size before calling.
double get_double(std::string_view bytes) {
    double d;
    std::memcpy(&d, bytes.data(), 8);
    return d;
}

// Width a number shows in: its field width, else the default width, widened when the integer part needs more.
int number_width(const Number& n) {
    // Example: -123.45 with 2 decimals and no width needs 3 integer digits, 1 sign and 3 for point
    // and decimals, so 7, or the default width if larger; the result is capped at 255 to fit one
    // byte. Non-finite values keep the default width.
    const int decimals = std::clamp<int>(n.decimals, 0, 255);
    if (n.width > 0) return std::min<int>(n.width, 255);
    int width = text::default_width(decimals);
    if (std::isfinite(n.value)) {
        const int integer_digits = std::fabs(n.value) < 1 ? 1 : static_cast<int>(std::log10(std::fabs(n.value))) + 1;
        const int needed = integer_digits + (n.value < 0 ? 1 : 0) + (decimals > 0 ? decimals + 1 : 0);
        width = std::max(width, needed);
    }
    return std::min(width, 255);
}

// Byte 10 stays zero even for a 10-character name, ending the name field; all bytes not set here
// are zero.
std::string header(std::string_view name, uint8_t type, uint8_t b16, uint8_t b17) {
    std::string h(kHeader, '\0');
    name = name.substr(0, std::min(name.size(), kMaxName));
    std::memcpy(h.data(), name.data(), name.size());
    h[11] = static_cast<char>(type);
    h[16] = static_cast<char>(b16);
    h[17] = static_cast<char>(b17);
    return h;
}

// Keeps the part after the last \, / or :, so "C:\DATA\X.Y" gives "X.Y".
std::string file_part(std::string_view file) {
    const size_t slash = file.find_last_of("\\/:");
    return std::string(slash == std::string_view::npos ? file : file.substr(slash + 1));
}

// Runs a file operation (returning a DOS error) until it succeeds or the error handler, offered a retry, declines.
template <class Op>
bool with_retry(int gen_code, const char* description, const std::string& file, Op op) {
    // tries counts the failed attempts before this one, starting at 0.
    for (int tries = 0;; ++tries) {
        const int dos = op();
        if (dos == 0) return true;
        ErrorInfo e;
        e.gen_code = gen_code;
        e.os_code = dos;
        e.filename = file;
        e.description = description;
        e.can_retry = true;
        e.can_default = true;
        e.tries = tries;
        // Any answer but Retry, a default included, ends the loop with false.
        if (raise_error(std::move(e)).kind != ErrorAnswer::Retry) return false;
    }
}

}  // namespace

// The name is cut before it is upper-cased, so only its first kMaxName characters matter.
std::string stored_name(std::string_view name) {
    return text::upper(name.substr(0, std::min(name.size(), kMaxName)));
}

bool same_stored_name(std::string_view a, std::string_view b) {
    return stored_name(a) == stored_name(b);
}

// A visible name equal to the upper-cased file name is taken at once; otherwise the shortest whose
// stored name matches wins, the earlier one on a tie. Example: "ST_SPLODPI" picks "ST_SPLODPIS"
// over "ST_SPLODPISX".
const Variables::Visible* variable_for(std::string_view stored, const std::vector<Variables::Visible>& visible) {
    const std::string name = text::upper(stored);
    const Variables::Visible* target = nullptr;
    for (const auto& v : visible) {
        if (v.name == name) return &v;
        if (stored_name(v.name) == name && (!target || v.name.size() < target->name.size())) target = &v;
    }
    return target;
}

std::string encode(const std::vector<Entry>& entries) {
    // One entry per stored name: the first one's name with the last one's value.
    std::vector<std::pair<const std::string*, const Value*>> once;
    // Linear search over the entries kept so far, so merging costs time quadratic in the entry
    // count.
    for (const Entry& e : entries) {
        const auto same = std::find_if(once.begin(), once.end(),
                                       [&e](const auto& o) { return same_stored_name(*o.first, e.name); });
        if (same == once.end()) {
            once.emplace_back(&e.name, &e.value);
        } else {
            // Only the value pointer moves; the first entry's name and position stay.
            same->second = &e.value;
        }
    }
    std::string out;
    for (const auto& [name, value] : once) {
        const Value& v = *value;
        switch (v.type()) {
            case Type::Text: {
                // The stored length counts the closing zero, so it is at most 65535 and fits two
                // bytes: 300 characters store 301, b16 45 and b17 1.
                const std::string_view t = std::string_view(v.text()).substr(0, std::min(v.text().size(), kMaxText));
                const size_t stored = t.size() + 1;
                out += header(*name, kText, static_cast<uint8_t>(stored & 0xFF), static_cast<uint8_t>(stored >> 8));
                out += t;
                out += '\0';
                break;
            }
            case Type::Number: {
                const Number& n = v.number_info();
                // b16 holds the display width and b17 the decimal count; the value follows as 8
                // bytes.
                out += header(*name, kNumber, static_cast<uint8_t>(number_width(n)),
                              static_cast<uint8_t>(std::clamp<int>(n.decimals, 0, 255)));
                put_double(out, n.value);
                break;
            }
            case Type::Date:
                out += header(*name, kDate, 1, 0);
                put_double(out, static_cast<double>(v.date().julian()));
                break;
            case Type::Logical:
                out += header(*name, kLogical, 1, 0);
                out += static_cast<char>(v.logical() ? 1 : 0);
                break;
            default: break;  // arrays, blocks, objects and NIL are not kept
        }
    }
    // The closing byte is written even when no entry was kept.
    out += kEnd;
    return out;
}

Decoded decode(std::string_view bytes) {
    Decoded result;
    size_t at = 0;
    // The loop does not look for the closing byte; it ends only when fewer than a header's bytes
    // remain or an entry cannot be read.
    while (bytes.size() - at >= kHeader) {
        const std::string_view h = bytes.substr(at, kHeader);
        at += kHeader;
        const std::string_view raw_name = h.substr(0, kMaxName);
        // The name runs to the first zero byte within the first kMaxName bytes.
        const std::string name(raw_name.substr(0, raw_name.find('\0')));
        // Setting bit 7 here accepts a type letter stored with or without it.
        const uint8_t type = static_cast<uint8_t>(h[11]) | 0x80;
        const uint8_t b16 = static_cast<uint8_t>(h[16]);
        const uint8_t b17 = static_cast<uint8_t>(h[17]);
        size_t size;
        switch (type) {
            case kText: size = b16 | (static_cast<size_t>(b17) << 8); break;
            case kNumber:
            case kDate:
            case kStamp: size = 8; break;
            case kLogical: size = 1; break;
            default:
                result.problem = "unknown type code " + std::to_string(static_cast<uint8_t>(h[11])) + " of variable " +
                                 name;
                return result;
        }
        // The bounds check precedes get_double and the text copy, so neither reads past the data.
        if (bytes.size() - at < size) {
            result.problem = "the file ends inside the value of variable " + name;
            return result;
        }
        const std::string_view data = bytes.substr(at, size);
        at += size;
        Value value;
        switch (type) {
            // The final byte, the closing zero, is dropped; a stored length of 0 gives an empty
            // text.
            case kText: value = Value(std::string(data.substr(0, size ? size - 1 : 0))); break;
            // Reads b17 as decimals and b16 as width, in the order encode wrote them.
            case kNumber: value = Value::number(get_double(data), b17, b16); break;
            case kDate: {
                const double jd = get_double(data);
                // A day outside 1 to kLastJulianDay gives an empty date rather than an error;
                // fractional days truncate.
                value = Value(jd >= 1 && jd <= kLastJulianDay ? Date::from_julian(static_cast<int32_t>(jd)) : Date());
                break;
            }
            case kLogical: value = Value(data[0] != 0); break;
            // The time stamp's 8 bytes were already passed over, so reading goes on with the next
            // header.
            default: continue;  // a time stamp: no such value here
        }
        result.entries.push_back({name, std::move(value)});
    }
    // Leftover bytes are accepted only when they start with the closing byte; what follows it is
    // ignored.
    if (at < bytes.size() && bytes[at] != kEnd)
        result.problem = "the file ends inside the header of a variable";
    return result;
}

// Only the last component is checked: "dir.x/DATA" gives "dir.x/DATA.mem", while "DATA.TXT" is
// unchanged.
std::string with_default_extension(std::string_view file) {
    std::string out(file);
    if (file_part(file).find('.') == std::string::npos) out += ".mem";
    return out;
}

// The bytes are encoded once before writing, so every retry writes the same content.
bool save(std::string_view file, std::string_view mask, bool include) {
    const std::string name = with_default_extension(file);
    std::vector<Entry> entries;
    for (const auto& v : vars().visible(mask, include)) entries.push_back({v.name, *v.value});
    const std::string bytes = encode(entries);
    return with_retry(gen::kCreate, "Create error", name, [&] { return os::replace_file(name, bytes); });
}

RestoreResult restore(std::string_view file, bool additive, std::string_view mask, bool include) {
    const std::string name = with_default_extension(file);
    // Variables are released before the file is opened, so a failed open still leaves them
    // released.
    if (!additive) vars().release_all({"GETLIST"});
    RestoreResult result;
    std::string bytes;
    // A file that cannot be opened gives opened false and restored 0.
    if (!with_retry(gen::kOpen, "Open error", name, [&] { return os::read_file(name, bytes); })) return result;
    result.opened = true;
    Decoded decoded = decode(bytes);
    result.problem = std::move(decoded.problem);
    // The visible list is taken once, before any assignment, so variables this restore creates are
    // never matched through it.
    const std::vector<Variables::Visible> visible = vars().visible();
    for (Entry& entry : decoded.entries) {
        // The mask is tested against the name as read from the file, already cut and in its stored
        // case; nameless entries are skipped.
        if (entry.name.empty() || text::wildcard_match(mask, entry.name) != include) continue;
        // A cut name goes to the visible variable it was saved from.
        if (const Variables::Visible* target = variable_for(entry.name, visible)) {
            vars().set(target->name, std::move(entry.value));
        } else {
            // With no visible match, the value is set under the file's own name.
            vars().set(entry.name, std::move(entry.value));
        }
        ++result.restored;
    }
    return result;
}

}  // namespace vk::mem
