#include "depreciation/year_close.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/dialog_form.h"
#include "assets/menus.h"
#include "assets/module_params.h"
#include "assets/value_formulas.h"
#include "depreciation/internal/exclusive_unit.h"
#include "depreciation/internal/table_numbers.h"
#include "depreciation/internal/yearly_rows.h"
#include "depreciation/plan_files.h"
#include "platform/calls/adapt.h"
#include "platform/calls/error.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/text/cp852.h"
#include "platform/text/trimmed.h"
#include "screen/dialog.h"
#include "screen/get_field.h"
#include "startup/alert_by_name.h"
#include "startup/users.h"
#include "tables/locks.h"
#include "tables/opener.h"

namespace vk::depreciation {

namespace {

using assets::field_cents;
using assets::money;
using assets::number_key;
using startup::alert;

constexpr int kYearsByYear = 2;        // ROCZ: ROK + GRUPA + NRINW
constexpr int kDocumentsByDate = 1;    // DOKRUCH: DTOS(DATADOK)

// The method, rate and coefficient of both sides, as cards, yearly rows and documents hold them.
const char* const kMethodFields[] = {"RODZAMK", "RODZAMP", "STAWKAK", "STAWKAP", "WSPOLCZK", "WSPOLCZP"};

using dbf::text_field;
using dbf::date_field;
using text::trimmed;
using text::blank;
using dbf::area_of;

std::string four_digits(int year) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", year);
    return buf;
}

// The month of a date lies in [first, last] (periods "RRRRMM").
bool month_within(Date date, const std::string& first, const std::string& last) {
    if (date.empty()) return false;
    const std::string m = assets::DTORM(date);
    return m >= first && m <= last;
}

// The year's functions ask what the period closes ask: a bookkeeper who closes December closes the year.
bool may_run() {
    return startup::may_use_function(startup::kWritingLevel);
}

void raise(int code, const std::string& text) {
    ErrorInfo e;
    e.gen_code = code;
    e.description = text;
    e.filename = dbf::alias();
    throw_error(e);
}

// The method fields of the current record of one area, put into the current record of another.
void copy_methods(int from, int to) {
    std::vector<Value> values;
    {
        dbf::AreaScope in(from);
        for (const char* f : kMethodFields) values.push_back(dbf::get(f));
    }
    dbf::AreaScope in(to);
    for (size_t i = 0; i < values.size(); ++i) dbf::put(kMethodFields[i], values[i]);
}

// Record numbers of the cards that `take` keeps, in number order: changing a card's archive flag while they
// are worked through moves nothing in the list.
std::vector<uint32_t> cards_in_number_order(const std::function<bool()>& take) {
    dbf::AreaScope in(area_of("KST"));
    const int order = dbf::order();
    dbf::set_order(assets::kCardsByNumber);
    std::vector<uint32_t> cards;
    for (dbf::go_top(); !dbf::eof(); dbf::skip())
        if (take()) cards.push_back(dbf::recno());
    dbf::set_order(order);
    return cards;
}

// Whether the asset has its yearly row of the year.
bool has_year_row(const std::string& nrinw, const std::string& year) {
    dbf::AreaScope in(area_of("ROCZ"));
    dbf::set_order(kYearsByAsset);
    return dbf::seek(Value(number_key(nrinw) + year));
}

// Walks the cards with the progress window; `each` is called with the card current.
void walk_cards(const std::vector<uint32_t>& cards, const std::string& title, const std::function<void()>& each) {
    const int area = area_of("KST");
    long done = 0;
    for (uint32_t recno : cards) {
        dbf::select(area);
        dbf::go_to(recno);
        show_close_progress(title, trimmed(text_field("NRINW")) + " " + trimmed(text_field("NAZWA")),
                            static_cast<long>(cards.size()), ++done);
        each();
        dbf::select(area);
    }
}

// Copies to the card (current in KST) the methods of its documents of classes "PR", "KB" and "ZD" dated in
// the periods from first to last, in date order: the last one wins.
void apply_document_methods(const std::string& key, const std::string& first, const std::string& last) {
    const int cards = area_of("KST");
    dbf::AreaScope in(area_of("DOKRUCH"));
    dbf::set_order(assets::kDocumentsByAsset);
    for (dbf::seek(Value(key + first), true); !dbf::eof() && text_field("NRINW") == key; dbf::skip()) {
        if (assets::DTORM(date_field("DATADOK")) > last) break;
        const std::string klasa = text_field("KLASA");
        if (klasa == "PR" || klasa == "KB" || klasa == "ZD") copy_methods(dbf::select(), cards);
    }
}

struct Side {
    char code;
    int64_t rate, factor;  // hundredths
    int64_t gross = 0, accumulated = 0, one_time = 0, of_year = 0;
};

constexpr const char* kPremiumHelp = "ST_PREMIA";

// The follow-up of a one-time premium: the user chooses each qualifying side's method for the next year. Esc
// keeps what the form holds (the proposals in the fields not yet left) and the close goes on.
void choose_after_premium(const std::string& nrinw, const std::string& name, Side sides[2], const bool qualifies[2]) {
    static const char* const kHeadings[] = {"AMORTYZACJA KSIĘGOWA:", "AMORTYZACJA PODATKOWA:"};
    assets::DialogForm form;
    const std::vector<assets::DialogForm::Choice> methods = {{"        Liniowa", Value("L")},
                                                             {"     Degresywna", Value("D")},
                                                             {"    Jednorazowa", Value("J")},
                                                             {"Nie amortyzować", Value("N")}};
    auto not_negative = [](const screen::GetRef& g) {
        if (assets::field_value(g->self()).num_or(0) < 0) return assets::refuse("Wartość nie może być ujemna");
        return true;
    };
    assets::DialogForm::Held code[2], rate[2], factor[2];
    int row = 0;
    for (int s = 0; s < 2; ++s) {
        if (!qualifies[s]) continue;
        if (row > 0) ++row;  // a blank line between the sides
        code[s] = assets::held_value(Value("D"));
        rate[s] = assets::held_value(money(sides[s].rate));
        factor[s] = assets::held_value(money(200));
        form.add(screen::get_of(startup::label_field(kHeadings[s], row++, 0)));
        form.drop(row++, 0, "Rodzaj amortyzacji ", code[s], methods, kPremiumHelp);
        form.entry(row++, 0, "Stawka amortyzacji ", rate[s], "999.99", kPremiumHelp, not_negative);
        form.entry(row++, 0, "Współczynnik amortyzacji  ", factor[s], "99.99", kPremiumHelp, not_negative);
    }
    form.ok_button(row + 1, 12);
    form.run("Środek trwały o numerze " + nrinw + ";" + trimmed(name) + ";" +
             "był amortyzowany jednorazową premią amortyzacyjną;;" +
             "Jak powinien być amortyzowany ten środek trwały w przyszłym roku?");
    for (int s = 0; s < 2; ++s) {
        if (!qualifies[s]) continue;
        const std::string chosen = code[s]->text_or("D");
        sides[s].code = chosen.empty() ? 'D' : chosen[0];
        sides[s].rate = assets::cents_of(*rate[s]);
        sides[s].factor = assets::cents_of(*factor[s]);
        if (sides[s].code == 'D') sides[s].one_time = sides[s].of_year;
    }
}

const char* const kSideFields[2][3] = {{"RODZAMK", "STAWKAK", "WSPOLCZK"}, {"RODZAMP", "STAWKAP", "WSPOLCZP"}};

void put_side(int s, const Side& side) {
    dbf::put(kSideFields[s][0], Value(std::string(1, side.code)));
    dbf::put(kSideFields[s][1], money(side.rate));
    dbf::put(kSideFields[s][2], money(side.factor));
}

// The year close may start: the opening balance approved and the closing balance made.
bool year_close_allowed() {
    if (!assets::module_flag(assets::kStBo)) {
        alert("Pierwsze BO nie zatwierdzone;Zamknięcie roku niemożliwe");
        return false;
    }
    const std::string rm = assets::current_period();
    if (rm.size() < 6 || rm.substr(4, 2) != "BZ") {
        alert("Nie utworzono Bilansu Zamknięcia.;Proszę wykonać funkcję Zamknięcie okresu");
        return false;
    }
    return true;
}

// The cancellation may start: the opening balance approved, no period of the new year closed, and a year
// before the current one.
bool cancel_allowed() {
    if (!assets::module_flag(assets::kStBo)) {
        alert("Pierwsze BO nie zatwierdzone;Anulowanie zamknięcia roku niemożliwe");
        return false;
    }
    const std::string rm = assets::current_period(), first = assets::financial_year_start();
    if (rm.size() < 6 || rm.substr(4, 2) != first) {
        alert("Zamknięto przynajmniej jeden okres.;Proszę wykonać funkcję Anulowanie zamknięcia okresu");
        return false;
    }
    const int first_year = static_cast<int>(assets::module_param(assets::kStRok).num_or(0));
    if (rm == four_digits(first_year) + first) {
        alert("Brak danych za rok " + fin_year(assets::PREVRM(rm)) + ".;Anulowanie zamknięcia roku niemożliwe");
        return false;
    }
    return true;
}

// Documents dated from the first day of the period rm on.
bool documents_from(const std::string& rm) {
    dbf::AreaScope in(area_of("DOKRUCH"));
    dbf::set_order(kDocumentsByDate);
    dbf::seek(Value(rm), true);
    return !dbf::eof();
}

// Opens the tables shared, all or none.
class SharedTables {
public:
    bool open(const std::vector<int>& numbers) {
        for (int n : numbers) {
            if (!tables::KORAOPEN(n, {}, "AP")) return false;
            opened_.push_back(n);
        }
        return true;
    }
    ~SharedTables() {
        for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) tables::KORACLOSE(*it);
    }

private:
    std::vector<int> opened_;
};

// Removes the rows of the current table with an empty inventory number (each locked, blanked and deleted);
// false when one could not be locked.
bool remove_unnumbered() {
    dbf::AreaScope in(dbf::select());
    const int order = dbf::order();
    dbf::set_order(0);
    bool all = true;
    for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
        if (dbf::deleted() || !blank(text_field("NRINW"))) continue;
        if (!tables::REMOVEREC()) all = false;
    }
    dbf::set_order(order);
    return all;
}

// The opening values of one side (0 book, 1 tax) of the current yearly row: gross value and accumulated
// depreciation at the start and brought into the year, and the one-time write-off carried.
void put_opening(int side, int64_t gross, int64_t accumulated, int64_t one_time) {
    static const char* const kFields[2][5] = {{"W_BOK", "W_PRZESZK", "UM_BOK", "UM_PRZESZK", "UM_JEDNK"},
                                              {"W_BOP", "W_PRZESZP", "UM_BOP", "UM_PRZESZP", "UM_JEDNP"}};
    dbf::put(kFields[side][0], money(gross));
    dbf::put(kFields[side][1], money(gross));
    dbf::put(kFields[side][2], money(accumulated));
    dbf::put(kFields[side][3], money(accumulated));
    dbf::put(kFields[side][4], money(one_time));
}

// Adds the missing yearly row of the current card (KST) for the year, from the card: its group and methods,
// and its opening values from what the tables hold. The previous year's row gives its closing values, as the
// year close carries them; without one, an asset received before the first year of work starts from the
// card's initial value. Its opening depreciation is held nowhere else, and neither is a later year's opening
// of an asset without the previous row: the line of `rebuilt` for the verification's report says so.
void add_missing_year(const std::string& year, std::vector<std::string>& rebuilt) {
    const std::string key = number_key(text_field("NRINW"));
    if (blank(key)) return;
    const int years = area_of("ROCZ"), cards = dbf::select();
    int64_t gross[2] = {}, accumulated[2] = {}, one_time[2] = {};
    bool previous_row = false;
    const std::string previous = four_digits(year_of(year) - 1);
    {
        dbf::AreaScope in(years);
        dbf::set_order(kYearsByAsset);
        if (dbf::seek(Value(key + year))) return;
        if (dbf::seek(Value(key + previous))) {
            previous_row = true;
            const assets::YearRowValues values(years);
            for (int s = 0; s < 2; ++s) {
                gross[s] = values.gross(s == 1);
                accumulated[s] = values.depreciation(s == 1);
            }
            one_time[0] = field_cents("UM_JEDNK");
            one_time[1] = field_cents("UM_JEDNP");
        }
    }
    const Value grupa = dbf::get("GRUPA");
    const Date start = assets::month_first_day(year + assets::financial_year_start());
    const Date received = date_field("DATAP");
    const bool first_year = year_of(year) == static_cast<int>(assets::module_param(assets::kStRok).num_or(0));
    std::string line = trimmed(text_field("NRINW")) + " " + trimmed(text_field("NAZWA")) + ": ";
    if (previous_row) {
        line += "wartości BO z danych za rok " + previous;
    } else if (!received.empty() && received >= start) {
        line += "przyjęty w roku, bez wartości BO";
    } else if (first_year) {
        gross[0] = gross[1] = field_cents("WARTOSCP");
        line += "wartość BO z kartoteki, umorzenie BO do uzupełnienia";
    } else {
        line += "brak danych za rok " + previous + ", wartości BO do uzupełnienia";
    }
    dbf::AreaScope in(years);
    if (!tables::ADDRECALL()) return;
    dbf::put("ROK", Value(year));
    dbf::put("NRINW", Value(key));
    dbf::put("GRUPA", grupa);
    copy_methods(cards, years);
    for (int s = 0; s < 2; ++s) put_opening(s, gross[s], accumulated[s], one_time[s]);
    dbf::commit();
    dbf::unlock();
    rebuilt.push_back(line);
}

// The verification's report of the yearly rows it added, one line each (the first ten, then how many more).
void report_rebuilt(const std::string& year, const std::vector<std::string>& rebuilt) {
    if (rebuilt.empty()) return;
    alert("Dopisano brakujące dane roczne za rok " + year + ":" + listed_lines(rebuilt));
}

// The yearly sums of one asset over a financial year, in cents, book and tax.
struct YearSums {
    int64_t increases[2] = {}, decreases[2] = {}, corrections[2] = {}, depreciation_corrections[2] = {},
            of_year[2] = {};
};

YearSums sums_of(const std::string& key, const std::string& first, const std::string& last) {
    YearSums y;
    {
        dbf::AreaScope in(area_of("AMORT"));
        dbf::set_order(assets::kWriteOffsByAsset);
        for (dbf::seek(Value(key + first), true); !dbf::eof() && text_field("NRINW") == key; dbf::skip()) {
            if (text_field("RRRRMM") > last) break;
            y.of_year[0] += field_cents("WARTOSCK");
            y.of_year[1] += field_cents("WARTOSCP");
        }
    }
    dbf::AreaScope in(area_of("DOKRUCH"));
    dbf::set_order(assets::kDocumentsByAsset);
    for (dbf::seek(Value(key + first), true); !dbf::eof() && text_field("NRINW") == key; dbf::skip()) {
        if (assets::DTORM(date_field("DATADOK")) > last) break;
        const std::string klasa = text_field("KLASA");
        const int64_t value[2] = {field_cents("WARTOSCK"), field_cents("WARTOSCP")};
        const int64_t depreciation[2] = {field_cents("UMORZK"), field_cents("UMORZP")};
        const bool rising = value[0] > 0 || value[1] > 0;
        const bool falling = !rising && (value[0] < 0 || value[1] < 0);
        for (int s = 0; s < 2; ++s) {
            if (klasa == "PR" || (klasa == "ZW" && rising)) {
                y.increases[s] += value[s];
            } else if (klasa == "ZW" && falling) {
                y.decreases[s] += value[s] < 0 ? -value[s] : value[s];
            } else if (klasa == "KB") {
                y.corrections[s] += value[s];
                y.depreciation_corrections[s] += depreciation[s];
            } else if (klasa == "KU") {
                y.depreciation_corrections[s] += depreciation[s];
            } else if (klasa == "RO") {
                y.decreases[s] += value[s];
                y.depreciation_corrections[s] -= depreciation[s];
            }
        }
    }
    return y;
}

}  // namespace

void ZAMKNIJBO() {
    if (!may_run()) return;
    if (startup::ask("ZATWIERDZENIE PIERWSZEGO BILANSU OTWARCIA;Po zatwierdzeniu BO nie będzie możliwe "
                     "dopisywanie;i kasowanie środków trwałych z poziomu Kartoteki;Środków trwałych i WNP, a "
                     "aktualizacja będzie możliwa;tylko w ograniczonym zakresie. Zmiana kartoteki będzie;"
                     "dopuszczalna jedynie poprzez ewidencję dokumentów.;",
                     {"Rezygnacja", "Zatwierdzenie"}, "ST_OK_ZBO") != 2)
        return;
    assets::SETSTMEM(assets::kStBo, Value(true));
    assets::WRITESTMEM();
}

void ZAMKROKJEDEN(std::string_view year_view) {
    const std::string year(year_view), next = four_digits(year_of(year) + 1);
    const std::string fin_first = assets::financial_year_start();
    const std::string closing_first = year + fin_first, closing_last = assets::ENDFIN(closing_first);
    const std::string next_first = next + fin_first, next_last = assets::ENDFIN(next_first);
    const int cards = area_of("KST"), years = area_of("ROCZ");

    dbf::select(cards);
    const std::string nrinw = text_field("NRINW"), key = number_key(nrinw);
    if (month_within(date_field("DATAL"), closing_first, closing_last)) {
        dbf::put("ARCHIWUM", Value("T"));
        return;
    }

    Side sides[2];
    for (int s = 0; s < 2; ++s) {
        const std::string code = text_field(kSideFields[s][0]);
        sides[s].code = code.empty() ? ' ' : code[0];
        sides[s].rate = field_cents(kSideFields[s][1]);
        sides[s].factor = field_cents(kSideFields[s][2]);
    }
    {
        dbf::AreaScope in(years);
        dbf::set_order(kYearsByAsset);
        if (dbf::seek(Value(key + year))) {
            const assets::YearRowValues values(years);
            for (int s = 0; s < 2; ++s) {
                sides[s].gross = values.gross(s == 1);
                sides[s].accumulated = values.depreciation(s == 1);
            }
            sides[0].one_time = field_cents("UM_JEDNK");
            sides[1].one_time = field_cents("UM_JEDNP");
            sides[0].of_year = field_cents("UM_ROKUK");
            sides[1].of_year = field_cents("UM_ROKUP");
        }
    }

    // A degressive side whose degressive amount falls below the linear one goes linear.
    for (Side& side : sides) {
        if (side.code == 'D' && side.rate > 0 && (side.gross - side.accumulated) * side.factor < side.gross * 100) {
            side.code = 'L';
            side.factor = 100;
        }
    }
    bool qualifies[2];
    for (int s = 0; s < 2; ++s) {
        const Side& side = sides[s];
        qualifies[s] = side.code == 'J' && side.rate < 10000 && side.accumulated > 0 &&
                       side.accumulated < side.gross;
    }
    if (qualifies[0] || qualifies[1]) choose_after_premium(nrinw, text_field("NAZWA"), sides, qualifies);
    dbf::select(cards);
    for (int s = 0; s < 2; ++s) put_side(s, sides[s]);
    const Value grupa = dbf::get("GRUPA");

    dbf::select(years);
    dbf::set_order(kYearsByAsset);
    if (!dbf::seek(Value(key + next))) {
        if (!tables::ADDRECALL()) raise(gen::kAppendLock, "Append failed");
        dbf::put("NRINW", Value(key));
        dbf::put("ROK", Value(next));
    }
    dbf::put("GRUPA", grupa);
    copy_methods(cards, years);
    for (int s = 0; s < 2; ++s) put_opening(s, sides[s].gross, sides[s].accumulated, sides[s].one_time);

    dbf::select(cards);
    apply_document_methods(key, next_first, next_last);
    dbf::select(cards);
}

void ZAMKNIJROK() {
    if (!may_run() || !year_close_allowed()) return;
    const std::string rm = assets::current_period(), year = fin_year(rm);
    if (!ask_continue("Zamknięcie roku " + year, "ST_OK_RR")) return;
    ExclusiveUnit unit;
    if (!unit.open({kYears, kCards}, false, {kDocuments})) {
        assets::GETTEXT();
        return;
    }
    const std::string next = four_digits(year_of(year) + 1);
    const bool closed = unit.run_or_abandon([&] {
        // Another station may have closed the year meanwhile.
        if (!period_unchanged(rm)) return false;
        assets::STMEM(1, true);
        if (!year_close_allowed()) return false;
        // The next year opens with the closing values of this year's rows: without one the year close names
        // the card and stops.
        const std::string first = year + assets::financial_year_start(), last = assets::ENDFIN(first);
        std::vector<std::string> without_year;
        const std::vector<uint32_t> cards = cards_in_number_order([&] {
            if (text_field("ARCHIWUM") != " ") return false;
            if (!month_within(date_field("DATAL"), first, last) && !has_year_row(text_field("NRINW"), year))
                without_year.push_back(trimmed(text_field("NRINW")) + " " + trimmed(text_field("NAZWA")));
            return true;
        });
        if (!without_year.empty()) {
            alert(missing_years_text(year, without_year, "Zamknięcie roku"));
            return false;
        }
        walk_cards(cards, "Zamknięcie roku " + year, [&] { ZAMKROKJEDEN(year); });
        store_period(next + assets::financial_year_start());
        return true;
    });
    assets::GETTEXT();
    if (closed && assets::module_flag(assets::kStDokampl) &&
        alert("Czy wygenerować plan amortyzacji na rok " + next + "?", {"NIE", "TAK"}) == 2)
        call_if_registered("GENPLAM", std::vector<Value>{});
}

void ANULROKJEDEN(std::string_view last_month) {
    const std::string last(last_month), first = assets::BEGINFIN(last), year = first.substr(0, 4);
    const int cards = area_of("KST"), years = area_of("ROCZ");
    dbf::select(cards);
    const std::string key = number_key(text_field("NRINW"));
    if (text_field("ARCHIWUM") == "T" && month_within(date_field("DATAL"), first, last)) {
        dbf::put("ARCHIWUM", Value(" "));
        return;
    }
    {
        dbf::AreaScope in(years);
        dbf::set_order(kYearsByAsset);
        if (dbf::seek(Value(key + year))) copy_methods(years, cards);
    }
    apply_document_methods(key, first, last);
    dbf::select(cards);
}

void ANULZAMKROK() {
    if (!may_run() || !cancel_allowed()) return;
    const std::string rm = assets::current_period(), year = rm.substr(0, 4);
    const std::string previous_end = assets::PREVRM(rm), previous_first = assets::BEGINFIN(previous_end);
    const std::string previous_year = previous_first.substr(0, 4);
    if (!ask_continue("Anulowanie zamknięcia roku " + previous_year, "ST_OK_AR")) return;
    const bool plan = assets::module_flag(assets::kStDokampl);
    if (plan && !plan_files_free(year)) {
        alert("Plan amortyzacji na rok " + year + " jest w użyciu.;Anulowanie zamknięcia roku niemożliwe");
        return;
    }
    ExclusiveUnit unit;
    if (!unit.open({kYears, kCards}, false, {kDocuments})) {
        assets::GETTEXT();
        return;
    }
    const bool cancelled = unit.run_or_abandon([&] {
        if (!period_unchanged(rm)) return false;
        assets::STMEM(1, true);
        if (!cancel_allowed()) return false;
        {
            dbf::AreaScope in(area_of("ROCZ"));
            dbf::set_order(kYearsByYear);
            if (!dbf::seek(Value(previous_year))) {
                alert("Brak danych za rok " + previous_year + ".;Anulowanie zamknięcia roku niemożliwe");
                return false;
            }
        }
        // The documents of the new year are booked into the rows the cancellation deletes.
        if (documents_from(assets::BEGINFIN(rm))) {
            alert("Istnieją dokumenty z roku " + year + ".;Anulowanie zamknięcia roku niemożliwe");
            return false;
        }
        const std::vector<uint32_t> cards = cards_in_number_order([&] {
            const std::string archive = text_field("ARCHIWUM");
            return archive == " " ||
                   (archive == "T" && month_within(date_field("DATAL"), previous_first, previous_end));
        });
        walk_cards(cards, "Anulowanie zamknięcia roku " + previous_year, [&] { ANULROKJEDEN(previous_end); });
        dbf::AreaScope in(area_of("ROCZ"));
        dbf::set_order(kYearsByYear);
        while (dbf::seek(Value(year))) {
            tables::CZYSCREK();
            dbf::delete_record();
        }
        store_period(previous_year + "BZ");
        return true;
    });
    if (cancelled && plan) {
        screen::koment("Kasowanie planu amortyzacji za rok " + year);
        delete_plan_files(year);
        screen::koment("");
    }
    assets::GETTEXT();
}

void WERYFIROCZ() {
    if (!may_run()) return;
    const std::string rm = assets::current_period();
    const std::string first = assets::BEGINFIN(rm), last = assets::ENDFIN(rm), year = first.substr(0, 4);
    if (alert("Funkcja weryfikacji danych nalicza dane roczne za bieżący rok;na podstawie dokumentów oraz tabeli "
              "odpisów amortyzacyjnych;;Czy naliczyć dane roczne za rok " +
                  year + "?",
              {"Nie", "Tak"}) != 2)
        return;
    SharedTables open;
    if (!open.open({kWriteOffs, kDocuments, kYears, kCards})) return;
    const int writeoffs = area_of("AMORT"), documents = area_of("DOKRUCH"), years = area_of("ROCZ"),
              cards = area_of("KST");

    screen::koment("Kasowanie pustych numerów inwentarzowych. Proszę czekać.");
    dbf::select(documents);
    if (!remove_unnumbered())
        alert("Nie udało się skasować pustych numerów inwentarzowych;w tabeli dokumentów");

    dbf::select(writeoffs);
    if (!remove_unnumbered())
        alert("Nie udało się skasować pustych numerów inwentarzowych;w tabeli odpisów amortyzacyjnych");
    screen::koment("Dopisanie środków brakujących w tabeli danych rocznych. Proszę czekać.");
    std::vector<std::string> rebuilt;
    {
        // Every active card, with documents or write-offs of the year or none, has a row of the year.
        dbf::AreaScope in(cards);
        dbf::set_order(kCardsActive);
        for (dbf::seek(Value(" ")); !dbf::eof() && text_field("ARCHIWUM") == " "; dbf::skip())
            add_missing_year(year, rebuilt);
    }
    dbf::select(years);
    if (!remove_unnumbered())
        alert("Nie udało się skasować pustych numerów inwentarzowych;w tabeli danych rocznych");
    screen::koment("");

    dbf::select(years);
    dbf::set_order(kYearsByYear);
    std::vector<uint32_t> rows;
    for (dbf::seek(Value(year)); !dbf::eof() && text_field("ROK") == year; dbf::skip()) rows.push_back(dbf::recno());
    long done = 0;
    static const char* const kStored[2][5] = {{"W_ZWK", "W_ZMK", "W_KBK", "UM_KORK", "UM_ROKUK"},
                                              {"W_ZWP", "W_ZMP", "W_KBP", "UM_KORP", "UM_ROKUP"}};
    for (uint32_t recno : rows) {
        dbf::select(years);
        dbf::go_to(recno);
        const std::string nrinw = text_field("NRINW"), key = number_key(nrinw);
        std::string shown = trimmed(nrinw);
        {
            dbf::AreaScope in(cards);
            dbf::set_order(assets::kCardsByNumber);
            if (dbf::seek(Value(key))) shown += " " + trimmed(text_field("NAZWA"));
        }
        show_close_progress("Naliczenie danych rocznych za rok " + year, shown, static_cast<long>(rows.size()),
                            ++done);
        const YearSums sums = sums_of(key, first, last);
        dbf::select(years);
        if (!tables::LOCKREC()) continue;  // a row held elsewhere keeps its values
        for (int s = 0; s < 2; ++s) {
            dbf::put(kStored[s][0], money(sums.increases[s]));
            dbf::put(kStored[s][1], money(sums.decreases[s]));
            dbf::put(kStored[s][2], money(sums.corrections[s]));
            dbf::put(kStored[s][3], money(sums.depreciation_corrections[s]));
            dbf::put(kStored[s][4], money(sums.of_year[s]));
        }
        dbf::commit();
        dbf::unlock();
    }
    report_rebuilt(year, rebuilt);
}

void register_year_close_functions() {
    register_function("ZAMKNIJBO", &ZAMKNIJBO);
    register_function("ZAMKNIJROK", &ZAMKNIJROK);
    register_function("ANULZAMKROK", &ANULZAMKROK);
    register_function("WERYFIROCZ", &WERYFIROCZ);
    register_function("ZAMKROKJEDEN", &ZAMKROKJEDEN);
    register_function("ANULROKJEDEN", &ANULROKJEDEN);
}

}  // namespace vk::depreciation
