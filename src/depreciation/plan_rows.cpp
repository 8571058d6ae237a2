// The plan's rows: the financial year's months, and the plan and card rows read from and written to the current
// record.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "depreciation/internal/plan_rows.h"
#include "depreciation/write_offs.h"
#include "platform/dbf/fields.h"
#include "platform/text/format.h"
#include "platform/text/trimmed.h"
#include "startup/path_helpers.h"

namespace vk::depreciation {

namespace {

using assets::field_cents;
using dbf::date_field;
using dbf::text_field;
using text::blank;
using text::trimmed;

// Formats a year and month as YYYYMM, with the year taken modulo 10000 and the month modulo 100;
// 2024 and 4 give "202404".
std::string period_of(int year, int month) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d", year % 10000, month % 100);
    return buf;
}

}  // namespace

// Returns the fallback for an empty string.
char first_char(const std::string& s, char fallback) { return s.empty() ? fallback : s[0]; }

// Side 1 appends "P" and side 0 "K"; ("STAWKA", 1) gives "STAWKAP".
std::string side_field(const char* base, int side) { return std::string(base) + (side ? "P" : "K"); }
// The month index is 0-based; (1, 0) gives "WARTP01" and (0, 11) gives "WARTK12".
std::string month_field(int side, int month) {
    const int n = month + 1;
    return std::string("WART") + (side ? 'P' : 'K') + static_cast<char>('0' + n / 10) + static_cast<char>('0' + n % 10);
}
// The STID written as a number of width 12 with no decimals, the form entries_of seeks.
std::string id_key(int64_t stid) { return text::str(static_cast<double>(stid), 12, 0); }

// Reads digits 4–5 of a YYYYMM key; "202404" gives 4, and a shorter text gives 0.
int month_number(std::string_view rm) { return rm.size() >= 6 ? (rm[4] - '0') * 10 + (rm[5] - '0') : 0; }

// The start month text is converted with atoi before formatting, so "4" and "04" both give YYYY04.
std::string first_month(const std::string& year) {
    return period_of(std::atoi(year.c_str()), std::atoi(assets::financial_year_start().c_str()));
}
std::string last_month(const std::string& year) { return assets::ENDFIN(first_month(year)); }
Date first_day(const std::string& year) {
    const std::string m = first_month(year);
    return Date::from_ymd(std::atoi(m.substr(0, 4).c_str()), month_number(m), 1);
}
// The financial year's last month, ended with days_in_month.
Date last_day(const std::string& year) {
    const std::string m = last_month(year);
    const int y = std::atoi(m.substr(0, 4).c_str()), mo = month_number(m);
    return Date::from_ymd(y, mo, days_in_month(y, mo));
}

// Reads both sides of the current record, monthly amounts included.
PlanEntry read_entry() {
    PlanEntry e;
    e.recno = dbf::recno();
    e.dataplan = date_field("DATAPLAN");
    e.datakor = date_field("DATAKOR");
    e.grupa = text_field("GRUPA");
    e.dzial = text_field("DZIAL");
    e.osoba = text_field("OSOBA");
    e.stan = text_field("STAN");
    e.sezon = text_field("SEZON");
    e.sezonam = text_field("SEZONAM");
    e.typdok = text_field("TYPDOK");
    e.nrdok = text_field("NRDOK");
    e.opis = text_field("OPIS");
    for (int side = 0; side < 2; ++side) {
        PlanSide& p = e.side[side];
        p.method = first_char(text_field(side_field("RODZAM", side).c_str()), ' ');
        p.rate = field_cents(side_field("STAWKA", side).c_str());
        p.factor = field_cents(side_field("WSPOLCZ", side).c_str());
        p.gross = field_cents(side ? "W_BP" : "W_BK");
        p.accumulated = field_cents(side ? "W_UMP" : "W_UMK");
        p.change = trimmed(text_field(side_field("MCZMIA", side).c_str()));
        for (int mo = 0; mo < 12; ++mo) p.months[mo] = field_cents(month_field(side, mo).c_str());
    }
    return e;
}

// Field positions let repeated reads and writes skip name lookups.
int pos_of(const std::string& name) { return assets::field_position(name.c_str()); }

MethodFields method_fields(int side) {
    return {pos_of(side_field("RODZAM", side)), pos_of(side_field("STAWKA", side)), pos_of(side_field("WSPOLCZ", side))};
}
// Reads each side's method, rate and factor through positions found once; a blank method becomes a
// space.
void read_methods(const MethodFields (&f)[2], PlanSide (&sides)[2]) {
    for (int side = 0; side < 2; ++side) {
        sides[side].method = first_char(text_field(f[side].rodzam), ' ');
        sides[side].rate = assets::cents_at(f[side].stawka);
        sides[side].factor = assets::cents_at(f[side].wspolcz);
    }
}

// Computed anew on each call, so the overloads taking a side look the positions up again every
// time.
EntrySideFields entry_side_fields(int side) {
    EntrySideFields f;
    f.method = method_fields(side);
    f.gross = pos_of(side ? "W_BP" : "W_BK");
    f.accumulated = pos_of(side ? "W_UMP" : "W_UMK");
    f.change = pos_of(side_field("MCZMIA", side));
    for (int mo = 0; mo < 12; ++mo) f.months[mo] = pos_of(month_field(side, mo));
    return f;
}

EntryFields entry_fields() {
    EntryFields f;
    f.stid = pos_of("STID");
    f.dataplan = pos_of("DATAPLAN");
    f.datakor = pos_of("DATAKOR");
    f.grupa = pos_of("GRUPA");
    f.dzial = pos_of("DZIAL");
    f.osoba = pos_of("OSOBA");
    f.stan = pos_of("STAN");
    f.sezon = pos_of("SEZON");
    f.sezonam = pos_of("SEZONAM");
    f.userid = pos_of("USERID");
    f.typdok = pos_of("TYPDOK");
    f.nrdok = pos_of("NRDOK");
    f.opis = pos_of("OPIS");
    for (int side = 0; side < 2; ++side) f.side[side] = entry_side_fields(side);
    return f;
}

void write_months(const EntrySideFields& f, const PlanSide& p) {
    for (int mo = 0; mo < 12; ++mo) assets::put_cents(f.months[mo], p.months[mo]);
}

void write_side(const EntrySideFields& f, const PlanSide& p) {
    dbf::put(f.method.rodzam, Value(std::string(1, p.method)));
    assets::put_cents(f.method.stawka, p.rate);
    assets::put_cents(f.method.wspolcz, p.factor);
    assets::put_cents(f.gross, p.gross);
    assets::put_cents(f.accumulated, p.accumulated);
    dbf::put(f.change, Value(p.change));
    write_months(f, p);
}
void write_side(const PlanSide& p, int side) { write_side(entry_side_fields(side), p); }

void write_months(const PlanSide& p, int side) { write_months(entry_side_fields(side), p); }

// Writes every field of the current record, including the given user, for both sides.
void write_entry(const EntryFields& f, const PlanEntry& e, int64_t stid, const std::string& user) {
    dbf::put(f.stid, Value(static_cast<double>(stid)));
    dbf::put(f.dataplan, Value(e.dataplan));
    dbf::put(f.datakor, Value(e.datakor));
    dbf::put(f.grupa, Value(e.grupa));
    dbf::put(f.dzial, Value(e.dzial));
    dbf::put(f.osoba, Value(e.osoba));
    dbf::put(f.stan, Value(e.stan));
    dbf::put(f.sezon, Value(e.sezon));
    dbf::put(f.sezonam, Value(e.sezonam));
    dbf::put(f.userid, Value(user));
    dbf::put(f.typdok, Value(e.typdok));
    dbf::put(f.nrdok, Value(e.nrdok));
    dbf::put(f.opis, Value(e.opis));
    for (int side = 0; side < 2; ++side) write_side(f.side[side], e.side[side]);
}
// This overload looks up the positions and the user on each call.
void write_entry(const PlanEntry& e, int64_t stid) { write_entry(entry_fields(), e, stid, startup::USERTOCHAR()); }

// A missing STID reads as 0. The brought-in values come from W_UMK/W_UMP and the one-time
// write-offs from UM_JEDNK/UM_JEDNP.
Header read_header() {
    Header h;
    h.recno = dbf::recno();
    h.stid = static_cast<int64_t>(dbf::get("STID").num_or(0));
    h.asset.received = date_field("DATAP");
    h.datal = date_field("DATAL");
    h.asset.brought_in[0] = field_cents("W_UMK");
    h.asset.brought_in[1] = field_cents("W_UMP");
    h.asset.one_time[0] = field_cents("UM_JEDNK");
    h.asset.one_time[1] = field_cents("UM_JEDNP");
    return h;
}

std::vector<PlanEntry> entries_of(int64_t stid) {
    std::vector<PlanEntry> out;
    assets::InArea in(dbf::area_of("PLAP"));
    dbf::set_order(kEntriesByDate);
    const std::string key = id_key(stid);
    // Seeks the STID key in date order and stops at the first record with another STID.
    for (dbf::seek(Value(key), true); !dbf::eof(); dbf::skip()) {
        if (static_cast<int64_t>(dbf::get("STID").num_or(0)) != stid) break;
        out.push_back(read_entry());
    }
    return out;
}

bool EntryClasses::read(const PlanEntry& e, const std::function<void()>& fn) {
    // An entry with neither document type nor number has no document.
    if (blank(e.typdok) && blank(e.nrdok)) return false;
    // The document table is opened at most once per object, even when that open fails.
    if (!opened_) {
        opened_ = true;
        here_.open(kDocuments, "DOKRUCH");
    }
    const int area = dbf::area_of("DOKRUCH");
    if (!area) return false;
    assets::InArea in(area);
    dbf::set_order(assets::kDocumentsByType);
    // fn runs only when a document is found, with the document table still selected.
    if (!dbf::seek(Value(e.typdok + e.nrdok))) return false;
    fn();
    return true;
}

std::string EntryClasses::of(const PlanEntry& e) {
    std::string klasa;
    // Empty when the entry has no document or none is found.
    read(e, [&] { klasa = text_field("KLASA"); });
    return klasa;
}

uint32_t EntryClasses::record(const PlanEntry& e) {
    uint32_t found = 0;
    read(e, [&] {
        // Of documents of one type and number (numbers given again in another year), the one of the entry's date.
        const std::string key = text_field("TYPDOK") + text_field("NRDOK");
        // Starts from the first document with the key, which is kept when none has the entry's
        // correction date.
        found = dbf::recno();
        for (; !dbf::eof() && text_field("TYPDOK") + text_field("NRDOK") == key; dbf::skip())
            if (date_field("DATADOK") == e.datakor) {
                found = dbf::recno();
                break;
            }
    });
    return found;
}

// On false, out is left untouched.
bool EntryClasses::gross(const PlanEntry& e, int64_t out[2]) {
    return read(e, [&] {
        out[0] = assets::field_cents("WARTOSCK");
        out[1] = assets::field_cents("WARTOSCP");
    });
}

PlanAsset asset_for(const Header& h, const PlanEntry& e, const std::string& klasa) {
    PlanAsset a = h.asset;
    // The liquidation date applies only when set, and only to a liquidation-class entry or one
    // dated, or corrected, on or after it.
    if (!h.datal.empty() && (klasa == "RO" || e.datakor >= h.datal || e.dataplan >= h.datal)) a.liquidated = h.datal;
    return a;
}

namespace {

// Sets the accumulated value of a liquidation entry whose months are computed; true when it changed.
bool settle_liquidation(std::vector<PlanEntry>& chain, size_t j, int side, const std::string& year) {
    // Only an entry of class "RO" with an entry before it is settled.
    if (j == 0 || chain[j].klasa != "RO") return false;
    const PlanSide& before = chain[j - 1].side[side];
    PlanSide& own = chain[j].side[side];
    // At the end of the liquidation month: what the asset had at the year's start as the entry before sees it,
    // and the months up to the end of the write-off period holding the liquidation month (the month before the
    // entry's change month), whose write-off the liquidation takes with it.
    int64_t at_end = before.accumulated;
    const std::string until = period_end(assets::PREVRM(own.change), WriteOffSettings::current());
    std::string m = first_month(year);
    // At most 12 months from the year's first month, stopping after the month `until`, compared as
    // YYYYMM text.
    for (int i = 0; i < 12 && m <= until; ++i, m = assets::NEXTRM(m)) at_end += own.months[month_number(m) - 1];
    const int64_t taken = before.gross - own.gross;
    int64_t out = at_end;
    // The share taken is scaled by what was removed from gross. With gross 10000 before and 4000
    // after, 6000 is taken, and 5000 at the end gives 3000. When gross was zero or all of it went,
    // the whole 5000 counts.
    if (before.gross != 0 && taken != before.gross)
        out = std::llround(static_cast<long double>(at_end) * static_cast<long double>(taken) /
                           static_cast<long double>(before.gross));
    const int64_t change = before.accumulated - out - own.accumulated;
    if (change == 0) return false;
    // The difference moves this entry and every later one on that side by the same amount.
    for (size_t k = j; k < chain.size(); ++k) chain[k].side[side].accumulated += change;
    return true;
}

}  // namespace

void compute_entry(std::vector<PlanEntry>& chain, size_t j, int side, const PlanAsset& asset, const std::string& year) {
    // Months are computed once more only when settling changed the accumulated value.
    chain[j].side[side].months = plan_months(chain, j, side, asset, year);
    // The months after a liquidation see its accumulated value.
    if (settle_liquidation(chain, j, side, year)) chain[j].side[side].months = plan_months(chain, j, side, asset, year);
}

CardFields card_fields() {
    CardFields f;
    f.nrinw = pos_of("NRINW");
    f.nazwa = pos_of("NAZWA");
    f.grupa = pos_of("GRUPA");
    f.dzial = pos_of("DZIAL");
    f.osoba = pos_of("OSOBA");
    f.stan = pos_of("STAN");
    f.sezon = pos_of("SEZON");
    f.sezonam = pos_of("SEZONAM");
    f.datap = pos_of("DATAP");
    f.datal = pos_of("DATAL");
    for (int side = 0; side < 2; ++side) f.method[side] = method_fields(side);
    return f;
}

// Reads the card's fields through positions, both sides' methods included.
CardData read_card(const CardFields& f) {
    CardData c;
    c.nrinw = text_field(f.nrinw);
    c.nazwa = text_field(f.nazwa);
    c.grupa = text_field(f.grupa);
    c.dzial = text_field(f.dzial);
    c.osoba = text_field(f.osoba);
    c.stan = text_field(f.stan);
    c.sezon = text_field(f.sezon);
    c.sezonam = text_field(f.sezonam);
    c.datap = date_field(f.datap);
    c.datal = date_field(f.datal);
    read_methods(f.method, c.side);
    return c;
}
CardData read_card() { return read_card(card_fields()); }

}  // namespace vk::depreciation
