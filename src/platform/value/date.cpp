/*
 * Converts between Gregorian dates and Julian day numbers with integer arithmetic, and reads and
 * writes the eight-digit "YYYYMMDD" form; invalid input gives the empty date, day 0.
 */
#include "platform/value/date.h"

#include <cstdio>

#include "platform/os/clock.h"

namespace vk {

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 1..12 gives 0, which makes from_ymd refuse any day.
    if (month < 1 || month > 12) return 0;
    return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

Date Date::from_ymd(int year, int month, int day) {
    // Years outside 1..9999 are refused as well.
    if (year < 1 || year > 9999 || day < 1 || day > days_in_month(year, month)) return Date();
    // Gregorian calendar to Julian day number (Fliegel and Van Flandern).
    const int a = (14 - month) / 12;
    const int y = year + 4800 - a;
    const int m = month + 12 * a - 3;
    // Example 2000-01-01: a = 1, y = 6799 and m = 10, giving 1 + 306 + 2481635 + 1699 - 67 + 16 -
    // 32045 = 2451545.
    return Date(day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045);
}

Ymd Date::ymd() const {
    // The inverse of from_ymd; the empty date gives all zeros.
    if (empty()) return {};
    const int a = jd_ + 32044;
    const int b = (4 * a + 3) / 146097;
    const int c = a - 146097 * b / 4;
    const int d = (4 * c + 3) / 1461;
    const int e = c - 1461 * d / 4;
    const int m = (5 * e + 2) / 153;
    return {100 * b + d - 4800 + m / 10, m + 3 - 12 * (m / 10), e - (153 * m + 2) / 5 + 1};
}

// Day 2451545 (2000-01-01) gives 2451546 % 7 + 1 = 7, a Saturday.
int Date::dow() const { return empty() ? 0 : (jd_ + 1) % 7 + 1; }

std::string Date::dtos() const {
    if (empty()) return std::string(8, ' ');
    const Ymd d = ymd();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
    return buf;
}

Date Date::from_dtos(const std::string& text) {
    // Only the first eight characters are read. Any non-digit among them, a blank included, gives
    // the empty date before from_ymd checks the ranges.
    if (text.size() < 8) return Date();
    int parts[3] = {0, 0, 0};
    const int widths[3] = {4, 2, 2};
    size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < widths[i]; ++k, ++pos) {
            const char c = text[pos];
            if (c < '0' || c > '9') return Date();
            parts[i] = parts[i] * 10 + (c - '0');
        }
    }
    return from_ymd(parts[0], parts[1], parts[2]);
}

Date Date::today() { return os::local_time().date; }

}  // namespace vk
