/*
 * Keeps the turnover and balance fields of cash and bank reports in step with their documents.
 * RK1FIND and WYRAMODIFY book an amount on a report and carry it into the opening balance of each
 * later report of the desk. Both lock all those reports first and then write inside
 * tables::write_as_unit; DOKADD adds a document and books it through one of them. MAXMINDOKDATE
 * and LICZOBROTY walk the current report's documents by desk, year and identifier, while
 * UST_FILTR, KAS_STPOZ and OK_DO_RAP tie a document to its report or decree lines. The registered
 * hook runs after each report record commit in RK1FIND and WYRAMODIFY.
 */
#include "bank/cash_reports.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "bank/finance_documents.h"
#include "bank/cash_desks.h"
#include "bank/internal/table_in_use.h"
#include "bank/rate_lookup.h"
#include "bank/rates.h"
#include "platform/calls/adapt.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "startup/alert_by_name.h"
#include "startup/helpers.h"
#include "startup/users.h"
#include "tables/change_register.h"
#include "tables/locks.h"
#include "tables/write_journal.h"

namespace vk::bank {

namespace {

using dbf::text_field;
using dbf::blank_field;

// A report identifier is the three-character desk code followed by its number within the year.
constexpr size_t kDeskWidth = 3;
// Numbers are written with three digits, so a report after number 999 is refused.
constexpr int kLastReportNumber = 999;

// Set by set_report_write_hook; while empty, no call is made.
std::function<void()>& write_hook() {
    static std::function<void()> hook;
    return hook;
}

void report_written() {
    if (write_hook()) write_hook()();
}

// Cut or padded with spaces to three characters: "A" gives "A  ".
std::string desk_code(const std::string& desk) {
    std::string code = desk.substr(0, std::min(kDeskWidth, desk.size()));
    code.resize(kDeskWidth, ' ');
    return code;
}

// The first four characters of the date's dtos text, compared as the year throughout the file.
std::string year_of(Date d) {
    return d.dtos().substr(0, 4);
}

double amount_of(const char* field) {
    return dbf::get(field).num_or(0);
}

void add_to(const char* field, double by) {
    // Rounds after each addition so repeated bookings keep two decimals.
    dbf::put(field, Value::number(startup::XROUND(amount_of(field) + by, 2), 2));
}

// The order and record of an area, put back at the end of a scope.
class Position {
  public:
    explicit Position(int area) : area_(area) {
        dbf::AreaScope a(area_);
        order_ = dbf::order();
        record_ = dbf::recno();
    }
    // A saved record of 0 is not gone to; the order is still put back.
    ~Position() {
        dbf::AreaScope a(area_);
        dbf::set_order(order_);
        if (record_ > 0) dbf::go_to(record_);
    }
    Position(const Position&) = delete;
    Position& operator=(const Position&) = delete;

  private:
    int area_;
    int order_ = 0;
    uint32_t record_ = 0;
};

// Moves to the last record before the soft-seek position of `key` (nothing when there is none).
bool last_before(const std::string& key) {
    // A soft seek lands on the first key not below `key`. From there, the record before it is the
    // last record when at end of file, and otherwise the record one step back.
    dbf::seek(Value(key), true);
    if (dbf::eof())
        dbf::go_bottom();
    else
        dbf::skip(-1);
    // False when stepping back leaves the file, meaning no record lies before the key.
    return !dbf::bof() && !dbf::eof();
}

// The current report's documents (documents table, order 7) walked while `same` holds for each.
template <class Each>
void walk_report_documents(const std::string& ident, Date from, Each each) {
    // Leaves the documents area positioned where the walk stopped; MAXMINDOKDATE and OBROTY wrap
    // calls in Position to restore it.
    const int documents = dbf::area_of("DOBR");
    if (documents <= 0) return;
    dbf::AreaScope a(documents);
    const std::string desk = ident.substr(0, std::min(kDeskWidth, ident.size()));
    const std::string number = ident.size() > kDeskWidth ? ident.substr(kDeskWidth) : std::string();
    const std::string year = year_of(from);
    dbf::set_order(7);
    dbf::seek(Value(desk + year + number), true);
    for (; !dbf::eof(); dbf::skip()) {
        const std::string id = text_field("IDENT");
        // Stops at the first document of another report, or of a year other than the report's
        // starting year.
        if (id != ident || year_of(dbf::get("DATA").date_or()) != year) break;
        each();
    }
}

}  // namespace

void set_report_write_hook(std::function<void()> hook) {
    write_hook() = std::move(hook);
}

DocumentDates MAXMINDOKDATE() {
    // Starts with the report's ODDATY as earliest. Each document may pull earliest back or set a
    // later latest, and latest_record keeps the first record holding the latest date. With no
    // documents, latest stays empty; an empty document date never moves earliest.
    DocumentDates out;
    const int reports = dbf::area_of("RKASOWY");
    if (reports <= 0) return out;
    std::string ident;
    {
        dbf::AreaScope a(reports);
        ident = text_field("IDENT");
        out.earliest = dbf::get("ODDATY").date_or();
    }
    const int documents = dbf::area_of("DOBR");
    if (documents <= 0) return out;
    Position keep(documents);
    walk_report_documents(ident, out.earliest, [&] {
        const Date d = dbf::get("DATA").date_or();
        if (out.latest.empty() || d > out.latest) {
            out.latest = d;
            out.latest_record = dbf::recno();
        }
        if (out.earliest.empty() || (!d.empty() && d < out.earliest)) out.earliest = d;
    });
    return out;
}

void SETKURSWYPL() {
    const int reports = dbf::area_of("RKASOWY");
    if (reports <= 0) return;
    // Selects the reports area because SETRKKURS reads the current area's fields.
    dbf::AreaScope a(reports);
    dbf::put("KURS_WYPL", Value::number(SETRKKURS(), 8));
}

bool RK1FIND(const std::string& desk, Date date, std::string& ident, bool debit, double amount, bool monthly) {
    const int reports = dbf::area_of("RKASOWY");
    if (reports <= 0) return false;
    dbf::AreaScope keep(reports);
    const int order = dbf::order();
    const std::string code = desk_code(desk);
    // A monthly report starts on the month's first day, and the year of the search comes from that
    // start.
    const Date start = monthly ? startup::BEGINMONTH(date) : date;
    const std::string year = year_of(start);

    // Every report of the desk from the start on, locked before any balance changes.
    std::vector<uint32_t> locked;
    auto release = [&] {
        for (uint32_t r : locked) dbf::unlock_record(r);
        dbf::set_order(order);
    };
    // Walks the desk's reports from the key of year, desk and start date onward, for as long as
    // the desk code matches.
    dbf::set_order(2);
    for (dbf::seek(Value(year + code + start.dtos()), true); !dbf::eof() && text_field("IDENT").substr(0, kDeskWidth) == code;
         dbf::skip()) {
        // Any report that cannot be locked ends the call, with every lock taken so far released.
        if (!tables::LOCKREC(false, false, true)) {
            release();
            return false;
        }
        locked.push_back(dbf::recno());
    }
    std::optional<size_t> used;
    // Searches backward from the last locked report for one of the same year starting on or before
    // `start`. Any closed report met on the way, the found one included, refuses the booking.
    for (size_t i = locked.size(); i-- > 0;) {
        dbf::go_to(locked[i]);
        if (!blank_field("UZ_ZAMYK")) {
            release();
            return false;
        }
        const Date from = dbf::get("ODDATY").date_or();
        if (year_of(from) == year && from <= start) {
            used = i;
            break;
        }
    }

    // A new report: the desk's next number this year, the closing balances of the report before it.
    int number = 0;
    double opening = 0, opening_zl = 0;
    // No such report: a new one is numbered after the desk's last report of the year. Example: a
    // last identifier ending "017" gives 18, written as "018".
    if (!used) {
        dbf::set_order(1);
        number = 1;
        // Seeking year and desk followed by the highest byte lands after every key with that
        // prefix, so the record before it is the desk's last report when there is one. The checks
        // reject a record of another desk or year.
        if (last_before(year + code + "\xFF") && text_field("IDENT").substr(0, kDeskWidth) == code &&
            year_of(dbf::get("ODDATY").date_or()) == year)
            number = static_cast<int>(std::lround(text::val(text_field("IDENT").substr(kDeskWidth)))) + 1;
        if (number > kLastReportNumber) {
            release();
            return false;
        }
        dbf::set_order(2);
        // The desk's report just before `start` opens the new one with its closing balances,
        // whatever its year.
        if (last_before(year + code + start.dtos()) && text_field("IDENT").substr(0, kDeskWidth) == code) {
            opening = amount_of("BILANS") + amount_of("WINIEN") - amount_of("MA");
            opening_zl = amount_of("BILANSS") + amount_of("WINIENS") - amount_of("MAS");
        }
    }

    // For an existing report, the later reports are those locked after it. For a new report, every
    // locked report starts after `start` and receives the amount.
    uint32_t report = used ? locked[*used] : 0;
    const size_t later_from = used ? *used + 1 : 0;
    const bool written = tables::write_as_unit({reports}, [&] {
        if (!used) {
            if (!tables::ADDRECALL(false, true)) return false;
            report = dbf::recno();
            // Added to `locked` so release() unlocks it, and excluded from the loop of later
            // reports by later_end.
            locked.push_back(report);
            char digits[8];
            std::snprintf(digits, sizeof digits, "%03d", number);
            dbf::put("IDENT", Value(code + digits));
            dbf::put("ODDATY", Value(start));
            // MAXMINDOKDATE reads the IDENT and ODDATY just put on the new record.
            const Date latest = MAXMINDOKDATE().latest;
            dbf::put("DODATY", Value(latest > date ? latest : date));
            dbf::put("BILANS", Value::number(startup::XROUND(opening, 2), 2));
            dbf::put("BILANSS", Value::number(startup::XROUND(opening_zl, 2), 2));
        }
        dbf::go_to(report);
        // The booking goes to WINIEN for debit and MA for credit. Each later report's opening
        // BILANS moves by the same signed amount, since it carries the closing balance of the
        // report before it.
        add_to(debit ? "WINIEN" : "MA", amount);
        dbf::commit();
        report_written();
        const size_t later_end = used ? locked.size() : locked.size() - 1;
        for (size_t i = later_from; i < later_end; ++i) {
            dbf::go_to(locked[i]);
            add_to("BILANS", debit ? amount : -amount);
            dbf::commit();
            report_written();
        }
        return true;
    });
    // Locks and order are released whatever the outcome; the record is left on the booked report
    // so its IDENT can be read.
    release();
    if (report > 0) dbf::go_to(report);
    if (!written) return false;
    ident = text_field("IDENT");
    return true;
}

bool WYRAMODIFY(bool bank, const Value& debit, Date date, double old_value, double new_value, double old_rate,
                double new_rate, std::string& message, bool even_closed) {
    const int reports = dbf::area_of("RKASOWY");
    if (reports <= 0) return false;
    dbf::AreaScope keep(reports);
    const std::string word = bank ? "wyciąg" : "raport";
    const std::string head = "Operacja niewykonywalna, ponieważ aktualny;" + word;
    // Refusals come first, each with its own message: a booked report always, a closed one unless
    // even_closed, and a nil or non-logical side.
    if (!blank_field("UZ_KSIE")) {
        message = head + " jest zaksięgowany !";
        return false;
    }
    if (!blank_field("UZ_ZAMYK") && !even_closed) {
        message = head + " jest zamknięty !";
        return false;
    }
    if (debit.is_nil()) {
        message = "Nierozpoznany dokument!";
        return false;
    }
    if (!debit.is_logical()) {
        message = "Błędny typ parametru";
        return false;
    }
    const bool on_debit = debit.logical();
    const int order = dbf::order();
    const uint32_t current = dbf::recno();

    // The current report and every later one of the desk, each waited for as long as the user wants.
    const std::string question = "Aktualny lub jeden z kolejnych " + word + "ów;" +
                                 "jest aktualnie używany z innego stanowiska.;" + "Kontynuować próbę zablokowania " +
                                 word + "u,;" + "czy zrezygnować - rezygnacja spowoduje,;" +
                                 "przerwanie wykonywanej operacji.";
    // Tries the current record's lock within the wait budget, asking after each timeout; only the
    // alert's first choice keeps trying.
    auto lock_waiting = [&] {
        for (;;) {
            if (tables::LOOPTIMEOUTED([] { return dbf::rlock(true); },
                                      "Proszę czekać na dostęp do zbioru " + word + "ów ...",
                                      tables::wait_budget("PRNTF"), false, {}))
                return true;
            if (startup::alert(question, {"Kontynuacja", "Rezygnacja"}) != 1) return false;
        }
    };
    // A lock the caller already held on the current report is never released here.
    const bool held_before = dbf::is_locked();
    std::vector<uint32_t> later;
    auto release = [&](bool current_too) {
        for (uint32_t r : later) dbf::unlock_record(r);
        if (current_too && !held_before) dbf::unlock_record(current);
        dbf::set_order(order);
        dbf::go_to(current);
    };
    bool locked = lock_waiting();
    if (locked) {
        const std::string ident = text_field("IDENT");
        const std::string code = ident.substr(0, std::min(kDeskWidth, ident.size()));
        dbf::set_order(4);
        // Order 4 is sought at the current report's desk, starting year and number. The loop skips
        // past it and locks every further record of the desk.
        dbf::seek(Value(code + year_of(dbf::get("ODDATY").date_or()) + ident.substr(std::min(kDeskWidth, ident.size()))));
        for (dbf::skip(); locked && !dbf::eof() && text_field("IDENT").substr(0, kDeskWidth) == code; dbf::skip()) {
            if (dbf::recno() == current) continue;
            locked = lock_waiting();
            if (locked) later.push_back(dbf::recno());
        }
    }
    // Failing to lock any report releases all of them, the current one too unless it was held
    // before.
    if (!locked) {
        release(true);
        message = "Błąd blokady " + word + "ów!";
        return false;
    }

    // The system currency is MOBWALSYST when that is text, else "ZLN".
    double system_rate = 1;
    const Value* system = vars().find("MOBWALSYST");
    // A system currency's rate of 0 answers as a missing one.
    if (!KURSPOBIERZ(system_rate, system && system->is_text() ? system->text() : std::string("ZLN"), date) ||
        system_rate == 0)
        system_rate = 1;
    // Only the differences are booked. Example: a value changed from 100.00 to 120.50 adds 20.50
    // to the side's turnover. change_zl is the difference of the two values passed through
    // KURS_KURS with their own rates.
    const double change = startup::XROUND(new_value - old_value, 2);
    const double change_zl =
        startup::XROUND(*KURS_KURS(new_value, Value::number(new_rate, 8), Value::number(system_rate, 8)) -
                            *KURS_KURS(old_value, Value::number(old_rate, 8), Value::number(system_rate, 8)),
                        2);
    const bool written = tables::write_as_unit({reports}, [&] {
        dbf::go_to(current);
        add_to(on_debit ? "WINIEN" : "MA", change);
        add_to(on_debit ? "WINIENS" : "MAS", change_zl);
        const DocumentDates dates = MAXMINDOKDATE();
        // DODATY becomes the booking date when the report has no documents or the date is later
        // than the latest one. ODDATY moves back only for a date before both itself and every
        // document.
        dbf::put("DODATY", Value(dates.latest_record == 0 || date > dates.latest ? date : dates.latest));
        if (!dates.earliest.empty() && date < dates.earliest) dbf::put("ODDATY", Value(date));
        // The payout rate is recomputed from the new balances of each report written.
        SETKURSWYPL();
        dbf::commit();
        report_written();
        for (uint32_t r : later) {
            dbf::go_to(r);
            add_to("BILANS", on_debit ? change : -change);
            add_to("BILANSS", on_debit ? change_zl : -change_zl);
            SETKURSWYPL();
            dbf::commit();
            report_written();
        }
        return true;
    });
    // The later reports are unlocked, while the current report's lock is kept.
    release(false);
    return written;
}

Turnovers LICZOBROTY(bool from_documents, Date* last_date) {
    Turnovers t;
    const int reports = dbf::area_of("RKASOWY");
    if (reports <= 0) return t;
    std::string ident;
    Date from;
    {
        dbf::AreaScope a(reports);
        if (!from_documents) {
            // The stored turnovers are returned unrounded, and last_date is left untouched.
            t = {amount_of("WINIEN"), amount_of("MA"), amount_of("WINIENS"), amount_of("MAS")};
            return t;
        }
        ident = text_field("IDENT");
        from = dbf::get("ODDATY").date_or();
    }
    walk_report_documents(ident, from, [&] {
        // Each document that DO_STRONA places on a side adds its absolute value, and its złoty
        // value at its own KURS, to that side. last_date ends as the date of the last document
        // walked, whether counted or not.
        const double value = amount_of("WARTOSC");
        const auto side = DO_STRONA(text_field("RODZAJ"), value);
        if (last_date) *last_date = dbf::get("DATA").date_or();
        if (!side) return;
        const double zl = *KURS_KURS(std::fabs(value), dbf::get("KURS"), Value(1));
        (*side ? t.debit : t.credit) += std::fabs(value);
        (*side ? t.debit_zl : t.credit_zl) += zl;
    });
    for (double* x : {&t.debit, &t.credit, &t.debit_zl, &t.credit_zl}) *x = startup::XROUND(*x, 2);
    return t;
}

Turnovers OBROTY(bool from_documents, Date* last_date) {
    // The Position objects restore both areas' order and record after LICZOBROTY's result is
    // taken.
    std::optional<Position> reports, documents;
    if (const int area = dbf::area_of("RKASOWY"); area > 0) reports.emplace(area);
    if (const int area = dbf::area_of("DOBR"); area > 0) documents.emplace(area);
    return LICZOBROTY(from_documents, last_date);
}

// Builds the decree key of the current document: the kind letter, the document's year, its IDENT
// and RAPORTLP as six characters. It is "M" alone when the desk is neither kind or the documents
// area is missing.
std::string UST_FILTR() {
    const int documents = dbf::area_of("DOBR");
    if (documents <= 0) return "M";
    std::string ident, year, position;
    {
        dbf::AreaScope a(documents);
        ident = text_field("IDENT");
        year = year_of(dbf::get("DATA").date_or());
        position = text::str(amount_of("RAPORTLP"), 6, 0);
    }
    const std::string desk = desk_code(ident);
    std::string kind = "M";
    {
        TableInUse desks(kDeskTable, "KA", "H", 1);
        if (desks.ok()) {
            // The bank key is tried first here, the reverse of WALUTAKASY.
            if (dbf::seek(Value("B" + desk)))
                kind = "B";
            else if (dbf::seek(Value("K" + desk)))
                kind = "K";
        }
    }
    if (kind == "M") return kind;
    return kind + year + ident + position;
}

bool KAS_STPOZ() {
    const std::string key = UST_FILTR();
    // A desk neither a bank account nor a cash desk names no decree lines of its own.
    if (key == "M") return false;
    const int decrees = dbf::area_of("DEKR");
    if (decrees <= 0) return false;
    dbf::AreaScope a(decrees);
    Position keep(decrees);
    // The whole decrees file is locked before deleting and unlocked afterward, whatever the
    // outcome.
    if (!tables::LOCKFILE()) return false;
    dbf::set_order(1);
    // The document's lines and their records of changes: one unit.
    const bool deleted = tables::write_records_whole(decrees, [&] {
        // Each pass seeks the first remaining line with the key, records the change, runs CZYSCREK
        // and deletes the line, until none is found.
        while (dbf::seek(Value(key))) {
            tables::REJZMIA_ZAP(Value(), "K");
            tables::CZYSCREK();
            dbf::delete_record();
            dbf::commit();
        }
        return true;
    });
    dbf::select(decrees);
    dbf::unlock();
    return deleted;
}

// True for a missing documents area, for a kind outside kCashKinds, and for a document whose
// report is not found. Otherwise the report must be neither booked nor closed; if the reports
// table cannot be opened, the answer is false.
bool OK_DO_RAP() {
    const int documents = dbf::area_of("DOBR");
    if (documents <= 0) return true;
    std::string kind, key;
    {
        dbf::AreaScope a(documents);
        kind = text_field("RODZAJ");
        key = year_of(dbf::get("DATA").date_or()) + text_field("IDENT");
    }
    if (!kind_in(kind, kCashKinds)) return true;
    TableInUse reports(kCashReportTable, "RKASOWY", "H", 1);
    if (!reports.ok()) return false;
    return !dbf::seek(Value(key)) || (blank_field("UZ_KSIE") && blank_field("UZ_ZAMYK"));
}

namespace {

// DOKADD: a cash or bank document, booked on its report.
Value dokadd(Args a) {
    // Arguments by position: 0 number, 1 client, 2 kind, 3 date, 4 desk, 5 and 6 texts, 7 value, 8
    // currency, 9 rate, 10 position, 11 bank flag, 12 report number, 13 to 15 accounts, 16 payment
    // date, 17 VAT.
    const std::string kind = arg(a, 2).text_or();
    const double value = arg(a, 7).num_or();
    const Date date = arg(a, 3).date_or();
    const auto side = DO_STRONA(kind, value);
    if (!kind_in(kind, kCashKinds) || !side) return Value(false);
    const int documents = dbf::area_of("DOBR");
    if (documents <= 0) return Value(false);
    dbf::AreaScope keep(documents);
    std::string message;
    bool booked = false;
    // The document with its identifier, its booking on the report and its record of changes: one unit.
    const bool written = tables::write_records_whole(documents, [&] {
        if (!DO_NEW(true)) return false;
        const uint32_t record = dbf::recno();
        const Value number = arg(a, 0);
        dbf::put("DOKUMENT", number);
        dbf::put("ORYGINAL", number);
        for (const char* field : {"ORYGDATA", "DATA", "TERMIN"}) dbf::put(field, Value(date));
        dbf::put("KLIENT", arg(a, 1));
        dbf::put("RODZAJ", Value(kind));
        dbf::put("TRESC", arg(a, 5));
        dbf::put("NAZWA", arg(a, 6));
        dbf::put("WARTOSC", Value::number(value, 2));
        dbf::put("WALUTA", arg(a, 8));
        dbf::put("KURS", Value::number(arg(a, 9).num_or(), 8));
        dbf::put("UZ_ZMIANA", Value(startup::USER_STR()));
        dbf::put("DAT_ZMIANA", Value(Date::today()));
        const char* accounts[] = {"RODZOP", "KONTO_P", "KONTO_4"};
        for (size_t i = 0; i < 3; ++i)
            dbf::put(accounts[i], Value(arg(a, 13 + i).is_text() ? arg(a, 13 + i).text() : ""));
        dbf::put("DATA_WPL", Value(arg(a, 16).is_date() ? arg(a, 16).date() : Date::today()));
        dbf::put("DOKIDZAL", Value(kNoIdentifier));
        dbf::put("NDOKIDZAL", Value::number(KONWERTID(kNoIdentifier), 0));
        if (arg(a, 17).is_number()) dbf::put("VAT", Value::number(arg(a, 17).num(), 2));

        const std::string desk = desk_code(arg(a, 4).text_or());
        const Value report_number = arg(a, 12);
        std::string ident;
        // With a report number, that number is padded with zeros (7 gives "007") to form the
        // ident. WYRAMODIFY then books on the reports area's current record as a change from 0.
        if (report_number.is_text() || report_number.is_number()) {
            std::string n =
                report_number.is_number() ? text::str(report_number.num(), 3, 0) : report_number.text();
            for (char& c : n)
                if (c == ' ') c = '0';
            ident = desk + n;
            booked = WYRAMODIFY(arg(a, 11).logical_or(false), Value(*side), date, 0, value, 0, arg(a, 9).num_or(),
                                message);
        } else {
            // Without one, RK1FIND finds or creates the desk's report for the date and sets
            // `ident`.
            booked = RK1FIND(desk, date, ident, *side, value, false);
        }
        // Booking moves other areas, so the new document is selected and gone to again.
        dbf::select(documents);
        dbf::go_to(record);
        if (booked) {
            // Without a given position, the document goes after the last document of the same year
            // and report, or first. Example: a last RAPORTLP of 12 gives 13.
            double position = arg(a, 10).num_or();
            if (!arg(a, 10).is_number()) {
                const int order = dbf::order();
                dbf::set_order(4);
                const std::string key = year_of(date) + ident;
                position = last_before(key + "\xFF") && year_of(dbf::get("DATA").date_or()) + text_field("IDENT") == key
                               ? amount_of("RAPORTLP") + 1
                               : 1;
                dbf::set_order(order);
                dbf::go_to(record);
            }
            dbf::put("IDENT", Value(ident));
            dbf::put("RAPORTLP", Value::number(position, 0));
        } else {
            // A refused booking deletes the new document within the same unit, marking it with
            // kNoIdentifier first.
            tables::CZYSCREK();
            dbf::put("DOKID", Value(kNoIdentifier));
            dbf::delete_record();
        }
        tables::REJZMIA_ZAP(Value(), "D");
        dbf::commit();
        return true;
    });
    dbf::select(documents);
    dbf::unlock();
    // RK1FIND gives no message, so its failure shows the general text.
    if (written && !booked)
        startup::alert(message.empty() ? "Błąd podczas wyszukiwania raportu kasowego" : message);
    return Value(written && booked);
}

Value turnovers_value(const Turnovers& t) {
    return Value::make_array({Value::number(t.debit, 2), Value::number(t.credit, 2), Value::number(t.debit_zl, 2),
                              Value::number(t.credit_zl, 2)});
}

}  // namespace

void register_cash_report_functions() {
    register_function(
        "RK1FIND", +[](std::string desk, Date date, Value& ident, bool debit, double amount, bool monthly) {
            // The ident is written back only on success, and WYRAMODIFY's message only on failure.
            std::string found = ident.text_or();
            const bool ok = RK1FIND(desk, date, found, debit, amount, monthly);
            if (ok) ident = Value(found);
            return ok;
        });
    register_function(
        "WYRAMODIFY", +[](bool bank, Value debit, Date date, double old_value, double new_value, double old_rate,
                          double new_rate, Value& message, bool even_closed) {
            std::string text;
            const bool ok = WYRAMODIFY(bank, debit, date, old_value, new_value, old_rate, new_rate, text, even_closed);
            if (!ok) message = Value(text);
            return ok;
        });
    register_function("SETKURSWYPL", &SETKURSWYPL);
    register_function(
        "MAXMINDOKDATE", +[](Value& latest_record) {
            const DocumentDates d = MAXMINDOKDATE();
            // The latest document's record goes back through the argument, and the dates are
            // returned as {earliest, latest}.
            latest_record = Value(static_cast<double>(d.latest_record));
            return Value::make_array({Value(d.earliest), Value(d.latest)});
        });
    register_function(
        "LICZOBROTY", +[](Value, bool from_documents, Value& last_date) {
            Date last = last_date.date_or();
            const Value out = turnovers_value(LICZOBROTY(from_documents, &last));
            last_date = Value(last);
            return out;
        });
    register_function(
        "OBROTY", +[](Value, bool from_documents, Value& last_date) {
            Date last = last_date.date_or();
            const Value out = turnovers_value(OBROTY(from_documents, &last));
            last_date = Value(last);
            return out;
        });
    register_function("UST_FILTR", &UST_FILTR);
    register_function("KAS_STPOZ", &KAS_STPOZ);
    register_function("OK_DO_RAP", &OK_DO_RAP);
    registry().add("DOKADD", &dokadd);
}

}  // namespace vk::bank
