/*
 * Implements the small functions that descriptor keys, FORs and conversions call, and registers
 * them by name so expression texts can reach them. The period and date helpers turn "yyyymm" or
 * "YYMMDD" texts into dates, taking the century from the date epoch through full_year. DLIND,
 * WALKL and RABKL read other modules' data: the product table KC, or .MEM parameter files found
 * through a data class's directory. DLIND puts back the selected work area before returning. WALKL
 * and RABKL declare their variables private inside a Variables::Frame. restore_named is the shared
 * .MEM reader behind WALKL, RABKL and INITKPRMEM.
 */
#include "catalogue/suite_helpers.h"

#include <algorithm>
#include <cstdio>

#include "platform/calls/adapt.h"
#include "platform/calls/error.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/mem_file.h"
#include "platform/os/file_io.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "tables/data_sets.h"

namespace vk::catalogue {

namespace {

// Skips every non-digit, so "2a4" gives 24 and an empty text gives 0.
int number_of(const std::string& s) {
    int n = 0;
    for (char c : s)
        if (c >= '0' && c <= '9') n = n * 10 + (c - '0');
    return n;
}

// A two-digit year in the century that puts it at or after the date epoch.
int full_year(int yy) {
    const int epoch = text::date_settings().epoch;
    // With epoch 1950, yy 30 gives 1930, which is before the epoch and so becomes 2030; yy 75
    // stays 1975.
    int year = epoch / 100 * 100 + yy;
    if (year < epoch) year += 100;
    return year;
}

std::string join_dir(const std::string& dir, const std::string& file) {
    if (dir.empty()) return file;
    // A separator is added only when dir ends in neither '\\' nor '/'; an empty dir gives the file
    // name alone.
    return dir.back() == '\\' || dir.back() == '/' ? dir + file : dir + "\\" + file;
}

}  // namespace

std::string LAST_DAY(const std::string& year, const std::string& month) {
    // The month is read with number_of, so 0, a value above 12 or a non-numeric month falls to
    // "31"; February gives "29" whenever the year's digits divide by 4.
    switch (number_of(month)) {
        case 4: case 6: case 9: case 11: return "30";
        case 2: return number_of(year) % 4 == 0 ? "29" : "28";
        default: return "31";
    }
}

Date WEZ_DATA(const std::string& period) {
    // Fewer than four characters gives the empty date. The month is always the last two
    // characters, so a four-character "yy04" period reads "04" from its year part.
    if (period.size() < 4) return {};
    std::string month = period.size() >= 2 ? period.substr(period.size() - 2) : period;
    // A text comparison clamps "13" to "99" down to "12"; a month of "00" then fails the m < 1
    // test below.
    if (month > "12") month = "12";
    const std::string year = period.substr(0, 4);
    // Only the last two year digits are kept, so the century comes from the date epoch and not
    // from the text.
    const int yy = number_of(year) % 100;
    const int m = number_of(month);
    if (m < 1) return {};
    return Date::from_ymd(full_year(yy), m, number_of(LAST_DAY(year, month)));
}

Date WST_DATA(const std::string& text) {
    if (text.size() < 6 || (text[0] != '9' && text[0] != '0')) return {};
    for (size_t i = 0; i < 6; ++i)
        if (text[i] < '0' || text[i] > '9') return {};
    const int m = number_of(text.substr(2, 2)), d = number_of(text.substr(4, 2));
    const int y = full_year(number_of(text.substr(0, 2)));
    // Every part is checked, and the day against the actual month length, so an impossible date
    // gives the empty date rather than a rolled-over one.
    if (m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return {};
    return Date::from_ymd(y, m, d);
}

bool TOUE(const std::string& code) {
    static const char* const kCodes[] = {"AT", "BE", "BG", "HR", "CY", "CZ", "DK", "EE", "FI", "FR",
                                         "GR", "ES", "IE", "LT", "LU", "LV", "MT", "NL", "DE", "PL",
                                         "PT", "RO", "SK", "SI", "SE", "HU", "GB", "IT"};
    // The whole code must match a list entry exactly, case included, so a lowercase code or one
    // with a trailing blank matches none.
    return std::any_of(std::begin(kCodes), std::end(kCodes), [&](const char* c) { return code == c; });
}

// "12-34" gives "1234 ": the result never outgrows the input, so resize only pads.
std::string CYFRY(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9') out += c;
    out.resize(text.size(), ' ');
    return out;
}

std::string RK1DOBR(Date date, const std::string& ident, const std::string& kind) {
    char year[8];
    // The empty date gives "0000". An identifier "AB" with kind "K" gives the year, then "AB ",
    // then "K".
    std::snprintf(year, sizeof year, "%04d", date.empty() ? 0 : date.year());
    std::string id = ident.substr(0, std::min<size_t>(ident.size(), 3));
    id.resize(3, ' ');
    return year + id + kind;
}

// "ABCDEFGH" gives "ABCDEF" and "ABCD" gives "ABC" followed by "D" and two code-0 characters. Only
// the tail is padded, so a text shorter than three characters yields two to five characters.
std::string SETIDENT(const std::string& text) {
    std::string head = text.substr(0, std::min<size_t>(text.size(), 3));
    std::string tail = text.size() > 3 ? text.substr(3, 3) : std::string();
    tail.resize(3, '\0');
    return head + tail;
}

int DLIND() {
    const int previous = dbf::select();
    int width = 5;
    // An already open KC area is read in place and left open. The AreaScope plus the explicit
    // select restore the caller's area.
    if (const int open = dbf::area_of("KC"); open > 0) {
        dbf::AreaScope scope(open);
        if (const int pos = dbf::field_pos("SWW"); pos > 0) width = dbf::field(pos).len;
        dbf::select(previous);
        return width;
    }
    bool found = false;
    const std::string dir = tables::SETDRVRPATH("05_BA1", &found);
    // When the 05_BA1 class has no directory, or no work area is free, the default width of 5
    // stays.
    if (!found) return width;
    const int area = dbf::first_free();
    if (area == 0) return width;
    dbf::select(area);
    ErrorInfo failure;
    bool opened = false;
    // Read only, shared, without indexes and without the structure check: another module's live table.
    run_protected([&] { opened = dbf::use(join_dir(dir, "KC.DBF"), {.exclusive = false, .read_only = true, .alias = "KC"}); },
                  &failure);
    if (opened) {
        if (const int pos = dbf::field_pos("SWW"); pos > 0) width = dbf::field(pos).len;
        dbf::close();
    }
    // The selection goes back to what the caller had, whether or not the table opened.
    dbf::select(previous);
    return width;
}

int restore_named(const std::string& file, const std::vector<std::string>& names) {
    std::string bytes;
    // An unreadable file restores nothing and returns 0.
    if (os::read_file(file, bytes) != 0) return 0;
    const mem::Decoded decoded = mem::decode(bytes);
    int restored = 0;
    for (const mem::Entry& e : decoded.entries) {
        const auto named = std::find_if(names.begin(), names.end(),
                                        [&e](const std::string& n) { return mem::same_stored_name(n, e.name); });
        if (named == names.end()) continue;
        const std::string& name = *named;
        // A stored value of another type is skipped, so each variable keeps the type its
        // declaration gave it.
        if (vars().type_of(name) != e.value.type_letter()) continue;
        vars().set(name, e.value);
        ++restored;
    }
    return restored;
}

namespace {

// An empty result means the class has no directory, and the callers then skip the restore.
std::string class_file(const char* data_class, const char* file) {
    bool found = false;
    const std::string dir = tables::SETDRVRPATH(data_class, &found);
    return found ? join_dir(dir, file) : std::string();
}

}  // namespace

std::string WALKL() {
    Variables::Frame frame;
    // The private default makes the result "" when the file is missing or holds no MKLWAL.
    vars().declare_private("MKLWAL", Value(""));
    if (const std::string f = class_file("04_BA0", "klmem.mem"); !f.empty()) restore_named(f, {"MKLWAL"});
    return vars().get("MKLWAL").text_or();
}

namespace {

// RABKL(n): whether the record's price code CENA is the warehouse's price column n.
Value RABKL(Args a) {
    // Column defaults used when kcmem.mem is missing or lacks a variable; each MKCSCn is declared
    // private so the restore cannot leave it behind.
    static const char* const kDefaults[] = {"Z", "H", "P", "D", "U", "M"};
    Variables::Frame frame;
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
        names.push_back("MKCSC" + std::to_string(i + 1));
        vars().declare_private(names.back(), Value(kDefaults[i]));
    }
    if (const std::string f = class_file("00_MAG", "kcmem.mem"); !f.empty()) restore_named(f, names);
    // A work area without CENA compares an empty price, which matches only an empty column.
    const std::string price = dbf::field_pos("CENA") > 0 ? dbf::get("CENA").text_or() : std::string();
    auto column = [](int i) { return vars().get("MKCSC" + std::to_string(i)).text_or(); };
    switch (static_cast<int>(arg(a, 0).num_or(0))) {
        case 1: return Value(price == column(1));
        case 2: return Value(price == column(2));
        case 3: return Value(price == column(3));
        case 6: return Value(price == column(6));
        // Columns 4 and 5 are joined and searched, so price "U" with columns "D" and "U" gives
        // true. An empty price is excluded because find would match it at position 0. Argument 5
        // and any other value fall to false.
        case 4: return Value(!price.empty() && (column(4) + column(5)).find(price) != std::string::npos);
        default: return Value(false);
    }
}

// INITKPRMEM(directory): the tax book's change variables from "DiDUZAMe.mem".
void INITKPRMEM(std::string directory) {
    const std::vector<std::string> names = {"MEMCHNGBK", "MEMCHNGKBR", "MEMMC", "MEMMM"};
    // Declared public and blank so they outlive this call and tax_book_accounts_for always finds
    // text; the directory is prefixed as given, so it must end with its separator.
    for (const std::string& n : names) vars().declare_public(n, Value(""));
    restore_named(directory + "DiDUZAMe.mem", names);
}

// F_STPROC(): a negative STAWKA becomes 0 and its absolute value is the result.
Value F_STPROC(Args) {
    // A work area without STAWKA gives 0 and writes nothing.
    if (dbf::field_pos("STAWKA") == 0) return Value(0);
    const double rate = dbf::get("STAWKA").num_or(0);
    if (rate >= 0) return Value(0);
    // A rate of -7 is stored as 0 and 7 is returned; a rate of 0 or more is left as it is and
    // gives 0.
    dbf::put("STAWKA", Value(0));
    return Value(-rate);
}

}  // namespace

void register_suite_helpers() {
    // register_function adapts the typed C++ signatures; RABKL and F_STPROC take the raw arguments
    // and go straight into the registry.
    register_function("LAST_DAY", &LAST_DAY);
    register_function("WEZ_DATA", &WEZ_DATA);
    register_function("WST_DATA", &WST_DATA);
    register_function("TOUE", &TOUE, Trust::User);
    register_function("CYFRY", &CYFRY, Trust::User);
    register_function("RK1DOBR", &RK1DOBR);
    register_function("SETIDENT", &SETIDENT);
    register_function("DLIND", &DLIND);
    register_function("INITKPRMEM", &INITKPRMEM);
    register_function("WALKL", &WALKL);
    registry().add("RABKL", RABKL);
    registry().add("F_STPROC", F_STPROC);
}

}  // namespace vk::catalogue
