/*
 * Turns processing periods and the financial-year start into derived periods, dates and labels. A
 * period is split by position: four year digits, then two month characters, which for the
 * closing-balance state are "BZ" and parse as month 0. The begin_fin family takes the first month
 * explicitly. The upper-case functions that need the first month and the write-off period read
 * them from the module parameters on each call, and most of the upper-case functions are
 * registered for the posting algorithms.
 */
#include "assets/calendar.h"

#include <cstdio>

#include "assets/module_params.h"
#include "platform/calls/adapt.h"
#include "startup/helpers.h"

namespace vk::assets {

namespace {

// Reads leading decimal digits and stops at the first other character, so "BZ" or an empty text
// gives 0.
int digits(std::string_view text) {
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
    }
    return n;
}

int year_of(std::string_view rm) { return digits(rm.substr(0, 4)); }
// Empty when the period has four characters or fewer, which digits then reads as month 0.
std::string_view month_text(std::string_view rm) { return rm.size() > 4 ? rm.substr(4, 2) : std::string_view{}; }
int month_of(std::string_view rm) { return digits(month_text(rm)); }
bool closing_balance(std::string_view rm) { return month_text(rm) == "BZ"; }

// "YYYYMM"; written by hand, as it is made for every card of a close several times over.
std::string period(int year, int month) {
    // Out-of-range parts go through snprintf. The common case builds the six characters directly;
    // for example, 2024 and 3 give "202403".
    if (year < 0 || year > 9999 || month < 0 || month > 99) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04d%02d", year, month);
        return buf;
    }
    const char text[6] = {static_cast<char>('0' + year / 1000),     static_cast<char>('0' + year / 100 % 10),
                          static_cast<char>('0' + year / 10 % 10),  static_cast<char>('0' + year % 10),
                          static_cast<char>('0' + month / 10),      static_cast<char>('0' + month % 10)};
    return std::string(text, sizeof text);
}

std::string two_digits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

std::string param_text(int n, std::string_view fallback) {
    const Value v = STMEM(n);
    // A parameter that is not text, or is empty text, yields the fallback.
    return v.is_text() && !v.text().empty() ? v.text() : std::string(fallback);
}

}  // namespace

std::string current_period() { return param_text(3, ""); }
std::string financial_year_start() { return param_text(21, "01"); }
std::string write_off_period() { return param_text(6, "M"); }

// Months compare as text so that "BZ" lies after every month of the year it names.
std::string begin_fin(std::string_view rm, std::string_view f) {
    const int year = year_of(rm);
    // With f "04", "202402" compares below "04" and gives "202304", while "2024BZ" compares above
    // it and gives "202404".
    return period(month_text(rm) < f ? year - 1 : year, digits(f));
}

std::string end_fin(std::string_view rm, std::string_view f) {
    // Takes the month before the next year's start: a begin of "202304" leads to "202404" and then
    // to "202403".
    return PREVRM(period(year_of(begin_fin(rm, f)) + 1, digits(f)));
}

int month_in_fin(std::string_view rm, std::string_view f) {
    if (closing_balance(rm)) return 12;
    const int mm = month_of(rm), first = digits(f);
    // Counts from 1 at the first month: "202402" with f "04" gives 12 + 2 - 4 + 1 = 11.
    return (mm < first ? 12 + mm - first : mm - first) + 1;
}

std::string fin_month(int n, std::string_view f) {
    // Gives the n-th financial month as a calendar month. With f "10" and n 4, (10 + 4 - 2) % 12 =
    // 0, so the result is "01". The negative correction covers n below 2 - f.
    int m = (digits(f) + n - 2) % 12;
    if (m < 0) m += 12;
    return two_digits(m + 1);
}

std::string max_rm(std::string_view rm, std::string_view f, std::string_view czodpis) {
    // Yearly write-offs end at the financial year's end and quarterly ones at the quarter's third
    // month (month 5 gives 6). Any other code returns rm unchanged.
    if (czodpis == "R") return end_fin(rm, f);
    if (czodpis == "K") {
        const std::string m = period_as_month(rm, f);
        return period(year_of(m), (month_of(m) - 1) / 3 * 3 + 3);
    }
    return std::string(rm);
}

std::string min_rm(std::string_view rm, std::string_view f, std::string_view czodpis) {
    if (czodpis == "R") return begin_fin(rm, f);
    // Quarter starts are calendar quarters, so month 5 gives 4. The monthly case returns the
    // period as a month, so "BZ" becomes the year's last month.
    const std::string m = period_as_month(rm, f);
    if (czodpis == "K") return period(year_of(m), (month_of(m) - 1) / 3 * 3 + 1);
    return m;
}

std::string period_as_month(std::string_view rm, std::string_view f) {
    return closing_balance(rm) ? end_fin(rm, f) : std::string(rm);
}
std::string period_as_month(std::string_view rm) { return period_as_month(rm, financial_year_start()); }

Date month_first_day(std::string_view rm) {
    const int year = year_of(rm), month = month_of(rm);
    // "BZ" reads as month 0, so a closing-balance period also gives an empty date.
    return rm.size() >= 6 && year > 0 && month >= 1 && month <= 12 ? Date::from_ymd(year, month, 1) : Date();
}

std::string BEGINFIN(std::string_view rm) { return begin_fin(rm, financial_year_start()); }
std::string ENDFIN(std::string_view rm) { return end_fin(rm, financial_year_start()); }

Date BORM() {
    const std::string first = BEGINFIN(current_period());
    return Date::from_ymd(year_of(first), month_of(first), 1);
}

Date EORM() {
    const std::string last = ENDFIN(current_period());
    // The last day of the last month of the current period's financial year.
    return startup::ENDMONTH(Date::from_ymd(year_of(last), month_of(last), 1));
}

int MCNUM(std::string_view rm) { return month_in_fin(rm, financial_year_start()); }
std::string MCFIN(int n) { return fin_month(n, financial_year_start()); }

std::string DTORM(Date d) { return d.empty() ? std::string() : period(d.year(), d.month()); }

std::string NEXTRM(std::string_view rm) {
    const int yyyy = year_of(rm), mm = month_of(rm);
    // December rolls into January of the next year.
    return mm == 12 ? period(yyyy + 1, 1) : period(yyyy, mm + 1);
}

std::string PREVRM(std::string_view rm) {
    const int yyyy = year_of(rm), mm = month_of(rm);
    return mm == 1 ? period(yyyy - 1, 12) : period(yyyy, mm - 1);
}

std::string MAXRM(std::string_view rm) { return max_rm(rm, financial_year_start(), write_off_period()); }
std::string MINRM(std::string_view rm) { return min_rm(rm, financial_year_start(), write_off_period()); }

std::string KWARTAL(std::string_view rm) {
    static const char* const roman[] = {"I", "II", "III", "IV"};
    const std::string m = period_as_month(rm);
    const int q = (month_of(m) - 1) / 3;
    // For example, "202405" gives "2024/II"; a month outside 1-12 leaves the numeral empty.
    return m.substr(0, 4) + "/" + (q >= 0 && q < 4 ? roman[q] : "");
}

Date BBOM(Date d) { return startup::BEGINMONTH(d); }
Date BEOM(Date d) { return startup::ENDMONTH(d); }

const char* const kQuartersNeedQuarterYear =
    "Odpisy kwartalne wymagają roku finansowego;rozpoczynającego się w miesiącu 01, 04, 07 lub 10.";

bool quarters_fit(std::string_view frequency, std::string_view fin_start) {
    // Only the quarterly frequency "K" restricts the start month.
    return frequency != "K" || fin_start == "01" || fin_start == "04" || fin_start == "07" || fin_start == "10";
}

void register_calendar_functions() {
    // Pure functions of their arguments and the parameters: the posting algorithms may call them.
    register_function("BEGINFIN", &BEGINFIN, Trust::User);
    register_function("ENDFIN", &ENDFIN, Trust::User);
    register_function("BORM", &BORM, Trust::User);
    register_function("EORM", &EORM, Trust::User);
    register_function("MCNUM", &MCNUM, Trust::User);
    register_function("MCFIN", &MCFIN, Trust::User);
    register_function("DTORM", &DTORM, Trust::User);
    register_function("NEXTRM", &NEXTRM, Trust::User);
    register_function("PREVRM", &PREVRM, Trust::User);
    register_function("MAXRM", &MAXRM, Trust::User);
    register_function("KWARTAL", &KWARTAL, Trust::User);
    register_function("BBOM", &BBOM, Trust::User);
    register_function("BEOM", &BEOM, Trust::User);
}

}  // namespace vk::assets
