/*
 * Prints two per-asset reports: the monthly write-offs from AMORT and the yearly values from ROCZ.
 * Both share a range dialog (ask_range), a walker over rows in asset order (next_row) and a driver
 * (run_asset_report). The driver groups the rows by inventory number, while WriteOffReport or
 * YearlyReport supplies the lines, headers and footers. Each report class adds per-side sums as it
 * formats lines and splits them between fixed-asset groups and the rest for the closing totals.
 * The print callbacks reach the report through a raw pointer, so it lives on the caller's stack
 * for the whole print.
 */
#include "reports/write_off_reports.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/card_picker.h"
#include "assets/module_params.h"
#include "assets/numbering_tables.h"
#include "assets/report_filter.h"
#include "assets/text_helpers.h"
#include "assets/validators.h"
#include "assets/value_formulas.h"
#include "depreciation/asset_registers.h"
#include "depreciation/period_close.h"
#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/text/picture.h"
#include "platform/text/trimmed.h"
#include "printing/column_report.h"
#include "printing/destination.h"
#include "reports/report_columns.h"
#include "reports/report_pattern.h"
#include "screen/register_engine.h"

namespace vk::reports {

namespace {

using assets::DialogForm;
using assets::held_value;

constexpr int kRowsByAsset = 1;    // AMORT: NRINW + RRRRMM; ROCZ: NRINW + ROK

// Side 0 is book and side 1 is tax.
bool prints_side(int kind, int side) { return side == 0 ? prints_book(kind) : prints_tax(kind); }

// Positions on the first row of the range at or after the "from" number (and its first period or year).
void first_row(const AssetRowsRange& r) {
    // With a from number, the seek key is that number followed by the from period or year, so the
    // walk starts at its first row in range. A blank from number starts at the top, and the from
    // bound is then checked only row by row.
    if (text::blank(r.number_from))
        dbf::go_top();
    else
        dbf::seek(Value(r.number_from + r.from), true);
}

// The next row of the range in the current table (AMORT or ROCZ in order 1), the field holding the period or
// year given; false past the "to" number. `walked` counts the rows read.
bool next_row(bool first, const AssetRowsRange& r, const char* period_field, uint32_t& walked) {
    if (first)
        first_row(r);
    else
        dbf::skip(1);
    // Rows come in number order, so the first number past number_to ends the whole walk. Rows
    // outside the periods or failing the filter are only skipped, since a later asset may still
    // have rows inside.
    for (; !dbf::eof(); dbf::skip(1)) {
        // Every row looked at is counted, skipped ones included, so walked follows the table
        // position that the progress shows against lastrec.
        ++walked;
        const std::string nrinw = dbf::text_field("NRINW");
        if (!text::blank(r.number_to) && nrinw > r.number_to) return false;
        const std::string period = dbf::text_field(period_field);
        if (!text::blank(r.from) && period < r.from) continue;
        if (!text::blank(r.to) && period > r.to) continue;
        if (!card_passes(nrinw, r.filter_field, r.filter_value)) continue;
        return true;
    }
    return false;
}

std::string period_text(const std::string& rm) { return text::transform(Value(rm), "@R 9999-99"); }

// "Zakres: od nr inw. 1 do nr inw. 9" and "za okres:  od ... do ..." (a bound left empty left out; no line
// without bounds).
void add_range_titles(std::vector<std::string>& t, const AssetRowsRange& r, bool periods) {
    // For example, number_from "1" with a blank number_to gives "Zakres: od nr inw. 1".
    const std::string nf = text::trimmed(r.number_from), nt = text::trimmed(r.number_to);
    if (!nf.empty() || !nt.empty())
        t.push_back(std::string("Zakres:") + (nf.empty() ? "" : " od nr inw. " + nf) +
                    (nt.empty() ? "" : " do nr inw. " + nt));
    const std::string from = text::trimmed(r.from), to = text::trimmed(r.to);
    // Write-off periods go through period_text, so "yyyymm" shows as "yyyy-mm"; years print as
    // typed.
    auto shown = [periods](const std::string& p) { return periods ? period_text(p) : p; };
    if (!from.empty() || !to.empty())
        t.push_back(std::string("za okres: ") + (from.empty() ? "" : " od " + shown(from)) +
                    (to.empty() ? "" : " do " + shown(to)));
    const std::string filter = assets::TXTDFILTR(r.filter_field, r.filter_value);
    if (!filter.empty()) t.push_back(filter);
}

// Gives the words of the printed sides, with " i " between them for kBoth.
std::string sides_words(int kind, const char* book, const char* tax) {
    return std::string(prints_book(kind) ? book : "") + (kind == kBoth ? " i " : "") + (prints_tax(kind) ? tax : "");
}

// Runs a column report whose records come from `next`, grouped by asset.
template <class Report>
int run_asset_report(Report& report, const std::vector<std::string>& titles, bool preview) {
    // Report must provide next, walked, row_lines, asset_header, asset_footer, report_footer and
    // width.
    printing::ColumnReport run;
    Report* self = &report;
    run.skip = printing::skip_callback([self](bool first, printing::ReportValues&) { return self->next(first); });
    // The rows read of the table's rows.
    const int area = dbf::select();
    run.progress = block_of([self, area](Args) {
        // The scope makes lastrec read that area whatever is current when the progress is asked.
        const dbf::AreaScope in(area);
        return Value::make_array(
            {Value(static_cast<double>(self->walked())), Value(static_cast<double>(dbf::lastrec()))});
    });
    run.lines = Value::make_array({block_of([self](Args) { return self->row_lines(); })});
    // After the whole-report level, one level keyed by NRINW prints an asset header and footer
    // whenever the number changes.
    const Value asset = Value::make_array({block_of([](Args) { return Value(dbf::text_field("NRINW")); }),
                                           block_of([self](Args) { return self->asset_header(); }),
                                           block_of([self](Args) { return self->asset_footer(); })});
    const Value whole = whole_report_level([self] { return self->report_footer(); });
    run.groups = Value::make_array({whole, asset});
    run.titles = Value::make_array();
    for (const std::string& t : titles) run.titles.push(Value(t));
    run.heading = Value(report.width());
    const Value print = block_of([run](Args) { return Value(printing::MYPRINT(run)); });
    return static_cast<int>(printing::CALLPRINT(print, preview));
}

// ---- The write-offs

class WriteOffReport {
  public:
    enum Column { kLp, kKind, kPeriod, kMethod, kRate, kCoefficient, kAmount, kVoucher, kVoucherDate, kCount };

    // The kind column is 11 wide only for kBoth and 0 otherwise; the amount column takes its width
    // from LENFORM.
    explicit WriteOffReport(const AssetRowsRange& r)
        : r_(r), columns_({-3, r.kind == kBoth ? 11 : 0, 7, 15, -8, -8, -assets::LENFORM(), 10, 11}) {}

    int width() const { return columns_.width(); }
    bool next(bool first) { return next_row(first, r_, "RRRRMM", walked_); }
    uint32_t walked() const { return walked_; }

    // Runs when a new asset starts. It reads the asset's card to decide which closing total its
    // amounts join, and restarts the Lp numbering and the asset's sums.
    Value asset_header() {
        const std::string nrinw = dbf::text_field("NRINW");
        const ReportCard card = card_of(nrinw);
        fixed_asset_ = is_fixed_asset_group(card.group);
        lp_ = 0;
        asset_ = {};
        const std::vector<std::string> titles{"Lp", "Amortyzacja", "RRRR-MM", "Rodzaj amort.", "Stawka %",
                                              "Współcz.", "Wartość odpisu", "Nr dowodu ks.", "Data dowodu"};
        return lines_value({asset_heading(nrinw, card), columns_.rule('-'), columns_.line(titles),
                            columns_.rule('-')});
    }

    // Produces one line per printed side. Lp and period go only on the first line, so with both
    // sides the tax line leaves them blank under the book line.
    Value row_lines() {
        std::vector<Value> out;
        ++lp_;
        bool first = true;
        for (int side = 0; side < 2; ++side) {
            if (!prints_side(r_.kind, side)) continue;
            const char* s = side == 0 ? "K" : "P";
            auto f = [s](const char* stem) { return std::string(stem) + s; };
            // The field name is the stem plus "K" or "P", e.g. WARTOSCK for book.
            const int64_t amount = assets::field_cents(f("WARTOSC").c_str());
            asset_[side] += amount;
            (fixed_asset_ ? fixed_ : intangible_)[side] += amount;
            std::vector<std::string> c(kCount);
            if (first) {
                c[kLp] = std::to_string(lp_);
                c[kPeriod] = period_text(dbf::text_field("RRRRMM"));
            }
            if (r_.kind == kBoth) c[kKind] = kind_label(side);
            c[kMethod] = depreciation::method_label(dbf::text_field(f("RODZAM")), false);
            c[kRate] = text::transform(dbf::get(f("STAWKA")), "@R 999.99");
            c[kCoefficient] = text::transform(dbf::get(f("WSPOLCZ")), "@R 99.99");
            c[kAmount] = amount_text(amount);
            c[kVoucher] = dbf::text_field("DEKRET");
            c[kVoucherDate] = text::transform(dbf::get("DATADEKR"), "");
            out.push_back(columns_.line(c));
            first = false;
        }
        return lines_value(out);
    }

    // Prints one "Razem:" per printed side, then two blank lines before the next asset.
    Value asset_footer() {
        std::vector<Value> out{columns_.rule('-')};
        for (int side = 0; side < 2; ++side)
            if (prints_side(r_.kind, side)) out.push_back(total_line("Razem:", side, asset_[side]));
        out.push_back("");
        out.push_back("");
        return lines_value(out);
    }

    // For each printed side, with kStWsgrup on, the fixed-asset and intangible subtotals come
    // first and a rule separates the sides. OGÓŁEM is always their sum: 500.00 and 30.00 give
    // 530.00.
    Value report_footer() {
        std::vector<Value> out{columns_.rule('-')};
        const bool split = assets::module_flag(assets::kStWsgrup);
        bool first = true;
        for (int side = 0; side < 2; ++side) {
            if (!prints_side(r_.kind, side)) continue;
            if (!first && split) out.push_back(columns_.rule('-'));
            if (split) {
                out.push_back(total_line("RAZEM GRUPY 0-9 KRST:", side, fixed_[side]));
                out.push_back(total_line("RAZEM WNiP:", side, intangible_[side]));
            }
            out.push_back(total_line("OGÓŁEM:", side, fixed_[side] + intangible_[side]));
            first = false;
        }
        out.push_back(columns_.rule('='));
        return lines_value(out);
    }

  private:
    // The label starts at the period column. With kBoth the kind cell is still filled, so book and
    // tax totals can be told apart.
    Value total_line(const std::string& label, int side, int64_t cents) const {
        std::vector<std::string> c(kCount);
        if (r_.kind == kBoth) c[kKind] = kind_label(side);
        c[kAmount] = amount_text(cents);
        return columns_.labelled(c, kPeriod, label);
    }

    const AssetRowsRange& r_;
    uint32_t walked_ = 0;
    Columns columns_;
    int lp_ = 0;
    bool fixed_asset_ = true;
    std::array<int64_t, 2> asset_{}, fixed_{}, intangible_{};
};

// ---- The yearly values

class YearlyReport {
  public:
    // Each side prints two lines in the same amount columns kA1 to kA6: values on the first,
    // depreciation on the second.
    enum Column { kKind, kYear, kMethod, kRate, kCoefficient, kA1, kA2, kA3, kA4, kA5, kA6, kCount };
    // The ten sums of a side in cents: values at start, increases, decreases, expert corrections, gross, and
    // depreciation at start, of the year, corrections, accumulated.
    struct Sums {
        std::array<int64_t, 9> v{};
        void add(const Sums& o) {
            for (size_t i = 0; i < v.size(); ++i) v[i] += o.v[i];
        }
    };
    // These index Sums::v. kGross and kAccumulated come from YearRowValues; the rest are fields of
    // the row.
    enum { kStart, kIncreases, kDecreases, kExpert, kGross, kDepStart, kDepYear, kDepCorrections, kAccumulated };
    struct YearSums {
        std::array<Sums, 2> all, fixed, intangible;
    };

    explicit YearlyReport(const AssetRowsRange& r)
        : r_(r), columns_({r.kind == kBoth ? 11 : 0, -5, 15, -8, -8, -16, -16, -16, -16, -16, -16}) {}

    int width() const { return columns_.width(); }
    bool next(bool first) { return next_row(first, r_, "ROK", walked_); }
    uint32_t walked() const { return walked_; }

    // The second heading line labels the depreciation line. Its kA3 cell stays empty because
    // depreciation has no decreases.
    Value asset_header() {
        const std::string nrinw = dbf::text_field("NRINW");
        const ReportCard card = card_of(nrinw);
        fixed_asset_ = is_fixed_asset_group(card.group);
        const std::vector<std::string> first{"Amortyzacja", "Rok", "Rodzaj amort.", "Stawka %", "Współcz.",
                                             "Wartość BO", "Zwiększenia", "Zmniejszenia", "Korekty Biegłego",
                                             "Wartość BZ", "Wartość Netto"};
        const std::vector<std::string> second{"", "", "", "", "", "Umorzenie BO", "Umorzenie Roku", "",
                                              "Korekty umorz.", "Umorzenie BZ", "% Zużycia"};
        return lines_value({asset_heading(nrinw, card), columns_.rule('-'), columns_.line(first),
                            columns_.line(second), columns_.rule('-')});
    }

    Value row_lines() {
        std::vector<Value> out;
        const std::string year = dbf::text_field("ROK");
        // Gives the current row's gross value and accumulated depreciation in the selected area;
        // side 1 asks for tax.
        const assets::YearRowValues values(dbf::select());
        // Totals are kept by year, so the rows of each year add up across all assets.
        YearSums& totals = years_[year];
        for (int side = 0; side < 2; ++side) {
            if (!prints_side(r_.kind, side)) continue;
            const char* s = side == 0 ? "K" : "P";
            auto f = [s](const char* stem) { return std::string(stem) + s; };
            auto cents = [&](const char* stem) { return assets::field_cents(f(stem).c_str()); };
            Sums row;
            row.v[kStart] = cents("W_PRZESZ");
            row.v[kIncreases] = cents("W_ZW");
            row.v[kDecreases] = cents("W_ZM");
            row.v[kExpert] = cents("W_KB");
            row.v[kGross] = values.gross(side == 1);
            row.v[kDepStart] = cents("UM_PRZESZ");
            row.v[kDepYear] = cents("UM_ROKU");
            row.v[kDepCorrections] = cents("UM_KOR");
            row.v[kAccumulated] = values.depreciation(side == 1);
            totals.all[side].add(row);
            (fixed_asset_ ? totals.fixed : totals.intangible)[side].add(row);
            std::vector<std::string> c(kCount);
            if (r_.kind == kBoth) c[kKind] = kind_label(side);
            c[kYear] = year;
            c[kMethod] = depreciation::method_label(dbf::text_field(f("RODZAM")), false);
            c[kRate] = text::transform(dbf::get(f("STAWKA")), "@R 999.99");
            c[kCoefficient] = text::transform(dbf::get(f("WSPOLCZ")), "@R 99.99");
            amounts(c, row);
            out.push_back(columns_.line(c));
            std::vector<std::string> d(kCount);
            depreciation_amounts(d, row);
            out.push_back(columns_.line(d));
        }
        return lines_value(out);
    }

    // There are no per-asset totals here, only a rule and two blank lines.
    Value asset_footer() { return lines_value({columns_.rule('-'), "", ""}); }

    Value report_footer() {
        std::vector<Value> out{columns_.rule('-')};
        const bool split = assets::module_flag(assets::kStWsgrup);
        // Years print from the latest back. The map sorts the four-digit year text ascending,
        // which is time order, and a rule separates the years.
        for (auto it = years_.rbegin(); it != years_.rend(); ++it) {
            if (it != years_.rbegin()) out.push_back(columns_.rule('-'));
            for (int side = 0; side < 2; ++side) {
                if (!prints_side(r_.kind, side)) continue;
                total_lines(out, side, it->first, "OGÓŁEM:", it->second.all[side]);
                if (split) {
                    // "W tym" stands in the year column of the first subtotal under each year's
                    // OGÓŁEM.
                    total_lines(out, side, "W tym", "GRUPY 0-9 KRST:", it->second.fixed[side]);
                    total_lines(out, side, "", "WNiP:", it->second.intangible[side]);
                }
            }
        }
        out.push_back(columns_.rule('='));
        return lines_value(out);
    }

  private:
    // Net value is gross minus accumulated depreciation: 10000.00 gross with 2500.00 depreciated
    // prints 7500.00.
    void amounts(std::vector<std::string>& c, const Sums& s) const {
        c[kA1] = amount_text(s.v[kStart]);
        c[kA2] = amount_text(s.v[kIncreases]);
        c[kA3] = amount_text(s.v[kDecreases]);
        c[kA4] = amount_text(s.v[kExpert]);
        c[kA5] = amount_text(s.v[kGross]);
        c[kA6] = amount_text(s.v[kGross] - s.v[kAccumulated]);
    }
    void depreciation_amounts(std::vector<std::string>& c, const Sums& s) const {
        c[kA1] = amount_text(s.v[kDepStart]);
        c[kA2] = amount_text(s.v[kDepYear]);
        c[kA4] = amount_text(s.v[kDepCorrections]);
        c[kA5] = amount_text(s.v[kAccumulated]);
        // The wear percentage is derived by wear_text from the accumulated depreciation and the
        // gross value.
        c[kA6] = wear_text(s.v[kAccumulated], s.v[kGross]);
    }
    void total_lines(std::vector<Value>& out, int side, const std::string& year, const std::string& label,
                     const Sums& s) const {
        std::vector<std::string> c(kCount);
        if (r_.kind == kBoth) c[kKind] = kind_label(side);
        c[kYear] = year;
        // The label goes in the method column, after the year or "W tym".
        c[kMethod] = label;
        amounts(c, s);
        out.push_back(columns_.line(c));
        std::vector<std::string> d(kCount);
        depreciation_amounts(d, s);
        out.push_back(columns_.line(d));
    }

    const AssetRowsRange& r_;
    uint32_t walked_ = 0;
    Columns columns_;
    bool fixed_asset_ = true;
    std::map<std::string, YearSums> years_;
};

// The dialog's fields common to both printouts: the numbers, a pair of periods or years, the kind and the
// extra filter.
bool ask_range(AssetRowsRange& range, const char* from_prompt, const std::string& picture,
               bool (*check)(std::string_view)) {
    DialogForm form;
    auto number_from = held_value(Value(range.number_from)), number_to = held_value(Value(range.number_to));
    auto from = held_value(Value(range.from)), to = held_value(Value(range.to));
    auto kind = held_value(Value(range.kind));
    // Card lookups pass "T" to ZKSTNRINW when CONTAINER(3) gives "ZL" ("BI" when it gives no
    // text), and a space otherwise.
    const std::string archive = assets::CONTAINER(3).text_or("BI") == "ZL" ? "T" : " ";
    const Value cards = block_of([archive](Args a) { return Value(assets::ZKSTNRINW(arg(a, 0), Value(archive))); });
    auto pad = [](const screen::GetRef& g) { return assets::PADLNRINW(g->self()); };
    form.entry(0, 0, "Numer inwentarzowy od: ", number_from, "@K !!!!!!!!!!9", "wnrinw", pad, cards);
    form.entry(0, 36, "do: ", number_to, "@K !!!!!!!!!!9", "wnrinw", pad, cards);
    // The check gets the field's current text: SPRRRRRMM for periods, SPRROK for years.
    auto valid = [check](const screen::GetRef& g) { return check(assets::field_value(g->self()).text_or()); };
    const std::string prompt = from_prompt;
    form.entry(1, 0, prompt, from, picture, "wokres", valid);
    // The "do:" field's column is the prompt's length plus the from value's length plus 4. "Odpisy
    // za okres od: " is 20 characters, so a six-character from puts it at column 30.
    form.entry(1, static_cast<int>(prompt.size()) + static_cast<int>(range.from.size()) + 4, "do: ", to, picture,
               "wokres", valid);
    add_kind_field(form, 2, 0, kind);
    auto kept = std::make_shared<ExtraFilter>();
    // Storing the filter in range.filter_keeper keeps it alive after the dialog ends.
    range.filter_keeper = kept;
    kept->add_to(form, 4);
    // The key table is put back whether or not the dialog is accepted.
    const Value keys = screen::SETTABKLAW();
    const bool accepted = form.run("Podaj zakres wydruku");
    screen::SETTABKLAW(keys);
    if (!accepted) return false;
    range.number_from = number_from->text_or();
    range.number_to = number_to->text_or();
    range.from = from->text_or();
    range.to = to->text_or();
    // A missing kind means both sides.
    range.kind = static_cast<int>(kind->num_or(kBoth));
    range.filter_field = kept->field();
    range.filter_value = kept->value();
    return true;
}

}  // namespace

AssetRowsRange default_write_off_range() {
    const std::string rm = assets::module_text(assets::kStRm);
    AssetRowsRange r;
    const std::string first = assets::BEGINFIN(rm);
    // The last closed period reaches the month its close stamps its rows with: a quarter's or the year's last.
    const std::string last = depreciation::WYZNACZSTARY(rm);
    r.to = assets::MAXRM(last);
    // When the current period opens its financial year, the range starts at the last closed
    // period; otherwise it starts at the year's first period.
    r.from = rm == first ? last : first;
    return r;
}

AssetRowsRange default_yearly_range() {
    AssetRowsRange r;
    // Both bounds are the current financial year, the first four characters of its first period.
    r.from = r.to = assets::BEGINFIN(assets::module_text(assets::kStRm)).substr(0, 4);
    return r;
}

bool ZAKRES_AMORT(AssetRowsRange& range) {
    return ask_range(range, "Odpisy za okres od: ", "@R 9999-99", &assets::SPRRRRRMM);
}

bool ZAKRES_ROCZ(AssetRowsRange& range) { return ask_range(range, "Dane za okres od: ", "@R 9999", &assets::SPRROK); }

int print_write_offs(const AssetRowsRange& range, bool preview) {
    // The area is selected and put in asset order before run_asset_report, which takes the
    // selected area for its progress and its walk.
    dbf::select(dbf::area_of("AMORT"));
    dbf::set_order(kRowsByAsset);
    WriteOffReport report(range);
    std::vector<std::string> titles{"Odpisy amortyzacji " + sides_words(range.kind, "księgowej", "podatkowej")};
    add_range_titles(titles, range, true);
    return run_asset_report(report, titles, preview);
}

int print_yearly_values(const AssetRowsRange& range, bool preview) {
    dbf::select(dbf::area_of("ROCZ"));
    dbf::set_order(kRowsByAsset);
    YearlyReport report(range);
    std::vector<std::string> titles{"Dane roczne  Amortyzacja " + sides_words(range.kind, "księgowa", "podatkowa")};
    add_range_titles(titles, range, false);
    return run_asset_report(report, titles, preview);
}

void PRINTAMORT(bool preview) {
    SavedPositions saved({"KST", "AMORT"});
    AssetRowsRange range = default_write_off_range();
    if (!ZAKRES_AMORT(range)) return;
    // Only a print of zero rows shows the no-data message. KST and AMORT are restored when saved
    // goes out of scope.
    if (print_write_offs(range, preview) == 0) no_data();
}

void PRINTROCZ(bool preview) {
    SavedPositions saved({"KST", "ROCZ"});
    AssetRowsRange range = default_yearly_range();
    if (!ZAKRES_ROCZ(range)) return;
    if (print_yearly_values(range, preview) == 0) no_data();
}

void register_write_off_report_functions() {
    register_function("PRINTAMORT", &PRINTAMORT);
    register_function("PRINTROCZ", &PRINTROCZ);
}

}  // namespace vk::reports
