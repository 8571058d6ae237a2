/*
 * Decides whether a fixed asset's write-off is due in a period and how large it is, in whole
 * hundredths, and registers both under callable names. WriteOffSettings::current() reads the
 * module parameters again on every call. These are the period frequency, the one-time timing and
 * the instalment rule. Periods are year-first month strings compared as text. period_end widens a
 * month to the end of its write-off period, and count_months walks calendar months between two of
 * them, skipping those outside the season. write_off_due applies the timing rules per method code,
 * and write_off_amount turns rate and factor into a yearly sum that is spread over the season's
 * months.
 */
#include "depreciation/write_offs.h"

#include <cmath>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/module_params.h"
#include "depreciation/internal/plan_rows.h"
#include "platform/calls/registry.h"

namespace vk::depreciation {

namespace {

std::string period_of_date(Date d) { return assets::DTORM(d); }

std::string next_month(std::string_view rm) { return assets::NEXTRM(rm); }

// Walks the calendar months from first to last (inclusive, as periods) and counts those the season takes.
int count_months(std::string_view first, std::string_view last, const Season& season, bool by_season) {
    int n = 0;
    // The text comparison relies on next_month eventually passing last; a first later than last
    // counts nothing.
    for (std::string m(first); m <= last; m = next_month(m)) {
        if (!by_season || season.active(month_number(m))) ++n;
    }
    return n;
}

// Rounds to the nearest hundredth, half away from zero: 12.345 gives 1235, and a non-numeric value
// gives 0.
int64_t hundredths(const Value& v) { return std::llround(v.num_or(0) * 100); }

Method method_of(const Value& code, const Value& rate, const Value& factor) {
    // An empty code becomes a blank, which neither write_off_due nor write_off_amount treats as a
    // write-off method.
    return Method{first_char(code.text_or(), ' '), hundredths(rate), hundredths(factor)};
}

Season season_of(const Value& months, const Value& mode) {
    return Season{months.text_or(), first_char(mode.text_or(), ' ')};
}

}  // namespace

WriteOffSettings WriteOffSettings::current() {
    WriteOffSettings s;
    s.frequency = first_char(assets::write_off_period(), 'M');
    s.one_time_timing = first_char(assets::module_text(assets::kStUmj), 'B');
    s.instalments = first_char(assets::module_text(assets::kStSplodpis), 'D');
    s.fin_start = assets::financial_year_start();
    return s;
}

bool Season::active(int m) const {
    if (m < 1 || m > 12) return false;
    // A blank at position m-1 marks an active month, and months past the string's end count as
    // active, so an empty string takes every month.
    return static_cast<size_t>(m) > months.size() || months[m - 1] == ' ';
}

int64_t mul_div_round(int64_t a, int64_t b, int64_t c) {
    // The 128-bit product keeps a*b from overflowing; the result is rounded half away from zero:
    // -7/2 gives -4. Example: 123456 × 200000 / 1000000 = 24691.2, which gives 24691.
    const __int128 p = static_cast<__int128>(a) * b;
    const __int128 q = p / c, r = p % c;
    const __int128 twice = (r < 0 ? -r : r) * 2;
    if (twice >= c) return static_cast<int64_t>(p < 0 ? q - 1 : q + 1);
    return static_cast<int64_t>(q);
}

std::string period_end(std::string_view rm, const WriteOffSettings& s) {
    return assets::max_rm(rm, s.fin_start, std::string(1, s.frequency));
}

int months_in_year(const Season& season) {
    // A season of no active months yields 0, which write_off_amount turns into a zero amount.
    if (!season.seasonal()) return 12;
    int n = 0;
    for (int m = 1; m <= 12; ++m) n += season.active(m) ? 1 : 0;
    return n;
}

// The months of a period are walked as calendar months, so a quarter that holds months of two financial years
// (a financial year not starting with a calendar quarter) is charged for all of its months.
int charged_months(std::string_view rm, Date received, Date liquidated, const Season& season,
                   const WriteOffSettings& s) {
    const std::string end0 = period_end(rm, s);
    const std::string receipt = period_of_date(received);
    // A receipt inside or after the period starts charging from the following month; a receipt
    // after the period's end makes first exceed last and yields 0.
    const std::string first = receipt >= rm ? next_month(receipt) : std::string(rm);
    std::string last = end0;
    // Liquidation before the period's end cuts the charged months at the liquidation month, which
    // is itself still charged.
    if (!liquidated.empty() && period_of_date(liquidated) < end0) last = period_of_date(liquidated);
    if (first > last) return 0;
    return count_months(first, last, season, season.seasonal());
}

int season_months(const Season& season, std::string_view rm, const WriteOffSettings& s) {
    return count_months(rm, period_end(rm, s), season, true);
}

std::string period_start(std::string_view month, const WriteOffSettings& s) {
    if (s.frequency == 'R') return assets::begin_fin(month, s.fin_start);
    if (s.frequency == 'K') {
        const int m = month_number(month);
        // Quarters are calendar quarters regardless of the financial year's start.
        return std::string(month.substr(0, 4)) + (m <= 3 ? "01" : m <= 6 ? "04" : m <= 9 ? "07" : "10");
    }
    return std::string(month);
}

// The end of the write-off period in which a one-time write-off timed for `month` is made: that month's period,
// or for a seasonal asset the first period from it on that holds a month of its season (no write-off is made in
// a period without one, so it would otherwise never be made).
std::string one_time_period(std::string_view month, const Season& season, const WriteOffSettings& s) {
    std::string first = period_start(month, s);
    // Bounded to twelve steps so a season with no active month cannot loop forever.
    for (int i = 0; i < 12 && season.seasonal() && season_months(season, first, s) == 0; ++i)
        first = next_month(period_end(first, s));
    return period_end(first, s);
}

bool write_off_due(const DueInput& in, const WriteOffSettings& s) {
    const std::string end = period_end(in.rm, s);
    const std::string receipt_end = period_end(period_of_date(in.received), s);
    // A rate of 10000 hundredths is 100%, the whole value at once.
    const bool full_one_time = in.method.rate == 10000 && in.net > 0;
    bool due;
    // With timing 'B' the write-off falls in the receipt month's period, or again after a
    // correction when a full one-time write-off still leaves net value.
    if (in.method.code == 'J' && s.one_time_timing == 'B') {
        due = one_time_period(period_of_date(in.received), in.season, s) == end ||
              (!in.last_correction.empty() && full_one_time &&
               one_time_period(period_of_date(in.last_correction), in.season, s) == end);
    } else if (in.method.code == 'J' && s.one_time_timing == 'N') {
        // Timing 'N' starts from the month after receipt.
        due = one_time_period(next_month(period_of_date(in.received)), in.season, s) == end ||
              (receipt_end < end && full_one_time);
    } else {
        // Other methods begin after the receipt's period; with quarterly or yearly frequency the
        // receipt's own period counts too.
        due = receipt_end < end || (s.frequency != 'M' && receipt_end == end);
    }
    if (!due || in.method.code == 'N') return false;
    if (!in.liquidated.empty() && period_end(period_of_date(in.liquidated), s) < in.rm) return false;
    if (in.season.seasonal() && season_months(in.season, in.rm, s) == 0) return false;
    // Any non-blank character in the state blocks the write-off.
    return in.state.find_first_not_of(' ') == std::string::npos;
}

int64_t write_off_amount(const AmountInput& in, const WriteOffSettings& s) {
    const int64_t remaining = in.gross - in.accumulated;
    if (remaining <= 0) return 0;
    const Method& m = in.method;
    int64_t amount;
    if (m.code == 'J') {
        // Rate and factor are both in hundredths, so dividing by 1000000 restores a fraction: rate
        // 10000 with factor 100 writes off the whole gross.
        amount = mul_div_round(in.gross, m.rate * m.factor, 1'000'000);
    } else if (m.code == 'L' || m.code == 'D') {
        // The 'D' base leaves out the brought-in amount and adds back the one-time write-offs.
        const int64_t base = m.code == 'L' ? in.gross : in.gross - in.brought_in + in.one_time;
        const int64_t yearly = mul_div_round(base, m.rate * m.factor, 1'000'000);
        const int spread = months_in_year(in.season);
        if (spread == 0) return 0;
        // Example: a yearly 12000 with 3 charged months in a 12-month year gives 3000.
        amount = mul_div_round(yearly, charged_months(in.rm, in.received, in.liquidated, in.season, s), spread);
    } else {
        return 0;
    }
    // A one-time write-off never takes more than what is left: after a value increase the whole gross would
    // otherwise be written off again.
    if (s.instalments == 'D' || m.code == 'J') amount = std::min(amount, remaining);
    return amount;
}

void register_write_off_functions() {
    registry().add(
        "ISODPIS",
        [](Args a) {
            DueInput in;
            in.rm = arg(a, 0).text_or();
            in.received = arg(a, 1).date_or();
            in.liquidated = arg(a, 2).date_or();
            // A factor of 1 enters as 100 hundredths, a factor of 1.00.
            in.method = method_of(arg(a, 3), arg(a, 8), Value(1));
            in.season = season_of(arg(a, 4), arg(a, 5));
            in.state = arg(a, 6).text_or();
            in.last_correction = arg(a, 7).date_or();
            in.net = assets::cents_of(arg(a, 9));
            return Value(write_off_due(in, WriteOffSettings::current()));
        },
        Trust::User);
    registry().add(
        "F_ODPIS",
        [](Args a) {
            AmountInput in;
            in.gross = assets::cents_of(arg(a, 0));
            in.accumulated = assets::cents_of(arg(a, 1));
            in.brought_in = assets::cents_of(arg(a, 2));
            in.one_time = assets::cents_of(arg(a, 3));
            in.method = method_of(arg(a, 4), arg(a, 5), arg(a, 6));
            in.season = season_of(arg(a, 7), arg(a, 8));
            in.rm = arg(a, 9).text_or();
            in.received = arg(a, 10).date_or();
            in.liquidated = arg(a, 11).date_or();
            return assets::money(write_off_amount(in, WriteOffSettings::current()));
        },
        Trust::User);
    registry().add(
        "ILOSCMC", [](Args a) { return Value(months_in_year(season_of(arg(a, 0), arg(a, 1)))); }, Trust::User);
    registry().add(
        "ILOSCWOK",
        [](Args a) {
            return Value(charged_months(arg(a, 0).text_or(), arg(a, 1).date_or(), arg(a, 2).date_or(),
                                        season_of(arg(a, 3), arg(a, 4)), WriteOffSettings::current()));
        },
        Trust::User);
    registry().add(
        "ILSEZON",
        [](Args a) {
            // The first argument is the month string of the season, and the second is the first
            // month of the period counted.
            return Value(season_months(Season{arg(a, 0).text_or(), 'S'}, arg(a, 1).text_or(),
                                       WriteOffSettings::current()));
        },
        Trust::User);
}

}  // namespace vk::depreciation
