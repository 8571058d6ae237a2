/*
 * Implements the voucher-table and line-table work behind the voucher screen: index keys, line
 * proposals and checks, balance sums, and the two changes that span a voucher and all its lines.
 * The lookups share one pattern: InLines moves to the lines' area in order 1, the code seeks a key
 * prefix, and it walks forward while key_begins holds. renumber_voucher and delete_voucher follow
 * a fixed order: they lock every line first, then run their writes through in_unit, which commits
 * or plays back both tables together, and they release the locks afterwards whatever the outcome.
 * The unit hook is process-wide state that both of those functions call after writing the first
 * line.
 */
#include "documents/vouchers.h"

#include "documents/voucher_export.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/text_helpers.h"
#include "platform/calls/adapt.h"
#include "platform/calls/error.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/text/cp852.h"
#include "platform/text/picture.h"
#include "startup/alert_by_name.h"
#include "tables/locks.h"
#include "tables/write_journal.h"

namespace vk::documents {

namespace {

// A function-local static, so it is empty until set_voucher_unit_hook assigns it; callers test it
// before calling.
std::function<void()>& unit_hook() {
    static std::function<void()> hook;
    return hook;
}

// The voucher number as the tables store it: upper case, padded to the field's width.
std::string number_key(const std::string& nrdow) {
    // For example, "ab1" becomes "AB1" followed by seven spaces. Padding matters because
    // key_begins compares prefixes: the padded "AB1" key does not match lines of "AB12".
    std::string key = text::upper(text::rtrim(nrdow));
    key.resize(10, ' ');
    return key;
}

// The position is formatted with picture "999999", which matches the STR(NR_POZ,6) part of the
// lines' order 1 key.
std::string line_key(const std::string& nrdow, int nr_poz) {
    return number_key(nrdow) + text::transform(Value(nr_poz), "999999");
}

// In the lines' area, at the first line of the key in order 1; the position and order put back afterwards.
class InLines {
  public:
    // The order is set after InArea has taken hold of the area, so the order it puts back is the
    // one the caller had.
    InLines() : in_(dbf::area_of("STDEKR")) { dbf::set_order(kLinesByNumber); }

  private:
    assets::InArea in_;
};

bool key_begins(const std::string& key) {
    // Compares only the first key.size() characters of the current index key, so a number key
    // matches every line of the voucher and a number-plus-position key matches every sub-position.
    return dbf::key_value().compare(0, key.size(), key) == 0;
}

// The record numbers of a voucher's lines, each locked (kept with the others); empty with nothing locked when
// one could not be locked in the wait the retry rule allows.
bool lock_lines(const std::string& nrdow, std::vector<uint32_t>& lines) {
    // Expects the lines' area in order 1 (callers open InLines). On the first lock that fails, the
    // records already locked are released, so the caller never holds a partial set.
    const std::string key = number_key(nrdow);
    for (dbf::seek(Value(key)); !dbf::eof() && key_begins(key); dbf::skip()) {
        if (!tables::LOCKREC(false, false, true)) {
            for (uint32_t r : lines) dbf::unlock_record(r);
            lines.clear();
            return false;
        }
        lines.push_back(dbf::recno());
    }
    return true;
}

void unlock_lines(const std::vector<uint32_t>& lines) {
    for (uint32_t r : lines) dbf::unlock_record(r);
}

// Runs the changes of a unit over the voucher and line tables (both open shared): a failure or a false answer
// plays the unit back. False on any failure, told to the user when `what` names the operation.
bool in_unit(const std::function<bool()>& changes, const std::string& what) {
    // The journal covers both tables, so a playback restores the header and its lines together.
    const int vouchers = dbf::area_of("STDOW"), lines = dbf::area_of("STDEKR");
    std::string error;
    auto unit = tables::WriteJournal::begin(tables::JournalFiles{{lines, vouchers}, {}}, &error);
    if (!unit) {
        startup::alert("Nie można założyć dziennika zmian;" + error);
        return false;
    }
    ErrorInfo failure;
    bool done = false;
    // run_protected catches a raised error into `failure`; `done` stays false unless `changes`
    // returned.
    const bool ran = run_protected([&] { done = changes(); }, &failure);
    // A commit that fails falls through to the playback just like a failed change.
    if (ran && done && unit->commit()) return true;
    const bool restored = unit->roll_back();
    // After playback each area rereads its record so that its buffers show the restored files.
    for (int area : {lines, vouchers}) {
        dbf::AreaScope in(area);
        dbf::reread_after_playback();
    }
    // Only a raised error is reported here; a false answer from `changes` or a failed commit
    // returns false silently.
    if (!ran) {
        std::string text = failure.description;
        if (!failure.operation.empty()) text += ": " + failure.operation;
        startup::alert(what + ";" + text + ";" + tables::undone_text(restored));
    }
    return false;
}

}  // namespace

// For example, "201" with width 13 gives "2010000000000". An account longer than the width is
// returned trimmed but not cut.
std::string PADRKONTO(std::string_view account, size_t width) {
    std::string a(text::alltrim(account));
    if (a.empty()) return std::string(width, ' ');
    if (a.size() < width) a.append(width - a.size(), '0');
    return a;
}

bool is_account_field(std::string_view name) {
    const std::string n = text::upper(text::alltrim(name));
    return n == "KONTO" || n == "KONTOMA" || n == "KONTO4";
}

// Scans every line of the voucher rather than taking the last one, so the result is the maximum
// position plus one. Positions 1, 4 and 2 give 5.
int GENNRPOZ(const std::string& nrdow) {
    InLines in;
    const std::string key = number_key(nrdow);
    int highest = 0;
    for (dbf::seek(Value(key)); !dbf::eof() && key_begins(key); dbf::skip())
        highest = std::max(highest, static_cast<int>(dbf::get("NR_POZ").num_or(0)));
    return highest + 1;
}

// Uses the same prefix walk narrowed to one position: sub-positions 1 and 2 of position 3 give 3.
int GENNRKOL(const std::string& nrdow, int nr_poz) {
    InLines in;
    const std::string key = line_key(nrdow, nr_poz);
    int highest = 0;
    for (dbf::seek(Value(key)); !dbf::eof() && key_begins(key); dbf::skip())
        highest = std::max(highest, static_cast<int>(dbf::get("KOL_POZ").num_or(0)));
    return highest + 1;
}

bool VALPOZKOL(const std::string& nrdow, int nr_poz, int kol_poz, uint32_t own) {
    InLines in;
    const std::string key = line_key(nrdow, nr_poz) + text::transform(Value(kol_poz), "99");
    // The key here is complete, so only lines with the same number, position and sub-position are
    // visited. `own` skips the record being edited; 0 matches no record, which suits a new line.
    for (dbf::seek(Value(key)); !dbf::eof() && key_begins(key); dbf::skip()) {
        if (dbf::recno() == own) continue;
        startup::alert("Duplikat numeru dekretu.");
        return false;
    }
    return true;
}

bool KONTRK(std::string_view debit, std::string_view credit) {
    if (!text::alltrim(debit).empty() || !text::alltrim(credit).empty()) return true;
    // Alert answer 1 is "Akceptacja", so "Korekta" or leaving the alert refuses the line.
    return startup::alert("Co najmniej jedno z kont powinno być wypełnione.", {"Akceptacja", "Korekta"}) == 1;
}

bool KONTRD(Date operation, Date voucher_date) {
    // An empty date on either side always fails, with the same message.
    if (!operation.empty() && !voucher_date.empty() && operation.year() == voucher_date.year() &&
        operation.month() == voucher_date.month())
        return true;
    startup::alert("Data operacji musi być z miesiąca daty do zaksięgowania.");
    return false;
}

VoucherSums voucher_sums(const std::string& nrdow) {
    InLines in;
    const std::string key = number_key(nrdow);
    VoucherSums sums;
    // Amounts are summed as integer cents. For example, a line of 100.00 with only a debit account
    // adds 10000 to the debit sum; with both accounts it adds 10000 to each sum.
    for (dbf::seek(Value(key)); !dbf::eof() && key_begins(key); dbf::skip()) {
        const int64_t amount = assets::field_cents("WARTOSC");
        if (!text::alltrim(dbf::get("KONTO").text_or()).empty()) sums.debit += amount;
        if (!text::alltrim(dbf::get("KONTOMA").text_or()).empty()) sums.credit += amount;
    }
    return sums;
}

std::string balance_text(const VoucherSums& sums) {
    auto amount = [](int64_t cents) { return assets::N2W(assets::amount_of(cents)); };
    // The semicolons split the alert into separate lines of the message.
    return std::string(sums.debit != sums.credit ? "Wartość WN dowodu <> wartości MA;"
                                                 : "Dowód zbilansowany;") +
           "Suma wartości WN = " + amount(sums.debit) + ";" + "Suma wartości MA = " + amount(sums.credit);
}

void KONTRDOW(const std::string& nrdow) {
    // Without the lines' table open, the check shows nothing.
    if (!dbf::area_of("STDEKR")) return;
    startup::alert(balance_text(voucher_sums(nrdow)));
}

bool renumber_voucher(uint32_t header, const std::string& from, const std::string& to) {
    const int vouchers = dbf::area_of("STDOW");
    std::vector<uint32_t> lines;
    {
        InLines in;
        // All lines are locked before anything is written, so a line another station holds stops
        // the change before the unit begins.
        if (!lock_lines(from, lines)) {
            startup::alert("Numer dowodu nie mógł być zmieniony;dekrety dowodu są chwilowo niedostępne");
            return false;
        }
    }
    // The header is held too (the form's update holds it already).
    bool header_held = false;
    {
        assets::InArea in(vouchers);
        dbf::go_to(header);
        // The form's update may already hold the header lock. Only a lock taken here is released
        // at the end.
        header_held = dbf::is_locked(header);
        if (!header_held && !tables::LOCKREC(false, false, true)) {
            // The line locks were taken in the lines' area, so they are released from there.
            InLines l;
            unlock_lines(lines);
            startup::alert("Numer dowodu nie mógł być zmieniony;dowód jest chwilowo niedostępny");
            return false;
        }
    }
    const std::string key = number_key(to);
    const bool done = in_unit(
        [&] {
            {
                InLines in;
                bool first = true;
                // Lines are written before the header, and each record is committed on its own;
                // the unit is what makes the whole set undoable.
                for (uint32_t r : lines) {
                    dbf::go_to(r);
                    dbf::put("NRDOW", Value(key));
                    dbf::commit();
                    if (first && unit_hook()) unit_hook()();
                    first = false;
                }
            }
            assets::InArea in(vouchers);
            dbf::go_to(header);
            dbf::put("NRDOW", Value(key));
            dbf::commit();
            return true;
        },
        "Numer dowodu nie został zmieniony");
    {
        // The locks are released whether or not the unit succeeded.
        InLines in;
        unlock_lines(lines);
    }
    if (!header_held) {
        dbf::AreaScope in(vouchers);
        dbf::unlock_record(header);
    }
    return done;
}

bool delete_voucher(const std::function<bool()>& delete_header) {
    const int vouchers = dbf::area_of("STDOW");
    std::string nrdow;
    {
        dbf::AreaScope in(vouchers);
        // With no current voucher there is nothing to delete, and no lock has been taken yet.
        if (dbf::eof()) return false;
        nrdow = dbf::get("NRDOW").text_or();
    }
    std::vector<uint32_t> lines;
    {
        InLines in;
        if (!lock_lines(nrdow, lines)) {
            startup::alert("Dowód nie mógł być usunięty;dekrety dowodu są chwilowo niedostępne");
            return false;
        }
    }
    const bool done = in_unit(
        [&] {
            {
                dbf::AreaScope in(vouchers);
                // The header callback runs inside the unit, so if it answers false the unit plays
                // back and no line is touched.
                if (!delete_header()) return false;
            }
            InLines in;
            bool first = true;
            // The record numbers were collected while locking, so deletion does not depend on the
            // index walk once records are marked deleted.
            for (uint32_t r : lines) {
                dbf::go_to(r);
                tables::CZYSCREK();
                dbf::delete_record();
                dbf::commit();
                if (first && unit_hook()) unit_hook()();
                first = false;
            }
            return true;
        },
        "Dowód nie został usunięty");
    {
        InLines in;
        unlock_lines(lines);
    }
    return done;
}

void set_voucher_unit_hook(std::function<void()> hook) {
    unit_hook() = std::move(hook);
}

void register_voucher_functions() {
    // A missing width argument defaults to 13, the width of the account fields.
    registry().add("PADRKONTO", [](Args a) {
        return Value(PADRKONTO(arg(a, 0).text_or(), static_cast<size_t>(arg(a, 1).num_or(13))));
    });
    registry().add("GENNRPOZ", [](Args a) { return Value(GENNRPOZ(arg(a, 0).text_or())); });
    registry().add("GENNRKOL", [](Args a) {
        return Value(GENNRKOL(arg(a, 0).text_or(), static_cast<int>(arg(a, 1).num_or(0))));
    });
    // A missing `own` argument becomes 0, so every matching line counts as a duplicate.
    registry().add("VALPOZKOL", [](Args a) {
        return Value(VALPOZKOL(arg(a, 0).text_or(), static_cast<int>(arg(a, 1).num_or(0)),
                               static_cast<int>(arg(a, 2).num_or(0)),
                               static_cast<uint32_t>(arg(a, 3).num_or(0))));
    });
    registry().add("KONTRK", [](Args a) { return Value(KONTRK(arg(a, 0).text_or(), arg(a, 1).text_or())); });
    registry().add("KONTRD", [](Args a) { return Value(KONTRD(arg(a, 0).date_or(), arg(a, 1).date_or())); });
    registry().add("KONTRDOW", [](Args a) {
        KONTRDOW(arg(a, 0).text_or());
        return Value();
    });
    registry().add("EXPORT", [](Args) {
        EXPORT();
        return Value();
    });
    register_voucher_screen_functions();
}

}  // namespace vk::documents
