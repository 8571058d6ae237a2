/*
 * Shared pieces of the printouts: a column layout that gives text lines or export rows, amount,
 * percentage, ordinal and date texts, prefix range checks on codes, memo wrapping, an Esc check,
 * dialog fields for years, periods and limits, and the setup and sending of column reports. Walks
 * that read cards call cards_by_number or walk_with_cards first, so that card_received can seek
 * KST by inventory number while another table stays selected. The column report is built by the
 * caller, and print_column_report widens its page for the titles before handing it to the
 * destination routing.
 */
#include "reports/report_columns.h"

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/card_picker.h"
#include "assets/code_lookups.h"
#include "assets/module_params.h"
#include "assets/numbering_tables.h"
#include "assets/text_helpers.h"
#include "platform/calls/adapt.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/text/picture.h"
#include "platform/text/trimmed.h"
#include "printing/column_report.h"
#include "printing/destination.h"
#include "printing/printer_object.h"
#include "screen/get_field.h"
#include "startup/alert_by_name.h"
#include "startup/helpers.h"

namespace vk::reports {

// Each column keeps its absolute width and a right-align flag for export; the text width counts
// only shown columns and one blank between them. For example, {5, -10, 0, 8} gives 5+10+8 plus 2
// blanks = 25.
ColumnLayout::ColumnLayout(const std::vector<int>& widths) : widths_(widths), layout_(Value::make_array()) {
    int shown = 0;
    for (int w : widths) {
        layout_.push(Value::make_array({Value(w < 0 ? -w : w), Value(w < 0 ? 1 : 0)}));
        if (w == 0) continue;
        width_ += w < 0 ? -w : w;
        ++shown;
    }
    width_ += shown > 0 ? shown - 1 : 0;
}

// Text output joins the cells by the plain widths; an export sends the cells with the width and
// alignment pairs.
Value ColumnLayout::line(const std::vector<std::string>& cells) const {
    if (!printing::ISEXCEL()) return Value(printing::column_line(widths_, cells));
    Value values = Value::make_array();
    for (const std::string& c : cells) values.push(Value(c));
    return printing::YOUTLINE(layout_, values);
}

// The scope puts the earlier selected area back after KST's order is set.
int cards_by_number() {
    const int kst = dbf::area_of("KST");
    dbf::AreaScope in(kst);
    dbf::set_order(assets::kCardsByNumber);
    return kst;
}

// No scope here: `table` is left selected in `order`, ready for the caller's walk.
int walk_with_cards(const char* table, int order) {
    const int kst = cards_by_number();
    dbf::select(dbf::area_of(table));
    dbf::set_order(order);
    return kst;
}

Date card_received(int kst, const std::string& nrinw) {
    dbf::AreaScope in(kst);
    dbf::seek(Value(nrinw));
    // A missing card gives an empty date, not a read of the end-of-file record.
    return dbf::eof() ? Date() : dbf::get("DATAP").date_or();
}

// The key block always gives true, so every row falls into one group and the footer closes the
// whole report.
Value whole_report_level(std::function<Value()> footer) {
    return Value::make_array({block_of([](Args) { return Value(true); }), Value(),
                              block_of([footer = std::move(footer)](Args) { return footer(); })});
}

// Rows are grouped by the first character of GRUPA only, so groups sharing that character share
// one footer.
Value group_family_level(std::function<Value()> footer) {
    return Value::make_array({block_of([](Args) { return Value(dbf::get("GRUPA").text_or().substr(0, 1)); }),
                              Value(), block_of([footer = std::move(footer)](Args) { return footer(); })});
}

int print_column_report(printing::ColumnReport report, const std::vector<std::string>& titles, const Value& heading,
                        bool preview) {
    report.titles = Value::make_array();
    // No title is cut: the page is at least as wide as the box of its longest title (the title with a blank
    // either side, its frame and the company's column: 40 characters more).
    size_t least = 0;
    for (const std::string& t : titles) {
        report.titles.push(Value(t));
        least = std::max(least, text::alltrim(t).size() + 40);
    }
    Value page = heading;
    if (page.is_number()) {
        page = Value(std::max(page.num(), static_cast<double>(least)));
    } else if (page.is_array()) {
        size_t widest = 0;
        for (const Value& l : *page.array())
            if (l.is_text()) widest = std::max(widest, l.text().size());
        // A heading with no text lines, or one already wide enough, is kept as given.
        if (widest > 0 && widest < least) {
            // The page takes its width from the heading's widest line: the first one is filled out with blanks.
            page = Value::make_array(std::vector<Value>(page.array()->begin(), page.array()->end()));
            for (Value& l : *page.array())
                if (l.is_text()) {
                    std::string wide = l.text();
                    wide.resize(least, ' ');
                    l = Value(wide);
                    break;
                }
        }
    }
    // An array heading is handed over as a block that gives the lines; a number stays the page
    // width.
    report.heading = page.is_array() ? block_of([page](Args) { return page; }) : page;
    const Value print = block_of([report](Args) { return Value(printing::MYPRINT(report)); });
    return static_cast<int>(printing::CALLPRINT(print, preview));
}

// The amount picture (9,999,999,999.99) laid out by hand: reports print many amounts per row.
std::string amount_text(int64_t cents) {
    // Past its places the picture's own overflow is given.
    if (cents > 999'999'999'999 || cents < -99'999'999'999) return assets::N2W(assets::amount_of(cents));
    // kPoint is the count of characters before the decimal point (13), so the text is 16
    // characters, right-aligned in blanks.
    static constexpr char kWhole[] = "9,999,999,999";
    constexpr int kPoint = sizeof kWhole - 1;
    std::string out(kPoint + 3, ' ');
    uint64_t rest = cents < 0 ? static_cast<uint64_t>(-cents) : static_cast<uint64_t>(cents);
    out[kPoint + 2] = static_cast<char>('0' + rest % 10);
    out[kPoint + 1] = static_cast<char>('0' + rest / 10 % 10);
    out[kPoint] = '.';
    // The two decimals are always written, even for 0, which gives "0.00" with a leading zero
    // placed below.
    rest /= 100;
    bool digits = true;  // whole digits still to place: at least the one before the point
    bool sign = cents < 0;
    // The sign stands against the first digit, in a separator's place too.
    for (int i = kPoint - 1; i >= 0; --i) {
        // A separator is written only while more digits are left to place. Trace of -123456:
        // ".56", then 4, 3 and 2, the comma, then 1, then "-" gives "       -1,234.56".
        if (digits) {
            if (kWhole[i] == ',') {
                out[static_cast<size_t>(i)] = ',';
                continue;
            }
            out[static_cast<size_t>(i)] = static_cast<char>('0' + rest % 10);
            rest /= 10;
            digits = rest > 0;
        } else if (sign) {
            out[static_cast<size_t>(i)] = '-';
            sign = false;
        }
    }
    return out;
}

std::string wear_text(int64_t depreciation, int64_t value) {
    // Example: 2500 of 10000 is 25.00; a zero value gives 0 and avoids the division.
    const double p =
        value == 0 ? 0 : startup::XROUND(static_cast<double>(depreciation) * 100 / static_cast<double>(value), 2);
    return text::transform(Value::number(p, 2), "999.99");
}

std::string range_parts(const std::string& from, const std::string& to) {
    const std::string f(text::alltrim(from)), t(text::alltrim(to));
    std::string s;
    // Example: from "  01 " and an empty to gives " od 01".
    if (!f.empty()) s += " od " + f;
    if (!t.empty()) s += " do " + t;
    return s;
}

std::string kind_words(int kind) {
    // Any kind other than 2 or 3 reads as the book kind.
    if (kind == 2) return "podatkowa";
    if (kind == 3) return "księgowa i podatkowa";
    return "księgowa";
}

const char* kind_label(int side) { return side == 0 ? "Księgowa" : "Podatkowa"; }

int ordinal_width(int least, uint64_t most) {
    int digits = 1;
    // Example: ordinal_width(2, 1234) counts 4 digits and gives 4.
    for (uint64_t n = most; n >= 10; n /= 10) ++digits;
    return std::max(least, digits);
}

std::string ordinal_text(int n, int width) {
    std::string s = std::to_string(n);
    // A number wider than the width is left whole, never cut.
    if (s.size() < static_cast<size_t>(width)) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
    return s;
}

std::string fund_name(const std::string& code) {
    constexpr int kFunds = 1;
    std::string name = assets::CZYTAJKOD(kFunds, code);
    // A blank or unknown code keeps the width of the text CZYTAJKOD gave but shows only blanks.
    if (!assets::code_known(kFunds, code)) name.assign(name.size(), ' ');
    return name;
}


std::string date_text(Date d) { return d.empty() ? std::string(10, ' ') : text::dtoc(d); }

bool within_limits(const std::string& code, const std::string& from, const std::string& to) {
    const std::string f(text::alltrim(from)), t(text::alltrim(to));
    // Only the code's prefix as long as each trimmed limit is compared, so both limits are
    // inclusive. Example: from "01" and to "05" keep "012-3" and "059".
    return (f.empty() || code.substr(0, f.size()) >= f) && (t.empty() || code.substr(0, t.size()) <= t);
}

bool past_limit(const std::string& code, const std::string& to) {
    const std::string t(text::alltrim(to));
    return !t.empty() && code.substr(0, t.size()) > t;
}

// A zero width gives no lines. A final newline ends the walk, because the empty line after it
// stops it.
std::vector<std::string> memo_lines(const std::string& memo, size_t width) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= memo.size() && width > 0) {
        size_t end = memo.find('\n', from);
        if (end == std::string::npos) end = memo.size();
        std::string line = memo.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Lines after the first empty one are dropped, even when they hold text.
        if (line.empty()) break;
        // A line longer than the width is cut into pieces of the width, and the last piece may be
        // shorter.
        for (size_t at = 0; at < line.size(); at += width) out.push_back(line.substr(at, width));
        from = end + 1;
    }
    return out;
}

bool stopped_by_user() {
    // Only an Esc waiting at the front of the keyboard queue counts; any other waiting key is left
    // for later.
    if (!term::key_waiting() || term::peek_key() != term::key::Esc) return false;
    // The Esc is taken from the queue first, so the alert does not see it.
    term::next_event(0);
    // Every answer except the first choice ("Kontynuować") stops the report.
    return startup::alert("Wciśnięto klawisz Esc.", {"Kontynuować", "Przerwać"}) != 1;
}

void add_year_field(assets::DialogForm& form, int row, int col, const assets::DialogForm::Held& year,
                    bool put_current) {
    // The year is the first 4 characters of the financial year's start for the processing period.
    // Being the same width of digits, the entered year compares with it as text.
    const std::string current = assets::BEGINFIN(assets::module_text(assets::kStRm)).substr(0, 4);
    const Value action = put_current ? block_of([current](Args a) {
        assets::put_field_value(arg(a, 0), Value(current));
        return Value();
    })
                                     : Value();
    form.entry(row, col, "Wydruk za rok: ", year, "9999", "wrok", [current](const screen::GetRef& g) {
        const std::string y(text::alltrim(assets::field_value(g->self()).text_or()));
        // An empty year is refused with no message, so the field stays in place.
        if (y.empty()) return false;
        if (y > current) return assets::refuse("Rok większy niż aktualny rok przetwarzania!");
        return true;
    }, action);
}

void add_period_field(assets::DialogForm& form, int row, int col, const assets::DialogForm::Held& period,
                      const std::string& help, const std::string& prompt) {
    // The period is compared with the processing period as text, so both must have the same width
    // of digits to order correctly.
    const std::string current = assets::module_text(assets::kStRm);
    form.entry(row, col, prompt, period, "@R 9999/99", help, [current](const screen::GetRef& g) {
        const std::string p(text::alltrim(assets::field_value(g->self()).text_or()));
        if (p.empty()) return false;
        if (p > current) return assets::refuse("Rok i miesiąc większy niż aktualny rok i miesiąc przetwarzania!");
        return true;
    }, block_of([current](Args a) {
        assets::put_field_value(arg(a, 0), Value(current));
        return Value();
    }));
}

void add_group_fields(assets::DialogForm& form, int row, const assets::DialogForm::Held& from,
                      const assets::DialogForm::Held& to) {
    const Value groups = block_of([](Args a) { return Value(assets::ZKRSTGRUPA(arg(a, 0))); });
    form.entry(row, 10, "Od grupy: ", from, "@R !99-9999", "wgrupa", {}, groups);
    form.entry(row, 34, "Do grupy: ", to, "@R !99-9999", "wgrupa", {}, groups);
}

void add_number_fields(assets::DialogForm& form, int row, const assets::DialogForm::Held& from,
                       const assets::DialogForm::Held& to) {
    const Value cards = block_of([](Args a) { return Value(assets::ZKSTNRINW(arg(a, 0))); });
    // Each limit is padded by the inventory-number rule when it is checked, so it matches the
    // stored numbers.
    auto pad = [](const screen::GetRef& g) { return assets::PADLNRINW(g->self()); };
    form.entry(row, 9, "Od nr inw: ", from, "!!!!!!!!!!9", "wnrinw", pad, cards);
    form.entry(row, 33, "Do nr inw: ", to, "!!!!!!!!!!9", "wnrinw", pad, cards);
}

void add_department_fields(assets::DialogForm& form, int row, const assets::DialogForm::Held& from,
                           const assets::DialogForm::Held& to, const std::string& picture) {
    const Value departments = block_of([](Args a) { return Value(assets::ZDZIALYDZIAL(arg(a, 0))); });
    form.entry(row, 9, "Od działu: ", from, picture, "wdzial", {}, departments);
    form.entry(row, 33, "Do działu: ", to, picture, "wdzial", {}, departments);
}

Value purchase_kinds() { return assets::code_dictionary({{"N", "Nowy"}, {"U", "Używany"}}); }

Value financing_sources() {
    return assets::code_dictionary({{"W", "Środki własne"},
                                    {"B", "Środki budżetowe"},
                                    {"P", "Kredyt krajowy"},
                                    {"Z", "Środki z zagranicy"},
                                    {"K", "Zagr. kredyt bankowy"},
                                    {"I", "Inne źródła"}});
}

Value origins() { return assets::code_dictionary({{"K", "Kraj"}, {"I", "Import"}}); }

// A blank code gives an empty label without a look-up.
std::string code_label(const Value& dictionary, const std::string& code) {
    if (text::blank(code)) return {};
    return text::trimmed(assets::WYSWSKROT(dictionary, Value(code)));
}

}  // namespace vk::reports
