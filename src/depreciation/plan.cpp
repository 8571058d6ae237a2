// The months of a plan entry's side as the close computes them, the plan files of a year, and the by-name
// entries of the plan.
#include "depreciation/plan.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "depreciation/internal/plan_rows.h"
#include "depreciation/period_close.h"
#include "depreciation/plan_files.h"
#include "depreciation/write_offs.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/text/trimmed.h"
#include "screen/frames.h"
#include "startup/alert_by_name.h"
#include "startup/path_helpers.h"
#include "startup/users.h"
#include "tables/locks.h"
#include "tables/opener.h"

namespace vk::depreciation {

namespace {

using assets::field_cents;
using assets::money;
using assets::number_key;
using startup::alert;
using dbf::date_field;
using dbf::text_field;
using text::blank;
using text::trimmed;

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

// The twelve months of a financial year as the close sees them: each month's period, and for the month in which
// a close books its write-off (the last month of the write-off period, within the year) the period the close
// runs for. They depend only on the year, the write-off period and the year's first month, so the last year
// asked for is kept: a generation asks for the same year for every side of every entry.
struct YearMonths {
    std::string year;
    char frequency = 0;
    std::string fin_start;
    std::string last;
    std::array<std::string, 12> month;
    std::array<std::string, 12> closed;  // the period closed in this month; empty when none is
    std::array<int, 12> calendar{};      // 0-based calendar month
};

const YearMonths& year_months(const std::string& year, const WriteOffSettings& s) {
    static YearMonths kept;
    if (kept.frequency == s.frequency && kept.year == year && kept.fin_start == s.fin_start) return kept;
    YearMonths y;
    y.last = last_month(year);
    std::string m = first_month(year);
    for (int i = 0; i < 12; ++i, m = assets::NEXTRM(m)) {
        y.month[i] = m;
        y.calendar[i] = month_number(m) - 1;
    }
    for (const std::string& rm : close_months(year, s)) {
        const std::string end = std::min(period_end(rm, s), y.last);
        for (int i = 0; i < 12; ++i)
            if (y.month[i] == end) y.closed[i] = rm;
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

    // What the close of m sees of the chain up to j. It takes out again the values of the documents it has
    // not approved yet: a value change or liquidation dated in the period of m or later (a one-time side at
    // 100 % in the month-of-receipt mode keeps a value change dated within the period). A correction's or
    // data change's method is the one before it while it is dated after m; so is a data change's state, and
    // a liquidation's from m on. Each document is taken out on its own, whatever the order of the documents
    // of one month; an entry made by hand (or a receipt) ends the walk back.
    auto is_document = [](const PlanEntry& e) { return !e.klasa.empty() && e.klasa != "PR"; };
    struct Seen {
        int64_t gross, accumulated;
    };
    auto values_at = [&](const std::string& m, const Method& method) {
        const std::string end = period_end(m, s);
        const bool own_period = method.code == 'J' && method.rate == 10000 && s.one_time_timing == 'B';
        Seen v{own.gross, own.accumulated};
        for (size_t k = j; k > 0 && is_document(chain[k]); --k) {
            const PlanEntry& e = chain[k];
            const std::string dm = assets::DTORM(dated(e));
            const bool hidden = (value_class(e.klasa) && dm >= m && !(own_period && dm <= end)) ||
                                (e.klasa == "RO" && dm >= m);
            if (!hidden) continue;
            v.gross -= e.side[side].gross - chain[k - 1].side[side].gross;
            v.accumulated -= e.side[side].accumulated - chain[k - 1].side[side].accumulated;
        }
        return v;
    };
    // The entry before the earliest of the documents up to j that `undone` takes back (j itself when none).
    auto before_undone = [&](auto undone) -> const PlanEntry& {
        size_t found = j;
        for (size_t k = j; k > 0 && is_document(chain[k]); --k)
            if (undone(chain[k], assets::DTORM(dated(chain[k])))) found = k - 1;
        return chain[found];
    };
    auto method_at = [&](const std::string& m) -> const PlanEntry& {
        return before_undone([&](const PlanEntry& e, const std::string& dm) {
            return (e.klasa == "KB" || e.klasa == "ZD") && dm > m;
        });
    };
    auto state_at = [&](const std::string& m) -> const PlanEntry& {
        return before_undone([&](const PlanEntry& e, const std::string& dm) {
            return (e.klasa == "ZD" && dm > m) || (e.klasa == "RO" && dm >= m);
        });
    };
    // The last value change the close of m visits dated up to the end of its period.
    auto last_correction = [&](const std::string& m) {
        const std::string end = period_end(m, s);
        for (size_t k = j; k > 0 && is_document(chain[k]); --k)
            if (value_class(chain[k].klasa) && assets::DTORM(dated(chain[k])) <= end) return dated(chain[k]);
        return Date();
    };

    // A period's write-off stands in the month the close books it, the period's last: the months before the
    // entry's change month keep the entry before it, so none of them shows what the entry changes.
    std::array<int64_t, 12> out{};
    int64_t booked = 0;  // the amounts of the year's months before the current one
    for (int i = 0; i < 12; ++i) {
        const int cal = months.calendar[i];
        const std::string& m = months.closed[i];  // the period the close of this month runs for
        int64_t amount = 0;
        if (c > last || c > months.month[i]) {
            amount = previous[cal];
        } else if (!m.empty()) {
            const PlanSide& ms = method_at(m).side[side];
            const Method method{ms.method, ms.rate, ms.factor};
            const Seen vs = values_at(m, method);
            const int64_t accumulated = vs.accumulated + booked;
            const DueInput due{m, asset.received, asset.liquidated, method, season, state_at(m).stan,
                               last_correction(m), vs.gross - accumulated};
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

std::array<int64_t, 12> NALICZAMORT(const PlanAsset& asset, int side, const PlanEntry& entry,
                                    const std::array<int64_t, 12>& previous, const std::string& year) {
    const std::vector<PlanEntry> alone{entry};
    return plan_months(alone, 0, side, asset, year, &previous);
}

PlanAsset header_asset(const PlanEntry& e) {
    dbf::AreaScope in(dbf::area_of("PLAM"));
    return asset_for(read_header(), e, e.klasa);
}

// ---- files

tables::FileNames plan_file_names(int table, std::string_view y) {
    const std::string year(y);
    if (table == kPlanHeaders) return {"PLAM" + year + ".dbf", {"PLM" + year + ".NTX", "PLN" + year + ".NTX"}};
    return {"PLAP" + year + ".dbf", {"PLDP" + year + ".NTX", "PLND" + year + ".NTX"}};
}

std::string plan_year() { return assets::BEGINFIN(assets::current_period()).substr(0, 4); }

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

namespace {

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
    // A table whose making was broken off holds no plan: it is made anew, as a missing one is.
    const std::string path = plan_directory() + names.dbf;
    std::string mode = "A" + modes;
    if (plan_table_stub(path)) {
        if (modes.find('E') == std::string::npos)
            alert("Plan amortyzacji za rok " + year + " nie został wygenerowany:;zbiór " + path +
                  " jest pusty (przerwane tworzenie).;Zbiór zostanie założony na nowo.");
        if (remove_plan_stub(path)) mode += 'P';  // said above: made without asking
    }
    if (!tables::KORAOPEN(table, {}, mode, &names)) return false;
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
        if (plan_table_stub(dir + names.dbf)) {
            // No table to open: gone unless its making is under way elsewhere.
            if (!remove_plan_stub(dir + names.dbf)) return false;
            continue;
        }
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
    // The file of a plan table (100 headers, 101 entries) of a year when it is there; empty for a year without a
    // plan.
    registry().add("PLAN_TABLE_FILE", [](Args a) {
        const int table = arg(a, 0).num_or(0) == kPlanEntries ? kPlanEntries : kPlanHeaders;
        const std::string file = plan_file_names(table, arg(a, 1).text_or()).dbf;
        return Value(file_exists(plan_directory() + file) ? file : std::string());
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
    registry().add("ZMPARAMPA", [](Args) { return Value(recompute_kept_plan()); });
    registry().add("ZMSEZONPA", [](Args a) {
        return Value(ZMSEZONPA(arg(a, 0).text_or(), arg(a, 1).text_or(), arg(a, 2).text_or()));
    });
    registry().add("USALLPLAM", [](Args) {
        USALLPLAM();
        return Value();
    });
}

}  // namespace vk::depreciation
