// Calendar dates as day numbers. Day 0 is the empty date; any other day is a Julian day number, the same numbering
// the memory-variable files store.
#pragma once

#include <cstdint>
#include <string>

namespace vk {

struct Ymd {
    int year = 0;
    int month = 0;
    int day = 0;
};

class Date {
public:
    constexpr Date() = default;
    static constexpr Date from_julian(int32_t jd) { return Date(jd); }
    // An invalid day (31 February, month 13 ...) gives the empty date.
    static Date from_ymd(int year, int month, int day);
    static Date from_ymd(const Ymd& ymd) { return from_ymd(ymd.year, ymd.month, ymd.day); }
    // "YYYYMMDD"; blanks or anything invalid give the empty date.
    static Date from_dtos(const std::string& text);
    static Date today();

    constexpr bool empty() const { return jd_ == 0; }
    constexpr int32_t julian() const { return jd_; }
    Ymd ymd() const;
    int year() const { return ymd().year; }
    int month() const { return ymd().month; }
    int day() const { return ymd().day; }
    // 1 = Sunday ... 7 = Saturday; 0 for the empty date.
    int dow() const;
    // "YYYYMMDD", eight blanks for the empty date.
    std::string dtos() const;

    // Date arithmetic keeps the empty date empty.
    Date operator+(int32_t days) const { return empty() ? *this : Date(jd_ + days); }
    Date operator-(int32_t days) const { return empty() ? *this : Date(jd_ - days); }
    int32_t operator-(const Date& other) const { return jd_ - other.jd_; }
    constexpr auto operator<=>(const Date&) const = default;

private:
    constexpr explicit Date(int32_t jd) : jd_(jd) {}
    int32_t jd_ = 0;
};

bool is_leap_year(int year);
int days_in_month(int year, int month);

}  // namespace vk
