/*
 * Prints the decree lines (STDEKR) of a range of vouchers, grouped by voucher number.
 * ZAKRES_DOWODY asks for the number bounds and three pairs of dates. print_vouchers then builds a
 * scratch index of the lines VoucherReport::keeps accepts, and a column report walks it through
 * next(), printing each line, a header and total per voucher, and a grand total. The date bounds
 * are checked against the voucher's header row in STDOW.
 */
#include "reports/voucher_printout.h"

#include <cstdint>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/buffer_form.h"
#include "assets/calendar.h"
#include "assets/dialog_form.h"
#include "assets/module_params.h"
#include "assets/text_helpers.h"
#include "documents/vouchers.h"
#include "platform/calls/adapt.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/text/picture.h"
#include "platform/text/trimmed.h"
#include "printing/column_report.h"
#include "printing/destination.h"
#include "reports/report_columns.h"
#include "reports/report_pattern.h"
#include "startup/helpers.h"

namespace vk::reports {

namespace {

using assets::DialogForm;
using assets::held_value;

std::string voucher_date_text(const Value& d) {
    return text::transform(d, "@D");
}

// These are indexes into columns(), in the order of the widths given there; kCount is the number
// of cells a line needs.
enum VoucherColumn { kPosition, kDebit, kCredit, kFourth, kAmount, kDate, kText, kCount };
const Columns& columns() {
    static const Columns c({-9, 13, 13, 13, -16, 10, 30});
    return c;
}
// A total: the label over the columns before the amount, the amount in its column.
Value total(const std::string& label, int64_t cents) {
    std::vector<std::string> c(kCount);
    c[kAmount] = assets::N2W(assets::amount_of(cents));
    return columns().labelled(c, kPosition, label);
}

// "od X do Y", "od X", "do Y" or "wszystkie".
std::string bounds(const std::string& from, const std::string& to, const char* from_word = "od ",
                   const char* to_word = "do ") {
    // With both bounds empty the text is "wszystkie". Otherwise ("5", "9") gives "od 5 do 9",
    // ("5", "") gives "od 5" and ("", "9") gives "do 9".
    if (from.empty() && to.empty()) return "wszystkie";
    std::string t;
    if (!from.empty()) t = from_word + from + (to.empty() ? "" : " ");
    if (!to.empty()) t += to_word + to;
    return t;
}
std::string date_bounds(Date from, Date to) {
    return bounds(from.empty() ? "" : voucher_date_text(Value(from)), to.empty() ? "" : voucher_date_text(Value(to)));
}

// The bounds are inclusive. Once a bound is set, an empty date falls outside it.
bool within_dates(Date d, Date from, Date to) {
    if (!from.empty() && (d.empty() || d < from)) return false;
    if (!to.empty() && (d.empty() || to < d)) return false;
    return true;
}

class VoucherReport {
  public:
    // dates_ is true when any of the six dates is set; without it keeps() never reads STDOW.
    explicit VoucherReport(const VoucherRange& r)
        : r_(r),
          from_(text::trimmed(r.from)),
          to_(text::trimmed(r.to)),
          dates_(!r.voucher_from.empty() || !r.voucher_to.empty() || !r.posting_from.empty() ||
                 !r.posting_to.empty() || !r.export_from.empty() || !r.export_to.empty()) {}

    // The line's voucher within the range (the values typed compared as data).
    bool keeps() const {
        const std::string nr = dbf::trimmed_field("NRDOW");
        // Numbers compare as trimmed text, character by character, not as numbers.
        if (!from_.empty() && nr < from_) return false;
        if (!to_.empty() && nr > to_) return false;
        if (!dates_) return true;
        const Value key = dbf::get("NRDOW");
        assets::InArea in(dbf::area_of("STDOW"));
        dbf::set_order(1);
        // With date bounds set, a line whose voucher has no STDOW header is left out.
        if (!dbf::seek(key)) return false;
        return within_dates(dbf::get("DATA_DOW").date_or(), r_.voucher_from, r_.voucher_to) &&
               within_dates(dbf::get("DATA_K").date_or(), r_.posting_from, r_.posting_to) &&
               within_dates(dbf::get("DATA_EXP").date_or(), r_.export_from, r_.export_to);
    }

    // Walks the scratch index built by print_vouchers. The first call starts at the top or at the
    // first number not below from_; later calls step one record.
    bool next(bool first) {
        if (first) {
            if (from_.empty())
                dbf::go_top();
            else
                dbf::seek(Value(from_), true);
        } else {
            dbf::skip(1);
        }
        return !dbf::eof();
    }

    Value line() {
        const int64_t cents = assets::field_cents("WARTOSC");
        // Each line adds to the current voucher's total and to the grand total; voucher_header
        // zeroes the former.
        voucher_ += cents;
        all_ += cents;
        // NR_POZ and KOL_POZ are joined by a slash, e.g. 3 and 12 give "3/12".
        const std::string position = std::to_string(static_cast<long>(dbf::get("NR_POZ").num_or(0))) + "/" +
                                     std::to_string(static_cast<long>(dbf::get("KOL_POZ").num_or(0)));
        return lines_value(
            {columns().line({position, dbf::text_field("KONTO"), dbf::text_field("KONTOMA"),
                             dbf::text_field("KONTO4"), assets::N2W(assets::amount_of(cents)),
                             voucher_date_text(dbf::get("DATA_OP")), dbf::text_field("TRESC")})});
    }

    // This must run before the voucher's first line, since it zeroes voucher_. A voucher without a
    // STDOW header prints empty dates.
    Value voucher_header() {
        voucher_ = 0;
        const std::string nr = dbf::text_field("NRDOW");
        Value dow, k, exp;
        {
            assets::InArea in(dbf::area_of("STDOW"));
            dbf::set_order(1);
            if (dbf::seek(Value(nr))) {
                dow = dbf::get("DATA_DOW");
                k = dbf::get("DATA_K");
                exp = dbf::get("DATA_EXP");
            }
        }
        return lines_value({"Dowód " + nr + "   Data dowodu " + voucher_date_text(dow) + "  Data księgowania " +
                            voucher_date_text(k) + "  Data eksportu " + voucher_date_text(exp)});
    }

    Value voucher_footer() { return lines_value({columns().rule('-'), total("Razem dowód:", voucher_), ""}); }

    Value report_footer() { return lines_value({columns().rule('='), total("OGÓŁEM:", all_)}); }

    std::vector<std::string> titles() const {
        return {"WYDRUK DOWODÓW KSIĘGOWYCH", "Dowody: " + bounds(from_, to_, "od nr ", "do nr "),
                "Daty dowodu: " + date_bounds(r_.voucher_from, r_.voucher_to),
                "Daty księgowania: " + date_bounds(r_.posting_from, r_.posting_to),
                "Daty eksportu: " + date_bounds(r_.export_from, r_.export_to)};
    }

  private:
    const VoucherRange& r_;
    std::string from_, to_;
    bool dates_;
    int64_t voucher_ = 0, all_ = 0;
};

}  // namespace

// The range is written back only on acceptance; Esc leaves it as it was.
bool ZAKRES_DOWODY(VoucherRange& range) {
    DialogForm form;
    auto from = held_value(Value(range.from)), to = held_value(Value(range.to));
    // Both number fields share one lookup, which hands its first argument to PODPDOW.
    const Value lookup = block_of([](Args a) {
        documents::PODPDOW(arg(a, 0));
        return Value();
    });
    form.entry(0, 0, "Od dowodu: ", from, "@!", {}, {}, lookup);
    form.entry(0, 30, "Do dowodu: ", to, "@!", {}, {}, lookup);
    // Each pair of dates: its key action puts the first and the last day of the processing month (the year's
    // last month in the closing-balance state).
    const Date first = assets::month_first_day(assets::period_as_month(assets::module_text(assets::kStRm)));
    // An empty first day leaves the last day empty too, so the key actions then put empty dates.
    const Date last = first.empty() ? Date() : startup::ENDMONTH(first);
    struct Pair {
        const char* from_prompt;
        const char* to_prompt;
        Date* from;
        Date* to;
    } pairs[] = {{"Od daty dowodu: ", "Do daty dowodu: ", &range.voucher_from, &range.voucher_to},
                 {"Od daty księgowania: ", "Do daty księgowania: ", &range.posting_from, &range.posting_to},
                 {"Od daty eksportu: ", "Do daty eksportu: ", &range.export_from, &range.export_to}};
    std::vector<std::pair<DialogForm::Held, Date*>> dates;
    // The pairs go on rows 2 to 4, the lower date at column 0 and the upper at column 40; the
    // buttons land on row 6.
    int row = 2;
    for (const Pair& p : pairs) {
        for (const bool lower : {true, false}) {
            auto held = held_value(Value(lower ? *p.from : *p.to));
            const Date put = lower ? first : last;
            const screen::GetRef g =
                form.entry(row, lower ? 0 : 40, lower ? p.from_prompt : p.to_prompt, held, "@D");
            assets::BufferForm::key_action(
                g, [put](const Value& field) { assets::put_field_value(field, Value(put)); });
            // Each held value is paired with its range field, so all six are copied back in one
            // loop after acceptance.
            dates.emplace_back(held, lower ? p.from : p.to);
        }
        ++row;
    }
    form.buttons(row + 1, 20, 40);
    if (!form.run("Podaj zakres wydruku:")) return false;
    range.from = from->text_or();
    range.to = to->text_or();
    for (auto& [held, target] : dates) *target = held->date_or();
    return true;
}

int print_vouchers(const VoucherRange& range, bool preview) {
    SavedPositions saved({"STDOW", "STDEKR"});
    dbf::select(dbf::area_of("STDEKR"));
    VoucherReport report(range);
    ScratchIndex index;
    // The index holds only the lines keeps() accepts, in voucher-number order. If it cannot be
    // built the result is 0, which the caller reports as no data.
    if (!index.build(dbf::order_key(documents::kLinesByNumber), [&report] { return report.keeps(); }))
        return 0;
    VoucherReport* self = &report;
    printing::ColumnReport run;
    run.skip =
        printing::skip_callback([self](bool first, printing::ReportValues&) { return self->next(first); });
    run.lines = Value::make_array({block_of([self](Args) { return self->line(); })});
    const Value voucher = Value::make_array({block_of([](Args) { return Value(dbf::text_field("NRDOW")); }),
                                             block_of([self](Args) { return self->voucher_header(); }),
                                             block_of([self](Args) { return self->voucher_footer(); })});
    // The whole-report level comes first, its footer being the grand total. Then one level keyed
    // by NRDOW prints a voucher header and footer whenever the number changes.
    const Value whole = whole_report_level([self] { return self->report_footer(); });
    run.groups = Value::make_array({whole, voucher});
    run.titles = lines_value(report.titles());
    run.heading = lines_value(
        {columns().line({"Nr poz", "Konto WN", "Konto MA", "Konto 4", "Wartość", "Data op.", "Treść"}),
         columns().rule('=')});
    // The block holds a copy of the report definition, but its callbacks still point at report,
    // which must outlive the print.
    const Value print = block_of([run](Args) { return Value(printing::MYPRINT(run)); });
    return static_cast<int>(printing::CALLPRINT(print, preview));
}

void PRINTDOWODY(bool preview) {
    // Unless both tables are open nothing happens, not even the no-data message.
    if (!dbf::area_of("STDOW") || !dbf::area_of("STDEKR")) return;
    VoucherRange range;
    if (!ZAKRES_DOWODY(range)) return;
    if (print_vouchers(range, preview) <= 0) no_data();
}

void register_voucher_printout_functions() {
    register_function("PRINTDOWODY", &PRINTDOWODY);
}

}  // namespace vk::reports
