#include "depreciation/plan.h"

#include <algorithm>
#include <exception>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/dialog_form.h"
#include "assets/module_params.h"
#include "depreciation/period_close.h"
#include "depreciation/plan_files.h"
#include "depreciation/write_offs.h"
#include "platform/calls/error.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/os/paths.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/text/trimmed.h"
#include "screen/frames.h"
#include "startup/alert_by_name.h"
#include "startup/path_helpers.h"
#include "startup/users.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::depreciation {

namespace {

using assets::field_cents;
using assets::money;
using assets::number_key;
using startup::alert;

constexpr int kDocuments = 91, kYears = 96, kCards = 103;
constexpr int kHeadersById = 1, kHeadersByNumber = 2;   // PLAM: str(STID)+NRINW, NRINW+str(STID)
constexpr int kEntriesByDate = 1, kEntriesByDocument = 2;  // PLAP: str(STID)+dtos(DATAPLAN), TYPDOK+NRDOK
constexpr int kCardsActive = 1;                          // KST: ARCHIWUM + NRINW
constexpr int kYearsByAsset = 1;                         // ROCZ: NRINW + ROK

using dbf::date_field;
using dbf::text_field;
using text::blank;
using text::trimmed;
char first_char(const std::string& s, char fallback) { return s.empty() ? fallback : s[0]; }

std::string side_field(const char* base, int side) { return std::string(base) + (side ? "P" : "K"); }
std::string month_field(int side, int month) {
    const int n = month + 1;
    return std::string("WART") + (side ? 'P' : 'K') + static_cast<char>('0' + n / 10) + static_cast<char>('0' + n % 10);
}
std::string id_key(int64_t stid) { return text::str(static_cast<double>(stid), 12, 0); }

std::string period_of(int year, int month) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d", year % 10000, month % 100);
    return buf;
}
int month_number(std::string_view rm) { return rm.size() >= 6 ? (rm[4] - '0') * 10 + (rm[5] - '0') : 0; }

// The first and last month of the financial year named by `year`.
std::string first_month(const std::string& year) {
    return period_of(std::atoi(year.c_str()), std::atoi(assets::financial_year_start().c_str()));
}
std::string last_month(const std::string& year) { return assets::ENDFIN(first_month(year)); }
Date first_day(const std::string& year) {
    const std::string m = first_month(year);
    return Date::from_ymd(std::atoi(m.substr(0, 4).c_str()), month_number(m), 1);
}
Date last_day(const std::string& year) {
    const std::string m = last_month(year);
    const int y = std::atoi(m.substr(0, 4).c_str()), mo = month_number(m);
    return Date::from_ymd(y, mo, days_in_month(y, mo));
}

// Opens a table for the length of a scope when it is not open yet, and closes only what it opened.
class OpenedHere {
  public:
    bool open(int n, const char* alias, const char* mode = "P") {
        if (dbf::area_of(alias)) return true;
        if (!tables::KORAOPEN(n, {}, mode)) return false;
        opened_.push_back(n);
        return true;
    }
    bool open_plan(const std::string& year, const std::string& modes = "P") {
        if (!dbf::area_of("PLAM")) {
            if (!OPENPLAM(year, modes)) return false;
            opened_.push_back(kPlanHeaders);
        }
        if (!dbf::area_of("PLAP")) {
            if (!OPENPLAP(year, modes)) return false;
            opened_.push_back(kPlanEntries);
        }
        return true;
    }
    bool opened(int n) const { return std::find(opened_.begin(), opened_.end(), n) != opened_.end(); }
    ~OpenedHere() {
        for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) tables::KORACLOSE(*it);
    }

  private:
    std::vector<int> opened_;
};

// ---- the months of one side

bool value_class(const std::string& k) { return k == "ZW" || k == "KU" || k == "KB"; }

// The periods the close runs for in the year: from its first month by the close's own step.
std::set<std::string> close_months(const std::string& year, const WriteOffSettings& s) {
    std::set<std::string> out;
    const std::string last = last_month(year);
    for (std::string m = first_month(year); m.size() == 6 && m.substr(4, 2) != "BZ" && m <= last;
         m = next_period(m, s.frequency, s.fin_start))
        out.insert(m);
    return out;
}

// The twelve months of a financial year as the close sees them: each month's period, whether the close runs for
// it and the last month its charge reaches. They depend only on the year, the write-off period and the year's
// first month, so the last year asked for is kept: a generation asks for the same year for every side of every
// entry.
struct YearMonths {
    std::string year;
    char frequency = 0;
    std::string fin_start;
    std::string last;
    std::array<std::string, 12> month, reach;
    std::array<bool, 12> close{};
    std::array<int, 12> calendar{};  // 0-based calendar month
};

const YearMonths& year_months(const std::string& year, const WriteOffSettings& s) {
    static YearMonths kept;
    if (kept.frequency == s.frequency && kept.year == year && kept.fin_start == s.fin_start) return kept;
    YearMonths y;
    const std::set<std::string> closes = close_months(year, s);
    y.last = last_month(year);
    std::string m = first_month(year);
    for (int i = 0; i < 12; ++i, m = assets::NEXTRM(m)) {
        y.month[i] = m;
        y.calendar[i] = month_number(m) - 1;
        y.close[i] = closes.count(m) != 0;
        y.reach[i] = y.close[i] ? period_end(m, s) : m;
    }
    y.year = year;
    y.frequency = s.frequency;
    y.fin_start = s.fin_start;
    kept = std::move(y);
    return kept;
}

}  // namespace

std::array<int64_t, 12> plan_months(const std::vector<PlanEntry>& chain, size_t j, int side, const PlanAsset& asset,
                                    const std::string& year, const std::array<int64_t, 12>* previous_given) {
    const WriteOffSettings s = WriteOffSettings::current();
    const YearMonths& months = year_months(year, s);
    const PlanEntry& entry = chain[j];
    const PlanSide& own = entry.side[side];
    std::array<int64_t, 12> previous{};
    if (previous_given)
        previous = *previous_given;
    else if (j)
        previous = chain[j - 1].side[side].months;
    const std::string& last = months.last;
    const std::string& c = own.change;
    const Season season{entry.sezon, first_char(entry.sezonam, ' ')};
    auto dated = [](const PlanEntry& e) { return e.datakor.empty() ? e.dataplan : e.datakor; };

    // Which entry of the chain up to j the close of m takes each part of the asset's data from: the close sees
    // a document's values from the period after its month (a one-time side at 100 % in the month-of-receipt
    // mode counts its own), a correction's or data change's method from its month, a liquidation's or data
    // change's state from the period after.
    auto values_at = [&](const std::string& m, const Method& method) -> const PlanEntry& {
        size_t k = j;
        while (k > 0) {
            const PlanEntry& e = chain[k];
            const std::string dm = assets::DTORM(dated(e));
            const bool hides = (value_class(e.klasa) || e.klasa == "RO") && dm >= m &&
                               !(value_class(e.klasa) && dm == m && method.code == 'J' && method.rate == 10000 &&
                                 s.one_time_timing == 'B');
            if (!hides) break;
            --k;
        }
        return chain[k];
    };
    auto method_at = [&](const std::string& m) -> const PlanEntry& {
        size_t k = j;
        while (k > 0 && (chain[k].klasa == "KB" || chain[k].klasa == "ZD") && assets::DTORM(dated(chain[k])) > m) --k;
        return chain[k];
    };
    auto state_at = [&](const std::string& m) -> const PlanEntry& {
        size_t k = j;
        while (k > 0) {
            const std::string dm = assets::DTORM(dated(chain[k]));
            if (!((chain[k].klasa == "ZD" && dm > m) || (chain[k].klasa == "RO" && dm >= m))) break;
            --k;
        }
        return chain[k];
    };

    std::array<int64_t, 12> out{};
    int64_t booked = 0;  // the amounts of the year's months before the current one
    for (int i = 0; i < 12; ++i) {
        const std::string& m = months.month[i];
        const int cal = months.calendar[i];
        const bool close = months.close[i];
        const std::string& reach = months.reach[i];
        int64_t amount = 0;
        if (c > last || c > reach) {
            amount = previous[cal];
        } else if (close) {
            const PlanSide& ms = method_at(m).side[side];
            const Method method{ms.method, ms.rate, ms.factor};
            const PlanSide& vs = values_at(m, method).side[side];
            const int64_t accumulated = vs.accumulated + booked;
            const bool corrected = value_class(entry.klasa) && assets::DTORM(dated(entry)) <= m;
            const DueInput due{m, asset.received, asset.liquidated, method, season, state_at(m).stan,
                               corrected ? dated(entry) : Date(), vs.gross - accumulated};
            if (write_off_due(due, s)) {
                const AmountInput in{m,           asset.received,        asset.liquidated,
                                     method,      season,                vs.gross,
                                     accumulated, asset.brought_in[side], asset.one_time[side]};
                amount = write_off_amount(in, s);
            }
        }
        out[cal] = amount;
        booked += amount;
    }
    return out;
}

namespace {

// ---- reading and writing plan rows (the current record of PLAP / PLAM)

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

// Field numbers of the tables read and written here, looked up once by name in the current area: a walk over
// many rows reads and writes them by number.
int pos_of(const std::string& name) { return assets::field_position(name.c_str()); }

struct MethodFields {
    int rodzam = 0, stawka = 0, wspolcz = 0;
};
MethodFields method_fields(int side) {
    return {pos_of(side_field("RODZAM", side)), pos_of(side_field("STAWKA", side)), pos_of(side_field("WSPOLCZ", side))};
}
void read_methods(const MethodFields (&f)[2], PlanSide (&sides)[2]) {
    for (int side = 0; side < 2; ++side) {
        sides[side].method = first_char(text_field(f[side].rodzam), ' ');
        sides[side].rate = assets::cents_at(f[side].stawka);
        sides[side].factor = assets::cents_at(f[side].wspolcz);
    }
}

// One side of a plan entry (PLAP).
struct EntrySideFields {
    MethodFields method;
    int gross = 0, accumulated = 0, change = 0;
    std::array<int, 12> months{};
};
EntrySideFields entry_side_fields(int side) {
    EntrySideFields f;
    f.method = method_fields(side);
    f.gross = pos_of(side ? "W_BP" : "W_BK");
    f.accumulated = pos_of(side ? "W_UMP" : "W_UMK");
    f.change = pos_of(side_field("MCZMIA", side));
    for (int mo = 0; mo < 12; ++mo) f.months[mo] = pos_of(month_field(side, mo));
    return f;
}

struct EntryFields {
    int stid = 0, dataplan = 0, datakor = 0, grupa = 0, dzial = 0, osoba = 0, stan = 0, sezon = 0, sezonam = 0,
        userid = 0, typdok = 0, nrdok = 0, opis = 0;
    EntrySideFields side[2];
};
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
void write_entry(const PlanEntry& e, int64_t stid) { write_entry(entry_fields(), e, stid, startup::USERTOCHAR()); }

struct Header {
    uint32_t recno = 0;
    int64_t stid = 0;
    PlanAsset asset;
    Date datal;
};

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

// The entries of a header in date order (PLAP in its date order; the current area is left as found).
std::vector<PlanEntry> entries_of(int64_t stid) {
    std::vector<PlanEntry> out;
    assets::InArea in(dbf::area_of("PLAP"));
    dbf::set_order(kEntriesByDate);
    const std::string key = id_key(stid);
    for (dbf::seek(Value(key), true); !dbf::eof(); dbf::skip()) {
        if (static_cast<int64_t>(dbf::get("STID").num_or(0)) != stid) break;
        out.push_back(read_entry());
    }
    return out;
}

// The document classes of entries, by type and number, from the document table (opened when needed).
class EntryClasses {
  public:
    std::string of(const PlanEntry& e) {
        if (blank(e.typdok) && blank(e.nrdok)) return {};
        if (!opened_) {
            opened_ = true;
            here_.open(kDocuments, "DOKRUCH");
        }
        const int area = dbf::area_of("DOKRUCH");
        if (!area) return {};
        assets::InArea in(area);
        dbf::set_order(assets::kDocumentsByType);
        if (!dbf::seek(Value(e.typdok + e.nrdok))) return {};
        return text_field("KLASA");
    }

  private:
    bool opened_ = false;
    OpenedHere here_;
};

// The liquidation date that counts for an entry: the header's, for a liquidation or an entry on or after it.
PlanAsset asset_for(const Header& h, const PlanEntry& e, const std::string& klasa) {
    PlanAsset a = h.asset;
    if (!h.datal.empty() && (klasa == "RO" || e.datakor >= h.datal || e.dataplan >= h.datal)) a.liquidated = h.datal;
    return a;
}

// One journalled unit over the plan files opened shared; the rows it changes are locked first. The journal
// begins with the first row appended (so the append is part of the unit) or with the writes; a unit given up
// before its writes is played back, taking its appended rows away.
// Inside a unit already running (a document saved with its plan update) the changes are part of that unit: an
// error goes to it, and the rows stay locked until it ends (its owner releases them), so that no other station
// writes a row a playback of that unit would give back.
class PlanUnit {
  public:
    PlanUnit() : inside_(dbf::change_watch_set()) {}

    bool run(const std::function<void()>& writes) {
        const std::vector<int> areas{dbf::area_of("PLAM"), dbf::area_of("PLAP")};
        if (inside_) {
            // Written out here, where a failure reaches the enclosing unit, never later from a destructor.
            ErrorInfo failure;
            if (run_protected(
                    [&] {
                        writes();
                        for (int area : areas) {
                            dbf::AreaScope a(area);
                            dbf::commit();
                        }
                    },
                    &failure))
                return true;
            tables::write_out_pending(areas);
            throw_error(failure);
        }
        if (!begin()) return false;
        ErrorInfo failure;
        const bool done = run_protected(
            [&] {
                writes();
                for (int area : areas) {
                    dbf::AreaScope a(area);
                    dbf::commit();
                }
            },
            &failure);
        if (done && journal_->commit()) {
            journal_.reset();
            return true;
        }
        roll_back();
        std::string what = failure.description.empty() ? "Nie udało się zapisać zmian na dysk" : failure.description;
        if (!failure.filename.empty()) what += " (" + failure.filename + ")";
        alert("Operacja przerwana z powodu błędu:;" + what + ";Dane pozostały bez zmian.");
        return false;
    }

    // Locks a record of an area (kept with the unit's others); false when it is held elsewhere.
    bool lock(int area, uint32_t recno) {
        dbf::AreaScope a(area);
        dbf::go_to(recno);
        if (dbf::is_locked(recno)) return true;
        if (!tables::LOCKREC(false, false, true)) return false;
        locked_.emplace_back(area, recno);
        return true;
    }
    // A blank locked record appended (or a deleted one reused) in an area inside the unit; 0 when it could not be
    // had.
    uint32_t add(int area) {
        if (!inside_ && !begin()) return 0;
        dbf::AreaScope a(area);
        if (!tables::ADDRECALL(false, true)) return 0;
        locked_.emplace_back(area, dbf::recno());
        return dbf::recno();
    }
    ~PlanUnit() {
        if (journal_) roll_back();
        if (inside_) return;
        for (auto [area, recno] : locked_) {
            dbf::AreaScope a(area);
            dbf::unlock_record(recno);
        }
    }

  private:
    bool begin() {
        if (journal_) return true;
        const std::vector<int> areas{dbf::area_of("PLAM"), dbf::area_of("PLAP")};
        std::string error;
        journal_ = tables::WriteJournal::begin(tables::JournalFiles{areas, {}}, &error);
        if (!journal_) alert("Nie można założyć dziennika zmian;" + error);
        return journal_ != nullptr;
    }
    void roll_back() {
        const std::vector<int> areas{dbf::area_of("PLAM"), dbf::area_of("PLAP")};
        tables::write_out_pending(areas);
        journal_->roll_back();
        journal_.reset();
        for (int area : areas) {
            dbf::AreaScope a(area);
            dbf::reread_after_playback();
        }
    }

    bool inside_;
    std::unique_ptr<tables::WriteJournal> journal_;
    std::vector<std::pair<int, uint32_t>> locked_;
};

// Recomputes the given sides of entries [from, end) of a chain, each after the one before it.
void recompute(std::vector<PlanEntry>& chain, size_t from, const Header& h, EntryClasses& classes,
               const std::string& year, std::initializer_list<int> sides) {
    for (PlanEntry& e : chain)
        if (e.klasa.empty()) e.klasa = classes.of(e);
    for (size_t j = from; j < chain.size(); ++j)
        for (int side : sides)
            chain[j].side[side].months = plan_months(chain, j, side, asset_for(h, chain[j], chain[j].klasa), year);
}

// ---- generation

struct CardData {
    std::string nrinw, nazwa, grupa, dzial, osoba, stan, sezon, sezonam;
    Date datap, datal;
    PlanSide side[2];
};

// The card fields (KST) the plan reads.
struct CardFields {
    int nrinw = 0, nazwa = 0, grupa = 0, dzial = 0, osoba = 0, stan = 0, sezon = 0, sezonam = 0, datap = 0,
        datal = 0;
    MethodFields method[2];
};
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

struct DocumentRow {
    std::string klasa, typdok, nrdok, opis, grupa, dzial, osoba, stan, grupap, dzialp, osobap, stanp;
    Date datadok, data;
    int64_t value[2] = {0, 0}, depreciation[2] = {0, 0};
    PlanSide methods[2];
};

// The document fields (DOKRUCH) the plan reads.
struct DocumentFields {
    int nrinw = 0, datadok = 0, klasa = 0, typdok = 0, nrdok = 0, opis = 0, grupa = 0, dzial = 0, osoba = 0,
        stan = 0, grupap = 0, dzialp = 0, osobap = 0, stanp = 0, data = 0;
    int value[2] = {0, 0}, depreciation[2] = {0, 0};
    MethodFields method[2];
};
DocumentFields document_fields() {
    DocumentFields f;
    f.nrinw = pos_of("NRINW");
    f.datadok = pos_of("DATADOK");
    f.klasa = pos_of("KLASA");
    f.typdok = pos_of("TYPDOK");
    f.nrdok = pos_of("NRDOK");
    f.opis = pos_of("OPIS");
    f.grupa = pos_of("GRUPA");
    f.dzial = pos_of("DZIAL");
    f.osoba = pos_of("OSOBA");
    f.stan = pos_of("STAN");
    f.grupap = pos_of("GRUPAP");
    f.dzialp = pos_of("DZIALP");
    f.osobap = pos_of("OSOBAP");
    f.stanp = pos_of("STANP");
    f.data = pos_of("DATA");
    f.value[0] = pos_of("WARTOSCK");
    f.value[1] = pos_of("WARTOSCP");
    f.depreciation[0] = pos_of("UMORZK");
    f.depreciation[1] = pos_of("UMORZP");
    for (int side = 0; side < 2; ++side) f.method[side] = method_fields(side);
    return f;
}

// The documents of an asset dated inside [start, end], in date order (DOKRUCH is the current area; its order is
// set here and its record left where the walk ends).
std::vector<DocumentRow> documents_of(const DocumentFields& f, const std::string& nrinw, Date start, Date end) {
    std::vector<DocumentRow> out;
    dbf::set_order(assets::kDocumentsByAsset);
    const std::string key = number_key(nrinw);
    for (dbf::seek(Value(key + start.dtos()), true); !dbf::eof() && text_field(f.nrinw) == key; dbf::skip()) {
        const Date dated = date_field(f.datadok);
        if (dated > end) break;
        if (dated < start) continue;
        DocumentRow d;
        d.klasa = text_field(f.klasa);
        d.typdok = text_field(f.typdok);
        d.nrdok = text_field(f.nrdok);
        std::string opis = text_field(f.opis);
        d.opis = opis.substr(0, std::min(opis.find_first_of("\r\n"), opis.size()));
        d.grupa = text_field(f.grupa);
        d.dzial = text_field(f.dzial);
        d.osoba = text_field(f.osoba);
        d.stan = text_field(f.stan);
        d.grupap = text_field(f.grupap);
        d.dzialp = text_field(f.dzialp);
        d.osobap = text_field(f.osobap);
        d.stanp = text_field(f.stanp);
        d.datadok = dated;
        d.data = date_field(f.data);
        for (int side = 0; side < 2; ++side) {
            d.value[side] = assets::cents_at(f.value[side]);
            d.depreciation[side] = assets::cents_at(f.depreciation[side]);
        }
        read_methods(f.method, d.methods);
        out.push_back(std::move(d));
    }
    return out;
}

class Generator {
  public:
    // The tables read (KST, ROCZ, DOKRUCH) and written (PLAM, PLAP) are open; their fields are looked up here
    // once. The walk moves the records of ROCZ and DOKRUCH: their callers' places are put back at its end.
    Generator(std::string year, bool with_documents)
        : year_(std::move(year)), docs_(with_documents), start_(first_day(year_)), end_(last_day(year_)),
          settings_(WriteOffSettings::current()), user_(startup::USERTOCHAR()), cards_(dbf::area_of("KST")),
          years_(dbf::area_of("ROCZ")), documents_(dbf::area_of("DOKRUCH")), headers_(dbf::area_of("PLAM")),
          entries_(dbf::area_of("PLAP")) {
        {
            dbf::AreaScope in(cards_);
            card_fields_ = card_fields();
        }
        {
            dbf::AreaScope in(years_);
            year_state_ = startup::SAREA();
            for (int side = 0; side < 2; ++side) {
                year_fields_.gross[side] = pos_of(side_field("W_PRZESZ", side));
                year_fields_.accumulated[side] = pos_of(side_field("UM_PRZESZ", side));
                year_fields_.one_time[side] = pos_of(side_field("UM_JEDN", side));
                year_fields_.method[side] = method_fields(side);
            }
        }
        {
            dbf::AreaScope in(documents_);
            document_state_ = startup::SAREA();
            document_fields_ = document_fields();
        }
        {
            dbf::AreaScope in(headers_);
            header_fields_.stid = pos_of("STID");
            header_fields_.nrinw = pos_of("NRINW");
            header_fields_.nazwa = pos_of("NAZWA");
            header_fields_.datap = pos_of("DATAP");
            header_fields_.datal = pos_of("DATAL");
            header_fields_.grupa = pos_of("GRUPA");
            header_fields_.dzial = pos_of("DZIAL");
            header_fields_.osoba = pos_of("OSOBA");
            header_fields_.stan = pos_of("STAN");
            header_fields_.sezon = pos_of("SEZON");
            header_fields_.sezonam = pos_of("SEZONAM");
            for (int side = 0; side < 2; ++side) {
                header_fields_.gross[side] = pos_of(side ? "W_BP" : "W_BK");
                header_fields_.accumulated[side] = pos_of(side ? "W_UMP" : "W_UMK");
                header_fields_.one_time[side] = pos_of(side_field("UM_JEDN", side));
                header_fields_.method[side] = method_fields(side);
            }
        }
        {
            dbf::AreaScope in(entries_);
            entry_fields_ = entry_fields();
        }
    }
    ~Generator() {
        startup::RAREA(document_state_);
        startup::RAREA(year_state_);
    }
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;

    // The current card's plan (KST current).
    void card() {
        const CardData card = read_card(card_fields_);
        if (!(card.datap <= start_) && !docs_) return;
        std::vector<DocumentRow> documents;
        {
            dbf::AreaScope in(documents_);
            documents = documents_of(document_fields_, card.nrinw, start_, end_);
        }

        // The yearly row of the year.
        bool has_year = false;
        int64_t w_b[2] = {0, 0}, w_um[2] = {0, 0}, um_jedn[2] = {0, 0};
        PlanSide year_methods[2] = {card.side[0], card.side[1]};
        {
            dbf::AreaScope in(years_);
            dbf::set_order(kYearsByAsset);
            if (dbf::seek(Value(number_key(card.nrinw) + year_))) {
                has_year = true;
                for (int side = 0; side < 2; ++side) {
                    w_b[side] = assets::cents_at(year_fields_.gross[side]);
                    w_um[side] = assets::cents_at(year_fields_.accumulated[side]);
                    um_jedn[side] = assets::cents_at(year_fields_.one_time[side]);
                }
                read_methods(year_fields_.method, year_methods);
            }
        }

        // Group, department, person and state at the year's start: the year's documents undone from the last.
        std::string grupa = card.grupa, dzial = card.dzial, osoba = card.osoba, stan = card.stan;
        for (auto it = documents.rbegin(); it != documents.rend(); ++it) {
            if (it->klasa == "ZD") grupa = it->grupap;
            if (it->klasa == "MM") {
                dzial = it->dzialp;
                osoba = it->osobap;
            }
            if (it->klasa == "RO" || it->klasa == "ZD") stan = it->stanp;
        }

        // The header.
        // The header. The plan files were emptied and are held exclusively: rows are appended, no deleted row is
        // there to reuse and no other station holds one.
        const bool opening = card.datap <= start_;
        dbf::select(headers_);
        if (!dbf::append()) return;
        const int64_t stid = ++last_stid_;
        const HeaderFields& f = header_fields_;
        dbf::put(f.stid, Value(static_cast<double>(stid)));
        dbf::put(f.nrinw, Value(card.nrinw));
        dbf::put(f.nazwa, Value(card.nazwa));
        dbf::put(f.datap, Value(card.datap));
        dbf::put(f.datal, Value(card.datal));
        if (has_year) {
            for (int side = 0; side < 2; ++side) {
                assets::put_cents(f.gross[side], w_b[side]);
                assets::put_cents(f.accumulated[side], w_um[side]);
                assets::put_cents(f.one_time[side], um_jedn[side]);
            }
        }
        if (opening) {
            dbf::put(f.grupa, Value(grupa));
            dbf::put(f.dzial, Value(dzial));
            dbf::put(f.osoba, Value(osoba));
            dbf::put(f.stan, Value(stan));
            dbf::put(f.sezon, Value(card.sezon));
            dbf::put(f.sezonam, Value(card.sezonam));
            for (int side = 0; side < 2; ++side) {
                dbf::put(f.method[side].rodzam, Value(std::string(1, year_methods[side].method)));
                assets::put_cents(f.method[side].stawka, year_methods[side].rate);
                assets::put_cents(f.method[side].wspolcz, year_methods[side].factor);
            }
        }
        Header h;
        h.stid = stid;
        h.datal = card.datal;
        h.asset.received = card.datap;
        h.asset.brought_in[0] = w_um[0];
        h.asset.brought_in[1] = w_um[1];
        h.asset.one_time[0] = um_jedn[0];
        h.asset.one_time[1] = um_jedn[1];

        std::vector<PlanEntry> chain;
        std::vector<std::string> classes;
        PlanEntry running;
        running.grupa = grupa;
        running.dzial = dzial;
        running.osoba = osoba;
        running.stan = stan;
        running.sezon = card.sezon;
        running.sezonam = card.sezonam;
        for (int side = 0; side < 2; ++side) {
            running.side[side] = year_methods[side];
            running.side[side].gross = w_b[side];
            running.side[side].accumulated = w_um[side];
        }
        if (opening) {
            PlanEntry e = running;
            e.dataplan = start_;
            e.datakor = Date::today();
            e.opis = "BO - Pozycja wygenerowana";
            chain.push_back(e);
            for (int side = 0; side < 2; ++side) {
                chain.back().side[side].change = assets::DTORM(start_);
                chain.back().side[side].months = plan_months(chain, 0, side, h.asset, year_);
            }
        }
        if (docs_) {
            for (const DocumentRow& d : documents) {
                PlanEntry e = chain.empty() ? running : chain.back();
                e.dataplan = d.klasa == "PR" || d.klasa == "RO" ? d.data : d.datadok;
                if (e.dataplan.empty()) e.dataplan = d.datadok;
                e.datakor = d.datadok;
                e.sezon = card.sezon;
                e.sezonam = card.sezonam;
                std::string change = assets::DTORM(e.dataplan);
                std::string changes[2] = {change, change};
                const std::string after = assets::NEXTRM(change);
                if (d.klasa == "PR") {
                    if (!blank(d.grupa)) e.grupa = d.grupa;
                    e.dzial = d.dzial;
                    e.osoba = d.osoba;
                    e.stan = d.stan;
                    for (int side = 0; side < 2; ++side) {
                        take_methods(e.side[side], d.methods[side]);
                        e.side[side].gross += d.value[side];
                    }
                } else if (d.klasa == "RO") {
                    changes[0] = changes[1] = after;
                    e.stan = d.stan;
                    for (int side = 0; side < 2; ++side) {
                        e.side[side].gross -= d.value[side];
                        e.side[side].accumulated -= d.depreciation[side];
                    }
                } else if (d.klasa == "ZW") {
                    for (int side = 0; side < 2; ++side) {
                        if (card.side[side].method == 'J')
                            changes[side] = settings_.one_time_timing == 'B' ? change : after;
                        e.side[side].gross += d.value[side];
                    }
                } else if (d.klasa == "KB") {
                    for (int side = 0; side < 2; ++side) {
                        take_methods(e.side[side], d.methods[side]);
                        e.side[side].gross += d.value[side];
                        e.side[side].accumulated += d.depreciation[side];
                    }
                } else if (d.klasa == "KU") {
                    changes[0] = changes[1] = after;
                    for (int side = 0; side < 2; ++side) e.side[side].accumulated += d.depreciation[side];
                } else if (d.klasa == "MM") {
                    e.dzial = d.dzial;
                    e.osoba = d.osoba;
                } else if (d.klasa == "ZD") {
                    e.grupa = d.grupa;
                    e.stan = d.stan;
                    for (int side = 0; side < 2; ++side) take_methods(e.side[side], d.methods[side]);
                }
                e.typdok = d.typdok;
                e.nrdok = d.nrdok;
                e.opis = trimmed(d.typdok) + " " + trimmed(d.nrdok) + " " + d.opis;
                PlanAsset a = h.asset;
                if (!card.datal.empty() && (d.klasa == "RO" || d.datadok >= card.datal)) a.liquidated = card.datal;
                e.klasa = d.klasa;
                for (int side = 0; side < 2; ++side) e.side[side].change = changes[side];
                chain.push_back(e);
                for (int side = 0; side < 2; ++side)
                    chain.back().side[side].months = plan_months(chain, chain.size() - 1, side, a, year_);
            }
        }
        dbf::select(entries_);
        for (const PlanEntry& e : chain) {
            if (!dbf::append()) break;
            write_entry(entry_fields_, e, stid, user_);
        }
    }

    void set_last_stid(int64_t stid) { last_stid_ = stid; }

  private:
    static void take_methods(PlanSide& to, const PlanSide& from) {
        to.method = from.method;
        to.rate = from.rate;
        to.factor = from.factor;
    }

    struct YearFields {  // ROCZ
        int gross[2] = {0, 0}, accumulated[2] = {0, 0}, one_time[2] = {0, 0};
        MethodFields method[2];
    };
    struct HeaderFields {  // PLAM
        int stid = 0, nrinw = 0, nazwa = 0, datap = 0, datal = 0, grupa = 0, dzial = 0, osoba = 0, stan = 0,
            sezon = 0, sezonam = 0;
        int gross[2] = {0, 0}, accumulated[2] = {0, 0}, one_time[2] = {0, 0};
        MethodFields method[2];
    };

    std::string year_;
    bool docs_;
    Date start_, end_;
    WriteOffSettings settings_;
    std::string user_;
    int64_t last_stid_ = 0;
    int cards_, years_, documents_, headers_, entries_;
    CardFields card_fields_;
    YearFields year_fields_;
    DocumentFields document_fields_;
    HeaderFields header_fields_;
    EntryFields entry_fields_;
    startup::AreaState year_state_, document_state_;
};

}  // namespace

// ---- files

tables::FileNames plan_file_names(int table, std::string_view y) {
    const std::string year(y);
    if (table == kPlanHeaders) return {"PLAM" + year + ".dbf", {"PLM" + year + ".NTX", "PLN" + year + ".NTX"}};
    return {"PLAP" + year + ".dbf", {"PLDP" + year + ".NTX", "PLND" + year + ".NTX"}};
}

std::string plan_year() { return assets::BEGINFIN(assets::current_period()).substr(0, 4); }

namespace {

// The directory the plan tables open in (the data set's "ST_DAT" directory), with a trailing separator.
std::string plan_directory() {
    std::optional<tables::TableDescriptor> d = tables::KORAFILE(kPlanHeaders);
    if (!d) return {};
    tables::KORAPREPARE(*d);
    return startup::PATHSLASH(d->dir_source);
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(os::to_host(path), ec);
}

// A card by number in KST, its fields handed to `fill` with KST current; false when there is none.
bool with_card(const std::string& nrinw, const std::function<void()>& fill) {
    assets::InArea in(dbf::area_of("KST"));
    dbf::set_order(assets::kCardsByNumber);
    if (!dbf::seek(Value(number_key(nrinw)))) return false;
    fill();
    return true;
}

// Older files lack the receipt and liquidation dates (headers) or the group and state (entries): completed
// from the cards once, when the file's first row shows it.
void complete_from_cards(int table) {
    const int area = dbf::area_of(table == kPlanHeaders ? "PLAM" : "PLAP");
    {
        dbf::AreaScope in(area);
        dbf::set_order(0);
        dbf::go_top();
        if (dbf::eof()) return;
        if (table == kPlanHeaders ? !date_field("DATAP").empty() : !blank(text_field("GRUPA"))) return;
    }
    OpenedHere here;
    if (!here.open(kCards, "KST")) return;
    const bool headers = table == kPlanHeaders;
    OpenedHere headers_here;
    if (!headers && !headers_here.open_plan(plan_year())) return;
    dbf::AreaScope in(area);
    const long total = static_cast<long>(dbf::lastrec());
    long done = 0;
    const char* title = headers ? "Uzupełnienie planu o daty przyjęcia i likwidacji" : "Uzupełnienie planu o kody grup i stanów";
    for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
        ++done;
        if (headers ? !date_field("DATAP").empty() : !blank(text_field("GRUPA"))) continue;
        std::string nrinw;
        if (headers) {
            nrinw = text_field("NRINW");
        } else {
            const int64_t stid = static_cast<int64_t>(dbf::get("STID").num_or(0));
            assets::InArea h(dbf::area_of("PLAM"));
            dbf::set_order(kHeadersById);
            if (!dbf::seek(Value(id_key(stid)))) continue;
            nrinw = text_field("NRINW");
        }
        screen::ODOMETER1(title, trimmed(nrinw), static_cast<double>(total), static_cast<double>(done));
        CardData card;
        if (!with_card(nrinw, [&] { card = read_card(); })) continue;
        if (!tables::LOCKREC()) continue;
        if (headers) {
            dbf::put("DATAP", Value(card.datap));
            dbf::put("DATAL", Value(card.datal));
            dbf::put("GRUPA", Value(card.grupa));
            dbf::put("DZIAL", Value(card.dzial));
            dbf::put("OSOBA", Value(card.osoba));
            dbf::put("STAN", Value(card.stan));
            dbf::put("SEZON", Value(card.sezon));
            dbf::put("SEZONAM", Value(card.sezonam));
            for (int side = 0; side < 2; ++side) {
                dbf::put(side_field("RODZAM", side), Value(std::string(1, card.side[side].method)));
                dbf::put(side_field("STAWKA", side), money(card.side[side].rate));
                dbf::put(side_field("WSPOLCZ", side), money(card.side[side].factor));
            }
        } else {
            dbf::put("GRUPA", Value(card.grupa));
            dbf::put("STAN", Value(card.stan));
            if (blank(text_field("DZIAL"))) dbf::put("DZIAL", Value(card.dzial));
            if (blank(text_field("OSOBA"))) dbf::put("OSOBA", Value(card.osoba));
        }
        dbf::commit();
        dbf::unlock_record(dbf::recno());
    }
    dbf::go_top();
}

bool open_plan_table(int table, const std::string& year, const std::string& modes) {
    const tables::FileNames names = plan_file_names(table, year);
    if (!tables::KORAOPEN(table, {}, "A" + modes, &names)) return false;
    complete_from_cards(table);
    return true;
}

}  // namespace

bool OPENPLAM(const std::string& year, const std::string& modes) { return open_plan_table(kPlanHeaders, year, modes); }
bool OPENPLAP(const std::string& year, const std::string& modes) { return open_plan_table(kPlanEntries, year, modes); }

std::vector<std::string> plan_years() {
    std::vector<std::string> years;
    // The host directory of a name in the plan directory (which may be the current one).
    const std::filesystem::path dir = os::to_host(plan_directory() + "PLAM.DBF").parent_path();
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = text::upper(e.path().filename().string());  // the names sought are ASCII
        if (name.size() != 12 || name.compare(0, 4, "PLAM") != 0 || name.compare(8, 4, ".DBF") != 0) continue;
        const std::string year = name.substr(4, 4);
        if (std::all_of(year.begin(), year.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
            years.push_back(year);
    }
    std::sort(years.rbegin(), years.rend());
    return years;
}

bool remove_plan_year(std::string_view y) {
    const std::string year(y);
    const std::string dir = plan_directory();
    for (int table : {kPlanHeaders, kPlanEntries}) {
        const tables::FileNames names = plan_file_names(table, year);
        if (!file_exists(dir + names.dbf)) continue;
        tables::KORACLOSE(table);
        if (!tables::KORAOPEN(table, {}, "X", &names)) return false;
        tables::KORACLOSE(table);
    }
    delete_plan_files(year);
    const std::vector<std::string> left = plan_years();
    return std::find(left.begin(), left.end(), year) == left.end();
}

int64_t GENNEXTSTID() {
    assets::InArea in(dbf::area_of("PLAM"));
    dbf::set_order(kHeadersById);
    dbf::go_bottom();
    return dbf::eof() ? 1 : static_cast<int64_t>(dbf::get("STID").num_or(0)) + 1;
}

std::string entry_class(const PlanEntry& entry) { return EntryClasses().of(entry); }

// ---- generation

namespace {

// The shared tables a walk only reads, held still while it runs where no station holds a lock on them: the walk
// then reads one state of them, the one at its start, in blocks. Where a lock is held elsewhere a table is read
// as usual, each record fresh.
class HeldStill {
  public:
    explicit HeldStill(std::initializer_list<int> areas) {
        for (int area : areas) {
            dbf::AreaScope in(area);
            if (dbf::hold_still()) held_.push_back(area);
        }
    }
    ~HeldStill() {
        for (int area : held_) {
            dbf::AreaScope in(area);
            dbf::release_still();
        }
    }
    HeldStill(const HeldStill&) = delete;
    HeldStill& operator=(const HeldStill&) = delete;

  private:
    std::vector<int> held_;
};

// Empties the plan files (held exclusively) and writes a header and its entries for every card in use by the
// year's end.
bool write_new_plan(const std::string& year, bool with_documents) {
    for (const char* alias : {"PLAM", "PLAP"}) {
        dbf::AreaScope in(dbf::area_of(alias));
        if (!dbf::zap()) return false;
    }
    OpenedHere tables_here;
    if (!tables_here.open(kDocuments, "DOKRUCH") || !tables_here.open(kYears, "ROCZ") ||
        !tables_here.open(kCards, "KST"))
        return false;
    const Date end = last_day(year);
    const startup::AreaState cards_state = [] {
        dbf::AreaScope in(dbf::area_of("KST"));
        return startup::SAREA();
    }();
    const term::Region bottom = term::save_region(term::kRows - 1, 0, term::kRows - 1, term::kCols - 1);
    std::string line = "Esc - przerwanie generowania planu";
    line.resize(term::kCols, ' ');
    term::write_at(term::kRows - 1, 0, line);

    // The cards, their years and documents as they stand at the start: the count shown and the plan agree.
    const HeldStill still{dbf::area_of("KST"), dbf::area_of("ROCZ"), dbf::area_of("DOKRUCH")};
    Generator generator(year, with_documents);
    const int kst = dbf::area_of("KST");
    dbf::select(kst);
    dbf::set_order(kCardsActive);
    const int archived = pos_of("ARCHIWUM"), received = pos_of("DATAP"), number = pos_of("NRINW"),
              name = pos_of("NAZWA");
    auto in_use = [&] { return !dbf::eof() && text_field(archived) == " "; };
    long total = 0;
    for (dbf::seek(Value(" ")); in_use(); dbf::skip())
        if (date_field(received) <= end) ++total;
    long done = 0;
    for (dbf::seek(Value(" ")); in_use(); dbf::skip()) {
        if (term::key_waiting() && term::peek_key() == term::key::Esc) {
            term::next_event(0);
            break;
        }
        if (date_field(received) > end) continue;
        screen::ODOMETER1("Generowanie planu amortyzacji", trimmed(text_field(number)) + " " + trimmed(text_field(name)),
                          static_cast<double>(total), static_cast<double>(++done));
        generator.card();
        dbf::select(kst);
    }
    for (const char* alias : {"PLAM", "PLAP"}) {
        dbf::AreaScope in(dbf::area_of(alias));
        dbf::commit();
    }
    term::restore_region(bottom);
    startup::RAREA(cards_state);
    return true;
}

}  // namespace

bool generate_plan(bool with_documents) {
    const std::string year = plan_year();
    // Files the caller holds open (the plan register) are open again when this ends.
    const bool held = dbf::area_of("PLAM") != 0;
    tables::KORACLOSE(kPlanHeaders);
    tables::KORACLOSE(kPlanEntries);
    // The new plan is written while the files are held exclusively: no other station reads a half-built plan,
    // and no row needs a lock of its own. At the end they are closed, and those the caller held are open again,
    // shared.
    struct PutBack {
        bool held;
        std::string year;
        ~PutBack() {
            tables::KORACLOSE(kPlanHeaders);
            tables::KORACLOSE(kPlanEntries);
            if (!held || !OPENPLAM(year, "P") || !OPENPLAP(year, "P")) return;
            for (const char* alias : {"PLAM", "PLAP"}) {
                dbf::AreaScope in(dbf::area_of(alias));
                dbf::set_order(kHeadersByNumber);
                dbf::go_top();
            }
        }
    } put_back{held, year};
    // One unit from the opening of the plan files on: killed or failing part way, the year's plan is the one
    // before, its earlier rows or, for a year that had none, no files at all. The unit is begun in the cards'
    // directory before the files are opened, and takes them in as they are first written: files the opening
    // makes belong to it and go with it. It keeps the changes of the files held exclusively in memory and
    // writes them out in order at its end.
    OpenedHere cards;
    if (!cards.open(kCards, "KST")) return false;
    std::string error;
    const std::unique_ptr<tables::WriteJournal> unit =
        tables::WriteJournal::begin(tables::JournalFiles{{dbf::area_of("KST")}, {}, true}, &error);
    if (!unit) {
        alert("Nie można założyć dziennika zmian;" + error + ";Zmiany nie zostały zapisane.");
        return false;
    }
    bool written = false;
    ErrorInfo failure;
    const bool ran = run_protected(
        [&] { written = OPENPLAM(year, "XP") && OPENPLAP(year, "XP") && write_new_plan(year, with_documents); },
        &failure);
    if (ran && unit->commit()) return written;
    // Played back at once, the plan files closed first (they are held exclusively).
    std::vector<int> plan_areas;
    for (const char* alias : {"PLAM", "PLAP"})
        if (const int area = dbf::area_of(alias)) plan_areas.push_back(area);
    if (!ran) tables::write_out_pending(plan_areas);
    ErrorInfo closing;
    run_protected(
        [] {
            tables::KORACLOSE(kPlanHeaders);
            tables::KORACLOSE(kPlanEntries);
        },
        &closing);
    const bool restored = unit->roll_back();
    std::string cause;
    if (!ran) {
        cause = failure.description;
        if (!failure.filename.empty()) cause += " " + failure.filename;
        cause += ";";
    }
    alert("Nie udało się zapisać zmian na dysk.;" + cause + tables::undone_text(restored));
    return false;
}

bool generate_plan_asking(bool documents_unchecked) {
    const std::string year = plan_year();
    assets::DialogForm form;
    const auto with_documents = assets::held_value(Value(!documents_unchecked));
    form.check(0, 0, " z uwzględnieniem dokumentów", with_documents);
    form.buttons(2, 2, 13);
    if (!form.run("Generowanie Planu amortyzacji za rok " + year)) return false;
    return generate_plan(with_documents->logical_or(false));
}

bool GENPLAM() {
    const bool from_register = dbf::area_of("PLAP") != 0;
    generate_plan_asking(!from_register);
    if (from_register && plan_register_refresh()) plan_register_refresh()();
    return true;
}

std::function<void()>& plan_register_refresh() {
    static std::function<void()> refresh;
    return refresh;
}

// ---- updates by documents

namespace {

bool same_text(const std::string& a, const std::string& b) { return text::rtrim(a) == text::rtrim(b); }

// The header of a number (PLAM order 2) made current; false when there is none.
bool seek_header(const std::string& nrinw) {
    dbf::select(dbf::area_of("PLAM"));
    dbf::set_order(kHeadersByNumber);
    return !blank(nrinw) && dbf::seek(Value(number_key(nrinw)));
}

// The next identifier with the header of the highest one locked in the unit, so that a second station handing
// one out at the same time waits for this one's unit and then sees its header. 0 when that lock is refused.
int64_t locked_next_stid(PlanUnit& unit) {
    const int area = dbf::area_of("PLAM");
    for (;;) {
        uint32_t top;
        {
            assets::InArea in(area);
            dbf::set_order(kHeadersById);
            dbf::go_bottom();
            if (dbf::eof() || dbf::get("STID").num_or(0) <= 0) return 1;
            top = dbf::recno();
        }
        if (!unit.lock(area, top)) return 0;
        assets::InArea in(area);
        dbf::set_order(kHeadersById);
        dbf::go_bottom();
        if (dbf::recno() == top) return static_cast<int64_t>(dbf::get("STID").num_or(0)) + 1;
    }
}

int64_t amount_cents(const Value& v) { return assets::cents_of(v.num_or(0)); }

struct Restore {
    startup::AreaState caller = startup::SAREA();
    std::vector<startup::AreaState> areas;
    Restore() {
        for (const char* alias : {"PLAM", "PLAP"})
            if (const int a = dbf::area_of(alias)) {
                dbf::AreaScope in(a);
                areas.push_back(startup::SAREA());
            }
    }
    // As InArea: a failed write of the move back is raised, unless an error is already on its way out.
    const int errors = std::uncaught_exceptions();
    ~Restore() noexcept(false) {
        auto put_back = [&] {
            for (const auto& s : areas)
                if (dbf::used(s.area)) startup::RAREA(s);
            startup::RAREA(caller);
        };
        if (std::uncaught_exceptions() == errors) {
            put_back();
            return;
        }
        try {
            put_back();
        } catch (...) {
        }
    }
};

}  // namespace

namespace {
// Set by PLANAMORT when the user chose to leave an asset already in the plan as it is.
bool g_declined = false;
}  // namespace

bool plan_generated(const std::string& year) {
    if (!file_exists(plan_directory() + plan_file_names(kPlanHeaders, year).dbf)) return false;
    Restore restore;
    OpenedHere here;
    if (!here.open_plan(year)) return false;
    dbf::AreaScope in(dbf::area_of("PLAM"));
    return dbf::lastrec() > 0;
}

bool PLANAMORT(const Value& change, const Value& liquidation, const Value& receipt, const Value& renumber,
               const Value& old_number, const Value& delta) {
    g_declined = false;
    const bool flags = !(liquidation.is_nil() && receipt.is_nil() && renumber.is_nil() && old_number.is_nil() &&
                         delta.is_nil());
    auto slot = [&](size_t i) -> Value { return change.is_array() && change.array()->size() >= i ? change.at(i) : Value(); };
    const std::string year = plan_year();
    const Date dated = slot(10).date_or();
    if (dated > last_day(year)) return true;
    // A year whose plan was never generated is left alone: a document would make a plan of its asset alone.
    if (!plan_generated(year)) return true;
    Restore restore;
    OpenedHere here;
    if (!here.open_plan(year)) return false;
    const int plam = dbf::area_of("PLAM"), plap = dbf::area_of("PLAP");
    const std::string nrinw = slot(1).text_or();
    PlanUnit unit;

    // The header.
    uint32_t header_rec = 0;
    int64_t stid = 0;
    bool new_header = false, rename = false;
    if (seek_header(nrinw)) {
        if (!flags && alert("UWAGA! W Planie Amortyzacji istnieje już środek trwały;o tym numerze inwentarzowym (" +
                                trimmed(nrinw) + ");" + "Czy zaktualizować dane tego środka w Planie Amortyzacji?",
                            {"TAK", "NIE"}) != 1) {
            g_declined = true;
            return false;
        }
        header_rec = dbf::recno();
    } else if (renumber.logical_or(false) && seek_header(old_number.text_or())) {
        header_rec = dbf::recno();
        rename = true;
    } else {
        new_header = true;
    }
    if (header_rec) {
        dbf::select(plam);
        dbf::go_to(header_rec);
        stid = static_cast<int64_t>(dbf::get("STID").num_or(0));
        if (!unit.lock(plam, header_rec)) return false;
    } else {
        stid = locked_next_stid(unit);
        if (!stid || !(header_rec = unit.add(plam))) return false;
    }
    Header h;
    {
        dbf::AreaScope in(plam);
        dbf::go_to(header_rec);
        h = read_header();
    }
    h.stid = stid;
    if (new_header) {
        h.asset.received = slot(3).date_or();
        h.datal = slot(4).date_or();
    } else {
        if (liquidation.logical_or(false)) h.datal = slot(4).date_or();
        if (receipt.logical_or(false)) h.asset.received = slot(3).date_or();
    }

    // The chain with the document's entry taken out and put back in its place.
    std::vector<PlanEntry> chain = new_header ? std::vector<PlanEntry>{} : entries_of(stid);
    const std::string typdok = slot(25).text_or(), nrdok = slot(26).text_or();
    std::optional<PlanEntry> old;
    for (auto it = chain.begin(); it != chain.end(); ++it)
        if (!blank(typdok + nrdok) && same_text(it->typdok, typdok) && same_text(it->nrdok, nrdok)) {
            old = *it;
            chain.erase(it);
            break;
        }
    size_t at = 0;
    while (at < chain.size() && chain[at].dataplan <= dated) ++at;
    const PlanEntry* before = at ? &chain[at - 1] : nullptr;

    PlanEntry e;
    e.recno = old ? old->recno : 0;
    e.datakor = slot(9).date_or();
    e.dataplan = dated;
    e.grupa = slot(5).text_or();
    e.dzial = slot(6).text_or();
    e.osoba = slot(7).text_or();
    e.stan = slot(8).text_or();
    e.sezonam = slot(13).text_or();
    e.sezon = slot(14).text_or();
    e.typdok = typdok;
    e.nrdok = nrdok;
    e.opis = slot(27).text_or();
    for (int side = 0; side < 2; ++side) {
        PlanSide& p = e.side[side];
        p.change = slot(11 + side).text_or();
        p.method = first_char(slot(15 + side).text_or(), ' ');
        p.rate = amount_cents(slot(17 + side));
        p.factor = amount_cents(slot(19 + side));
        p.gross = amount_cents(slot(21 + side));
        p.accumulated = amount_cents(slot(23 + side));
        if (delta.logical_or(false) && before) {
            p.gross += before->side[side].gross;
            p.accumulated += before->side[side].accumulated;
        }
    }
    // The value change carried into the later entries.
    int64_t dg[2] = {0, 0}, da[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
        if (old) {
            dg[side] = e.side[side].gross - old->side[side].gross;
            da[side] = e.side[side].accumulated - old->side[side].accumulated;
        } else if (at < chain.size()) {
            dg[side] = e.side[side].gross - chain[at].side[side].gross;
            da[side] = e.side[side].accumulated - chain[at].side[side].accumulated;
        }
    }
    chain.insert(chain.begin() + static_cast<long>(at), e);
    for (size_t j = at + 1; j < chain.size(); ++j)
        for (int side = 0; side < 2; ++side) {
            chain[j].side[side].gross += dg[side];
            chain[j].side[side].accumulated += da[side];
        }
    EntryClasses classes;
    recompute(chain, at, h, classes, year, {0, 1});

    // Every row touched is held before anything is written.
    for (size_t j = at; j < chain.size(); ++j)
        if (chain[j].recno && !unit.lock(plap, chain[j].recno)) return false;
    if (!chain[at].recno && !(chain[at].recno = unit.add(plap))) return false;

    return unit.run([&] {
        dbf::select(plam);
        dbf::go_to(header_rec);
        if (new_header) {
            dbf::put("STID", Value(static_cast<double>(stid)));
            dbf::put("NRINW", slot(1));
            dbf::put("NAZWA", slot(2));
            dbf::put("DATAP", Value(h.asset.received));
            dbf::put("DATAL", Value(h.datal));
        } else {
            if (rename) dbf::put("NRINW", slot(1));
            if (liquidation.logical_or(false)) dbf::put("DATAL", Value(h.datal));
            if (receipt.logical_or(false)) dbf::put("DATAP", Value(h.asset.received));
        }
        dbf::select(plap);
        for (size_t j = at; j < chain.size(); ++j) {
            dbf::go_to(chain[j].recno);
            if (j == at) {
                write_entry(chain[j], stid);
                continue;
            }
            for (int side = 0; side < 2; ++side) {
                dbf::put(side ? "W_BP" : "W_BK", money(chain[j].side[side].gross));
                dbf::put(side ? "W_UMP" : "W_UMK", money(chain[j].side[side].accumulated));
                write_months(chain[j].side[side], side);
            }
        }
    });
}

bool USUNDOKZPLANU(const std::string& type, const std::string& number, bool liquidation, const Value& old_number) {
    if (blank(type) || blank(number)) return true;
    const std::string year = plan_year();
    if (!plan_generated(year)) return true;
    Restore restore;
    OpenedHere here;
    if (!here.open_plan(year)) return false;
    const int plam = dbf::area_of("PLAM"), plap = dbf::area_of("PLAP");
    int64_t stid;
    {
        dbf::select(plap);
        dbf::set_order(kEntriesByDocument);
        std::string key = type;
        key.resize(4, ' ');
        if (!dbf::seek(Value(key + number))) return true;
        stid = static_cast<int64_t>(dbf::get("STID").num_or(0));
    }
    dbf::select(plam);
    dbf::set_order(kHeadersById);
    if (!dbf::seek(Value(id_key(stid)))) return true;
    const uint32_t header_rec = dbf::recno();
    const Header h = read_header();
    std::vector<PlanEntry> chain = entries_of(stid);
    size_t k = 0;
    while (k < chain.size() && !(same_text(chain[k].typdok, type) && same_text(chain[k].nrdok, number))) ++k;
    if (k == chain.size()) return true;
    const PlanEntry removed = chain[k];
    chain.erase(chain.begin() + static_cast<long>(k));
    // Its value change goes out of the later entries.
    if (k > 0)
        for (size_t j = k; j < chain.size(); ++j)
            for (int side = 0; side < 2; ++side) {
                chain[j].side[side].gross -= removed.side[side].gross - chain[k - 1].side[side].gross;
                chain[j].side[side].accumulated -= removed.side[side].accumulated - chain[k - 1].side[side].accumulated;
            }
    Header current = h;
    if (liquidation) current.datal = Date();
    EntryClasses classes;
    recompute(chain, k, current, classes, year, {0, 1});

    PlanUnit unit;
    if (!unit.lock(plam, header_rec) || !unit.lock(plap, removed.recno)) return false;
    for (size_t j = k; j < chain.size(); ++j)
        if (!unit.lock(plap, chain[j].recno)) return false;
    const bool last = chain.empty();
    const std::string back = old_number.is_nil() ? std::string() : old_number.text_or();
    return unit.run([&] {
        dbf::select(plap);
        dbf::go_to(removed.recno);
        tables::CZYSCREK();
        dbf::delete_record();
        for (size_t j = k; j < chain.size(); ++j) {
            dbf::go_to(chain[j].recno);
            for (int side = 0; side < 2; ++side) {
                dbf::put(side ? "W_BP" : "W_BK", money(chain[j].side[side].gross));
                dbf::put(side ? "W_UMP" : "W_UMK", money(chain[j].side[side].accumulated));
                write_months(chain[j].side[side], side);
            }
        }
        dbf::select(plam);
        dbf::go_to(header_rec);
        if (last) {
            tables::CZYSCREK();
            dbf::delete_record();
            return;
        }
        if (liquidation) dbf::put("DATAL", Value(Date()));
        if (!blank(back)) dbf::put("NRINW", Value(back));
    });
}

bool recompute_without_entry(uint32_t recno, const std::string& year) {
    Restore restore;
    const int plam = dbf::area_of("PLAM"), plap = dbf::area_of("PLAP");
    int64_t stid;
    {
        dbf::AreaScope in(plap);
        dbf::go_to(recno);
        stid = static_cast<int64_t>(dbf::get("STID").num_or(0));
    }
    Header h;
    {
        dbf::AreaScope in(plam);
        dbf::set_order(kHeadersById);
        if (!dbf::seek(Value(id_key(stid)))) return true;
        h = read_header();
    }
    std::vector<PlanEntry> chain = entries_of(stid);
    size_t k = 0;
    while (k < chain.size() && chain[k].recno != recno) ++k;
    if (k == chain.size()) return true;
    chain.erase(chain.begin() + static_cast<long>(k));
    EntryClasses classes;
    recompute(chain, k, h, classes, year, {0, 1});
    PlanUnit unit;
    if (!unit.lock(plap, recno)) return false;
    for (size_t j = k; j < chain.size(); ++j)
        if (!unit.lock(plap, chain[j].recno)) return false;
    return unit.run([&] {
        dbf::select(plap);
        for (size_t j = k; j < chain.size(); ++j) {
            dbf::go_to(chain[j].recno);
            for (int side = 0; side < 2; ++side) write_months(chain[j].side[side], side);
        }
    });
}

std::array<int64_t, 12> NALICZAMORT(const PlanAsset& asset, int side, const PlanEntry& entry,
                                    const std::array<int64_t, 12>& previous, const std::string& year) {
    const std::vector<PlanEntry> alone{entry};
    return plan_months(alone, 0, side, asset, year, &previous);
}

PlanAsset header_asset(const PlanEntry& e) {
    dbf::AreaScope in(dbf::area_of("PLAM"));
    return asset_for(read_header(), e, e.klasa);
}

bool save_hand_entry(PlanEntry& entry, std::initializer_list<int> sides, int side, const HandEntryChange* carry,
                     const std::string& year) {
    const int plap = dbf::area_of("PLAP");
    Header h;
    {
        dbf::AreaScope in(dbf::area_of("PLAM"));
        h = read_header();
    }
    std::vector<PlanEntry> chain = entries_of(h.stid);
    const bool is_new = !entry.recno;
    // The entry's place in the chain: its own, or after the entries dated up to its date.
    size_t k = 0;
    if (!is_new) {
        while (k < chain.size() && chain[k].recno != entry.recno) ++k;
        if (k == chain.size()) return false;
        chain[k] = entry;
    } else {
        while (k < chain.size() && chain[k].dataplan <= entry.dataplan) ++k;
        chain.insert(chain.begin() + static_cast<long>(k), entry);
    }
    for (size_t j = k + 1; j < chain.size(); ++j)
        if (carry) {
            chain[j].side[side].gross += carry->gross;
            chain[j].side[side].accumulated += carry->accumulated;
        }
    EntryClasses classes;
    PlanUnit unit;
    if (!is_new && !unit.lock(plap, entry.recno)) return false;
    for (size_t j = k + 1; j < chain.size(); ++j)
        if (!unit.lock(plap, chain[j].recno)) return false;
    const std::vector<int> later_sides = is_new ? std::vector<int>{0, 1} : std::vector<int>{side};
    for (size_t j = k + 1; j < chain.size(); ++j)
        for (int s : later_sides) {
            if (chain[j].klasa.empty()) chain[j].klasa = classes.of(chain[j]);
            chain[j].side[s].months = plan_months(chain, j, s, asset_for(h, chain[j], chain[j].klasa), year);
        }
    if (is_new) {
        entry.recno = unit.add(plap);
        if (!entry.recno) return false;
    }
    const bool done = unit.run([&] {
        dbf::select(plap);
        dbf::go_to(entry.recno);
        PlanEntry stored = is_new ? entry : read_entry();
        stored.dataplan = entry.dataplan;
        stored.grupa = entry.grupa;
        stored.dzial = entry.dzial;
        stored.osoba = entry.osoba;
        stored.stan = entry.stan;
        stored.sezon = entry.sezon;
        stored.sezonam = entry.sezonam;
        stored.opis = entry.opis;
        for (int s : sides) stored.side[s] = entry.side[s];
        write_entry(stored, h.stid);
        for (size_t j = k + 1; j < chain.size(); ++j) {
            dbf::go_to(chain[j].recno);
            for (int s = 0; s < 2; ++s) write_side(chain[j].side[s], s);
        }
    });
    dbf::select(plap);
    dbf::go_to(entry.recno);
    return done;
}

bool save_plan_header(const PlanHeaderData& data, bool is_new, uint32_t entry, const std::string& year) {
    const int plam = dbf::area_of("PLAM"), plap = dbf::area_of("PLAP");
    PlanUnit unit;
    uint32_t recno;
    Date old_datap, old_datal;
    int64_t stid = 0;
    {
        dbf::AreaScope in(plam);
        recno = dbf::recno();
        if (!is_new) {
            if (dbf::eof() || !unit.lock(plam, recno)) return false;
            old_datap = date_field("DATAP");
            old_datal = date_field("DATAL");
            stid = static_cast<int64_t>(dbf::get("STID").num_or(0));
        }
    }
    if (is_new) {
        stid = locked_next_stid(unit);
        if (!stid) return false;
        recno = unit.add(plam);
        if (!recno) return false;
    }
    // A receipt or liquidation moved inside the year changes what the selected entry computes.
    const Date start = first_day(year), end = last_day(year);
    auto inside = [&](Date d) { return !d.empty() && d >= start && d <= end; };
    const bool dates_moved = !is_new && (old_datap != data.datap || old_datal != data.datal) &&
                             (inside(old_datap) || inside(data.datap) || inside(old_datal) || inside(data.datal));
    PlanEntry recomputed;
    if (dates_moved && entry) {
        if (!unit.lock(plap, entry)) return false;
        dbf::AreaScope in(plap);
        dbf::go_to(entry);
        recomputed = read_entry();
    }
    const bool done = unit.run([&] {
        dbf::select(plam);
        dbf::go_to(recno);
        if (is_new) {
            dbf::put("STID", Value(static_cast<double>(stid)));
            dbf::put("NRINW", Value(data.nrinw));
            for (int s = 0; s < 2; ++s) {
                dbf::put(side_field("RODZAM", s), Value(std::string(1, data.side[s].method)));
                dbf::put(side_field("STAWKA", s), money(data.side[s].rate));
                dbf::put(side_field("WSPOLCZ", s), money(data.side[s].factor));
                dbf::put(s ? "W_BP" : "W_BK", money(data.side[s].gross));
                dbf::put(s ? "W_UMP" : "W_UMK", money(data.side[s].accumulated));
            }
            dbf::put("SEZON", Value(data.sezon));
            dbf::put("SEZONAM", Value(data.sezonam));
        }
        dbf::put("NAZWA", Value(data.nazwa));
        dbf::put("DATAP", Value(data.datap));
        dbf::put("DATAL", Value(data.datal));
        dbf::put("GRUPA", Value(data.grupa));
        dbf::put("DZIAL", Value(data.dzial));
        dbf::put("OSOBA", Value(data.osoba));
        dbf::put("STAN", Value(data.stan));
        if (dates_moved && entry) {
            const PlanAsset asset = header_asset(recomputed);
            dbf::select(plap);
            dbf::go_to(entry);
            for (int s = 0; s < 2; ++s) {
                PlanSide side = recomputed.side[s];
                side.months = NALICZAMORT(asset, s, recomputed, side.months, year);
                write_months(side, s);
            }
        }
    });
    dbf::select(plam);
    dbf::go_to(recno);
    return done;
}

bool ZMNAZWAPA(const std::string& nrinw, const std::string& name) {
    if (!plan_generated(plan_year())) return true;
    Restore restore;
    OpenedHere here;
    if (!here.open_plan(plan_year())) return false;
    if (!seek_header(nrinw)) return true;
    PlanUnit unit;
    if (!unit.lock(dbf::area_of("PLAM"), dbf::recno())) return false;
    dbf::put("NAZWA", Value(name));
    dbf::commit();
    return true;
}

void USALLPLAM() {
    if (!startup::USER_RIGHT(0)) {
        alert("Brak uprawnień do wykonania funkcji");
        return;
    }
    const std::vector<std::string> years = plan_years();
    if (years.empty()) {
        alert("Brak planów amortyzacji");
        return;
    }
    const int chosen = alert("Wybierz plan amortyzacji z roku:", years);
    if (chosen < 1) return;
    const std::string year = years[static_cast<size_t>(chosen - 1)];
    if (alert("Czy usunąć cały plan amortyzacji za rok " + year + "?", {"Nie", "Tak"}) != 2) return;
    remove_plan_year(year);
}

void register_plan_functions() {
    register_plan_register_functions();
    registry().add("OPENPLAM", [](Args a) {
        return Value(OPENPLAM(arg(a, 0).is_number() ? text::str(arg(a, 0).num_or(0), 4, 0) : arg(a, 0).text_or(),
                              arg(a, 1).text_or()));
    });
    registry().add("OPENPLAP", [](Args a) {
        return Value(OPENPLAP(arg(a, 0).is_number() ? text::str(arg(a, 0).num_or(0), 4, 0) : arg(a, 0).text_or(),
                              arg(a, 1).text_or()));
    });
    registry().add("GENNEXTSTID", [](Args) { return Value(static_cast<double>(GENNEXTSTID())); });
    registry().add("GENPLAM", [](Args) { return Value(GENPLAM()); });
    // By name, a plan left as it is by the user's answer gives NIL (a failure gives false).
    registry().add("PLANAMORT", [](Args a) {
        const bool done = PLANAMORT(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5));
        return done || !g_declined ? Value(done) : Value();
    });
    // For a document saved with the plan option on: NIL when the year's plan was never generated (the document
    // leaves it alone), else whether the plan tables of the year are open for the document's unit to take in.
    registry().add("PLAN_FOR_DOCUMENT", [](Args) {
        const std::string year = plan_year();
        if (!plan_generated(year)) return Value();
        return Value((dbf::area_of("PLAM") || OPENPLAM(year, "P")) && (dbf::area_of("PLAP") || OPENPLAP(year, "P")));
    });
    registry().add("USUNDOKZPLANU", [](Args a) {
        return Value(USUNDOKZPLANU(arg(a, 0).text_or(), arg(a, 1).text_or(), arg(a, 2).logical_or(false), arg(a, 3)));
    });
    registry().add("ZMNAZWAPA", [](Args a) { return Value(ZMNAZWAPA(arg(a, 0).text_or(), arg(a, 1).text_or())); });
    registry().add("USALLPLAM", [](Args) {
        USALLPLAM();
        return Value();
    });
}

}  // namespace vk::depreciation
