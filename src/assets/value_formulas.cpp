/*
 * Computes asset values for formulas in whole cents from the yearly-values row (ROCZ), the
 * documents (DOKRUCH) and the write-offs (AMORT), and turns them into amounts only at the end. The
 * Side tables name each side's fields, so one set of helpers serves both book and tax. Field
 * positions are looked up in the ROCZ area selected around them. The per-asset sums seek an
 * asset-ordered index and walk it. document_sums_of_window and for_write_offs_of_periods instead
 * walk date- or period-ordered indexes once for all assets. asset_as_at starts from the current
 * card and row and walks backward, undoing what is dated after the date.
 */
#include "assets/value_formulas.h"

#include <cstdlib>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/dbf/fields.h"
#include "platform/text/cp852.h"

namespace vk::assets {

namespace {

using dbf::text_field;

// These are the orders used by the one-pass walks over all assets. The per-asset walks use asset
// orders, whose seek keys are the padded number followed by a date or period.
constexpr int kDocumentsByDate = 1;    // DOKRUCH: DTOS(DATADOK)
constexpr int kWriteOffsByPeriod = 2;  // AMORT: RRRRMM + GRUPA + NRINW

// The fields of one side, book or tax.
struct Side {
    const char* gross_start;
    const char* increases;
    const char* decreases;
    const char* corrections;
    const char* depreciation_start;
    const char* depreciation_corrections;
    const char* depreciation_of_year;
    // These are the card-buffer slots read by start_value, taken from card_buffer.
    size_t card_gross_start;
    size_t card_depreciation_start;
    const char* value;         // DOKRUCH and AMORT
    const char* depreciation;  // DOKRUCH
};
// The initializers follow Side's member order, so a name out of place would sum the wrong column.
constexpr Side kBook{"W_PRZESZK", "W_ZWK",      "W_ZMK",
                     "W_KBK",     "UM_PRZESZK", "UM_KORK",
                     "UM_ROKUK",  card_buffer::kGrossStartBook, card_buffer::kDepreciationStartBook,
                     "WARTOSCK",  "UMORZK"};
constexpr Side kTax{"W_PRZESZP", "W_ZWP",      "W_ZMP",
                    "W_KBP",     "UM_PRZESZP", "UM_KORP",
                    "UM_ROKUP",  card_buffer::kGrossStartTax, card_buffer::kDepreciationStartTax,
                    "WARTOSCP",  "UMORZP"};

// Resolves the names to positions in the area selected at the call, which is why each caller
// enters the ROCZ area first.
YearRowValues::Side positions(const Side& s) {
    return {field_position(s.gross_start),        field_position(s.increases),
            field_position(s.decreases),          field_position(s.corrections),
            field_position(s.depreciation_start), field_position(s.depreciation_corrections),
            field_position(s.depreciation_of_year)};
}

// The row's values of a side; a start-of-year value given replaces the row's.
int64_t gross_of(const YearRowValues::Side& p, std::optional<int64_t> start = std::nullopt) {
    // Example: a start of 100000, increases of 20000, decreases of 5000 and corrections of -1000
    // cents give 114000 cents. A card-buffer start of 90000 would give 104000 instead.
    return (start ? *start : cents_at(p.gross_start)) + cents_at(p.increases) - cents_at(p.decreases) +
           cents_at(p.corrections);
}

// Accumulated depreciation is the start-of-year value plus corrections plus the year's
// depreciation, all added as stored.
int64_t depreciation_of(const YearRowValues::Side& p, std::optional<int64_t> start = std::nullopt) {
    return (start ? *start : cents_at(p.depreciation_start)) + cents_at(p.depreciation_corrections) +
           cents_at(p.depreciation_of_year);
}

// A start-of-year value from the card buffer's slot, when a buffer is given.
std::optional<int64_t> start_value(const Value& card, size_t slot) {
    // Anything but an array, such as the empty default Value, leaves the row's stored start value
    // in use.
    if (card.is_array() && card.size() >= slot) return cents_of(card.at(slot));
    return std::nullopt;
}

int64_t gross(const Side& s, const Value& card) {
    // With no ROCZ area open the value is 0, and each call selects ROCZ only for its own reading.
    const int area = table_area("ROCZ");
    if (!area) return 0;
    dbf::AreaScope in(area);
    return gross_of(positions(s), start_value(card, s.card_gross_start));
}

int64_t depreciation(const Side& s, const Value& card) {
    const int area = table_area("ROCZ");
    if (!area) return 0;
    dbf::AreaScope in(area);
    return depreciation_of(positions(s), start_value(card, s.card_depreciation_start));
}

// Depreciation as a percentage of the gross value, rounded half away from zero to hundredths of a percent in
// integers; 0 for a zero gross value.
double wear(int64_t depreciation_cents, int64_t gross_cents) {
    if (gross_cents == 0) return 0;
    // Widened to 128 bits so that a large depreciation times 10000 cannot overflow before the
    // division.
    const __int128 scaled = static_cast<__int128>(depreciation_cents) * 10000;
    __int128 q = scaled / gross_cents;
    const __int128 r = scaled % gross_cents;
    const __int128 twice_rest = 2 * (r < 0 ? -r : r);
    // Rounds away from zero when the remainder is at least half the divisor. Example: depreciation
    // 2 and gross 3 cents give 20000/3 = 6666 rest 2; twice the rest, 4, is at least 3, so the
    // result is 6667, which amount_of turns into 66.67.
    if (twice_rest >= (gross_cents < 0 ? -static_cast<__int128>(gross_cents) : gross_cents))
        q += (scaled < 0) != (gross_cents < 0) ? -1 : 1;
    return amount_of(static_cast<int64_t>(q));
}

// The last day of a period's month.
Date period_end_day(std::string_view rm) {
    // Example: "202402" gives 2024-02-01, whose month end is 2024-02-29.
    return BEOM(Date::from_ymd(std::atoi(std::string(rm.substr(0, 4)).c_str()),
                               std::atoi(std::string(rm.substr(4, 2)).c_str()), 1));
}

// Positions on the asset's last row whose key after the number is below `beyond`; false when it has none.
bool last_row_before(const std::string& nrinw, const std::string& beyond) {
    // A soft seek lands on the first key at or after number+beyond. The row before it is then the
    // asset's last one below beyond, or the table's last row when nothing follows.
    dbf::seek(Value(nrinw + beyond), true);
    if (dbf::eof()) {
        dbf::go_bottom();
    } else {
        dbf::skip(-1);
        // Stepping back from the first row means no key lies below beyond at all.
        if (dbf::bof()) return false;
    }
    // The row reached may belong to the previous asset, so the number is compared.
    return !dbf::eof() && dbf::get("NRINW").text_or() == nrinw;
}

// Ends both backward and forward walks at either end of the table or at another asset's rows.
bool same_asset(const std::string& nrinw) { return !dbf::bof() && !dbf::eof() && dbf::get("NRINW").text_or() == nrinw; }

// The asset's documents of the window, newest first: from its last document dated on or before the end of the
// financial year of rm2, while the document's period is after rm1. Order and record are put back.
template <class Fn>
void documents_of_window(std::string_view nrinw_text, std::string_view rm1, std::string_view rm2, Fn&& fn) {
    const int area = table_area("DOKRUCH");
    if (!area) return;
    InArea in(area);
    dbf::set_order(kDocumentsByAsset);
    const std::string nrinw = number_key(nrinw_text);
    const std::string end = ENDFIN(rm2);
    // period_end_day(end) + 1 is the first day after the financial year, so the walk starts from
    // the last document dated on or before the year's end.
    if (!last_row_before(nrinw, (period_end_day(end) + 1).dtos())) return;
    for (; same_asset(nrinw); dbf::skip(-1)) {
        const std::string period = DTORM(dbf::get("DATADOK").date_or());
        // Since the walk goes newest first, the first document of rm1 or earlier ends it, and so
        // does a document past the year's end.
        if (period <= rm1 || period > end) break;
        fn();
    }
}

bool class_in(std::string_view classes) {
    // This is a substring test, so "ZW" is found in "ZW;PR".
    return classes.find(dbf::get("KLASA").text_or()) != std::string_view::npos;
}

// The current document's part in a sum of its values: without sign, a "ZW" one only when sign x value is
// positive (when a sign is given).
int64_t document_value_part(const Side& s, std::string_view classes, std::optional<double> sign) {
    if (!class_in(classes)) return 0;
    const int64_t v = field_cents(s.value);
    // Example with sign -1: a ZW value of 500 gives -500, which is not positive, so it counts 0. A
    // value of -500 gives 500 and counts as 500. Other classes ignore the sign.
    if (sign && dbf::get("KLASA").text_or() == "ZW" && !(*sign * static_cast<double>(v) > 0)) return 0;
    // The value enters without its sign, whatever its class.
    return v < 0 ? -v : v;
}

// The current document's part in a sum of its depreciation: an "RO" one counted negative.
int64_t document_depreciation_part(const Side& s, std::string_view classes) {
    if (!class_in(classes)) return 0;
    const int64_t v = field_cents(s.depreciation);
    // An RO document's depreciation therefore reduces the sum, while other classes add theirs as
    // stored.
    return dbf::get("KLASA").text_or() == "RO" ? -v : v;
}

int64_t document_values(const Side& s, std::string_view nrinw, std::string_view rm1, std::string_view rm2,
                        std::string_view classes, std::optional<double> sign) {
    int64_t sum = 0;
    documents_of_window(nrinw, rm1, rm2, [&] { sum += document_value_part(s, classes, sign); });
    return sum;
}

int64_t document_depreciation(const Side& s, std::string_view nrinw, std::string_view rm1, std::string_view rm2,
                              std::string_view classes) {
    int64_t sum = 0;
    documents_of_window(nrinw, rm1, rm2, [&] { sum += document_depreciation_part(s, classes); });
    return sum;
}

int64_t write_offs(const Side& s, std::string_view nrinw_text, std::string_view rm, std::string_view rm_ref) {
    const int area = table_area("AMORT");
    if (!area) return 0;
    InArea in(area);
    dbf::set_order(kWriteOffsByAsset);
    const std::string nrinw = number_key(nrinw_text);
    int64_t sum = 0;
    // The soft seek lands on the asset's first write-off at or after the start of rm_ref's
    // financial year, and rows are read forward while their period is at most rm. Example: if
    // BEGINFIN gives 202401 and rm is 202403, the write-offs of 202401 to 202403 are summed.
    dbf::seek(Value(nrinw + BEGINFIN(rm_ref)), true);
    for (; same_asset(nrinw) && dbf::get("RRRRMM").text_or() <= rm; dbf::skip(1)) sum += field_cents(s.value);
    return sum;
}

}  // namespace

YearRowValues::YearRowValues(int area) : area_(area) {
    // Positions are looked up once here in the given area. gross and depreciation reselect that
    // area on each call, so the stored positions match.
    dbf::AreaScope in(area);
    book_ = positions(kBook);
    tax_ = positions(kTax);
}

int64_t YearRowValues::gross(bool tax) const {
    dbf::AreaScope in(area_);
    return gross_of(tax ? tax_ : book_);
}

int64_t YearRowValues::depreciation(bool tax) const {
    dbf::AreaScope in(area_);
    return depreciation_of(tax ? tax_ : book_);
}

double F_WBRUTTOK(const Value& card) { return amount_of(gross(kBook, card)); }
double F_WBRUTTOP(const Value& card) { return amount_of(gross(kTax, card)); }
double F_UMAKTK(const Value& card) { return amount_of(depreciation(kBook, card)); }
double F_UMAKTP(const Value& card) { return amount_of(depreciation(kTax, card)); }
// The net values call gross and depreciation separately, each selecting ROCZ and reading its
// current row.
double F_WNETTOK(const Value& card) { return amount_of(gross(kBook, card) - depreciation(kBook, card)); }
double F_WNETTOP(const Value& card) { return amount_of(gross(kTax, card) - depreciation(kTax, card)); }
// Wear divides accumulated depreciation by gross; a zero gross gives 0 instead of dividing.
double F_ZUZYCIEK(const Value& card) { return wear(depreciation(kBook, card), gross(kBook, card)); }
double F_ZUZYCIEP(const Value& card) { return wear(depreciation(kTax, card), gross(kTax, card)); }

double F_WARTDOKK(std::string_view nrinw, std::string_view rm1, std::string_view rm2, std::string_view classes,
                  std::optional<double> sign) {
    return amount_of(document_values(kBook, nrinw, rm1, rm2, classes, sign));
}
double F_WARTDOKP(std::string_view nrinw, std::string_view rm1, std::string_view rm2, std::string_view classes,
                  std::optional<double> sign) {
    return amount_of(document_values(kTax, nrinw, rm1, rm2, classes, sign));
}
double F_UMDOKK(std::string_view nrinw, std::string_view rm1, std::string_view rm2, std::string_view classes) {
    return amount_of(document_depreciation(kBook, nrinw, rm1, rm2, classes));
}
double F_UMDOKP(std::string_view nrinw, std::string_view rm1, std::string_view rm2, std::string_view classes) {
    return amount_of(document_depreciation(kTax, nrinw, rm1, rm2, classes));
}
double F_UMAMK(std::string_view nrinw, std::string_view rm, std::string_view rm_ref) {
    return amount_of(write_offs(kBook, nrinw, rm, rm_ref));
}
double F_UMAMP(std::string_view nrinw, std::string_view rm, std::string_view rm_ref) {
    return amount_of(write_offs(kTax, nrinw, rm, rm_ref));
}

WindowSums document_sums_of_window(std::string_view rm1, std::string_view rm2,
                                   const std::vector<DocumentSum>& sums) {
    WindowSums found;
    const int area = table_area("DOKRUCH");
    if (!area) return found;
    InArea in(area);
    // Date order lets one forward pass visit every asset's documents in the window instead of
    // seeking each asset.
    dbf::set_order(kDocumentsByDate);
    const std::string end = ENDFIN(rm2);
    const std::string beyond = (period_end_day(end) + 1).dtos();
    // From the first day after rm1's month, the same documents the walk over each asset's takes.
    dbf::seek(Value((period_end_day(rm1) + 1).dtos()), true);
    // Stops at the first document dated after the end of rm2's financial year, the same bound the
    // per-asset walk starts below.
    for (; !dbf::eof() && dbf::get("DATADOK").date_or().dtos() < beyond; dbf::skip(1)) {
        const std::string period = DTORM(dbf::get("DATADOK").date_or());
        // This is the same test as in documents_of_window, so each asset's sums match what
        // F_WARTDOK* and F_UMDOK* give for it.
        if (period <= rm1 || period > end) continue;
        // Keyed by NRINW as stored, untrimmed. An asset's first document in the window creates its
        // entry, so assets without one stay absent.
        auto& asset = found[dbf::get("NRINW").text_or()];
        // Sizes the entry to the requested sums; for the asset's later documents it changes
        // nothing.
        asset.resize(sums.size());
        for (size_t i = 0; i < sums.size(); ++i) {
            const DocumentSum& sum = sums[i];
            for (const Side* s : {&kBook, &kTax})
                asset[i][s == &kTax ? 1 : 0] += sum.depreciation ? document_depreciation_part(*s, sum.classes)
                                                                 : document_value_part(*s, sum.classes, sum.sign);
        }
    }
    return found;
}

void for_write_offs_of_periods(std::string_view from, std::string_view to, const std::function<void()>& row) {
    const int area = table_area("AMORT");
    if (!area) return;
    InArea in(area);
    dbf::set_order(kWriteOffsByPeriod);
    // A soft seek to the first key at or after from. With the period leading the key, the walk
    // covers from..to across all groups and assets.
    dbf::seek(Value(std::string(from)), true);
    for (; !dbf::eof() && dbf::get("RRRRMM").text_or() <= to; dbf::skip(1)) row();
}

Value AssetAsAt::to_value() const {
    // The slots follow the Slot enum from kNrInw = 1 on, and the net values are derived here from
    // the cents.
    return Value::make_array({Value(nrinw), Value(grupa), Value(dzial), Value(stan), Value(rodzamk),
                              Value(rodzamp), stawkak, stawkap, wspolczk, wspolczp, money(gross_book),
                              money(gross_tax), money(depreciation_book), money(depreciation_tax),
                              money(gross_book - depreciation_book), money(gross_tax - depreciation_tax)});
}

namespace {

// The method, rate and coefficient of both sides from the current record's fields.
void take_methods(AssetAsAt& r) {
    // Reads the current record of whichever area is selected: the ROCZ row, or a DOKRUCH document
    // carrying the same field names.
    r.rodzamk = text_field("RODZAMK");
    r.rodzamp = text_field("RODZAMP");
    r.stawkak = dbf::get("STAWKAK");
    r.stawkap = dbf::get("STAWKAP");
    r.wspolczk = dbf::get("WSPOLCZK");
    r.wspolczp = dbf::get("WSPOLCZP");
}

// The first day of the financial year the yearly documents and write-offs of a date are walked from: the
// year holding the date, or the current one when the date lies beyond it (its row stands for the later days).
std::string first_walked_period(Date date) {
    const std::string of_date = BEGINFIN(DTORM(date)), current = current_period();
    // YYYYMM texts compare in period order. Example: with the current year starting at 202401 and
    // a date in 202503, whose year starts at 202501, the walk begins at 202401. An empty current
    // period leaves the date's own year.
    return current.empty() ? of_date : std::min(of_date, BEGINFIN(current));
}

}  // namespace

AssetAsAt asset_as_at(Date date, bool walk) {
    AssetAsAt r;
    // Starts from the current ROCZ row's values without a card buffer; the walks below only take
    // back what is dated later.
    r.gross_book = gross(kBook, {});
    r.gross_tax = gross(kTax, {});
    r.depreciation_book = depreciation(kBook, {});
    r.depreciation_tax = depreciation(kTax, {});
    std::string nrinw;
    if (const int cards = table_area("KST")) {
        dbf::AreaScope in(cards);
        // The local nrinw keeps the card's number for the seeks, even after a ZD document below
        // overwrites r.nrinw.
        nrinw = text_field("NRINW");
        r.nrinw = nrinw;
        r.grupa = text_field("GRUPA");
        r.dzial = text_field("DZIAL");
        r.stan = text_field("STAN");
    }
    // The methods in force on the day: the yearly row holds those of its year's start, the documents of the
    // year up to the day change them (the card holds today's, later years' closes and documents included).
    if (const int years = table_area("ROCZ")) {
        dbf::AreaScope in(years);
        take_methods(r);
    }
    // Without the walk the result is the card, the row's values and the row's methods.
    if (!walk) return r;
    const std::string period = DTORM(date);
    const std::string end = ENDFIN(period);

    // The documents of the year dated after the date, newest first: their values and data changes undone;
    // then the latest one up to the date that sets the methods gives them.
    if (const int documents = table_area("DOKRUCH")) {
        InArea in(documents);
        dbf::set_order(kDocumentsByAsset);
        const Date year_start = month_first_day(first_walked_period(date));
        if (last_row_before(nrinw, (period_end_day(end) + 1).dtos())) {
            for (; same_asset(nrinw); dbf::skip(-1)) {
                const Date dated = dbf::get("DATADOK").date_or();
                const std::string klasa = text_field("KLASA");
                // Documents on or before the date are only searched for the latest one that sets
                // methods. Reaching the walked year's start first leaves the row's methods.
                if (dated <= date) {
                    if (dated < year_start) break;
                    if (klasa == "PR" || klasa == "KB" || klasa == "ZD") {
                        take_methods(r);
                        break;
                    }
                    continue;
                }
                // Undoing subtracts the document's values, so an RO document's values are added
                // back. Example: an RO with a WARTOSCK of 1000 cents after the date raises
                // gross_book by 1000.
                const int64_t s = klasa == "RO" ? -1 : 1;
                r.gross_book -= s * field_cents("WARTOSCK");
                r.gross_tax -= s * field_cents("WARTOSCP");
                r.depreciation_book -= s * field_cents("UMORZK");
                r.depreciation_tax -= s * field_cents("UMORZP");
                // The P fields of the undone document are taken as the asset's data before it: the
                // number, group and state for ZD, the department for MM, and the state for RO.
                if (klasa == "ZD") {
                    r.nrinw = text_field("NRINWP");
                    r.grupa = text_field("GRUPAP");
                    r.stan = text_field("STANP");
                }
                if (klasa == "MM") r.dzial = text_field("DZIALP");
                if (klasa == "RO") r.stan = text_field("STANP");
            }
        }
    }

    // The write-offs of the year's periods after the date's period.
    if (const int write_offs_area = table_area("AMORT")) {
        InArea in(write_offs_area);
        dbf::set_order(kWriteOffsByAsset);
        // Positions on the asset's last write-off up to the year's end, then removes, going back,
        // each write-off of a period after the date's. Example: for a date in 202403, those of
        // 202404 onward are subtracted.
        if (last_row_before(nrinw, NEXTRM(end))) {
            for (; same_asset(nrinw) && dbf::get("RRRRMM").text_or() > period; dbf::skip(-1)) {
                r.depreciation_book -= field_cents("WARTOSCK");
                r.depreciation_tax -= field_cents("WARTOSCP");
            }
        }
    }
    return r;
}

std::unordered_set<std::string> assets_to_walk(Date date) {
    std::unordered_set<std::string> walked;
    const std::string period = DTORM(date);
    const std::string end = ENDFIN(period);
    if (const int documents = table_area("DOKRUCH")) {
        InArea in(documents);
        dbf::set_order(kDocumentsByDate);
        const std::string beyond = (period_end_day(end) + 1).dtos();
        // Every document from the first walked period up to the year's end marks its asset,
        // whether dated before or after the date, since an earlier one may set the methods.
        for (dbf::seek(Value(month_first_day(first_walked_period(date)).dtos()), true); !dbf::eof();
             dbf::skip(1)) {
            if (dbf::get("DATADOK").date_or().dtos() >= beyond) break;
            walked.emplace(text::alltrim(text_field("NRINW")));
        }
    }
    if (const int write_offs = table_area("AMORT")) {
        InArea in(write_offs);
        dbf::set_order(kWriteOffsByPeriod);
        const std::string beyond = NEXTRM(end);
        // Only write-offs of periods after the date's, up to the year's end, mark their assets,
        // since asset_as_at undoes no others.
        for (dbf::seek(Value(NEXTRM(period)), true); !dbf::eof(); dbf::skip(1)) {
            const std::string rm = dbf::get("RRRRMM").text_or();
            if (rm >= beyond) break;
            if (rm > period) walked.emplace(text::alltrim(text_field("NRINW")));
        }
    }
    return walked;
}

Value F_SAKT(Date date) { return asset_as_at(date).to_value(); }

void register_value_formulas() {
    auto amount = [](double (*fn)(const Value&)) {
        // The first argument, possibly absent, is the card buffer, and the result is a number with
        // 2 decimals.
        return [fn](Args args) { return Value::number(fn(arg(args, 0)), 2); };
    };
    registry().add("F_WBRUTTOK", amount(F_WBRUTTOK), Trust::User);
    registry().add("F_WBRUTTOP", amount(F_WBRUTTOP), Trust::User);
    registry().add("F_UMAKTK", amount(F_UMAKTK), Trust::User);
    registry().add("F_UMAKTP", amount(F_UMAKTP), Trust::User);
    registry().add("F_WNETTOK", amount(F_WNETTOK), Trust::User);
    registry().add("F_WNETTOP", amount(F_WNETTOP), Trust::User);
    registry().add("F_ZUZYCIEK", amount(F_ZUZYCIEK), Trust::User);
    registry().add("F_ZUZYCIEP", amount(F_ZUZYCIEP), Trust::User);

    using Window = double (*)(std::string_view, std::string_view, std::string_view, std::string_view,
                              std::optional<double>);
    auto window = [](Window fn) {
        return [fn](Args a) {
            // A missing or non-numeric fifth argument gives no sign, so ZW documents are not
            // filtered.
            const Value sign = arg(a, 4);
            return Value::number(fn(arg(a, 0).text_or(), arg(a, 1).text_or(), arg(a, 2).text_or(),
                                    arg(a, 3).text_or(),
                                    sign.is_number() ? std::optional<double>(sign.num()) : std::nullopt),
                                 2);
        };
    };
    registry().add("F_WARTDOKK", window(F_WARTDOKK), Trust::User);
    registry().add("F_WARTDOKP", window(F_WARTDOKP), Trust::User);
    using Depreciation = double (*)(std::string_view, std::string_view, std::string_view, std::string_view);
    auto documents = [](Depreciation fn) {
        return [fn](Args a) {
            return Value::number(
                fn(arg(a, 0).text_or(), arg(a, 1).text_or(), arg(a, 2).text_or(), arg(a, 3).text_or()), 2);
        };
    };
    registry().add("F_UMDOKK", documents(F_UMDOKK), Trust::User);
    registry().add("F_UMDOKP", documents(F_UMDOKP), Trust::User);
    using WriteOffs = double (*)(std::string_view, std::string_view, std::string_view);
    auto write_off_sum = [](WriteOffs fn) {
        return [fn](Args a) {
            return Value::number(fn(arg(a, 0).text_or(), arg(a, 1).text_or(), arg(a, 2).text_or()), 2);
        };
    };
    registry().add("F_UMAMK", write_off_sum(F_UMAMK), Trust::User);
    registry().add("F_UMAMP", write_off_sum(F_UMAMP), Trust::User);
    // F_SAKT returns the 16-slot array of AssetAsAt::to_value.
    register_function("F_SAKT", &F_SAKT, Trust::User);
}

}  // namespace vk::assets
