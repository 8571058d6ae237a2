// The standard library: numbers, dates and time.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/expr/internal/lib_util.h"
#include "platform/os/clock.h"
#include "platform/text/format.h"

namespace vk::expr::lib {
namespace {

// The decimals a number carries for display, taken from its number information.
int16_t decimals_of(const Value& v) { return v.number_info().decimals; }

Value ABS(Args a) {
    if (!arg(a, 0).is_number()) return bad_args("ABS", a);
    return Value::number(std::fabs(a[0].num()), decimals_of(a[0]));
}

Value INT(Args a) {
    if (!arg(a, 0).is_number()) return bad_args("INT", a);
    // Truncates toward zero, so -2.7 gives -2, with 0 decimals.
    return Value::number(std::trunc(a[0].num()), 0);
}

// Half away from zero, as format_fixed rounds (tolerant of the binary error in x.xx5).
double round_to(double v, int decimals) {
    if (!std::isfinite(v)) return v;
    // Rounds by formatting with the given decimals and parsing the text back. For negative
    // decimals the value is scaled first: round_to(1250, -2) formats 12.5 with 0 decimals as 13,
    // then multiplies by 100, giving 1300.
    if (decimals >= 0) return std::strtod(text::format_fixed(v, decimals).c_str(), nullptr);
    const double scale = std::pow(10.0, -decimals);
    return std::strtod(text::format_fixed(v / scale, 0).c_str(), nullptr) * scale;
}

Value ROUND(Args a) {
    if (!arg(a, 0).is_number() || !arg(a, 1).is_number()) return bad_args("ROUND", a);
    // Decimals are clamped to -15..16; the result carries at least 0 decimals.
    const int decimals = static_cast<int>(std::clamp<long long>(whole(a, 1), -15, 16));
    return Value::number(round_to(a[0].num(), decimals), std::max(decimals, 0));
}

Value MOD(Args a) {
    if (!arg(a, 0).is_number() || !arg(a, 1).is_number()) return bad_args("MOD", a);
    const double x = a[0].num(), y = a[1].num();
    if (y == 0) return detail::fail(gen::kZeroDiv, 1341, "MOD", "Zero divisor", {a[0], a[1]});
    double r = std::fmod(x, y);
    // Example: MOD(-7, 3) has an fmod of -1, the signs differ, so the result is 2; MOD(7, -3)
    // gives 1 + (-3) = -2.
    if (r != 0 && ((r < 0) != (y < 0))) r += y;  // the result takes the divisor's sign
    return Value::number(r, std::max(decimals_of(a[0]), decimals_of(a[1])));
}

Value extreme(const char* name, Args a, bool max) {
    const Value &x = arg(a, 0), &y = arg(a, 1);
    // On a tie MAX returns x and MIN returns y. A number mixed with a date, or any other type, is
    // an argument error.
    if (x.is_number() && y.is_number()) return (x.num() < y.num()) == max ? y : x;
    if (x.is_date() && y.is_date()) return (x.date() < y.date()) == max ? y : x;
    return bad_args(name, a);
}

Value MAX(Args a) { return extreme("MAX", a, true); }
Value MIN(Args a) { return extreme("MIN", a, false); }

template <double (*F)(double)>
Value math(Args a) {
    if (!arg(a, 0).is_number()) return bad_args("MATH", a);
    // EXP, LOG and SQRT all report argument errors under the name "MATH" and give the decimals of
    // the language settings.
    return Value::number(F(a[0].num()), expr::settings().decimals);
}

// A negative argument gives 0 instead of NaN.
double sqrt_of(double v) { return v < 0 ? 0 : std::sqrt(v); }
double exp_of(double v) { return std::exp(v); }
double log_of(double v) { return std::log(v); }

// ---- dates and time

Value DATE(Args) { return Value(Date::today()); }

Value TIME(Args) { return Value(os::local_time().time_text()); }

// The seconds are rounded to 2 decimals.
Value SECONDS(Args) { return Value::number(os::local_time().seconds, 2); }

Value DTOS(Args a) {
    if (!arg(a, 0).is_date()) return bad_args("DTOS", a);
    return Value(a[0].date().dtos());
}

Value STOD(Args a) {
    if (!arg(a, 0).is_text()) return bad_args("STOD", a);
    return Value(Date::from_dtos(a[0].text()));
}

Value DTOC(Args a) {
    if (!arg(a, 0).is_date()) return bad_args("DTOC", a);
    return Value(text::dtoc(a[0].date()));
}

Value CTOD(Args a) {
    if (!arg(a, 0).is_text()) return bad_args("CTOD", a);
    return Value(text::ctod(a[0].text()));
}

template <int (*Part)(Date)>
Value date_part(Args a) {
    if (!arg(a, 0).is_date()) return bad_args("DATE", a);
    const Date d = a[0].date();
    // An empty date gives 0 without calling Part; argument errors of all four part functions carry
    // the name "DATE".
    return Value(d.empty() ? 0 : Part(d));
}

int year_of(Date d) { return d.year(); }
int month_of(Date d) { return d.month(); }
int day_of(Date d) { return d.day(); }
int dow_of(Date d) { return d.dow(); }

Value CMONTH(Args a) {
    static const char* const kNames[] = {"Styczeń", "Luty",     "Marzec",   "Kwiecień", "Maj",      "Czerwiec",
                                         "Lipiec",  "Sierpień", "Wrzesień", "Październik", "Listopad", "Grudzień"};
    if (!arg(a, 0).is_date()) return bad_args("CMONTH", a);
    const Date d = a[0].date();
    // An empty date gives an empty text; the table is indexed by month() - 1, so a month of 1
    // picks the first name.
    return Value(d.empty() ? std::string() : std::string(kNames[d.month() - 1]));
}

Value CDOW(Args a) {
    static const char* const kNames[] = {"Niedziela", "Poniedziałek", "Wtorek", "Środa",
                                         "Czwartek",  "Piątek",       "Sobota"};
    if (!arg(a, 0).is_date()) return bad_args("CDOW", a);
    const Date d = a[0].date();
    // dow() of 1 picks the first name of the table.
    return Value(d.empty() ? std::string() : std::string(kNames[d.dow() - 1]));
}

}  // namespace

// Only DTOS is entered as pure, so fields_read accepts DTOS calls but no other function of this
// file; DATE, TIME and SECONDS read the clock.
void register_numbers_dates() {
    enter("ABS", &ABS);
    enter("EXP", &math<exp_of>);
    enter("INT", &INT);
    enter("LOG", &math<log_of>);
    enter("MAX", &MAX);
    enter("MIN", &MIN);
    enter("MOD", &MOD);
    enter("ROUND", &ROUND);
    enter("SQRT", &math<sqrt_of>);
    enter("CDOW", &CDOW);
    enter("CMONTH", &CMONTH);
    enter("CTOD", &CTOD);
    enter("DATE", &DATE);
    enter("DAY", &date_part<day_of>);
    enter("DOW", &date_part<dow_of>);
    enter("DTOC", &DTOC);
    enter_pure("DTOS", &DTOS);
    enter("MONTH", &date_part<month_of>);
    enter("SECONDS", &SECONDS);
    enter("STOD", &STOD);
    enter("TIME", &TIME);
    enter("YEAR", &date_part<year_of>);
}

}  // namespace vk::expr::lib
