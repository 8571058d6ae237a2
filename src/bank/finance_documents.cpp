/*
 * Keeps the finance documents and their payments. It sorts document kinds into sides and hands out
 * unique document identifiers from the identifier table. It adds settlement documents and interest
 * notes, books payments against a pair of documents, and checks or rebuilds the identifier table
 * against the documents. Most functions work on areas already open under DOBR, DZAP and IDOBR,
 * give up when one is missing, and put back the selected area, order and record they found. A new
 * document takes its identifier through take_identifier, then its record through DO_NEW, and is
 * written whole or not at all.
 */
#include "bank/finance_documents.h"

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "bank/cash_reports.h"
#include "bank/document_kinds.h"
#include "bank/internal/table_in_use.h"
#include "bank/rates.h"
#include "platform/calls/adapt.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/text/picture.h"
#include "platform/vars/variables.h"
#include "screen/form_reader.h"
#include "startup/alert_by_name.h"
#include "startup/helpers.h"
#include "startup/users.h"
#include "tables/catalogue.h"
#include "tables/change_register.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::bank {

namespace {

// Side lists of DO_STRONA, DO_RSTRONA and DO_AKTSTRONA before the user-defined kinds of that side.
constexpr const char* kDebitSide = "FU.FO.DO.KD.KP.IP.PO.NO.AM.BM.FP.RF.PD.PW.SO.VOBM";
constexpr const char* kCreditSide = "FA.KF.KW.IW.PP.NW.AW.BW.FW.RD.PF.PM.SP.VPBW";
constexpr const char* kDebitSideR = "FU.FO.DO.KD.KP.IP.PO.NO.AM.BM.FP.RF.PD.PW.SO.VO";
constexpr const char* kCreditSideR = "FA.KF.KW.IW.PP.NW.AW.BW.FW.RD.PF.PM.SP.VP";
constexpr const char* kDebitSideA = "FU.FO.DO.KD.KP.IP.PO.NO.FP.RF";
constexpr const char* kCreditSideA = "FA.KF.KW.IW.PP.NW.FW.RD";

// Nil stands for a kind on neither side.
Value side_value(std::optional<bool> side) {
    return side ? Value(*side) : Value();
}

// The credit list is tried first, so a kind found in both lists counts as credit (true).
std::optional<bool> credit_or_debit(const std::string& kind, const std::string& credit, const std::string& debit) {
    if (kind_in(kind, credit)) return true;
    if (kind_in(kind, debit)) return false;
    return std::nullopt;
}

bool is_blank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Counts the identifier up by one as five characters in base 128, with the last character lowest.
// Each step skips codes 32, 34 and 39 (blank, double and single quote), and one past 127 wraps to
// 0 and carries left. Example: a last character of code 31 becomes 33. Shorter identifiers are
// padded with zero bytes and longer ones cut to five.
std::string next_once(std::string id) {
    id.resize(5, '\0');
    bool carry = true;
    for (int i = 4; i >= 0 && carry; --i) {
        int code = static_cast<unsigned char>(id[static_cast<size_t>(i)]) + 1;
        if (code == 32 || code == 34 || code == 39) ++code;
        carry = code > 127;
        if (carry) code = 0;
        id[static_cast<size_t>(i)] = static_cast<char>(code);
    }
    return id;
}

// The identifier table for a scope: the area where it is open, else opened here (shared) and closed again.
class IdentifierTable {
  public:
    // An area already open under IDOBR is used as it stands and never closed here; the destructor
    // closes only a table this object opened.
    IdentifierTable() {
        area_ = dbf::area_of("IDOBR");
        if (area_ > 0) return;
        if (!tables::KORAOPEN(kIdentifierTable, {}, "H")) return;
        area_ = dbf::area_of("IDOBR");
        opened_ = area_ > 0;
    }
    ~IdentifierTable() {
        if (opened_) tables::KORACLOSE(kIdentifierTable);
    }
    IdentifierTable(const IdentifierTable&) = delete;
    IdentifierTable& operator=(const IdentifierTable&) = delete;
    int area() const { return area_; }

  private:
    int area_ = 0;
    bool opened_ = false;
};

// Takes the next identifier in the identifier table (its area selected): a new record sorting first, then the
// highest record locked before its identifier is used, and any newly highest one locked in turn.
std::optional<std::string> take_identifier() {
    // One station at a time: two stations each holding their new record while waiting for the other's would
    // wait for each other until one gives up.
    const tables::AppendHold one_at_a_time(dbf::select());
    // Without the hold no identifier is given, and the caller appends no document.
    if (!one_at_a_time.held()) return std::nullopt;
    // Order 1 sorts by identifier, so the bottom record carries the highest identifier in use.
    dbf::set_order(1);
    if (!tables::ADDRECALL(false, true)) return std::nullopt;
    dbf::put("DOKID", Value(kNoIdentifier));
    dbf::commit();
    const uint32_t mine = dbf::recno();
    std::set<uint32_t> held;
    auto release = [&] {
        for (uint32_t r : held) dbf::unlock_record(r);
        dbf::unlock_record(mine);
    };
    std::string id;
    // Each pass locks the current highest record, and if a station appended a higher one
    // meanwhile, the next pass finds and locks that one too. Only when the bottom record is one
    // already locked here is its identifier final.
    for (;;) {
        dbf::go_bottom();
        const uint32_t last = dbf::recno();
        // No other record exists, so the first identifier after the placeholder is used.
        if (dbf::eof() || last == mine) {
            id = NEXTDOKID(kNoIdentifier);
            break;
        }
        if (held.count(last)) {
            id = NEXTDOKID(dbf::get("DOKID").text_or());
            break;
        }
        // A refused lock means another station holds the highest record. The placeholder is
        // emptied and deleted so no unnamed record stays behind, and every lock taken is released.
        if (!tables::LOCKREC(false, false, true)) {
            dbf::go_to(mine);
            tables::CZYSCREK();
            dbf::put("DOKID", Value(kNoIdentifier));
            dbf::delete_record();
            dbf::commit();
            release();
            return std::nullopt;
        }
        held.insert(last);
    }
    // The identifier is written before the locks are released, so no other station can read the
    // same highest identifier and derive the same next one.
    dbf::go_to(mine);
    dbf::put("DOKID", Value(id));
    dbf::commit();
    release();
    return id;
}

std::string text_or_empty(const Value& v) {
    return v.is_text() ? v.text() : std::string();
}

Date date_or_empty(const Value& v) {
    return v.is_date() ? v.date() : Date();
}

// A non-text argument writes `otherwise`, which is an empty text by default.
void put_text_if(const char* field, const Value& v, const std::string& otherwise = {}) {
    dbf::put(field, Value(v.is_text() ? v.text() : otherwise));
}

void stamp_user() {
    dbf::put("UZ_ZMIANA", Value(startup::USER_STR()));
    dbf::put("DAT_ZMIANA", Value(Date::today()));
}

// A missing relation writes kNoIdentifier; NDOKIDZAL gets the same identifier turned into a number
// by KONWERTID.
void put_related(const Value& id) {
    const std::string related = id.is_text() ? id.text() : kNoIdentifier;
    dbf::put("DOKIDZAL", Value(related));
    dbf::put("NDOKIDZAL", Value::number(KONWERTID(related), 0));
}

// The new document ends: its addition in the change register, written and released.
void finish_new_document(bool registered) {
    // Only DOFADD passes true; interest notes are not logged in the change register.
    if (registered) tables::REJZMIA_ZAP(Value(), "D");
    dbf::commit();
    dbf::unlock();
}

// A missing variable counts as false.
bool logical_setting(const char* name) {
    const Value* v = vars().find(name);
    return v && v->logical_or(false);
}

// DOFADD: a settlement document.
Value dofadd(Args a) {
    // Arguments by position: 0 ident, 1 document number, 2 and 3 client and second client, 4 kind,
    // 5 date, 6 due date, 7 value, 8 currency, 9 rate, 10 and 11 original number and date, 12
    // text, then accounts, related identifier, contract, order, R_ODS, NIP, VAT and split VAT.
    const std::string kind = text_or_empty(arg(a, 4));
    const double value = arg(a, 7).num_or();
    // Refused when the kind is no settlement kind or DO_STRONA puts it on no side.
    if (!kind_in(kind, kSettlementKinds) || !DO_STRONA(kind, value)) return Value(false);
    const int area = dbf::area_of("DOBR");
    if (area <= 0) return Value(false);
    dbf::AreaScope keep(dbf::select());
    const std::string client = text_or_empty(arg(a, 2));
    const std::string client2 = text_or_empty(arg(a, 3));
    // The payer pays for another client's invoice when the other is a known client.
    const bool payer = !logical_setting("MOBNAKL") && (kind == "FA" || kind == "KF" || kind == "FW") &&
                       SEEKINKL(client2.substr(0, std::min<size_t>(15, client2.size())));
    // SEEKINKL may have changed the selected area, so the documents area is selected again before
    // DO_NEW.
    dbf::select(area);
    // The document, filled, and its addition in the change register: whole or none.
    return Value(tables::write_records_whole(area, [&] {
        if (!DO_NEW(true)) return false;
        dbf::put("IDENT", arg(a, 0));
        dbf::put("DOKUMENT", arg(a, 1));
        dbf::put("ORYGINAL", arg(a, 10));
        dbf::put("ORYGDATA", Value(date_or_empty(arg(a, 11))));
        // Example: kind FA with a second client found among the clients stores the second client
        // as KLIENT and the first as PLATNIK; otherwise PLATNIK stays empty.
        dbf::put("KLIENT", Value(payer ? client2 : client));
        dbf::put("PLATNIK", Value(payer ? client : std::string()));
        dbf::put("RODZAJ", Value(kind));
        dbf::put("DATA", Value(date_or_empty(arg(a, 5))));
        dbf::put("TERMIN", Value(date_or_empty(arg(a, 6))));
        // Values are stored at two decimals and rates at eight.
        dbf::put("WARTOSC", Value::number(value, 2));
        dbf::put("WALUTA", arg(a, 8));
        dbf::put("KURS", Value::number(arg(a, 9).num_or(), 8));
        stamp_user();
        dbf::put("TRESC", arg(a, 12));
        put_text_if("RODZOP", arg(a, 13));
        put_text_if("KONTO_P", arg(a, 14));
        put_text_if("KONTO_4", arg(a, 15));
        put_text_if("NIP", arg(a, 20));
        put_related(arg(a, 16));
        put_text_if("UMOWA", arg(a, 17));
        put_text_if("NRZAMOW", arg(a, 18));
        put_text_if("R_ODS", arg(a, 19), " ");
        dbf::put("VAT", Value::number(arg(a, 21).num_or(), 2));
        dbf::put("VAT_MPP", Value::number(arg(a, 22).num_or(), 2));
        finish_new_document(true);
        return true;
    }));
}

// DONADD: an interest note.
Value donadd(Args a) {
    const std::string kind = text_or_empty(arg(a, 2));
    // Only the kinds NW and NO are accepted.
    if (kind != "NW" && kind != "NO") return Value(false);
    const int area = dbf::area_of("DOBR");
    if (area <= 0) return Value(false);
    dbf::AreaScope keep(area);
    return Value(tables::write_records_whole(area, [&] {
        if (!DO_NEW(true)) return false;
        dbf::put("IDENT", arg(a, 0));
        dbf::put("DOKUMENT", arg(a, 1));
        // The original number repeats the document number, since notes take no separate original
        // argument.
        dbf::put("ORYGINAL", arg(a, 1));
        dbf::put("KLIENT", arg(a, 3));
        dbf::put("RODZAJ", Value(kind));
        dbf::put("DATA", Value(date_or_empty(arg(a, 4))));
        dbf::put("ORYGDATA", Value(date_or_empty(arg(a, 12))));
        dbf::put("TERMIN", Value(date_or_empty(arg(a, 5))));
        dbf::put("TRESC", arg(a, 6));
        dbf::put("NAZWA", arg(a, 7));
        dbf::put("WARTOSC", Value::number(arg(a, 8).num_or(), 2));
        dbf::put("WALUTA", arg(a, 9));
        dbf::put("KURS", Value::number(arg(a, 10).num_or(), 8));
        stamp_user();
        finish_new_document(false);
        return true;
    }));
}

// Locks a record of the area for a scope unless it is held already.
class RecordLock {
  public:
    // A record that is already locked counts as held and stays locked afterwards. Only a lock
    // taken here is released, so wrapping a caller's lock does not release it.
    RecordLock(int area, uint32_t record) : area_(area), record_(record) {
        dbf::AreaScope a(area_);
        dbf::go_to(record_);
        if (dbf::is_locked()) {
            ok_ = true;
            return;
        }
        ok_ = mine_ = tables::LOCKREC(false, false, true);
    }
    ~RecordLock() {
        if (!mine_) return;
        dbf::AreaScope a(area_);
        dbf::unlock_record(record_);
    }
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;
    bool ok() const { return ok_; }

  private:
    int area_;
    uint32_t record_;
    bool ok_ = false;
    bool mine_ = false;
};

// The text of a cash document paid by this payment, as the text mode says.
void pay_text(const PaymentText& t, std::string text) {
    // The text "ZA", in any case and with blanks around it, means the field is cleared.
    const bool clear = text::upper(text::alltrim(text)) == "ZA";
    const std::string wanted = clear ? std::string() : text;
    const std::string current(text::alltrim(dbf::get("TRESC").text_or()));
    bool store = false;
    // Mode 2 always writes. Mode 3 asks when the wanted text differs from the current one. Any
    // other mode writes only into an empty field, so mode 1 with current text "Zapłata" leaves it
    // unchanged.
    switch (t.mode) {
        case 2:
            store = true;
            break;
        case 3:
            store = text::alltrim(wanted) != current &&
                    startup::alert(clear ? "Wyczyścić pole treść" : "Zmienić pole treść na:;" + wanted,
                                   {"Tak", "Nie"}) == 1;
            break;
        default:
            store = current.empty();
            break;
    }
    if (store) dbf::put("TRESC", Value(wanted));
}

}  // namespace

bool kind_in(const std::string& kind, const std::string& list) {
    // Only the kind's first two characters count. The list is cut at ".", ";" or ",", and each
    // piece is compared in two-character steps from its start. So "VOBM" matches both VO and BM,
    // and a trailing odd character never matches.
    if (kind.size() < 2) return false;
    const std::string code = kind.substr(0, 2);
    size_t i = 0;
    while (i < list.size()) {
        const size_t end = std::min(list.find_first_of(".;,", i), list.size());
        for (size_t p = i; p + 2 <= end; p += 2)
            if (list.compare(p, 2, code) == 0) return true;
        i = end + 1;
    }
    return false;
}

std::optional<bool> DO_STRONA(const std::string& kind, double value) {
    const bool debit = kind_in(kind, std::string(kDebitSide) + "." + GETDRDWNLIST());
    const bool credit = kind_in(kind, std::string(kCreditSide) + "." + GETDRDMALIST());
    // Compared at two decimals, so a value that rounds to zero counts as non-negative.
    const bool negative = !startup::GE(value, 0, 2);
    // Example: KP with 100 gives true, KP with -100 false, FA with -100 true, and a kind in
    // neither list gives nil.
    if ((debit && !negative) || (credit && negative)) return true;
    if (debit || credit) return false;
    return std::nullopt;
}

std::optional<bool> DO_RSTRONA(const std::string& kind) {
    return credit_or_debit(kind, std::string(kCreditSideR) + "." + GETDRDMALIST(),
                           std::string(kDebitSideR) + "." + GETDRDWNLIST());
}

std::optional<bool> DO_AKTSTRONA(const std::string& kind, bool bank) {
    // For bank documents BW and BM join both lists; since credit is tried first, they come out
    // true.
    const std::string extra = bank ? ";BW;BM" : "";
    return credit_or_debit(kind, std::string(kCreditSideA) + "." + GETDRDMALIST() + extra,
                           std::string(kDebitSideA) + "." + GETDRDWNLIST() + extra);
}

int DZ_SIGN(const std::string& kind1, double value1, const std::string& kind2, double value2) {
    const bool sides_differ = DO_STRONA(kind1, value1) != DO_STRONA(kind2, value2);
    const bool signs_differ = startup::GE(value1, 0, 2) != startup::GE(value2, 0, 2);
    // Returns 1 when exactly one of side and sign differs, otherwise -1. Example: FU 100 against
    // FA 100 differ in side but not sign, giving 1. FU 100 against FU -100 get true and false from
    // DO_STRONA and also differ in sign, giving -1.
    return sides_differ != signs_differ ? 1 : -1;
}

std::string UST_RODZ(const std::string& kind1, const std::string& kind2) {
    const std::string other = std::string(kSettlementKinds) + "." + GETDRDLIST() + "." + kInterestKinds;
    const bool pair = (kind_in(kind1, kCashKinds) && kind_in(kind2, other)) ||
                      (kind_in(kind2, kCashKinds) && kind_in(kind1, other));
    // N for a cash document paired with a settlement, user-defined or interest document, in either
    // order; every other pair, cash with cash included, gives K.
    return pair ? "N" : "K";
}

std::string NEXTDOKID(const std::string& id) {
    std::string next = next_once(id);
    // Results made only of blanks, tabs or line ends are skipped.
    while (std::all_of(next.begin(), next.end(), [](char c) { return is_blank(static_cast<unsigned char>(c)); }))
        next = next_once(next);
    return next;
}

// The identifier is taken before the record, and the identifier table is closed again (when opened
// here) before the document is appended. With no_commit the new record is left uncommitted for the
// caller's whole-or-none write. On failure the documents area goes back to its previous record;
// the order and the selected area are restored either way.
bool DO_NEW(bool no_commit) {
    const int documents = dbf::area_of("DOBR");
    if (documents <= 0) return false;
    const int selected = dbf::select();
    dbf::select(documents);
    const int order = dbf::order();
    const uint32_t record = dbf::recno();
    std::optional<std::string> id;
    {
        IdentifierTable ids;
        if (ids.area() > 0) {
            dbf::AreaScope a(ids.area());
            const int id_order = dbf::order();
            // take_identifier switches the identifier table to order 1, so its previous order is
            // put back.
            id = take_identifier();
            dbf::set_order(id_order);
        }
    }
    dbf::select(documents);
    bool added = false;
    if (id && tables::ADDRECALL(false, true)) {
        dbf::put("DOKID", Value(*id));
        dbf::put("NDOKID", Value::number(KONWERTID(*id), 0));
        if (!no_commit) dbf::commit();
        added = true;
    } else if (record > 0) {
        dbf::go_to(record);
    }
    dbf::set_order(order);
    dbf::select(selected);
    return added;
}

bool SEEKINKL(const std::string& client) {
    TableInUse clients(kClientTable, "KL", "H", 1);
    if (!clients.ok()) return false;
    return dbf::seek(Value(client));
}

// Checks that booking `amount` on the document at record `first` and `amount_to` on the one at
// `second` keeps each settled amount within that document's value.
bool OK_ZAPL(uint32_t first, uint32_t second, double amount, double amount_to) {
    const int payments = dbf::area_of("DZAP");
    const int documents = dbf::area_of("DOBR");
    if (documents <= 0) return false;
    // The ADMIN user holding right 0 skips the check below when an amount brings the current
    // payment's WARTOSC or WARTOSCDO to zero.
    if (payments > 0 && text::alltrim(startup::USER_IDENT()) == "ADMIN" && startup::USER_RIGHT(0)) {
        dbf::AreaScope a(payments);
        if (startup::EQ(dbf::get("WARTOSC").num_or(0) + amount, 0) ||
            startup::EQ(dbf::get("WARTOSCDO").num_or(0) + amount_to, 0))
            return true;
    }
    bool within = true;
    {
        dbf::AreaScope a(documents);
        const uint32_t record = dbf::recno();
        for (const auto& [r, paid] : {std::pair{first, amount}, std::pair{second, amount_to}}) {
            dbf::go_to(r);
            // Compared by absolute value. Example: value 100, settled 80 and payment 30 give 110,
            // above 100, so the payment is refused with an alert.
            if (startup::GT(std::fabs(dbf::get("ROZLICZONE").num_or(0) + paid), std::fabs(dbf::get("WARTOSC").num_or(0)))) {
                within = false;
                break;
            }
        }
        dbf::go_to(record);
    }
    if (!within)
        startup::alert("Zapłata przekracza wartość dokumentu.;Prawdopodobnie dokument został już rozliczony.");
    return within;
}

// All three records are locked first, and any refused lock returns false before anything is
// written.
bool DZ_ZAPL(uint32_t first, uint32_t second, double amount, double amount_to, double rate_difference,
             const PaymentText& t) {
    const int payments = dbf::area_of("DZAP");
    const int documents = dbf::area_of("DOBR");
    if (payments <= 0 || documents <= 0) return false;
    dbf::AreaScope keep(dbf::select());
    uint32_t document_record = 0;
    {
        dbf::AreaScope a(documents);
        document_record = dbf::recno();
    }
    const uint32_t payment = [&] {
        dbf::AreaScope a(payments);
        return dbf::recno();
    }();
    RecordLock payment_lock(payments, payment);
    RecordLock first_lock(documents, first);
    RecordLock second_lock(documents, second);
    if (!payment_lock.ok() || !first_lock.ok() || !second_lock.ok()) return false;
    // The payment and both documents are written as one unit across the two areas.
    const bool done = tables::write_as_unit({payments, documents}, [&] {
        dbf::select(payments);
        dbf::go_to(payment);
        auto add = [](const char* field, double by) {
            dbf::put(field, Value::number(startup::XROUND(dbf::get(field).num_or(0) + by, 2), 2));
        };
        add("WARTOSC", amount);
        add("WARTOSCDO", amount_to);
        add("ROZNICAKUR", rate_difference);
        stamp_user();
        dbf::commit();

        dbf::select(documents);
        dbf::go_to(first);
        add("ROZLICZONE", amount);
        Value text = t.text;
        // When the first document's settled amount comes back to zero, its text is cleared through
        // "ZA" and its cargo emptied. A cargo given in `t` still overrides this.
        if (startup::EQ(dbf::get("ROZLICZONE").num_or(0), 0)) {
            text = Value("ZA");
            dbf::put("D_CARGO", Value(std::string()));
        }
        if (t.cargo.is_text()) dbf::put("D_CARGO", t.cargo);
        // Only cash documents get their text changed.
        if (kind_in(dbf::get("RODZAJ").text_or(), kCashKinds) && text.is_text()) pay_text(t, text.text());
        if (t.accounts.is_array()) {
            const char* fields[] = {"RODZOP", "KONTO_P", "KONTO_4"};
            // Accounts are read from the array's first element onward, three at most, and each is
            // stored only when it is text.
            for (size_t i = 0; i < 3 && i < t.accounts.size(); ++i)
                if (t.accounts.at(i + 1).is_text()) dbf::put(fields[i], t.accounts.at(i + 1));
        }
        dbf::commit();
        dbf::go_to(second);
        add("ROZLICZONE", amount_to);
        dbf::commit();
        return true;
    });
    // Both areas go back to the records found on entry, then `keep` restores the selected area.
    dbf::select(documents);
    dbf::go_to(document_record);
    dbf::select(payments);
    dbf::go_to(payment);
    return done;
}

// Finds the interest note named by DOKIDNOTY of the payment at `payment` and sets its value, but
// only while none of it is settled.
bool DONMODI(uint32_t payment, double value) {
    const int payments = dbf::area_of("DZAP");
    const int documents = dbf::area_of("DOBR");
    if (payments <= 0 || documents <= 0) return false;
    dbf::AreaScope keep(dbf::select());
    std::string note;
    uint32_t payment_before = 0;
    {
        dbf::AreaScope a(payments);
        payment_before = dbf::recno();
        dbf::go_to(payment);
        note = dbf::get("DOKIDNOTY").text_or();
        dbf::go_to(payment_before);
    }
    dbf::select(documents);
    const int order = dbf::order();
    const uint32_t record = dbf::recno();
    dbf::set_order(1);
    bool changed = false;
    std::string message = "Brak noty odsetkowej.";
    // A missing note and a refused lock both bring the alert "Brak noty odsetkowej.".
    if (dbf::seek(Value(note)) && tables::LOCKREC(false, true, true)) {
        const uint32_t found = dbf::recno();
        if (startup::EQ(dbf::get("ROZLICZONE").num_or(0), 0)) {
            changed = tables::write_records_whole(documents, [value] {
                dbf::put("WARTOSC", Value::number(value, 2));
                stamp_user();
                dbf::commit();
                return true;
            });
            // A failed write raises no alert here.
            if (!changed) message.clear();
        } else {
            message = "Dokument rozliczony, zmiana noty niemożliwa.";
        }
        dbf::unlock_record(found);
    }
    dbf::set_order(order);
    if (record > 0) dbf::go_to(record);
    if (!changed && !message.empty()) startup::alert(message);
    return changed;
}

// Returns a set of flags with kCashDocumentOpen set for a cash document whose UZ_EMISJA and
// UZ_ZAMYK are both blank. Without `id` the current document record is tested in place. With `id`
// the document is sought by order 1, and the previous order and record are put back.
uint32_t ALLOWKOBR(const std::optional<std::string>& id) {
    const int documents = dbf::area_of("DOBR");
    // With no documents area open, the plain BNEW flags come back.
    if (documents <= 0) return startup::BNEW();
    dbf::AreaScope a(documents);
    const int order = dbf::order();
    const uint32_t record = dbf::recno();
    bool exists = !dbf::eof();
    if (id) {
        dbf::set_order(1);
        exists = dbf::seek(Value(*id));
    }
    const bool open = exists && kind_in(dbf::get("RODZAJ").text_or(), kCashKinds) &&
                      text::alltrim(dbf::get("UZ_EMISJA").text_or()).empty() &&
                      text::alltrim(dbf::get("UZ_ZAMYK").text_or()).empty();
    if (id) {
        dbf::set_order(order);
        if (record > 0) dbf::go_to(record);
    }
    return open ? startup::BON(startup::BNEW(), kCashDocumentOpen) : startup::BNEW();
}

std::string IDDOKUM(bool long_form) {
    const std::string ident = dbf::get("IDENT").text_or();
    if (kind_in(dbf::get("RODZAJ").text_or(), kCashKinds)) {
        // A negative report position shows as 0, and the position is padded with zeros to six
        // digits, so 42 gives 000042.
        const long position = std::lround(dbf::get("RAPORTLP").num_or(0));
        std::string number = std::to_string(std::max(0L, position));
        if (number.size() < 6) number.insert(0, 6 - number.size(), '0');
        std::string out = text::transform(Value(ident), "@R !!!/!!!!!!!/") + number;
        // Padded with blanks or cut to 47 characters in long form, 21 otherwise.
        out.resize(long_form ? 47 : 21, ' ');
        return out;
    }
    // Other documents give the first six characters of IDENT, a blank, then ORYGINAL in long form
    // or DOKUMENT otherwise.
    return ident.substr(0, std::min<size_t>(6, ident.size())) + " " +
           dbf::get(long_form ? "ORYGINAL" : "DOKUMENT").text_or();
}

namespace {

// Cache of the users table, mapping NR_UZYTK to IDENT, with IDENT's field width kept for the
// placeholder of an unknown user.
struct UserList {
    bool read = false;
    int width = 0;
    std::map<std::string, std::string> ident_of;
};

UserList& user_list() {
    static UserList list;
    return list;
}

bool read_users() {
    UserList& list = user_list();
    // Reset first, so a failed read leaves the list unread and the next USERID tries again.
    list = UserList{};
    TableInUse users(startup::kUsersTable, "UZ", "HO", 0);
    if (!users.ok()) return false;
    const int pos = dbf::field_pos("IDENT");
    // Fails when either field is missing from the users table.
    if (pos <= 0 || dbf::field_pos("NR_UZYTK") <= 0) return false;
    list.width = dbf::field(pos).len;
    for (dbf::go_top(); !dbf::eof(); dbf::skip())
        list.ident_of[dbf::get("NR_UZYTK").text_or()] = dbf::get(pos).text_or();
    list.read = true;
    return true;
}

}  // namespace

std::string USERID(const std::string& number) {
    std::string key(text::alltrim(number));
    // Numbers are right-aligned to two characters, so "7" is looked up as " 7".
    if (key.size() < 2) key.insert(0, 2 - key.size(), ' ');
    UserList& list = user_list();
    if (!list.read && !read_users()) return {};
    // An unknown non-blank number re-reads the table once, which picks up users added since the
    // last read.
    if (!list.ident_of.count(key) && !text::alltrim(key).empty() && !read_users()) return {};
    const auto it = list.ident_of.find(key);
    // When the number is still unknown, question marks as wide as the IDENT field are returned.
    return it != list.ident_of.end() ? it->second : std::string(static_cast<size_t>(list.width), '?');
}

// Makes the next USERID read the users table again.
void reset_user_identifiers() {
    user_list() = UserList{};
}

int RKB_USER_LEVEL() {
    return startup::POZIOM_UPR(3);
}

// Needs the identifier table open already. The whole file is locked for the append and unlocked
// afterwards, whether or not the append succeeded.
bool ADDIDOBR(const std::string& id) {
    const int area = dbf::area_of("IDOBR");
    if (area <= 0) return false;
    dbf::AreaScope a(area);
    if (!tables::LOCKFILE()) return false;
    const bool added = tables::write_records_whole(area, [&id] {
        if (!dbf::append(true)) return false;
        dbf::put("DOKID", Value(id));
        dbf::commit();
        return true;
    });
    dbf::unlock();
    return added;
}

bool DELIDOBR(const std::string& id) {
    IdentifierTable ids;
    if (ids.area() <= 0) return false;
    dbf::AreaScope a(ids.area());
    const int order = dbf::order();
    dbf::set_order(1);
    bool done = false;
    // The record is emptied and given kNoIdentifier before deletion, as take_identifier does with
    // a placeholder it gives up.
    if (dbf::seek(Value(id)) && tables::LOCKREC(false, true, true)) {
        const uint32_t record = dbf::recno();
        done = tables::write_records_whole(ids.area(), [] {
            tables::CZYSCREK();
            dbf::put("DOKID", Value(kNoIdentifier));
            dbf::delete_record();
            dbf::commit();
            return true;
        });
        dbf::unlock_record(record);
    }
    dbf::set_order(order);
    return done;
}

bool ISARC() {
    std::error_code ec;
    // An error while checking the path counts as absent.
    return std::filesystem::exists(os::to_host("\\TQ\\INSTAL\\ARCDEF.DBF"), ec);
}

bool OBSPRCHECKID() {
    const int documents = dbf::area_of("DOBR");
    const int ids = dbf::area_of("IDOBR");
    if (documents <= 0 || ids <= 0) return false;
    dbf::AreaScope keep(dbf::select());
    // With ARCDEF.DBF present, each document's identifier only needs to be found in the identifier
    // table. Otherwise both tables are walked in their current orders; they must match record for
    // record and end together. Example: one identifier more than there are documents gives false.
    if (ISARC()) {
        for (dbf::select(documents), dbf::go_top(); !dbf::eof(); dbf::skip()) {
            const Value id = dbf::get("DOKID");
            dbf::AreaScope a(ids);
            if (!dbf::seek(id)) return false;
        }
        return true;
    }
    dbf::select(documents);
    dbf::go_top();
    dbf::select(ids);
    dbf::go_top();
    for (;;) {
        dbf::select(documents);
        const bool documents_end = dbf::eof();
        const std::string document = documents_end ? std::string() : dbf::get("DOKID").text_or();
        dbf::select(ids);
        // The check passes only when both tables reach their end on the same step.
        if (documents_end || dbf::eof()) return documents_end && dbf::eof();
        if (dbf::get("DOKID").text_or() != document) return false;
        dbf::skip();
        dbf::select(documents);
        dbf::skip();
    }
}

// Returns 1 when ARCDEF.DBF exists and nothing is done, and 2 on any failure. Returns 0 when the
// identifier table was emptied and refilled with one record per document, in the documents'
// current order.
int REBUILDID(const Value& descriptor, bool check) {
    if (ISARC()) return 1;
    const int documents = dbf::area_of("DOBR");
    auto d = tables::TableDescriptor::from_value(descriptor);
    if (!d || documents <= 0) return 2;
    tables::KORAPREPARE(*d);
    dbf::AreaScope keep(dbf::select());
    if (!tables::DBFOPEN(*d, "C") || !tables::DBFOPEN(*d, "X")) return 2;
    if (!tables::records_may_move(dbf::select())) return 2;
    dbf::zap();
    // Reopened after the zap; the area selected here receives the appends.
    if (!tables::DBFOPEN(*d, "C") || !tables::DBFOPEN(*d, "IX")) return 2;
    const int ids = dbf::select();
    dbf::select(documents);
    const uint32_t record = dbf::recno();
    for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
        const Value id = dbf::get("DOKID");
        dbf::AreaScope a(ids);
        if (!dbf::append()) return 2;
        dbf::put("DOKID", id);
    }
    {
        dbf::AreaScope a(ids);
        dbf::commit();
        dbf::unlock();
        dbf::go_top();
    }
    if (record > 0) dbf::go_to(record);
    // With `check`, the refilled table is compared against the documents again through
    // OBSPRCHECKID.
    if (check && !OBSPRCHECKID()) return 2;
    return 0;
}

void UPGR440() {
    auto d = tables::KORAFILE(kPaymentTable);
    if (!d) return;
    tables::KORAPREPARE(*d);
    dbf::AreaScope keep(dbf::select());
    if (!tables::DBFOPEN(*d, "XP")) return;
    // Shows the message once for each payment whose WARTOSCDO and ROZNICAKUR are both zero.
    for (dbf::go_top(); !dbf::eof(); dbf::skip())
        if (startup::EQ(dbf::get("WARTOSCDO").num_or(0), 0) && startup::EQ(dbf::get("ROZNICAKUR").num_or(0), 0))
            screen::CMT("przelicza");
    dbf::close();
}

void register_finance_document_functions() {
    register_function(
        "DO_STRONA", +[](std::string kind, double value) { return side_value(DO_STRONA(kind, value)); });
    register_function(
        "DO_RSTRONA", +[](std::string kind) { return side_value(DO_RSTRONA(kind)); });
    register_function(
        "DO_AKTSTRONA", +[](std::string kind, Value, bool bank) { return side_value(DO_AKTSTRONA(kind, bank)); });
    register_function("DZ_SIGN", &DZ_SIGN);
    register_function("UST_RODZ", &UST_RODZ);
    register_function(
        "NEXTDOKID", +[](std::string id) {
            // The script form refuses with an alert and returns nil when the identifier table is
            // not open.
            if (dbf::area_of("IDOBR") <= 0) {
                startup::alert("Zbiór identyfikatorów dokumentów nie jest otwarty.");
                return Value();
            }
            return Value(NEXTDOKID(id));
        });
    register_function(
        "DO_NEW", +[](Value no_commit) { return DO_NEW(!no_commit.is_nil()); });
    registry().add("DOFADD", &dofadd);
    registry().add("DONADD", &donadd);
    register_function("SEEKINKL", &SEEKINKL);
    register_function(
        "OK_ZAPL", +[](double first, double second, double amount, double amount_to) {
            return OK_ZAPL(static_cast<uint32_t>(first), static_cast<uint32_t>(second), amount, amount_to);
        });
    registry().add("DZ_ZAPL", [](Args a) {
        PaymentText t;
        t.accounts = arg(a, 5);
        t.text = arg(a, 6);
        // The mode defaults to 1 when the argument is not a number.
        t.mode = arg(a, 7).is_number() ? static_cast<int>(arg(a, 7).num()) : 1;
        t.cargo = arg(a, 8);
        return Value(DZ_ZAPL(static_cast<uint32_t>(arg(a, 0).num_or()), static_cast<uint32_t>(arg(a, 1).num_or()),
                             arg(a, 2).num_or(), arg(a, 3).num_or(), arg(a, 4).num_or(), t));
    });
    register_function(
        "DONMODI", +[](double payment, double value) { return DONMODI(static_cast<uint32_t>(payment), value); });
    register_function(
        "ALLOWKOBR", +[](Value id) {
            // A non-text identifier means the current document record; the flags are returned as a
            // number.
            return static_cast<double>(ALLOWKOBR(id.is_text() ? std::optional(id.text()) : std::nullopt));
        });
    register_function("IDDOKUM", &IDDOKUM);
    register_function("USERID", &USERID);
    register_function("RKB_USER_LEVEL", &RKB_USER_LEVEL);
    register_function("ADDIDOBR", &ADDIDOBR);
    register_function("DELIDOBR", &DELIDOBR);
    register_function("ISARC", &ISARC);
    register_function("REBUILDID", &REBUILDID);
    register_function("OBSPRCHECKID", &OBSPRCHECKID);
    register_function("UPGR440", &UPGR440);
    register_cash_report_functions();
}

}  // namespace vk::bank
