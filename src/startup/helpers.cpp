/*
 * Holds the program-wide helpers and enters them as by-name functions. Amounts are rounded through
 * a count of units and then through fixed text; comparisons first normalise both sides through the
 * same text. Date periods are built from the year, month and day of the date, and working days are
 * counted day by day against a fixed holiday list plus two dates tied to Easter. The module
 * holders and the array clipboard are function-local statics shared by every caller.
 * register_helpers binds each helper to its by-name entry, most at user trust.
 */
#include "startup/helpers.h"

#include <array>
#include <cmath>

#include <unistd.h>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/expr/expr.h"
#include "platform/os/desktop.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "startup/alert_by_name.h"
#include "startup/users.h"

namespace vk::startup {

// ---- amounts ----

namespace {

// A value as the program shows it with 20 integer places and the decimals, read back; 0 when it does not fit.
double normalise(double value, int decimals) {
    // Negative decimals count as 0, so normalising to -1 is the same as normalising to whole
    // numbers.
    if (decimals < 0) decimals = 0;
    const std::string t = text::format_fixed(value, decimals);
    const size_t point = t.find('.');
    // A leading minus sign is not counted as an integer place, so -123.45 has 3 integer digits.
    const size_t integer_digits = (point == std::string::npos ? t.size() : point) - (t[0] == '-' ? 1 : 0);
    // More than 20 integer places makes the value 0, so two such values compare as equal.
    if (integer_digits > 20) return 0;
    return text::val(t);
}

}  // namespace

double xround_units(double value, int decimals) {
    const double factor = text::pow10(decimals);
    // The half is added in the value's own direction and zero gets none. For -2.675 at 2 decimals
    // this gives about -267.4999 - 0.5 = -267.9999, which truncates to -267 with a rest near -1,
    // and the result is -268.
    double scaled = value * factor + (value > 0 ? 0.5 : value < 0 ? -0.5 : 0);
    const double whole = std::trunc(scaled);
    // The part past the half, judged at 5 decimals: 267.4999... + 0.5 still counts as a whole step.
    const double rest = std::round((scaled - whole) * 1e5) / 1e5;
    scaled = whole;
    // A rest that rounds to a full step moves the count one unit away from zero. Anything smaller
    // is dropped, which is the truncation that finishes half-away rounding.
    if (rest >= 1) scaled += 1;
    else if (-1 >= rest) scaled -= 1;
    return scaled;
}

double XROUND(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    if (decimals < 0) {
        // To tens, hundreds ...: the standard rounding, half away from zero.
        const double step = text::pow10(std::min(-decimals, 308));
        // For example, decimals -2 gives a step of 100, and 1250 becomes round(12.5) * 100 = 1300.
        const double r = std::round(value / step) * step;
        return std::isfinite(r) ? r : 0;
    }
    // Past 16 decimals a double holds no more digits, so larger requests are treated as 16.
    decimals = std::min(decimals, 16);
    const double scaled = xround_units(value, decimals);
    // Through the picture of 30 places and back, so the result has exactly the decimals asked for.
    const std::string t = text::format_fixed(scaled / text::pow10(decimals), decimals);
    // When there is no point (decimals 0), find returns npos and the whole text length counts as
    // integer places.
    const size_t integer_places = std::min(t.find('.'), t.size());
    // At 2 decimals up to 27 integer places pass; a sign counts among them.
    if (integer_places > static_cast<size_t>(29 - decimals)) return 0;  // does not fit the picture
    return text::val(t);
}

// Both sides are normalised to the same decimals before comparing, so at 2 decimals 0.1 + 0.2 and
// 0.3 both become 0.30 and compare as equal.
bool EQ(double a, double b, int decimals) { return normalise(a, decimals) == normalise(b, decimals); }
bool GT(double a, double b, int decimals) { return normalise(a, decimals) > normalise(b, decimals); }
bool GE(double a, double b, int decimals) { return normalise(a, decimals) >= normalise(b, decimals); }

// ---- dates ----

Date BEGINMONTH(Date d) {
    if (d.empty()) return d;
    const Ymd t = d.ymd();
    return Date::from_ymd(t.year, t.month, 1);
}

Date ENDMONTH(Date d) {
    if (d.empty()) return d;
    const Ymd t = d.ymd();
    return Date::from_ymd(t.year, t.month, days_in_month(t.year, t.month));
}

// Steps back dow - 1 days, so a date with dow 1 gives itself and one with dow 4 gives the date
// three days earlier.
Date BEGINWEEK(Date d) { return d.empty() ? d : d - (d.dow() - 1); }

Date ENDWEEK(Date d) {
    // A date with dow 7 gives itself, and so does dow 6, since 6 - 6 adds nothing.
    if (d.empty() || d.dow() == 7) return d;
    return d + (6 - d.dow());
}

Date BEGINKWART(Date d) {
    if (d.empty()) return d;
    const Ymd t = d.ymd();
    // The first month of the quarter: month 8 gives (7 / 3) * 3 + 1 = 7.
    return Date::from_ymd(t.year, (t.month - 1) / 3 * 3 + 1, 1);
}

Date ENDKWART(Date d) {
    if (d.empty()) return d;
    const Ymd t = d.ymd();
    // The last month of the quarter: month 8 gives 9, and the day is then 30.
    const int month = (t.month - 1) / 3 * 3 + 3;
    return Date::from_ymd(t.year, month, days_in_month(t.year, month));
}

Date BOD(Date d) {
    if (d.empty()) return d;
    const Ymd t = d.ymd();
    return Date::from_ymd(t.year, t.month, t.day <= 10 ? 1 : t.day <= 20 ? 11 : 21);
}

Date EOD(Date d) {
    if (d.empty()) return d;
    const Ymd t = d.ymd();
    // The third period ends on the month's real last day, for example 28, 29, 30 or 31.
    return Date::from_ymd(t.year, t.month, t.day <= 10 ? 10 : t.day <= 20 ? 20 : days_in_month(t.year, t.month));
}

Date easter_sunday(int year) {
    // The Gregorian computus (anonymous algorithm).
    const int a = year % 19, b = year / 100, c = year % 100, d = b / 4, e = b % 4;
    const int f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
    return Date::from_ymd(year, month, day);
}

bool is_public_holiday(Date d) {
    if (d.empty()) return false;
    // Fixed holidays as month and day pairs; these match in every year.
    static constexpr std::array<std::pair<int, int>, 9> fixed{
        {{1, 1}, {1, 6}, {5, 1}, {5, 3}, {8, 15}, {11, 1}, {11, 11}, {12, 25}, {12, 26}}};
    const Ymd t = d.ymd();
    for (const auto& [month, day] : fixed)
        if (t.month == month && t.day == day) return true;
    // Easter Monday and Corpus Christi move with Easter.
    const Date easter = easter_sunday(t.year);
    return d == easter + 1 || d == easter + 60;
}

int KOLDNIROB(Date d) {
    if (d.empty()) return 0;
    int count = 0;
    // Every day from 1 January up to and including d is tested, so 1 January itself counts only
    // when it is no holiday. Easter is recomputed for each day tested.
    for (Date day = Date::from_ymd(d.year(), 1, 1); day <= d; day = day + 1) {
        const int dow = day.dow();
        // Days with dow 1 or 7 are skipped, as are public holidays.
        if (dow != 1 && dow != 7 && !is_public_holiday(day)) ++count;
    }
    return count;
}

std::string DATALL(const Value& x, std::string_view format) {
    // Text is passed through unchanged and never checked as a date.
    if (x.is_text()) return x.text();
    if (!x.is_date()) return {};
    return text::dtoc(x.date(), format.empty() ? std::string_view("yyyy.mm.dd") : format);
}

// ---- expression type ----

char XTYPE(const Value& expression, bool message) {
    if (!expression.is_text()) {
        if (message) alert("Błąd typu wyrażenia !");
        return 'U';
    }
    if (text::alltrim(expression.text()).empty()) {
        if (message) alert("Wyrażenie puste !");
        return 'U';
    }
    // Evaluation runs at the trust currently in force, so an expression cannot reach functions its
    // caller could not.
    const expr::Outcome outcome = expr::eval_protected(expression.text(), expr::current_trust());
    if (!outcome) {
        // On failure the message shows the evaluation error's own description.
        if (message) alert(outcome.error.description);
        return 'U';
    }
    return outcome.value.type_letter();
}

// ---- signals ----

namespace {
// One clock tick of the original timer, 1/18.2 s, in microseconds.
constexpr useconds_t kTick = 54945;
}  // namespace

void BELL() {
    const Value count = vars().get("PRNBELL");
    // A number of 0 or less plays no tone at all.
    const int n = count.is_number() ? int_of(count) : 1;
    for (int i = 0; i < n; ++i) {
        // A tone of 2 ticks and 1 tick of silence.
        os::tone(100, 2);
        ::usleep(kTick);
    }
}

void BLAD() {
    BELL();
    // A by-name function PRZERWA, when one is registered, replaces the timed wait entirely.
    if (registry().exists("PRZERWA")) {
        call_by_name("PRZERWA");
    } else {
        const Value seconds = vars().get("PRNPRZER");
        if (seconds.is_number() && seconds.num() > 0)
            term::next_event(static_cast<int>(std::min(seconds.num(), 3600.0) * 1000));
    }
    // BLAD is set after the signal in every case, whichever wait was taken.
    vars().set("BLAD", Value(1));
}

// ---- bit sets ----

std::string bits_to_text(uint32_t set) {
    std::string t(4, '\0');
    // Least significant byte first: 0x0102 gives the bytes 0x02, 0x01, 0, 0.
    for (int i = 0; i < 4; ++i) t[i] = static_cast<char>((set >> (8 * i)) & 0xFF);
    return t;
}

uint32_t bits_from_text(std::string_view text) {
    uint32_t set = 0;
    // A shorter text fills only the low bytes, so one byte 0x05 gives 5.
    for (size_t i = 0; i < 4 && i < text.size(); ++i) set |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * i);
    return set;
}

// ---- holders ----

namespace {
// One slot for each Holder member, indexed by the enum's order. A function-local static is ready
// on first use, whatever order statics are set up in.
std::array<std::string, 6>& holders() {
    static std::array<std::string, 6> values;
    return values;
}
}  // namespace

const std::string& holder(Holder h) { return holders()[static_cast<size_t>(h)]; }
void set_holder(Holder h, std::string value) { holders()[static_cast<size_t>(h)] = std::move(value); }

std::string GCFGLIBINTERNAL() { return "825.015"; }
std::string GCFGLIBDATETIME() { return "20.12.22 12:16"; }

// ---- suite modules ----

const std::vector<SuiteModule>& suite_modules() {
    // Numbers are not contiguous and do not follow list order (Administrator, number 9, is last).
    // SYSNAME of an absent number such as 10 returns "".
    static const std::vector<SuiteModule> list{
        {"Sprzedaż", 1},          {"Zakup", 2},          {"Rozrachunki", 3},     {"Finanse", 4},
        {"Magazyny", 5},          {"Kadry", 6},          {"Płace", 7},           {"Cennik", 8},
        {"Kontrahenci", 11},      {"Produkcja", 13},     {"Środki trwałe", 14},  {"Księga podatkowa", 15},
        {"Archiwacja Rozr.", 16}, {"Księgi inwent.", 17}, {"Administrator", 9},
    };
    return list;
}

std::string SYSNAME(int number) {
    for (const auto& m : suite_modules())
        if (m.number == number) return m.name;
    return {};
}

int SYSCHOOSE(int default_number, bool all) {
    std::vector<SuiteModule> choices;
    // With all set, "Wszystkie" is first, so every later item's position shifts by one.
    if (all) choices.push_back({"Wszystkie", 0});
    choices.insert(choices.end(), suite_modules().begin(), suite_modules().end());
    Value names = Value::make_array();
    int start = 0;
    for (size_t i = 0; i < choices.size(); ++i) {
        names.push(Value(choices[i].name));
        // Start is the 0-based index of the default; when no number matches, the cursor starts on
        // the first item.
        if (choices[i].number == default_number) start = static_cast<int>(i);
    }
    // Without a MYALERT function nothing is asked and the result is -1.
    if (!registry().exists("MYALERT")) return -1;
    // The dialog's vertical choice list: the selection argument is the starting item.
    const Value chosen = call_by_name("MYALERT", "Wybierz system", names, Value(), Value(), start);
    const int n = int_of(chosen);
    // The dialog answers with a 1-based position. With all set, position 2 is choices[1],
    // Sprzedaż, number 1. Position 0 (Esc) or any position out of range gives -1.
    return n >= 1 && n <= static_cast<int>(choices.size()) ? choices[n - 1].number : -1;
}

// ---- array clipboard ----

namespace {
Value& clipboard() {
    static Value slot;
    return slot;
}
}  // namespace

void INITCLIP() { clipboard() = Value(); }
// Deep copies on the way in and out keep later changes to the source or to a pasted array from
// reaching the stored one.
void CLIPCOPY(const Value& array) { clipboard() = array.deep_copy(); }
Value CLIPPASTE() { return clipboard().deep_copy(); }

// ---- by name ----

namespace {

Value holder_call(Holder h, Args a) {
    // A text argument is stored first, so the call returns the new value. Any other argument
    // leaves the holder as it was and simply reads it.
    if (arg(a, 0).is_text()) set_holder(h, arg(a, 0).text());
    return Value(holder(h));
}

// Decimals of EQ, GT and GE: 2 unless a number is given.
int compare_decimals(const Value& v) { return v.is_number() ? int_of(v) : 2; }

// Entries are registered at user trust unless a trust is given.
void add(std::string_view name, NativeFunction fn, Trust trust = Trust::User) {
    registry().add(name, std::move(fn), trust);
}

// The comparison is a template parameter, so each of EQ, GT and GE gets its own lambda without
// captures. Missing amounts count as 0.
template <bool (*F)(double, double, int)>
void add_compare(std::string_view name) {
    add(name, [](Args a) {
        return Value(F(arg(a, 0).num_or(0), arg(a, 1).num_or(0), compare_decimals(arg(a, 2))));
    });
}

}  // namespace

void register_helpers() {
    add("XROUND", [](Args a) {
        const int decimals = int_of(arg(a, 1));
        // The result carries the clamped decimals as its display width, so negative decimals give
        // a whole number with no decimals shown.
        return Value::number(XROUND(arg(a, 0).num_or(0), decimals), std::clamp(decimals, 0, 16));
    });
    add_compare<EQ>("EQ");
    add_compare<GT>("GT");
    add_compare<GE>("GE");

    register_function("BEGINMONTH", &BEGINMONTH, Trust::User);
    register_function("ENDMONTH", &ENDMONTH, Trust::User);
    register_function("BEGINWEEK", &BEGINWEEK, Trust::User);
    register_function("ENDWEEK", &ENDWEEK, Trust::User);
    register_function("BEGINKWART", &BEGINKWART, Trust::User);
    register_function("ENDKWART", &ENDKWART, Trust::User);
    register_function("BOD", &BOD, Trust::User);
    register_function("EOD", &EOD, Trust::User);
    register_function("KOLDNIROB", &KOLDNIROB, Trust::User);
    register_function("DATALL", &DATALL, Trust::User);

    add("ISCHAR", [](Args a) { return Value(arg(a, 0).is_text()); });
    add("ISNUM", [](Args a) { return Value(arg(a, 0).is_number()); });
    add("ISDATE", [](Args a) { return Value(arg(a, 0).is_date()); });
    add("ISARRAY", [](Args a) { return Value(arg(a, 0).is_array()); });
    add("ISOBJECT", [](Args a) { return Value(arg(a, 0).is_object()); });
    add("ISBLOCK", [](Args a) { return Value(arg(a, 0).is_block()); });
    add("ISLOGIC", [](Args a) { return Value(arg(a, 0).is_logical()); });
    // ISUNDEFINED and ISNIL give the same answer.
    add("ISUNDEFINED", [](Args a) { return Value(arg(a, 0).is_nil()); });
    add("ISNIL", [](Args a) { return Value(arg(a, 0).is_nil()); });
    add("ISGET", [](Args a) {
        const Value& v = arg(a, 0);
        if (!v.is_object()) return Value(false);
        const std::string name = v.object()->class_name();
        // Only objects whose class name is GET or BGET pass.
        return Value(name == "GET" || name == "BGET");
    });

    // The type letter comes back as a one-character text, and the message is shown only for a
    // logical true.
    add("XTYPE", [](Args a) { return Value(std::string(1, XTYPE(arg(a, 0), arg(a, 1).logical_or(false)))); });
    register_function("BELL", &BELL);
    register_function("BLAD", &BLAD);

    add("BNEW", [](Args) { return Value(BNEW()); });
    add("BON", [](Args a) { return Value(BON(bits_of(arg(a, 0)), bits_of(arg(a, 1)))); });
    add("BOFF", [](Args a) { return Value(BOFF(bits_of(arg(a, 0)), bits_of(arg(a, 1)))); });

    // The holder setters and getters need program trust.
    add("GCFGNS", [](Args a) { return holder_call(Holder::Ns, a); }, Trust::Program);
    add("GCFGNSS", [](Args a) { return holder_call(Holder::Nss, a); }, Trust::Program);
    add("GCFGNSSS", [](Args a) { return holder_call(Holder::Nsss, a); }, Trust::Program);
    add("GCFGNSSSS", [](Args a) { return holder_call(Holder::Nssss, a); }, Trust::Program);
    add("GCFGINTERNAL", [](Args a) { return holder_call(Holder::Internal, a); }, Trust::Program);
    add("GCFGDATETIME", [](Args a) { return holder_call(Holder::DateTime, a); }, Trust::Program);
    register_function("GCFGLIBINTERNAL", &GCFGLIBINTERNAL, Trust::User);
    register_function("GCFGLIBDATETIME", &GCFGLIBDATETIME, Trust::User);

    add("SYSLIST", [](Args) {
        Value list = Value::make_array();
        for (const auto& m : suite_modules()) list.push(Value::make_array({Value(m.name), Value(m.number)}));
        return list;
    });
    add("SYSNAME", [](Args a) {
        // Any argument that is no number makes this fall back to the current module's number.
        if (arg(a, 0).is_number()) return Value(SYSNAME(int_of(arg(a, 0))));
        // The current module, as the rights system knows it.
        return Value(SYSNAME(USER_SYSTEM()));
    });

    add("SYSCHOOSE", [](Args a) {
        // A missing default becomes -1, which matches no module. Any non-empty second argument
        // sets all.
        return Value(SYSCHOOSE(int_of(arg(a, 0), -1), !arg(a, 1).empty()));
    }, Trust::Program);

    register_function("INITCLIP", &INITCLIP);
    register_function("CLIPCOPY", &CLIPCOPY);
    register_function("CLIPPASTE", &CLIPPASTE);
}

}  // namespace vk::startup
