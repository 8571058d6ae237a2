/*
 * Builds and prints the turnover sheet of a month or a financial year. PRINT_OBR runs the range
 * dialog (ZAKR_OBR), then OBRCREATE sums the yearly asset rows (ROCZ) into a sorted map of work
 * rows keyed by side, table and group or department. print_turnover hands that map to
 * TurnoverSheet, which walks it with one iterator shared by the column report's skip, line, header
 * and footer callbacks. Each side-and-table pair therefore prints as its own table with its own
 * totals.
 */
#include "reports/turnover_sheets.h"

#include <array>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/module_params.h"
#include "assets/report_filter.h"
#include "assets/value_formulas.h"
#include "depreciation/period_close.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/term/term.h"
#include "platform/text/picture.h"
#include "platform/text/trimmed.h"
#include "printing/column_report.h"
#include "printing/destination.h"
#include "reports/internal/table_orders.h"
#include "reports/report_columns.h"
#include "reports/report_pattern.h"
#include "screen/dialog.h"
#include "screen/register_engine.h"
#include "startup/alert_by_name.h"

namespace vk::reports {

namespace {

using assets::DialogForm;
using assets::held_value;

// Pads with spaces on both sides, the odd space going right: "ab" in width 7 gets 2 spaces before
// it and 3 after. A string as long as the width or longer comes back unchanged.
std::string centred(const std::string& s, size_t width) {
    if (s.size() >= width) return s;
    const size_t left = (width - s.size()) / 2;
    return std::string(left, ' ') + s + std::string(width - s.size() - left, ' ');
}

// The callbacks built in run() hold a raw pointer to the sheet, so it must outlive the print. at_
// is the position they all share, and totals_ gathers the sums of the table being printed.
class TurnoverSheet {
  public:
    // The key column is 50 wide by groups and 27 by departments. width_ (137 or 113) is both the
    // width the title is centred in and the report heading.
    TurnoverSheet(const TurnoverRange& range, const TurnoverRows& rows)
        : r_(range),
          rows_(rows),
          key_width_(range.by_groups ? 50 : 27),
          values_({key_width_, -16, -16, -16, -16, -17}),
          depreciation_({key_width_, -16, -16, -16, -17}),
          width_(range.by_groups ? 57 + 5 * 16 : 33 + 80) {}

    int run(bool preview);

  private:
    // Rows: 0 fixed-asset groups, 1 other groups, 2 all. Columns: the row's four sums in
    // TurnoverRow order. Departments only ever add to rows 0 and 2.
    struct Totals {
        int64_t a[3][4] = {};  // digit groups, the others, all
    };
    // The key's second character tells the table: 'A' is values, anything else is depreciation.
    // at_ must point at a row.
    bool values_table() const { return at_->first[1] == 'A'; }
    // Values closing = opening + increases - decreases + corrections, e.g. 1000 + 200 - 50 + 10 =
    // 1160. Depreciation prints opening, corrections, the year's depreciation and closing =
    // opening + year + corrections; its zm is left out.
    std::vector<std::string> amounts(const int64_t* s) const {
        if (values_table())
            return {amount_text(s[0]), amount_text(s[1]), amount_text(s[2]), amount_text(s[3]),
                    amount_text(s[0] + s[1] - s[2] + s[3])};
        return {amount_text(s[0]), amount_text(s[3]), amount_text(s[1]), amount_text(s[0] + s[1] + s[3])};
    }
    // Uses the layout of the current table, so there are six cells for values and five for
    // depreciation.
    Value line(const std::string& key, const int64_t* s) const {
        std::vector<std::string> cells{key};
        for (std::string& a : amounts(s)) cells.push_back(std::move(a));
        return (values_table() ? values_ : depreciation_).line(cells);
    }
    Value header() const;
    Value record_line();
    Value footer();
    std::vector<std::string> titles() const;

    const TurnoverRange& r_;
    const TurnoverRows& rows_;
    int key_width_;
    ColumnLayout values_, depreciation_;
    int width_;
    TurnoverRows::const_iterator at_;
    Totals totals_;
};

// Book or tax comes from the key's first character ('K' is book, anything else tax). The title is
// centred in the full width, while the rules take the width of the table's own layout.
Value TurnoverSheet::header() const {
    const bool values = values_table();
    const std::string title = std::string("TABELA ") + (values ? "WARTOŚCI" : "UMORZEŃ") + "   AMORTYZACJA " +
                              (at_->first[0] == 'K' ? "KSIĘGOWA" : "PODATKOWA");
    const std::string key = r_.by_groups ? "Grupa" : "Dział";
    const Value columns =
        values ? values_.line({key, "Bilans Otwarcia", "Zwiększenia", "Zmniejszenia", "Korekty Biegłego",
                               "Bilans Zamknięcia"})
               : depreciation_.line({key, "Bilans Otwarcia", "Korekty umorzeń", "Umorzenie roku", "Bilans Zamknięcia"});
    const std::string rule((values ? values_ : depreciation_).width(), '-');
    return Value::make_array({Value(""), Value(centred(title, static_cast<size_t>(width_))), Value(rule), columns,
                              Value(rule)});
}

// Adds the row to its part and to the grand total while formatting it, so the footer after the
// table's last row sees every row.
Value TurnoverSheet::record_line() {
    const std::string key = at_->first.substr(2);
    const TurnoverRow& row = at_->second;
    const int64_t s[4] = {row.bo, row.zw, row.zm, row.ko};
    const int part = r_.by_groups && !is_fixed_asset_group(key) ? 1 : 0;
    for (int i = 0; i < 4; ++i) {
        totals_.a[part][i] += s[i];
        totals_.a[2][i] += s[i];
    }
    return line((r_.by_groups ? key.substr(0, 1) : key) + " " + row.name, s);
}

// The group subtotals print only by groups and with kStWsgrup on. Zeroing the totals afterwards
// lets the next table start from nothing.
Value TurnoverSheet::footer() {
    const std::string rule((values_table() ? values_ : depreciation_).width(), '-');
    Value out = Value::make_array({Value(rule)});
    if (r_.by_groups && assets::module_flag(assets::kStWsgrup)) {
        out.push(line("RAZEM GRUPY 0-9 KRST", totals_.a[0]));
        out.push(line("RAZEM WNiP", totals_.a[1]));
    }
    out.push(line("OGÓŁEM", totals_.a[2]));
    out.push(Value(rule));
    totals_ = Totals{};
    return out;
}

// Monthly, the period goes through the picture "@R 9999/99", a slash between year and month;
// yearly, the year prints as it is. The filter line is added only when TXTDFILTR gives text.
std::vector<std::string> TurnoverSheet::titles() const {
    std::vector<std::string> t{
        "Obrotówka za " +
            (r_.monthly ? "miesiąc " + text::transform(Value(r_.period), "@R 9999/99") : "rok " + r_.period) +
            "  Amortyzacja " + kind_words(r_.kind),
        r_.by_groups ? "Wg grup klasyfikacji KRST" : "Wg działów"};
    const std::string filter = assets::TXTDFILTR(r_.filter_field, r_.filter_value);
    if (!filter.empty()) t.push_back(filter);
    return t;
}

int TurnoverSheet::run(bool preview) {
    TurnoverSheet* self = this;
    printing::ColumnReport report;
    report.skip = printing::skip_callback([self](bool first, printing::ReportValues&) {
        // The first call restarts at the map's first key. Later calls advance but never past end,
        // so a repeated call at the end keeps answering false.
        if (first) {
            self->at_ = self->rows_.begin();
        } else if (self->at_ != self->rows_.end()) {
            ++self->at_;
        }
        return self->at_ != self->rows_.end();
    });
    report.lines = Value::make_array({block_of([self](Args) { return self->record_line(); })});
    // The level is keyed by side + table, so a new header and footer pair appears whenever these
    // two characters change, e.g. from "KA" to "KB".
    const Value table = Value::make_array({block_of([self](Args) { return Value(self->at_->first.substr(0, 2)); }),
                                           block_of([self](Args) { return self->header(); }),
                                           block_of([self](Args) {
                                               // The footer comes after the skip: it closes the table before.
                                               const auto next = self->at_;
                                               // The footer runs once the skip has already moved
                                               // on, so at_ steps back to the closed table's last
                                               // row for values_table() and the layout. It is put
                                               // back afterwards so the next header reads the new
                                               // table.
                                               self->at_ = std::prev(next);
                                               Value out = self->footer();
                                               self->at_ = next;
                                               return out;
                                           })});
    report.groups = Value::make_array({table});
    report.titles = Value::make_array();
    for (const std::string& t : titles()) report.titles.push(Value(t));
    report.heading = Value(static_cast<double>(width_));
    const Value print = block_of([report](Args) { return Value(printing::MYPRINT(report)); });
    // The printed count goes back to PRINT_OBR, which treats 0 as no data.
    return static_cast<int>(printing::CALLPRINT(print, preview));
}

}  // namespace

TurnoverRange default_turnover_range(bool monthly) {
    TurnoverRange range;
    range.monthly = monthly;
    // The last closed period is derived from the current one (kStRm). The yearly sheet keeps only
    // the year, the first four characters of that period's financial-year start.
    const std::string last = depreciation::WYZNACZSTARY(assets::module_text(assets::kStRm));
    range.period = monthly ? last : assets::BEGINFIN(last).substr(0, 4);
    return range;
}

// Writes the dialog's values back only when it is accepted. After Esc the range keeps its fields,
// though filter_keeper already holds the new extra filter.
bool ZAKR_OBR(TurnoverRange& range) {
    DialogForm form;
    auto period = held_value(Value(range.period));
    auto kind = held_value(Value(range.kind));
    auto layout = held_value(Value(range.by_groups));
    const std::string current = assets::module_text(assets::kStRm);
    const std::string current_year = assets::BEGINFIN(current).substr(0, 4);
    if (range.monthly) {
        add_period_field(form, 0, 0, period);
    } else {
        add_year_field(form, 0, 8, period);
    }
    add_kind_field(form, 1, 3, kind);
    auto kept = std::make_shared<ExtraFilter>();
    ExtraFilter& filter = *kept;
    range.filter_keeper = kept;
    // The filter's rows sit between the kind field and the layout choice, so the radio group moves
    // down by the count add_to returns.
    const int extra = filter.add_to(form, 3);
    form.radio_group(3 + extra, 13, {{" wg grup", Value(true)}, {" wg działów", Value(false)}}, layout, "wlwgg");
    // The key table is saved before the dialog and put back after it, accepted or not.
    const Value keys = screen::SETTABKLAW();
    const bool accepted = form.run("Podaj zakres wydruku");
    screen::SETTABKLAW(keys);
    if (!accepted) return false;
    range.period = text::trimmed(period->text_or());
    range.kind = static_cast<int>(kind->num_or(1));
    range.by_groups = layout->logical_or(true);
    range.filter_field = filter.field();
    range.filter_value = filter.value();
    return true;
}

std::pair<std::string, std::string> turnover_window(const TurnoverRange& range) {
    if (range.monthly) return {range.period, range.period};
    // Appending financial_year_start() to the year gives a period inside that financial year,
    // whose first and last periods bound the window.
    const std::string first = range.period + assets::financial_year_start();
    return {assets::BEGINFIN(first), assets::ENDFIN(first)};
}

// Rows are made first for every dictionary entry, so groups or departments without assets still
// print with their names. Then the yearly rows of the window's year are added. A stop returns
// false with the rows partly filled.
bool OBRCREATE(const TurnoverRange& range, TurnoverRows& rows) {
    screen::koment("Proszę czekać trwa wypełnianie zbioru pomocniczego");
    std::vector<std::string> sides;
    if (prints_book(range.kind)) sides.push_back("K");
    if (prints_tax(range.kind)) sides.push_back("P");
    // For each printed side this makes the values ("A") and depreciation ("B") rows of a key: key
    // "0" with both sides gives KA0, KB0, PA0 and PB0. Only a new row takes the name, so a key's
    // first name stays and later calls with "" change nothing.
    auto ensure = [&](const std::string& key, const std::string& name) {
        for (const std::string& side : sides)
            for (const char* table : {"A", "B"}) {
                auto [it, added] = rows.try_emplace(side + table + key);
                if (added) it->second.name = name;
            }
    };
    // A row for every classification group's first character (named after its first group) or department.
    {
        assets::InArea in(dbf::area_of(range.by_groups ? "KRST" : "DZIAL"));
        dbf::set_order(1);
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) {
            if (stopped_by_user()) return false;
            // By groups, several groups share the row of their first character, named after the
            // first of them in order 1.
            const std::string code = range.by_groups ? dbf::get("GRUPA").text_or().substr(0, 1) : dbf::get("DZIAL").text_or();
            ensure(code, dbf::trimmed_field("NAZWA"));
        }
    }
    const auto [start, end] = turnover_window(range);
    // A window ending at the current period takes the rows as they stand. Any earlier end needs
    // the later documents and the window's write-offs gathered below.
    const bool to_current = end == assets::module_text(assets::kStRm);
    const std::string year = assets::BEGINFIN(start).substr(0, 4);
    // Before the current period, what came after the window is taken out of the recorded values and the year's
    // depreciation is the window's write-offs: each asset's sums gathered in one pass.
    enum { kIncreases, kDecreases, kCorrections, kDepreciationCorrections };
    assets::WindowSums later_documents;
    std::unordered_map<std::string, std::array<int64_t, 2>> write_offs;
    if (!to_current) {
        later_documents = assets::document_sums_of_window(
            end, end, {{"ZW;PR", 1.0}, {"ZW;RO", -1.0}, {"KB", std::nullopt}, {"KU;KB;RO", std::nullopt, true}});
        // Sums per NRINW over the periods from the start of the end's financial year up to the
        // end: book in slot 0, tax in slot 1.
        assets::for_write_offs_of_periods(assets::BEGINFIN(end), end, [&write_offs] {
            auto& asset = write_offs[dbf::get("NRINW").text_or()];
            asset[0] += assets::field_cents("WARTOSCK");
            asset[1] += assets::field_cents("WARTOSCP");
        });
    }
    const int kst = dbf::area_of("KST");
    assets::InArea in(dbf::area_of("ROCZ"));
    dbf::set_order(kYearsByGroup);
    dbf::seek(Value(year), true);
    // The loop stops at the first row of another year, so order kYearsByGroup must keep each
    // year's rows together.
    for (; !dbf::eof() && dbf::get("ROK").text_or() == year; dbf::skip(1)) {
        if (stopped_by_user()) return false;
        const std::string nrinw = dbf::get("NRINW").text_or();
        if (!card_passes(nrinw, range.filter_field, range.filter_value)) continue;
        std::string key = dbf::get("GRUPA").text_or().substr(0, 1);
        if (!range.by_groups) {
            dbf::AreaScope card(kst);
            // A card that is not found gives a key of six spaces, which becomes a row of its own
            // with no name.
            key = dbf::seek(Value(nrinw)) ? dbf::get("DZIAL").text_or() : std::string(6, ' ');
        }
        ensure(key, "");
        const std::string number = assets::number_key(nrinw);
        const auto documents = later_documents.find(number);
        const auto asset_write_offs = write_offs.find(number);
        for (const std::string& side : sides) {
            const size_t s = side == "K" ? 0 : 1;
            // The field name is the stem followed by the side, e.g. W_ZW + K gives W_ZWK.
            auto field = [&](const char* stem) { return assets::cents_of(dbf::get(stem + side)); };
            auto later = [&](int sum) {
                return documents == later_documents.end() ? int64_t{0} : documents->second[static_cast<size_t>(sum)][s];
            };
            TurnoverRow& values = rows[side + "A" + key];
            values.bo += field("W_PRZESZ");
            values.zw += field("W_ZW") - later(kIncreases);
            values.zm += field("W_ZM") - later(kDecreases);
            values.ko += field("W_KB") - later(kCorrections);
            TurnoverRow& depreciation = rows[side + "B" + key];
            depreciation.bo += field("UM_PRZESZ");
            // At the current period the year's depreciation is UM_ROKU. Otherwise it is the
            // window's write-offs for the side, or 0 for an asset without any. The depreciation
            // row's zm is never filled and stays 0.
            depreciation.zw += to_current                            ? field("UM_ROKU")
                               : asset_write_offs == write_offs.end() ? 0
                                                                      : asset_write_offs->second[s];
            depreciation.ko += field("UM_KOR") - later(kDepreciationCorrections);
        }
    }
    return true;
}

int print_turnover(const TurnoverRange& range, const TurnoverRows& rows, bool preview) {
    TurnoverSheet sheet(range, rows);
    return sheet.run(preview);
}

void PRINT_OBR(bool preview, bool monthly) {
    // The positions of these six tables are restored when saved goes out of scope, on every return
    // below.
    SavedPositions saved({"KRST", "DZIAL", "KST", "ROCZ", "DOKRUCH", "AMORT"});
    TurnoverRange range = default_turnover_range(monthly);
    if (!ZAKR_OBR(range)) return;
    // This runs before the build, whose department lookups seek KST by inventory number.
    cards_by_number();
    TurnoverRows rows;
    screen::koment("Tworzenie zbioru pomocniczego");
    const bool built = OBRCREATE(range, rows);
    screen::koment("");
    if (!built) return;
    // Only a print of zero rows shows the no-data message. A cancelled dialog or a stopped build
    // shows nothing.
    if (print_turnover(range, rows, preview) == 0) no_data();
}

void register_turnover_functions() {
    registry().add("PRINT_OBR", [](Args a) {
        // Argument 0 is preview (default false) and argument 1 is monthly (default true).
        PRINT_OBR(arg(a, 0).logical_or(false), arg(a, 1).logical_or(true));
        return Value();
    });
}

}  // namespace vk::reports
