/*
 * Formats and reads numbers and dates as text. format_fixed does the rounding and str lays its
 * result into a field, while val and val_decimals share one prefix parser. dtoc and ctod walk a
 * format of "y", "m" and "d" runs. Their short forms take the format and epoch from the one
 * process-wide DateSettings returned by date_settings(), so changing it changes every later
 * conversion.
 */
#include "platform/text/format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/text/cp852.h"

namespace vk::text {

double pow10(int n) {
    static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Powers up to 1e22 are exact doubles, so the table avoids any error pow might add; other
    // powers go through pow.
    if (n >= 0 && n <= 22) return kExact[n];
    return std::pow(10.0, n);
}

std::string format_fixed(double value, int decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > 16) decimals = 16;
    if (!std::isfinite(value)) return value != value ? "NaN" : (value > 0 ? "Inf" : "-Inf");
    const double scale = pow10(decimals);
    const double scaled = value * scale;
    // Below 9e15 the scaled value lies where a double holds every integer (2^53 is about
    // 9.007e15), so the integer digits are exact. Larger values go to printf's %f.
    if (std::fabs(scaled) < 9.0e15) {
        // Half away from zero, tolerant of the binary error in x.xx5 (2.675 * 100 = 267.4999...): the remainder
        // past the half is judged at 5 decimals.
        const double shifted = scaled + (scaled < 0 ? -0.5 : 0.5);
        double whole = std::trunc(shifted);
        // Traced for 2.675 at 2 decimals: scaled is 267.49999999999997, shifted is
        // 267.99999999999997 and whole is 267. rest rounds to 100000, so whole becomes 268 and the
        // text is "2.68".
        const double rest = std::round((shifted - whole) * 1e5);
        if (rest >= 1e5) whole += 1;
        else if (rest <= -1e5) whole -= 1;
        // Tested after rounding: -0.004 at 2 decimals truncates to -0.0, which is not below zero,
        // so no sign is written.
        const bool negative = whole < 0;
        // A whole number below 9e15 + 1: its digits are those of the integer.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<uint64_t>(std::fabs(whole))).ptr;
        std::string d(digits, end);
        if (decimals > 0) {
            // Pads with zeros so that a digit stands before the point: whole 5 at 2 decimals
            // becomes "005", then "0.05".
            if (d.size() <= static_cast<size_t>(decimals)) d.insert(0, decimals + 1 - d.size(), '0');
            d.insert(d.size() - decimals, ".");
        }
        return negative ? "-" + d : d;
    }
    // 400 bytes hold the longest %f of a finite double (about 309 integer digits) plus up to 16
    // decimals.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

// For example, 2 decimals give 10 + 3 = 13.
int default_width(int decimals) { return kDefaultNumberWidth + (decimals > 0 ? decimals + 1 : 0); }

std::string str(double value, int width, int decimals) {
    if (width <= 0) return {};
    if (decimals < 0) decimals = 0;
    // A field too narrow for its decimals shows none.
    if (decimals > 0 && decimals + 1 >= width) decimals = 0;
    std::string t = format_fixed(value, decimals);
    // A negative value that rounds to zero, such as "-0.00", loses its sign.
    if (t == "-0" || (t.size() > 1 && t[0] == '-' && t.find_first_not_of("-0.") == std::string::npos)) t.erase(0, 1);
    // For example, str(1234.5, 5, 1) formats "1234.5", six characters, so it gives "*****".
    if (t.size() > static_cast<size_t>(width)) return std::string(width, '*');
    return std::string(width - t.size(), ' ') + t;
}

namespace {
struct Parsed {
    double value = 0;
    int decimals = 0;
};

// Only blanks are skipped before the number. A second point, an exponent letter or any other
// character ends it, so "  -12.50x" gives -12.5 with 2 decimals and "1e5" gives 1. Text without a
// digit, such as "." or "-" alone, gives 0 with 0 decimals.
Parsed parse_number(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::string buf;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) buf += text[i++];
    bool point = false;
    int decimals = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (is_digit(static_cast<uint8_t>(c))) {
            buf += c;
            any = true;
            if (point) ++decimals;
        } else if (c == '.' && !point) {
            point = true;
            buf += c;
        } else {
            break;
        }
    }
    if (!any) return {};
    return {std::strtod(buf.c_str(), nullptr), decimals};
}
}  // namespace

double val(std::string_view text) { return parse_number(text).value; }
int val_decimals(std::string_view text) { return parse_number(text).decimals; }

// One settings object for the run, created on first use.
DateSettings& date_settings() {
    static DateSettings settings;
    return settings;
}

std::string dtoc(Date date, std::string_view format) {
    const Ymd d = date.ymd();
    std::string out;
    out.reserve(format.size());
    size_t i = 0;
    // Numbers are cut to the field, with year % 100 for "yy". The empty date gets blanks of the
    // same width, so separators still line up.
    auto put = [&](int number, int digits) {
        if (date.empty()) {
            out.append(digits, ' ');
            return;
        }
        char buf[8];
        std::snprintf(buf, sizeof buf, "%0*d", digits, number % (digits == 2 ? 100 : 10000));
        out += buf;
    };
    while (i < format.size()) {
        const std::string_view rest = format.substr(i);
        auto starts = [&](std::string_view p) {
            return rest.size() >= p.size() && upper(rest.substr(0, p.size())) == upper(p);
        };
        // Tokens match in either case, and "yyyy" is tried before "yy"; a lone "y" or "m" is
        // copied as text. Example: 2024-01-05 in "dd-mm-yyyy" gives "05-01-2024".
        if (starts("yyyy")) put(d.year, 4), i += 4;
        else if (starts("yy")) put(d.year, 2), i += 2;
        else if (starts("mm")) put(d.month, 2), i += 2;
        else if (starts("dd")) put(d.day, 2), i += 2;
        else out += format[i++];
    }
    return out;
}

Date ctod(std::string_view text, std::string_view format, int epoch) {
    // Fields are taken in the order the format names them, each from the digits at its place or up to the next
    // non-digit, so "2024.1.5" reads as well as "2024.01.05".
    int year = -1, month = -1, day = -1, year_digits = 0;
    size_t t = 0, f = 0;
    while (f < format.size()) {
        const char fc = static_cast<char>(upper(static_cast<uint8_t>(format[f])));
        if (fc == 'Y' || fc == 'M' || fc == 'D') {
            // The width is the length of the letter run in the format, the most digits the field
            // takes. "2024.1.5" in "yyyy.mm.dd" reads 2024; then 1 stops at the point; then 5.
            size_t width = 0;
            while (f < format.size() && upper(static_cast<uint8_t>(format[f])) == static_cast<uint8_t>(fc)) ++f, ++width;
            while (t < text.size() && text[t] == ' ') ++t;
            int number = 0, digits = 0;
            while (t < text.size() && is_digit(static_cast<uint8_t>(text[t])) && digits < static_cast<int>(width))
                number = number * 10 + (text[t++] - '0'), ++digits;
            // A field with no digits at its place gives the empty date at once.
            if (digits == 0) return Date();
            if (fc == 'Y') year = number, year_digits = digits;
            else if (fc == 'M') month = number;
            else day = number;
        } else {
            ++f;
            // A separator in the format skips one non-digit character of the text when there is
            // one, and nothing when the text has a digit there.
            if (t < text.size() && !is_digit(static_cast<uint8_t>(text[t]))) ++t;
        }
    }
    if (year < 0 || month < 0 || day < 0) return Date();
    // One- and two-digit years are placed from the epoch's century. With epoch 1950, "24" becomes
    // 1924, which is below 1950, so it becomes 2024; with epoch 1900 it stays 1924.
    if (year_digits <= 2) {
        const int century = epoch / 100 * 100;
        year += century;
        if (year < epoch) year += 100;
    }
    return Date::from_ymd(year, month, day);
}

}  // namespace vk::text
