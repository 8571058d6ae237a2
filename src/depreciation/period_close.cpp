#include "depreciation/period_close.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/menus.h"
#include "assets/module_params.h"
#include "assets/value_formulas.h"
#include "depreciation/internal/close_walk.h"
#include "depreciation/internal/exclusive_unit.h"
#include "depreciation/internal/table_numbers.h"
#include "depreciation/internal/yearly_rows.h"
#include "depreciation/write_offs.h"
#include "documents/posting_generator.h"
#include "platform/calls/adapt.h"
#include "platform/calls/error.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/text/cp852.h"
#include "platform/text/trimmed.h"
#include "platform/text/format.h"
#include "screen/frames.h"
#include "startup/alert_by_name.h"
#include "startup/users.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::depreciation {

namespace {

using assets::cents_at;
using assets::cents_of;
using assets::field_cents;
using assets::field_position;
using assets::money;
using assets::put_cents;
using assets::number_key;
using startup::alert;

const char* const kNoOpeningBalanceClose = "Pierwsze BO nie zatwierdzone;Funkcja Zamknięcie okresu niemożliwa";
const char* const kClosingBalance = "Utworzono Bilans Zamknięcia.;Proszę wykonać funkcję Zamknięcie roku";

// The period text of a year whose closing balance has been made: "RRRRBZ".
bool is_closing_balance(std::string_view rm) { return rm.size() >= 6 && rm.substr(4, 2) == "BZ"; }

using dbf::text_field;
using dbf::date_field;
char char_at(int pos, char fallback) {
    const std::string t = text_field(pos);
    return t.empty() ? fallback : t[0];
}
using text::trimmed;
using text::blank;

using dbf::area_of;

int period_month(std::string_view rm) {
    return rm.size() >= 6 ? std::atoi(std::string(rm.substr(4, 2)).c_str()) : 0;
}

std::string period(int year, int month) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d", year, month);
    return buf;
}

CloseProgress& progress_shown() {
    static CloseProgress shown;
    return shown;
}

void progress(const std::string& title, const std::string& text, long total, long done) {
    if (progress_shown()) return progress_shown()(title, text, total, done);
    screen::ODOMETER1(title, text, static_cast<double>(total), static_cast<double>(done));
}

void run_posting(const std::string& symbol) {
    if (blank(symbol)) return;
    const int selected = dbf::select();
    documents::VEKGEN(trimmed(symbol));
    dbf::select(selected);
}

// Appends a blank record to the current table, reusing a deleted one.
void add_record() {
    if (!tables::ADDRECALL()) {
        ErrorInfo e;
        e.gen_code = gen::kAppendLock;
        e.description = "Append failed";
        e.filename = dbf::alias();
        throw_error(e);
    }
}

// While a walk holds the write-off table exclusively and knows it has no deleted record to reuse, rows are
// appended without looking for one.
bool& no_deleted_writeoffs() {
    static bool none = false;
    return none;
}

class WriteOffAppends {
public:
    WriteOffAppends() {
        dbf::AreaScope in(area_of("AMORT"));
        const int order = dbf::order();
        dbf::set_order(assets::kWriteOffsByAsset);
        const bool hidden = dbf::deleted_hidden();
        dbf::set_deleted_hidden(false);
        dbf::go_top();  // deleted rows are blank: the first in the order
        no_deleted_writeoffs() = dbf::eof() || !dbf::deleted();
        dbf::set_deleted_hidden(hidden);
        dbf::set_order(order);
    }
    ~WriteOffAppends() { no_deleted_writeoffs() = false; }
    WriteOffAppends(const WriteOffAppends&) = delete;
    WriteOffAppends& operator=(const WriteOffAppends&) = delete;
};

void set_period(const std::string& rm) {
    assets::SETSTMEM(assets::kStRm, Value(rm));
    if (!assets::WRITESTMEM()) {
        ErrorInfo e;
        e.gen_code = gen::kWrite;
        e.description = "Nie udało się zapisać parametrów";
        e.filename = assets::parameter_file();
        throw_error(e);
    }
    assets::GETTEXT();
}

// The voucher tables' indexes rebuilt after a close. `saved` says what the close saved (empty when it saved
// nothing): a rebuild that fails after it must not leave the user thinking the close failed too.
void reindex_vouchers(const std::string& saved) {
    if (!assets::module_flag(assets::kStDekret)) return;
    bool rebuilt = true;
    for (int n : {kVouchers, kLines}) {
        rebuilt = tables::KORAOPEN(n, {}, "I") && rebuilt;
        tables::KORACLOSE(n);
    }
    if (!rebuilt && !saved.empty())
        alert(saved + ";Po zapisaniu nie udało się odbudować indeksów zbiorów dekretów (STDOW, STDEKR).");
}

struct SideState {
    Method method;
    int64_t gross = 0, accumulated = 0;
};

// The fields of a method: its code, rate and coefficient.
struct CloseMethodFields {
    int code, rate, factor;

    CloseMethodFields(const char* code_name, const char* rate_name, const char* factor_name)
        : code(field_position(code_name)), rate(field_position(rate_name)), factor(field_position(factor_name)) {}
    Method read() const { return Method{char_at(code, ' '), cents_at(rate), cents_at(factor)}; }
};

// The field positions (a struct of them, each looked up as it is built) of the table open in an area.
template <class Fields>
Fields fields_in(int area) {
    dbf::AreaScope in(area);
    return Fields{};
}

struct CloseCardFields {
    int nrinw = field_position("NRINW"), grupa = field_position("GRUPA"), symbum = field_position("SYMBUM"),
        datap = field_position("DATAP"), datal = field_position("DATAL"), sezon = field_position("SEZON"),
        sezonam = field_position("SEZONAM"), stan = field_position("STAN");
    CloseMethodFields book{"RODZAMK", "STAWKAK", "WSPOLCZK"}, tax{"RODZAMP", "STAWKAP", "WSPOLCZP"};
};

struct CloseYearFields {
    int brought_book = field_position("UM_PRZESZK"), brought_tax = field_position("UM_PRZESZP"),
        one_time_book = field_position("UM_JEDNK"), one_time_tax = field_position("UM_JEDNP"),
        year_book = field_position("UM_ROKUK"), year_tax = field_position("UM_ROKUP"),
        corrections_book = field_position("UM_KORK"), corrections_tax = field_position("UM_KORP");
};

struct CloseWriteOffFields {
    int nrinw = field_position("NRINW"), grupa = field_position("GRUPA"), rrrrmm = field_position("RRRRMM"),
        value_book = field_position("WARTOSCK"), value_tax = field_position("WARTOSCP"),
        userid = field_position("USERID");
    CloseMethodFields book{"RODZAMK", "STAWKAK", "WSPOLCZK"}, tax{"RODZAMP", "STAWKAP", "WSPOLCZP"};
};

struct CloseDocumentFields {
    int nrinw = field_position("NRINW"), rrrrmm = field_position("RRRRMM"), klasa = field_position("KLASA"),
        datadok = field_position("DATADOK"), value_book = field_position("WARTOSCK"),
        value_tax = field_position("WARTOSCP"), depreciation_book = field_position("UMORZK"),
        depreciation_tax = field_position("UMORZP"), stanp = field_position("STANP");
    // The previous method of a document that changed it.
    CloseMethodFields book{"RODZAMKP", "STAWKAKP", "WSPOLCZKP"}, tax{"RODZAMPP", "STAWKAPP", "WSPOLCZPP"};

    // Whether the current document is one of the unapproved ones of the asset with this key.
    bool unapproved_of(const std::string& key) const { return text_field(nrinw) == key && blank(text_field(rrrrmm)); }
};

// The write-off of one card: what it needs of the open tables (their areas and fields), of the settings and of
// the user is taken once, when a close begins.
class CardClose {
public:
    CardClose()
        : settings_(WriteOffSettings::current()),
          posting_(assets::module_flag(assets::kStDekret)),
          user_(Value(startup::USER_STR())),
          cards_(area_of("KST")),
          years_(area_of("ROCZ")),
          writeoffs_(area_of("AMORT")),
          documents_(area_of("DOKRUCH")),
          card_(fields_in<CloseCardFields>(cards_)),
          year_(fields_in<CloseYearFields>(years_)),
          writeoff_(fields_in<CloseWriteOffFields>(writeoffs_)),
          document_(fields_in<CloseDocumentFields>(documents_)),
          values_(years_) {}

    // The current card's write-off of the period rm (AKTJEDEN); true when the card has unapproved documents.
    // A card without its yearly row is not written off, only listed.
    bool run(std::string_view rm, bool liquidated);
    // The cards (number and name) found without their yearly row.
    const std::vector<std::string>& without_year() const { return without_year_; }

private:
    static void add_cents(int pos, int64_t cents) { put_cents(pos, cents_at(pos) + cents); }

    WriteOffSettings settings_;
    bool posting_;
    Value user_;
    int cards_, years_, writeoffs_, documents_;
    CloseCardFields card_;
    CloseYearFields year_;
    CloseWriteOffFields writeoff_;
    CloseDocumentFields document_;
    assets::YearRowValues values_;
    std::vector<std::string> without_year_;
};

bool CardClose::run(std::string_view rm_view, bool liquidated) {
    const std::string rm(rm_view);
    const CloseCardFields& c = card_;
    const CloseYearFields& y = year_;
    const CloseDocumentFields& d = document_;

    dbf::select(cards_);
    const std::string nrinw = text_field(c.nrinw), grupa = text_field(c.grupa), symbum = text_field(c.symbum);
    const std::string key = number_key(nrinw);
    const Date received = date_field(c.datap), liquidation = date_field(c.datal);
    const Season season{text_field(c.sezon), char_at(c.sezonam, ' ')};
    std::string state = text_field(c.stan);
    SideState book{c.book.read()};
    SideState tax{c.tax.read()};
    Date last_correction;

    // The yearly row. Without it the card's values are unknown: the close names the card and stops.
    dbf::select(years_);
    dbf::set_order(kYearsByAsset);
    if (!dbf::seek(Value(key + fin_year(rm)))) {
        dbf::select(cards_);
        without_year_.push_back(trimmed(nrinw) + " " + trimmed(text_field("NAZWA")));
        return false;
    }
    book.gross = values_.gross(false);
    tax.gross = values_.gross(true);
    book.accumulated = values_.depreciation(false);
    tax.accumulated = values_.depreciation(true);

    // The unapproved documents: their effects of after the period are taken out again.
    const bool liquidated_this_year = liquidated_in_year(liquidation, rm);
    const std::string end = period_end(rm, settings_);
    // Of the documents dated after the period that change the methods or the state, the earliest dated (of
    // one day the first stored) holds what the asset had before them all.
    Date methods_restored, state_restored;
    bool unapproved = false;
    // The value changes to take out, applied once the walk has restored the methods in force for the period:
    // whether a one-time side keeps a correction depends on that method, not on the order of the documents.
    struct TakenOut {
        int64_t sign, value_book, depreciation_book, value_tax, depreciation_tax;
        bool kept_by_one_time;
    };
    std::vector<TakenOut> taken_out;
    dbf::select(documents_);
    dbf::set_order(kDocumentsByPeriod);
    for (dbf::seek(Value(key + kBlankPeriod)); !dbf::eof() && d.unapproved_of(key); dbf::skip()) {
        unapproved = true;
        const std::string klasa = text_field(d.klasa);
        const Date dated = date_field(d.datadok);
        const std::string dm = assets::DTORM(dated);
        const bool value_change = klasa == "KB" || klasa == "KU" || klasa == "ZW";
        if ((value_change && dm >= rm) || (klasa == "RO" && liquidated_this_year)) {
            taken_out.push_back({klasa == "RO" ? 1 : -1, cents_at(d.value_book),
                                 cents_at(d.depreciation_book), cents_at(d.value_tax),
                                 cents_at(d.depreciation_tax), value_change && dm <= end});
        }
        const bool restores_state =
            (klasa == "RO" && dm >= rm && !liquidation.empty()) || (klasa == "ZD" && dm > rm);
        if (restores_state && (state_restored.empty() || dated < state_restored)) {
            state = text_field(d.stanp);
            state_restored = dated;
        }
        if ((klasa == "ZD" || klasa == "KB") && dm > rm &&
            (methods_restored.empty() || dated < methods_restored)) {
            book.method = d.book.read();
            tax.method = d.tax.read();
            methods_restored = dated;
        }
        if (value_change && dm <= end) last_correction = dated;
    }
    for (const TakenOut& t : taken_out) {
        auto take_out = [&](SideState& side, int64_t value, int64_t depreciation) {
            // A one-time write-off at 100 % in the period of a correction includes it.
            if (t.kept_by_one_time && side.method.code == 'J' && side.method.rate == 10000 &&
                settings_.one_time_timing == 'B')
                return;
            side.gross += t.sign * value;
            side.accumulated += t.sign * depreciation;
        };
        take_out(book, t.value_book, t.depreciation_book);
        take_out(tax, t.value_tax, t.depreciation_tax);
    }

    // In a liquidated-asset close the months are counted from the start of the write-off period (the financial
    // year in yearly mode) up to the liquidation month.
    const std::string counted = liquidated ? period_start(rm, settings_) : rm;
    dbf::select(years_);
    auto amount = [&](const SideState& side, int brought_in, int one_time) -> int64_t {
        const DueInput due{counted, received, liquidation, side.method, season, state, last_correction,
                           side.gross - side.accumulated};
        if (!write_off_due(due, settings_)) return 0;
        const AmountInput in{counted,     received,   liquidation,      side.method,
                             season,      side.gross, side.accumulated, cents_at(brought_in),
                             cents_at(one_time)};
        return write_off_amount(in, settings_);
    };
    const int64_t amount_book = amount(book, y.brought_book, y.one_time_book);
    const int64_t amount_tax = amount(tax, y.brought_tax, y.one_time_tax);
    if (amount_book == 0 && amount_tax == 0) {
        dbf::select(cards_);
        return unapproved;
    }

    const CloseWriteOffFields& w = writeoff_;
    dbf::select(writeoffs_);
    dbf::set_order(assets::kWriteOffsByAsset);
    if (!no_deleted_writeoffs() || !dbf::append()) add_record();
    dbf::put(w.nrinw, Value(nrinw));
    dbf::put(w.grupa, Value(grupa));
    dbf::put(w.rrrrmm, Value(liquidated ? rm : period_end(rm, settings_)));
    dbf::put(w.book.code, Value(std::string(1, book.method.code)));
    dbf::put(w.tax.code, Value(std::string(1, tax.method.code)));
    put_cents(w.book.rate, book.method.rate);
    put_cents(w.tax.rate, tax.method.rate);
    put_cents(w.book.factor, book.method.factor);
    put_cents(w.tax.factor, tax.method.factor);
    put_cents(w.value_book, amount_book);
    put_cents(w.value_tax, amount_tax);
    dbf::put(w.userid, user_);

    dbf::select(years_);
    add_cents(y.year_book, amount_book);
    add_cents(y.year_tax, amount_tax);

    // A liquidation of this year takes the period's write-off with it.
    if (liquidated_this_year) {
        dbf::select(documents_);
        dbf::set_order(kDocumentsByPeriod);
        for (dbf::seek(Value(key + kBlankPeriod)); !dbf::eof() && d.unapproved_of(key); dbf::skip()) {
            if (text_field(d.klasa) != "RO") continue;
            add_cents(d.depreciation_book, amount_book);
            add_cents(d.depreciation_tax, amount_tax);
            dbf::select(years_);
            add_cents(y.corrections_book, -amount_book);
            add_cents(y.corrections_tax, -amount_tax);
            break;
        }
    }
    dbf::select(years_);
    if (posting_) run_posting(symbum);
    dbf::select(cards_);
    return unapproved;
}

}  // namespace

bool liquidated_in_year(Date liquidated, std::string_view rm) {
    if (liquidated.empty()) return false;
    const std::string lm = assets::DTORM(liquidated);
    return lm >= assets::BEGINFIN(rm) && lm <= assets::ENDFIN(rm);
}

std::string period_words(std::string_view rm) {
    const std::string f = assets::write_off_period();
    if (f == "M") return "miesiąc " + std::string(rm.substr(0, 4)) + "/" + std::string(rm.substr(4, 2));
    if (f == "R") return "rok " + fin_year(rm);
    return "kwartał " + assets::KWARTAL(rm);
}

void add_cents(const char* field, int64_t cents) { dbf::put(field, money(field_cents(field) + cents)); }

CardWalk::CardWalk() : area(area_of("KST")) {
    dbf::AreaScope in(area);
    archiwum = field_position("ARCHIWUM");
    nrinw = field_position("NRINW");
    nazwa = field_position("NAZWA");
    datal = field_position("DATAL");
}

bool CardWalk::active() const { return dbf::char_field(archiwum).value_or("") == " "; }
bool CardWalk::liquidated() const { return !date_field(datal).empty(); }
std::string CardWalk::card_text() const { return trimmed(text_field(nrinw)) + " " + trimmed(text_field(nazwa)); }
std::string CardWalk::liquidation_text() const { return " data likwidacji: " + text::dtoc(date_field(datal)); }

long count_active_cards(const CardWalk& walk, bool with_liquidation) {
    dbf::AreaScope in(walk.area);
    const int order = dbf::order();
    dbf::set_order(0);
    long n = 0;
    for (dbf::go_top(); !dbf::eof(); dbf::skip())
        if (walk.active() && (!with_liquidation || walk.liquidated())) ++n;
    dbf::set_order(order);
    return n;
}

bool quarters_allowed() {
    if (assets::quarters_fit(assets::write_off_period(), assets::financial_year_start())) return true;
    alert(assets::kQuartersNeedQuarterYear);
    return false;
}

std::string first_period() {
    return period(static_cast<int>(assets::STMEM(assets::kStRok).num_or(0)),
                  std::atoi(assets::financial_year_start().c_str()));
}

std::string next_period(std::string_view rm, char frequency, std::string_view fin_start) {
    const int first = std::atoi(std::string(fin_start).c_str());
    const std::string closing = assets::begin_fin(rm, fin_start).substr(0, 4) + "BZ";
    if (frequency == 'R') return closing;
    if (frequency == 'K') {
        const int m = period_month(rm);
        const int next_month = m >= 10 ? 1 : (m - 1) / 3 * 3 + 4;
        const std::string next = period(m >= 10 ? year_of(rm) + 1 : year_of(rm), next_month);
        if (next_month == first || (m < first && next_month > first)) return closing;
        return next;
    }
    const std::string next = assets::NEXTRM(rm);
    return period_month(next) == first ? closing : next;
}

// For a financial year beginning in another month than January, the closing-balance state steps back to the
// first period of the close that ended the year: the quarter holding the year's last month, or the year's first
// month in yearly mode.
std::string previous_period(std::string_view rm, char frequency, std::string_view fin_start) {
    const bool closing = is_closing_balance(rm);
    if (frequency == 'R') return assets::begin_fin(rm, fin_start);
    if (frequency == 'K') {
        if (closing) {
            const std::string last = assets::end_fin(rm, fin_start);
            return period(year_of(last), (period_month(last) - 1) / 3 * 3 + 1);
        }
        const int m = period_month(rm);
        if (m <= 3) return period(year_of(rm) - 1, 10);
        return period(year_of(rm), (m - 1) / 3 * 3 - 2);
    }
    return closing ? assets::end_fin(rm, fin_start) : assets::PREVRM(rm);
}

std::string WYZNACZNOWY(std::string_view rm) {
    const WriteOffSettings s = WriteOffSettings::current();
    return next_period(rm, s.frequency, s.fin_start);
}

std::string WYZNACZSTARY(std::string_view rm) {
    const WriteOffSettings s = WriteOffSettings::current();
    return previous_period(rm, s.frequency, s.fin_start);
}

bool AKTJEDEN(std::string_view rm, bool liquidated) { return CardClose().run(rm, liquidated); }

void ZATWDOK(std::string_view nrinw, std::string_view rm, bool liquidated) {
    const std::string limit = liquidated ? std::string(rm) : assets::MAXRM(rm);
    const bool posting = assets::module_flag(assets::kStDekret);
    const int documents = area_of("DOKRUCH");
    dbf::select(documents);
    dbf::set_order(assets::kDocumentsByAsset);
    const std::string key = number_key(nrinw);
    for (dbf::seek(Value(key)); !dbf::eof() && text_field("NRINW") == key; dbf::skip()) {
        if (assets::DTORM(date_field("DATADOK")) > limit) break;  // in date order: the rest is later
        if (!blank(text_field("RRRRMM"))) continue;
        if (posting) {
            if (const int types = area_of("TYPYDOK")) {
                const std::string type = text_field("TYPDOK");
                dbf::AreaScope in(types);
                dbf::set_order(assets::kTypesByCode);
                const std::string symbol = dbf::seek(Value(type)) ? text_field("SYMBOP") : "";
                dbf::select(documents);
                run_posting(symbol);
            }
        }
        dbf::select(documents);
        dbf::put("RRRRMM", Value(std::string(rm)));
    }
    dbf::set_order(kDocumentsByPeriod);
}

using assets::period_shown;

// With the tables held (no other station can close now), whether the period the user confirmed is still the
// processing period of the file: another station may have closed or cancelled meanwhile. When not, the user
// is told and the cache follows the file.
bool period_unchanged(const std::string& confirmed) {
    assets::follow_other_stations();
    const std::string now = assets::current_period();
    if (now == confirmed) return true;
    alert(assets::period_changed_text("potwierdzony", confirmed, now) +
          ";Operacja przerwana, dane pozostały bez zmian.");
    return false;
}

// A close needs the opening balance approved and no closing balance made; otherwise the user is told why not.
bool close_allowed(const std::string& rm) {
    if (!quarters_allowed()) return false;
    if (!assets::module_flag(assets::kStBo)) {
        alert(kNoOpeningBalanceClose);
        return false;
    }
    if (is_closing_balance(rm)) {
        alert(kClosingBalance);
        return false;
    }
    return true;
}

namespace {

// False, with the cards named, when the close found cards without their yearly row: it is then given up.
bool stopped_without_year(const CardClose& card, const std::string& rm, const std::string& operation) {
    if (card.without_year().empty()) return true;
    alert(missing_years_text(fin_year(rm), card.without_year(), operation));
    return false;
}

}  // namespace

void AKTUALIZUJ() {
    if (!startup::may_use_function(startup::kWritingLevel)) return;
    const std::string rm = assets::current_period();
    if (!close_allowed(rm)) return;
    const bool posting = assets::module_flag(assets::kStDekret);
    bool saved = false;
    if (ask_continue("Naliczenie odpisów amortyzacyjnych;za " + period_words(rm), "ST_OK_AK")) {
        std::vector<int> tables{kWriteOffs, kDocuments, kYears, kCards};
        if (posting) tables.insert(tables.end(), {kVouchers, kLines});
        ExclusiveUnit unit;
        if (unit.open(tables, true)) {
            saved = unit.run_or_abandon([&] {
                if (!period_unchanged(rm)) return true;
                dbf::AreaScope documents(area_of("DOKRUCH"));
                dbf::set_order(kDocumentsByPeriod);
                const CardWalk walk;
                const long total = count_active_cards(walk, false);
                long done = 0;
                WriteOffAppends appends;
                CardClose card;
                each_active_card(walk, false, [&] {
                    progress("Naliczenie odpisów amortyzacyjnych", walk.card_text(), total, ++done);
                    const std::string nrinw = text_field(walk.nrinw);
                    if (card.run(rm, false)) ZATWDOK(nrinw, rm, false);
                });
                if (!stopped_without_year(card, rm, "Zamknięcie okresu")) return false;
                set_period(WYZNACZNOWY(rm));
                return true;
            }) && assets::current_period() != rm;
        }
    }
    reindex_vouchers(saved ? "Zamknięcie okresu " + period_shown(rm) + " zostało zapisane (okres przetwarzania: " +
                                 period_shown(assets::current_period()) + ")."
                           : "");
}

void AKTZLIKW() {
    if (!startup::may_use_function(startup::kWritingLevel)) return;
    const std::string rm = assets::current_period();
    if (!close_allowed(rm)) return;
    bool saved = false;
    if (ask_continue("Naliczenie odpisów amortyzacyjnych;dla środków zlikwidowanych", "ST_OK_ZAK")) {
        ExclusiveUnit unit;
        if (unit.open({kWriteOffs, kDocuments, kYears, kCards}, true)) {
            saved = unit.run_or_abandon([&] {
                dbf::AreaScope documents(area_of("DOKRUCH"));
                dbf::set_order(kDocumentsByPeriod);
                const CardWalk walk;
                const long total = count_active_cards(walk, true);
                long done = 0;
                WriteOffAppends appends;
                CardClose card;
                each_active_card(walk, true, [&] {
                    progress("Naliczenie odpisów amortyzacyjnych dla środków zlikw.",
                             walk.card_text() + walk.liquidation_text(), total, ++done);
                    const std::string nrinw = text_field(walk.nrinw);
                    const std::string lm = assets::DTORM(date_field(walk.datal));
                    if (card.run(lm, true)) ZATWDOK(nrinw, lm, true);
                });
                return stopped_without_year(card, rm, "Naliczenie odpisów dla środków zlikwidowanych");
            });
        }
    }
    reindex_vouchers(saved ? "Naliczenie odpisów dla środków zlikwidowanych zostało zapisane." : "");
}

void show_close_progress(const std::string& title, const std::string& text, long total, long done) {
    progress(title, text, total, done);
}

void store_period(const std::string& rm) { set_period(rm); }

int year_of(std::string_view rm) { return std::atoi(std::string(rm.substr(0, 4)).c_str()); }
std::string fin_year(std::string_view rm) { return assets::BEGINFIN(rm).substr(0, 4); }

bool ask_continue(const std::string& text, std::string_view help) {
    return startup::ask(text, {"Rezygnacja", "Kontynuuj"}, help) == 2;
}

void set_close_progress(CloseProgress progress) {
    progress_shown() = std::move(progress);
}

void register_period_close_functions() {
    register_function("AKTUALIZUJ", &AKTUALIZUJ);
    register_function("AKTZLIKW", &AKTZLIKW);
    register_function("ANULUJ", &ANULUJ);
    register_function("ANULZLIKW", &ANULZLIKW);
    register_function("WYZNACZNOWY", &WYZNACZNOWY);
    register_function("WYZNACZSTARY", &WYZNACZSTARY, Trust::User);  // pure: posting algorithms may call it
    register_function("AKTJEDEN", &AKTJEDEN);
    register_function("ZATWDOK", &ZATWDOK);
    register_function("ANULUJJEDEN", &ANULUJJEDEN);
    register_function("ODTWDOK", &ODTWDOK);
    registry().add("CLEARAUTO", [](Args a) {
        if (arg(a, 0).is_text()) CLEARAUTO(arg(a, 0).text());
        return Value();
    });
}

}  // namespace vk::depreciation
