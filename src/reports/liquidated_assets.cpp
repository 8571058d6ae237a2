/*
 * Prints the assets liquidated in one financial year, card by card. PRINT_ZL holds the tables'
 * positions, takes the range from ZAKRES_ZL and passes it to print_liquidated. That function
 * builds a scratch index over KST of the cards liquidated in that year within the group range.
 * LiquidatedList then drives the column report: SKIPERZL steps through the scratch index past the
 * cards the extra filter rejects, block prints each card and adds its initial and liquidated
 * values to the running sums, and the group and whole-report footers print those sums. The footers
 * read sums that block fills, so each footer runs after the blocks it totals.
 */
#include "reports/liquidated_assets.h"

#include <cstdint>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/code_lookups.h"
#include "assets/module_params.h"
#include "assets/report_filter.h"
#include "assets/text_helpers.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/text/fitted.h"
#include "platform/text/picture.h"
#include "platform/text/trimmed.h"
#include "printing/column_report.h"
#include "reports/internal/table_orders.h"
#include "reports/report_columns.h"
#include "reports/report_pattern.h"
#include "screen/register_engine.h"

namespace vk::reports {

using text::fitted;

namespace {

using assets::DialogForm;
using assets::held_value;

constexpr int kCardsByLiquidation = 7;  // KST: DTOS(DATAL) + GRUPA + NRINW

// The liquidation methods by the one-letter code kept in SPLIKW. The blank code maps to a blank,
// so a card without a method shows blank text.
Value liquidation_methods() {
    return assets::code_dictionary({{" ", " "},
                                    {"F", "Fizyczna likwidacja"},
                                    {"G", "Naturalne przyczyny gosp."},
                                    {"W", "Wypadek losowy"},
                                    {"P", "Nieodpłatne przekazanie"},
                                    {"L", "Przekazanie do leasingu"},
                                    {"Z", "Zmiana rodzaju działalności"},
                                    {"B", "Niedobór"},
                                    {"A", "Aport"},
                                    {"S", "Sprzedaż"},
                                    {"N", "Inne"}});
}

class LiquidatedList {
  public:
    // `ordinal`: the width of the counter.
    LiquidatedList(const LiquidatedRange& range, int ordinal)
        : r_(range), columns_({-18, 2, -4, 15, -6, -6, -17, -17, -17, -17, -17}), ordinal_(ordinal) {
        // The heading's first line puts ordinal - 3 blanks before " Lp", so a counter 5 wide gets
        // two leading blanks. The subtraction is made before the cast to size_t, so the width
        // passed is expected to be at least 3.
        const size_t w = static_cast<size_t>(columns_.width());
        std::string characteristics(86, ' ');
        const std::string title = "CHARAKTERYSTYKA";
        // Centres the title in the 86 columns of the memo side: (86 - 15) / 2 = 35 blanks come
        // before it.
        characteristics.replace((86 - title.size()) / 2, title.size(), title);
        // The left part of each heading line is 59 columns, then a blank, then the memo side,
        // matching the body lines that block builds.
        heading_ = {fitted(std::string(static_cast<size_t>(ordinal - 3), ' ') + " Lp Grupa    Nr inwent.", w),
                    fitted("Nazwa", 59) + " " + characteristics,
                    fitted("Dział                Fundusz              Typ", w),
                    fitted("Data przyj.    Sezonowość", 59) + " " + std::string(86, '-'),
                    columns_.line({"Wartość początkowa", "", " Rok", "Rodzaj amortyz.", "Wsp.am", "Stawka",
                                   "Zwiększenia", "Zmniejszenia", "Korekty wart.", "Korekty umorz", "Umorz. roku"})
                        .text_or(),
                    fitted("Data likw.  Sposób likw.             Wartość na dzień likw.", w), columns_.rule('=')};
    }

    int run(bool preview);

  private:
    std::string season(int from) const;
    Value block();
    // A totals line: the caption padded to 43 columns, then sums[0] as the initial values and
    // sums[1] as the liquidated values.
    std::string sums_line(const std::string& caption, const int64_t* sums) const {
        return fitted(caption, 43) + "SUMA WARTOŚCI POCZĄTKOWYCH: " + amount_text(sums[0]) + "     " +
               "SUMA WARTOŚCI ŚRODKÓW ZLIKWIDOWANYCH: " + amount_text(sums[1]);
    }

    // Held by reference, so the range must outlive the list; in print_liquidated the list is a
    // local and the range belongs to the caller.
    const LiquidatedRange& r_;
    ColumnLayout columns_;
    int ordinal_;
    std::vector<std::string> heading_;
    // The running number printed on each card; block raises it before printing, so the first card
    // is 1.
    int count_ = 0;
    // The first character of the last card's group, which the group footer prints after that
    // group's cards are done.
    char group_ = ' ';
    // Each pair holds [initial, liquidated] in cents. group_sums_ is the current group's and is
    // reset by the group footer; fixed_ and intangible_ are kept for the whole report.
    int64_t group_sums_[2] = {0, 0}, fixed_[2] = {0, 0}, intangible_[2] = {0, 0};
};

// The season marks of six financial months from `from`: "MM [X]" for a month of use.
std::string LiquidatedList::season(int from) const {
    // SEZON holds one character per financial month, at position n-1 for month n. A blank or a
    // missing position (a short string) marks a month of use and prints [X]; any other character
    // prints [ ]. With from 7 the line covers months 7 to 12.
    const std::string sezon = dbf::get("SEZON").text_or();
    std::string out;
    for (int n = from; n < from + 6; ++n) {
        const char mark = static_cast<size_t>(n - 1) < sezon.size() ? sezon[static_cast<size_t>(n - 1)] : ' ';
        if (n > from) out += " ";
        out += assets::MCFIN(n) + " [" + (mark == ' ' ? "X" : " ") + "]";
    }
    return out;
}

Value LiquidatedList::block() {
    const std::string nrinw = dbf::get("NRINW").text_or();
    const std::string grupa = dbf::get("GRUPA").text_or();
    const Date liquidated = dbf::get("DATAL").date_or();
    const int64_t initial = assets::cents_of(dbf::get("WARTOSCP"));
    const int64_t value = liquidated_value(nrinw);
    // The group letter is kept for the footer. Each card's amounts go into the group sums and into
    // either the fixed-asset or the intangible sums, chosen by its group.
    group_ = grupa.empty() ? ' ' : grupa[0];
    for (int64_t* sums : {group_sums_, is_fixed_asset_group(grupa) ? fixed_ : intangible_}) {
        sums[0] += initial;
        sums[1] += value;
    }
    // The memo is wrapped to 89 columns. Only its first five lines are printed, beside the five
    // left lines, and a shorter memo is padded with blanks.
    const std::vector<std::string> memo = memo_lines(dbf::get("OPIS").text_or(), 89);
    const std::string left[5] = {
        ordinal_text(++count_, ordinal_) + " " + text::transform(Value(grupa), "@R !XX-XXXX") + " " + nrinw,
        dbf::get("NAZWA").text_or(),
        assets::CZYTAJKOD(0, dbf::get("DZIAL").text_or()) + " " + fund_name(dbf::get("FUNDUSZ").text_or()) +
            std::string(8, ' ') + assets::WYSWSKROT(purchase_kinds(), dbf::get("RODZAJ")),
        date_text(dbf::get("DATAP").date_or()) + std::string(5, ' ') + season(1),
        std::string(15, ' ') + season(7)};
    Value out = Value::make_array();
    for (size_t i = 0; i < 5; ++i)
        out.push(Value(fitted(left[i], 59) + " " + (i < memo.size() ? fitted(memo[i], 89) : std::string(89, ' '))));
    // The year part of the first month of the financial year that holds the liquidation. Only the
    // ROCZ row of that year shows the initial value; the other rows leave that column empty.
    const std::string liquidation_year = assets::BEGINFIN(assets::DTORM(liquidated)).substr(0, 4);
    {
        // The card's yearly rows in ROCZ, ordered by number then year, one line each while NRINW
        // still matches.
        assets::InArea in(dbf::area_of("ROCZ"));
        dbf::set_order(kYearsByNumber);
        dbf::seek(Value(nrinw), true);
        for (; !dbf::eof() && dbf::get("NRINW").text_or() == nrinw; dbf::skip(1)) {
            const std::string year = dbf::get("ROK").text_or();
            out.push(columns_.line({year == liquidation_year ? amount_text(initial) : "", "", year,
                                    assets::F_RODZAM(dbf::get("RODZAMK").text_or()),
                                    text::transform(dbf::get("WSPOLCZK"), "99.99"),
                                    text::transform(dbf::get("STAWKAK"), "999.99"),
                                    amount_text(assets::cents_of(dbf::get("W_ZWK"))),
                                    amount_text(assets::cents_of(dbf::get("W_ZMK"))),
                                    amount_text(assets::cents_of(dbf::get("W_KBK"))),
                                    amount_text(assets::cents_of(dbf::get("UM_KORK"))),
                                    amount_text(assets::cents_of(dbf::get("UM_ROKUK")))}));
        }
    }
    // The closing line: the liquidation date, the method's name and the value from the card's
    // liquidation document.
    out.push(Value(date_text(liquidated) + "  " + assets::WYSWSKROT(liquidation_methods(), dbf::get("SPLIKW")) +
                   "    " + amount_text(value)));
    out.push(Value(columns_.rule('-')));
    return lines_value(out);
}

// Wires up the callbacks the column report calls: skip to move to the next card, lines for the
// card's block, and two group levels with the whole report outermost and the group family inside.
// The lambdas capture this, so the list must stay alive until print_column_report returns; it
// does, as a local of print_liquidated.
int LiquidatedList::run(bool preview) {
    LiquidatedList* self = this;
    printing::ColumnReport report;
    report.skip =
        printing::skip_callback([self](bool first, printing::ReportValues&) { return SKIPERZL(first, self->r_); });
    report.lines = Value::make_array({block_of([self](Args) { return self->block(); })});
    const Value inner = group_family_level([self] {
        Value out = Value::make_array({Value(self->sums_line("RAZEM GRUPA " + std::string(1, self->group_),
                                                             self->group_sums_)),
                                       Value(self->columns_.rule('='))});
        // The group's sums are zeroed once printed, so the next group starts from nothing. The
        // report totals are kept apart in fixed_ and intangible_.
        self->group_sums_[0] = self->group_sums_[1] = 0;
        return lines_value(out);
    });
    const Value outer = whole_report_level([self] {
        Value out = Value::make_array();
        // The split into fixed-asset and intangible totals appears only when the module flag is
        // on; the overall line is printed either way.
        if (assets::module_flag(assets::kStWsgrup)) {
            out.push(Value(self->sums_line("RAZEM GRUPY 0-9 KRST", self->fixed_)));
            out.push(Value(self->sums_line("RAZEM WNiP", self->intangible_)));
        }
        // The overall pair is fixed plus intangible for each column; for example, initial values
        // of 120 000 and 30 000 give 150 000.
        const int64_t all[2] = {self->fixed_[0] + self->intangible_[0], self->fixed_[1] + self->intangible_[1]};
        out.push(Value(self->sums_line("OGÓŁEM PRZEDSIĘBIORSTWO", all)));
        out.push(Value(self->columns_.rule('=')));
        return lines_value(out);
    });
    report.groups = Value::make_array({outer, inner});
    std::vector<std::string> titles{"Zestawienie środków zlikwidowanych w roku " + r_.year};
    // Optional title lines: the group range and the extra filter, each added only when its text is
    // not empty.
    const std::string groups = range_parts(r_.group_from, r_.group_to);
    if (!groups.empty()) titles.push_back("Zakres grup:" + groups);
    const std::string filter = assets::TXTDFILTR(r_.filter_field, r_.filter_value);
    if (!filter.empty()) titles.push_back(filter);
    Value heading = Value::make_array();
    for (const std::string& h : heading_) heading.push(Value(h));
    return print_column_report(report, titles, heading, preview);
}

}  // namespace

// The range dialog for the year, the group range and the extra filter's fields. On Esc the range
// keeps its values, except filter_keeper, which is set before the form runs.
bool ZAKRES_ZL(LiquidatedRange& range) {
    DialogForm form;
    auto year = held_value(Value(range.year));
    auto group_from = held_value(Value(range.group_from)), group_to = held_value(Value(range.group_to));
    add_year_field(form, 0, 5, year, false);
    add_group_fields(form, 1, group_from, group_to);
    // The filter object lives in the range through filter_keeper, so it stays alive after the
    // dialog returns.
    auto kept = std::make_shared<ExtraFilter>();
    ExtraFilter& filter = *kept;
    range.filter_keeper = kept;
    filter.add_to(form, 3);
    // The key table is saved before the form runs and put back afterwards, whether or not the form
    // was accepted.
    const Value keys = screen::SETTABKLAW();
    const bool accepted = form.run("Podaj zakres wydruku");
    screen::SETTABKLAW(keys);
    if (!accepted) return false;
    // Only the year is trimmed; the group bounds keep their blanks as entered.
    range.year = text::trimmed(year->text_or());
    range.group_from = group_from->text_or();
    range.group_to = group_to->text_or();
    range.filter_field = filter.field();
    range.filter_value = filter.value();
    return true;
}

// Walks the asset's documents in DOKRUCH. Each RO document found overwrites the value, so the last
// one in kDocumentsByAsset order wins; the value stays 0 when none is found.
int64_t liquidated_value(const std::string& nrinw) {
    assets::InArea in(dbf::area_of("DOKRUCH"));
    dbf::set_order(assets::kDocumentsByAsset);
    int64_t value = 0;
    dbf::seek(Value(nrinw), true);
    for (; !dbf::eof() && dbf::get("NRINW").text_or() == nrinw; dbf::skip(1))
        if (dbf::get("KLASA").text_or() == "RO") value = assets::cents_of(dbf::get("WARTOSCK"));
    return value;
}

// The skip callback starts from the top on the first call and from the next record on later calls.
// It passes over cards the extra filter rejects and returns false at the end of the table.
bool SKIPERZL(bool first, const LiquidatedRange& range) {
    if (first) {
        dbf::go_top();
    } else {
        dbf::skip(1);
    }
    for (; !dbf::eof(); dbf::skip(1)) {
        const std::string nrinw = dbf::get("NRINW").text_or();
        if (!card_passes(nrinw, range.filter_field, range.filter_value)) continue;
        return true;
    }
    return false;
}

int print_liquidated(const LiquidatedRange& range, bool preview) {
    // KST is selected before the scratch index is built, so the condition reads KST's fields.
    dbf::select(dbf::area_of("KST"));
    dbf::set_order(kCardsByLiquidation);
    // The financial year's first and last months are derived from the year plus the financial
    // year's starting month. Months compare as text in the form DTORM gives them.
    const std::string fin = range.year + assets::financial_year_start();
    const std::string first = assets::BEGINFIN(fin), last = assets::ENDFIN(fin);
    const std::string from = range.group_from, to = range.group_to;
    ScratchIndex scratch;
    if (!scratch.build("GRUPA+NRINW", [first, last, from, to]() {
            const Date liquidated = dbf::get("DATAL").date_or();
            // A card without a liquidation date is never kept.
            if (liquidated.empty()) return false;
            const std::string rm = assets::DTORM(liquidated);
            return rm >= first && rm <= last && within_limits(dbf::get("GRUPA").text_or(), from, to);
        }))
        return 0;
    // The counter's width comes from ordinal_width, given 3 and the number of cards the scratch
    // index kept.
    LiquidatedList list(range, ordinal_width(3, scratch.kept()));
    return list.run(preview);
}

void PRINT_ZL(bool preview) {
    // Holds the positions of the six tables the report moves through for the whole call. The year
    // defaults to the year of BORM.
    SavedPositions saved({"KST", "KRST", "ROCZ", "DOKRUCH", "DZIAL", "FUNDUSZ"});
    LiquidatedRange range;
    range.year = std::to_string(assets::BORM().year());
    if (!ZAKRES_ZL(range)) return;
    if (print_liquidated(range, preview) == 0) no_data();
}

void register_liquidated_asset_functions() { register_function("PRINT_ZL", &PRINT_ZL); }

}  // namespace vk::reports
