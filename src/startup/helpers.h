// Small helpers every subsystem calls: rounding and tolerant comparison of amounts, date periods and working days,
// type tests, bit sets, the module-name and version holders, the suite's module list and the array clipboard.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/value/value.h"

namespace vk::startup {

// Amounts. Rounding is half away from zero, tolerant of the binary error of x.xx5 (2.675 gives 2.68); negative
// decimals round to tens, hundreds ...
double XROUND(double value, int decimals);
// XROUND's rounding as a whole number of units of 10^-decimals (decimals 0..16), without the trip through text.
double xround_units(double value, int decimals);
// Comparisons after both values are normalised to the decimals (2 unless given; none when 0 or less).
bool EQ(double a, double b, int decimals = 2);
bool GT(double a, double b, int decimals = 2);
bool GE(double a, double b, int decimals = 2);

// Date periods; the empty date gives the empty date.
Date BEGINMONTH(Date d);
Date ENDMONTH(Date d);
Date BEGINWEEK(Date d);  // the Sunday on or before d
Date ENDWEEK(Date d);    // the Friday on or after d; a Saturday gives itself
Date BEGINKWART(Date d);
Date ENDKWART(Date d);
Date BOD(Date d);  // first day of the ten-day period: 1, 11 or 21
Date EOD(Date d);  // last day of the ten-day period: 10, 20 or the month's last day
// Working days from 1 January of d's year up to and including d: neither weekend nor public holiday.
int KOLDNIROB(Date d);
bool is_public_holiday(Date d);
Date easter_sunday(int year);

// Date text in "yyyy.mm.dd" or in the format given; a text is returned as it is, anything else gives "".
std::string DATALL(const Value& x, std::string_view format = {});

// The type letter of an expression's value, the expression given as text and evaluated under protection: "U"
// when it is no text, empty or fails (with message true, the reason is shown).
char XTYPE(const Value& expression, bool message = false);

// Signals: PRNBELL tones (1 when it is no number), each a short tone and a pause. BLAD also waits a moment for a
// key (PRNPRZER seconds) and sets the variable BLAD to 1.
void BELL();
void BLAD();

// Bit sets: non-negative integers of 32 bits.
inline uint32_t BNEW() { return 0; }
inline uint32_t BON(uint32_t set, uint32_t bits) { return set | bits; }
inline uint32_t BOFF(uint32_t set, uint32_t bits) { return set & ~bits; }
inline bool bits_any(uint32_t set, uint32_t bits) { return (set & bits) != 0; }
// The set as 4 bytes, least significant first, and back (missing bytes count as 0).
std::string bits_to_text(uint32_t set);
uint32_t bits_from_text(std::string_view text);

// Module-name and version holders: the setter stores, the getter reads (empty until set).
enum class Holder { Ns, Nss, Nsss, Nssss, Internal, DateTime };
const std::string& holder(Holder h);
void set_holder(Holder h, std::string value);
inline const std::string& GCFGNS() { return holder(Holder::Ns); }      // short module name, "DeZIR"
inline const std::string& GCFGNSS() { return holder(Holder::Nss); }    // module name, "VeK ST"
inline const std::string& GCFGNSSS() { return holder(Holder::Nsss); }  // long module name
inline const std::string& GCFGNSSSS() { return holder(Holder::Nssss); }
inline const std::string& GCFGINTERNAL() { return holder(Holder::Internal); }
inline const std::string& GCFGDATETIME() { return holder(Holder::DateTime); }
// The library's own version and date texts.
std::string GCFGLIBINTERNAL();
std::string GCFGLIBDATETIME();

// The suite's modules: name and number, in the order the module choice shows them.
struct SuiteModule {
    std::string name;
    int number;
};
const std::vector<SuiteModule>& suite_modules();
// The name of module n, "" when there is none.
std::string SYSNAME(int number);
// Asks "Wybierz system" with the cursor on module default_number ("Wszystkie", number 0, first when all is set);
// the chosen module's number, -1 on Esc.
int SYSCHOOSE(int default_number, bool all = false);

// The array clipboard: a deep copy in, a deep copy out (NIL when nothing was stored).
void INITCLIP();
void CLIPCOPY(const Value& array);
Value CLIPPASTE();

// Enters the by-name functions of these helpers.
void register_helpers();

}  // namespace vk::startup
