/*
 * Prints the insurance contracts of UBEZP grouped by asset. ZAKRES_UBEZ asks for an
 * inventory-number range, a range of contract start dates and an extra filter. print_insurance
 * selects UBEZP in the NRINW + DATAOD order and builds an InsuranceReport. Its next, asset_header,
 * row_lines and asset_footer methods become the skip, group and line blocks of a ColumnReport
 * grouped on NRINW. PRINTUBEZ chains the dialog and the print, restores the KST and UBEZP
 * positions, and calls no_data when nothing was printed.
 */
#include "reports/insurance_report.h"

#include "assets/asset_areas.h"
#include "assets/card_picker.h"
#include "assets/module_params.h"
#include "assets/numbering_tables.h"
#include "assets/text_helpers.h"
#include "depreciation/insurance.h"
#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/text/picture.h"
#include "platform/text/trimmed.h"
#include "printing/column_report.h"
#include "printing/destination.h"
#include "reports/report_pattern.h"
#include "screen/register_engine.h"

namespace vk::reports {

namespace {

using assets::DialogForm;
using assets::held_value;

constexpr int kByAsset = 1;  // UBEZP: NRINW + DTOS(DATAOD)

// An empty picture leaves the date in its default text form.
std::string insurance_date_text(const Value& d) { return text::transform(d, ""); }

class InsuranceReport {
  public:
    // Indexes the cells of a row; kCount sizes the vector.
    enum Column { kLp, kFrom, kTo, kNumber, kKind, kValue, kPremium, kPayment, kDue, kInstalment, kRemarks, kCount };

    // Eleven widths in Column order. width() returns the Columns total, which becomes the report's
    // heading width.
    explicit InsuranceReport(const InsuranceRange& r) : r_(r), columns_({-3, 10, 10, 11, 12, -16, -16, 11, 10, -16, 50}) {}

    int width() const { return columns_.width(); }

    // The first call soft-seeks number_from + DTOS(from), the start of the index, so the walk
    // begins at the first contract of that asset at or after the start date. A blank number_from
    // starts at the top instead.
    bool next(bool first) {
        if (first) {
            if (text::blank(r_.number_from))
                dbf::go_top();
            else
                dbf::seek(Value(r_.number_from + r_.from.dtos()), true);
        } else {
            dbf::skip(1);
        }
        for (; !dbf::eof(); dbf::skip(1)) {
            const std::string nrinw = dbf::text_field("NRINW");
            // Because the order is by NRINW, passing number_to ends the whole walk. The date and
            // filter tests only skip single records.
            if (!text::blank(r_.number_to) && nrinw > r_.number_to) return false;
            const Date start = dbf::get("DATAOD").date_or();
            if (!r_.from.empty() && start < r_.from) continue;
            if (!r_.to.empty() && start > r_.to) continue;
            // A null filter keeps every asset.
            if (r_.filter && !r_.filter->keeps(nrinw)) continue;
            return true;
        }
        return false;
    }

    Value asset_header() {
        const std::string nrinw = dbf::text_field("NRINW");
        // Resetting here restarts the Lp numbering for each asset.
        lp_ = 0;
        const std::vector<std::string> titles{"Lp",          "Od daty",  "Do daty",      "Numer umowy",
                                              "Rodzaj umowy", "Wartość ub.", "Składka całk.", "Płatność",
                                              "Termin zapł.", "Składka",  "Uwagi"};
        return lines_value({asset_heading(nrinw, card_of(nrinw)), columns_.rule('-'), columns_.line(titles),
                            columns_.rule('-')});
    }

    Value row_lines() {
        std::vector<std::string> c(kCount);
        c[kLp] = std::to_string(++lp_);
        c[kFrom] = insurance_date_text(dbf::get("DATAOD"));
        c[kTo] = insurance_date_text(dbf::get("DATADO"));
        c[kNumber] = dbf::text_field("NRUMOWY");
        c[kKind] = dbf::text_field("RODZUMOWY");
        // A missing amount prints as 0.
        c[kValue] = assets::N2W(dbf::get("WARTOSC").num_or(0));
        c[kPremium] = assets::N2W(dbf::get("SKLADKAC").num_or(0));
        c[kPayment] = depreciation::payment_label(dbf::text_field("PLATNOSC"));
        c[kDue] = insurance_date_text(dbf::get("TERMIN"));
        c[kInstalment] = assets::N2W(dbf::get("SKLADKA").num_or(0));
        c[kRemarks] = dbf::text_field("UWAGI");
        return lines_value({columns_.line(c)});
    }

    // The rule is followed by two blank lines that separate assets.
    Value asset_footer() const { return lines_value({columns_.rule('-'), "", ""}); }

  private:
    // A reference, so the range must outlive the report.
    const InsuranceRange& r_;
    Columns columns_;
    int lp_ = 0;
};

std::vector<std::string> titles_of(const InsuranceRange& r) {
    std::vector<std::string> t{"Ubezpieczenia"};
    const std::string nf = text::trimmed(r.number_from), nt = text::trimmed(r.number_to);
    // The asset range line appears only when at least one bound is set, and it names only the
    // bounds that are set.
    if (!nf.empty() || !nt.empty())
        t.push_back(std::string("Zakres środków trwałych:") + (nf.empty() ? "" : " od nr inw. " + nf) +
                    (nt.empty() ? "" : " do nr inw. " + nt));
    if (!r.from.empty() || !r.to.empty())
        t.push_back(std::string("Umowy zawarte w okresie ") + (r.from.empty() ? "" : " od: " + insurance_date_text(Value(r.from))) +
                    (r.to.empty() ? "" : " do: " + insurance_date_text(Value(r.to))));
    if (r.filter) {
        const std::string filter = r.filter->title();
        if (!filter.empty()) t.push_back(filter);
    }
    return t;
}

}  // namespace

bool ZAKRES_UBEZ(InsuranceRange& range) {
    DialogForm form;
    auto number_from = held_value(Value(range.number_from)), number_to = held_value(Value(range.number_to));
    auto from = held_value(Value(range.from)), to = held_value(Value(range.to));
    // The card picker gets "T" when CONTAINER(3) is "ZL" (default "BI"), otherwise a blank.
    const std::string archive = assets::CONTAINER(3).text_or("BI") == "ZL" ? "T" : " ";
    const Value cards = block_of([archive](Args a) { return Value(assets::ZKSTNRINW(arg(a, 0), Value(archive))); });
    auto pad = [](const screen::GetRef& g) { return assets::PADLNRINW(g->self()); };
    form.entry(0, 0, "Numer inwentarzowy od: ", number_from, "@K !!!!!!!!!!9", "wnrinw", pad, cards);
    form.entry(0, 36, "do: ", number_to, "@K !!!!!!!!!!9", "wnrinw", pad, cards);
    const Value today = block_of([](Args a) {
        assets::put_field_value(arg(a, 0), Value(Date::today()));
        return Value();
    });
    form.entry(1, 0, "Umowy zawarte w okresie od: ", from, "", "wdata", {}, today);
    form.entry(1, 40, "do: ", to, "", "wdata", {}, today);
    // A new filter is made on each call; range.filter takes it only when the dialog is accepted.
    auto filter = std::make_shared<ExtraFilter>();
    filter->add_to(form, 3);
    const Value keys = screen::SETTABKLAW();
    const bool accepted = form.run("Podaj zakres wydruku");
    screen::SETTABKLAW(keys);
    if (!accepted) return false;
    range.number_from = number_from->text_or();
    range.number_to = number_to->text_or();
    range.from = from->date_or();
    range.to = to->date_or();
    range.filter = filter;
    return true;
}

int print_insurance(const InsuranceRange& range, bool preview) {
    dbf::select(dbf::area_of("UBEZP"));
    // The order NRINW + DTOS(DATAOD), which next's seek key and end test rely on.
    dbf::set_order(kByAsset);
    InsuranceReport report(range);
    // The blocks hold this pointer. The report stays alive until CALLPRINT returns, inside this
    // function.
    InsuranceReport* self = &report;
    printing::ColumnReport run;
    run.skip = printing::skip_callback([self](bool first, printing::ReportValues&) { return self->next(first); });
    run.lines = Value::make_array({block_of([self](Args) { return self->row_lines(); })});
    // A single group keyed on NRINW gives every asset its header and footer.
    run.groups =
        Value::make_array({Value::make_array({block_of([](Args) { return Value(dbf::text_field("NRINW")); }),
                                              block_of([self](Args) { return self->asset_header(); }),
                                              block_of([self](Args) { return self->asset_footer(); })})});
    run.titles = Value::make_array();
    for (const std::string& t : titles_of(range)) run.titles.push(Value(t));
    run.heading = Value(report.width());
    const Value print = block_of([run](Args) { return Value(printing::MYPRINT(run)); });
    // Callers take 0 as nothing printed.
    return static_cast<int>(printing::CALLPRINT(print, preview));
}

void PRINTUBEZ(bool preview) {
    // The KST and UBEZP positions are restored on return, also after a cancelled dialog.
    SavedPositions saved({"KST", "UBEZP"});
    InsuranceRange range;
    if (!ZAKRES_UBEZ(range)) return;
    if (print_insurance(range, preview) == 0) no_data();
}

void register_insurance_report_functions() { register_function("PRINTUBEZ", &PRINTUBEZ); }

}  // namespace vk::reports
