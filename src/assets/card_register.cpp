#include "assets/card_register.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/card_codes.h"
#include "assets/menus.h"
#include "assets/module_params.h"
#include "assets/numbering_tables.h"
#include "assets/validators.h"
#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/os/temp_files.h"
#include "platform/text/cp852.h"
#include "startup/alert_by_name.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::assets {

namespace {

// Orders by asset of the tables an asset's rows live in.
constexpr int kInsuranceByAsset = 1;  // UBEZP: NRINW + DTOS(DATAOD)
constexpr int kYearsByAsset = 1;      // ROCZ: NRINW + ROK

// Visits every buffer slot with its number, its field name (KST or ROCZ; empty for slots no table holds) and
// the member. Amount members are cents.
template <class Card, class F>
void each_slot(Card& c, F&& f) {
    f(1, "GRUPA", c.grupa);
    f(2, "NRINW", c.nrinw);
    f(3, "NAZWA", c.nazwa);
    f(4, "DZIAL", c.dzial);
    f(5, "OSOBA", c.osoba);
    f(6, "DATAN", c.datan);
    f(7, "DATAP", c.datap);
    f(8, "NRFABR", c.nrfabr);
    f(9, "ROKPROD", c.rokprod);
    f(10, "PRODUCENT", c.producent);
    f(11, "OPIS", c.opis);
    f(12, "WARTOSCP", c.wartoscp);
    f(13, "POLE1", c.pole1);
    f(14, "POLE2", c.pole2);
    f(15, "FUNDUSZ", c.fundusz);
    f(16, "RODZAJ", c.rodzaj);
    f(17, "ZRFINAN", c.zrfinan);
    f(18, "POCHODZ", c.pochodz);
    f(19, "SPLIKW", c.splikw);
    f(20, "SEZON", c.sezon);
    f(21, "SEZONAM", c.sezonam);
    f(22, "RODZAMK", c.rodzamk);
    f(23, "RODZAMP", c.rodzamp);
    f(24, "STAWKAK", c.stawkak);
    f(25, "STAWKAP", c.stawkap);
    f(26, "WSPOLCZK", c.wspolczk);
    f(27, "WSPOLCZP", c.wspolczp);
    f(28, "W_BOK", c.w_bok);
    f(29, "W_BOP", c.w_bop);
    f(30, "W_PRZESZK", c.w_przeszk);
    f(31, "W_PRZESZP", c.w_przeszp);
    f(32, "UM_BOK", c.um_bok);
    f(33, "UM_BOP", c.um_bop);
    f(34, "UM_PRZESZK", c.um_przeszk);
    f(35, "UM_PRZESZP", c.um_przeszp);
    f(36, "KONTO", c.konto);
    f(37, "SYMBUM", c.symbum);
    f(38, "DATAL", c.datal);
    f(39, "STAN", c.stan);
    f(40, "POKAZ_AMP", c.pokaz_amp);
}

Value as_value(const std::string& s) { return Value(s); }
Value as_value(const Date& d) { return Value(d); }
Value as_value(int64_t cents) { return money(cents); }
Value as_value(double v) { return Value::number(v, 2); }
Value as_value(bool b) { return Value(b); }

void assign(std::string& m, const Value& v) { m = v.text_or(); }
void assign(Date& m, const Value& v) { m = v.date_or(); }
void assign(int64_t& m, const Value& v) { m = cents_of(v); }
void assign(double& m, const Value& v) { m = v.num_or(0); }
void assign(bool& m, const Value& v) { m = v.logical_or(false); }

// The values of the previous accepted new card (slots 1, 3-18, 20-40), kept while the program runs.
std::optional<AssetCard> g_kept;

bool repeats_values() { return module_flag(kStBopowt); }
bool opening_balance_approved() { return module_flag(kStBo); }

// Card writes: one journalled unit over the tables they change, so that a write cut short (the program killed,
// a write error) is played back by the next open of the tables instead of leaving a card without its yearly
// row. Inside a unit already open (a receipt document's writer) the writes join that unit.
bool journaled_write(const std::vector<const char*>& aliases, const std::function<bool()>& write) {
    std::vector<int> areas;
    for (const char* alias : aliases) areas.push_back(table_area(alias));
    return tables::write_as_unit(areas, write);
}

// The rows of one asset in one table, each locked and kept for the caller.
struct HeldRows {
    int area = 0;
    std::vector<uint32_t> records;
};

// Locks every row of the asset in the table (its order by asset) and adds them to `held`; false when one
// is held elsewhere (what this call locked is then released).
bool lock_asset_rows(const char* alias, int order, const std::string& key, std::vector<HeldRows>& held) {
    const int area = table_area(alias);
    InArea in(area);
    HeldRows rows{area, {}};
    const int previous = dbf::order();
    dbf::set_order(order);
    bool all = true;
    for (dbf::seek(Value(key)); all && !dbf::eof() && dbf::get("NRINW").text_or() == key; dbf::skip(1)) {
        all = tables::LOCKREC(false, false, true);
        if (all) rows.records.push_back(dbf::recno());
    }
    dbf::set_order(previous);
    if (!all) {
        for (uint32_t r : rows.records) dbf::unlock_record(r);
        return false;
    }
    held.push_back(std::move(rows));
    return true;
}

void release(const std::vector<HeldRows>& held) {
    for (const HeldRows& h : held) {
        dbf::AreaScope a(h.area);
        for (uint32_t r : h.records) dbf::unlock_record(r);
    }
}

// Puts the buffer's fields with the given slot numbers into the current record.
void put_slots(const AssetCard& card, std::initializer_list<int> slots) {
    each_slot(card, [&](int n, const char* field, const auto& member) {
        for (int s : slots)
            if (s == n) dbf::put(field, as_value(member));
    });
}

// The yearly row of the asset and year locked (appended when missing, filled from the card). False when it
// could be neither appended nor locked, or (`lost`) when an update after the opening balance finds none: its
// values are then known only to the verification of the yearly data. ROCZ is current on return.
bool hold_yearly_row(const AssetCard& card, const std::string& nrinw, const std::string& year, bool adding,
                     bool& lost) {
    dbf::select(table_area("ROCZ"));
    // A new card never takes over a row that is another's.
    if (tables::HARDSEEK(Value(kYearsByAsset), Value(number_key(nrinw) + year)))
        return !adding && tables::LOCKREC(false, false, true);
    lost = !adding && opening_balance_approved();
    if (lost || !tables::ADDRECALL(false, true)) return false;
    dbf::put("ROK", Value(year));
    dbf::put("NRINW", Value(nrinw));
    put_slots(card, {1, 22, 23, 24, 25, 26, 27});
    return true;
}

// Locks every write-off and yearly row of the asset for a change of its group; false (with the messages,
// nothing locked) when one of them is held elsewhere.
bool lock_group_rows(const std::string& nrinw, std::vector<HeldRows>& held) {
    const std::string key = number_key(nrinw);
    if (!lock_asset_rows("AMORT", kWriteOffsByAsset, key, held)) {
        startup::alert("Grupa nie mogła być zmieniona;w tabeli amortyzacji");
        startup::alert("Grupa nie mogła być zmieniona;w tabeli danych rocznych");
        return false;
    }
    if (!lock_asset_rows("ROCZ", kYearsByAsset, key, held)) {
        release(held);
        held.clear();
        startup::alert("Grupa nie mogła być zmieniona;w tabeli danych rocznych");
        return false;
    }
    return true;
}

// GRUPA rewritten in the locked rows.
void change_group_in_rows(const std::vector<HeldRows>& held, const std::string& group) {
    for (const HeldRows& h : held) {
        InArea in(h.area);
        for (uint32_t r : h.records) {
            dbf::go_to(r);
            dbf::put("GRUPA", Value(group));
        }
        dbf::commit();
    }
}

void write_yearly_values(const AssetCard& card, std::string_view mode, int screen, bool receipt) {
    if (mode == "D") {
        if (receipt) {
            dbf::put("W_ZWK", money(card.w_bok));
            dbf::put("W_ZWP", money(card.w_bop));
        } else {
            put_slots(card, {28, 30, 32, 34, 29, 31, 33, 35});
        }
        return;
    }
    if (opening_balance_approved()) return;
    if (screen == 1) put_slots(card, {22, 24, 26, 28, 30, 32, 34});
    if (screen == 2) put_slots(card, {23, 25, 27, 29, 31, 33, 35});
}

}  // namespace

Value AssetCard::to_value() const {
    Value slots = Value::make_array(static_cast<size_t>(kCardSlots));
    each_slot(*this, [&](int n, const char*, const auto& m) { slots.at(static_cast<size_t>(n)) = as_value(m); });
    for (size_t i = 0; i < document.size(); ++i) slots.at(41 + i) = document[i];
    return slots;
}

AssetCard AssetCard::from_value(const Value& slots) {
    AssetCard card;
    if (!slots.is_array()) return card;
    each_slot(card, [&](int n, const char*, auto& m) {
        if (static_cast<size_t>(n) <= slots.size()) assign(m, slots.at(static_cast<size_t>(n)));
    });
    for (size_t i = 0; i < card.document.size(); ++i)
        if (41 + i <= slots.size()) card.document[i] = slots.at(41 + i);
    return card;
}

std::string archive_flag(CardKind kind) { return kind == CardKind::Active ? " " : "T"; }

std::string processing_year() { return BEGINFIN(module_text(kStRm)).substr(0, 4); }

AssetCard prepare_card(std::string_view mode) {
    AssetCard card;
    if (mode == "D") {
        if (repeats_values() && g_kept) card = *g_kept;
        else {
            card.nazwa = std::string(55, ' ');
            card.grupa = std::string(7, ' ');
            card.datap = card.datan = Date::today();
            card.dzial = card.osoba = std::string(6, ' ');
            card.nrfabr = std::string(20, ' ');
            card.rokprod = std::string(4, ' ');
            card.producent = std::string(30, ' ');
            card.pole1 = card.pole2 = std::string(20, ' ');
            card.fundusz = std::string(2, ' ');
            card.rodzaj = "N";
            card.zrfinan = "W";
            card.pochodz = "K";
            card.sezon = std::string(12, ' ');
            card.sezonam = " ";
            card.rodzamk = card.rodzamp = "L";
            card.konto = std::string(13, ' ');
            card.symbum = module_text(kStSymbum);
            card.stan = " ";
            card.pokaz_amp = true;
        }
        card.nrinw = NOWYNRINW();
        return card;
    }
    {
        dbf::AreaScope kst(table_area("KST"));
        each_slot(card, [&](int n, const char* field, auto& m) {
            if ((n == 1 || (n >= 3 && n <= 27) || n == 36 || n == 37)) assign(m, dbf::get(field));
        });
    }
    const int rocz = table_area("ROCZ");
    dbf::AreaScope area(rocz);
    if (!dbf::eof()) {
        each_slot(card, [&](int n, const char* field, auto& m) {
            if (n >= 28 && n <= 35) assign(m, dbf::get(field));
        });
    }
    return card;
}

void keep_card_values(const AssetCard& card) {
    if (!repeats_values()) return;
    g_kept = card;
    g_kept->nrinw.clear();
    g_kept->splikw.clear();
    for (Value& v : g_kept->document) v = Value();
}

void forget_kept_values() { g_kept.reset(); }

namespace {

std::function<void()> g_append_hook;

// write_card, and with `append` the new card's record appended first inside the same unit.
bool write_card_unit(std::string_view mode, const AssetCard& card, int screen, bool receipt, bool append) {
    const int kst = table_area("KST");
    const startup::AreaState caller = startup::SAREA();
    const bool adding = mode == "D";
    dbf::select(kst);
    const std::string nrinw = adding ? card.nrinw : dbf::get("NRINW").text_or();
    const bool group_changed = !adding && card.grupa != dbf::get("GRUPA").text_or();
    // The season (screen 1) changes what the kept plan computes for the asset.
    const bool season_changed = !adding && screen == 1 && (card.sezon != dbf::get("SEZON").text_or() ||
                                                           card.sezonam != dbf::get("SEZONAM").text_or());
    if (season_changed && !season_kept_or_allowed(card)) {
        startup::RAREA(caller);
        return false;
    }
    std::vector<const char*> tables{"KST", "ROCZ"};
    if (group_changed) tables.push_back("AMORT");
    uint32_t appended = 0;
    const bool written = journaled_write(tables, [&] {
        if (append) {
            dbf::select(kst);
            // As the register appends: a deleted record reused, the user asked while another station holds it.
            if (!tables::ADDRECALL(true)) return false;
            appended = dbf::recno();
            if (g_append_hook) g_append_hook();
        }
        const std::string year = processing_year();
        // Every row the write changes is locked before anything is written.
        std::vector<HeldRows> group_rows;
        const bool group_held = group_changed && lock_group_rows(nrinw, group_rows);
        bool held, lost = false;
        uint32_t row = 0;
        {
            InArea rocz(table_area("ROCZ"));
            held = hold_yearly_row(card, nrinw, year, adding, lost);
            row = dbf::recno();
        }
        if (!held) {
            release(group_rows);
            dbf::select(kst);
            if (adding) {
                tables::CZYSCREK();
                dbf::delete_record();
                dbf::commit();
            }
            if (lost)
                startup::alert("Brak danych rocznych środka trwałego za rok " + year + ".;" +
                               verification_request() + ";Zmiany karty nie zostały zapisane.");
            else
                startup::alert("Nie udało się zapisać danych rocznych środka trwałego.;"
                               "Zmiany karty nie zostały zapisane.;Proszę spróbować jeszcze raz");
            return false;
        }

        dbf::select(kst);
        if (adding) dbf::put("NRINW", Value(card.nrinw));
        put_slots(card, {3, 6});
        if (adding || group_held) {
            change_group_in_rows(group_rows, card.grupa);
            dbf::select(kst);
            dbf::put("GRUPA", Value(card.grupa));
        }
        if (!opening_balance_approved() || adding) put_slots(card, {7, 4, 5});
        if (adding) {
            put_slots(card, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 24, 26, 23, 25, 27,
                             36, 37, 39, 40});
        } else if (screen == 1) {
            put_slots(card, {20, 21});
            if (!opening_balance_approved()) put_slots(card, {22, 24, 26});
        } else if (screen == 2) {
            if (!opening_balance_approved()) put_slots(card, {23, 25, 27});
        } else if (screen == 3) {
            put_slots(card, {6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 36, 37});
        }
        dbf::commit();

        dbf::select(table_area("ROCZ"));
        dbf::go_to(row);
        write_yearly_values(card, mode, screen, receipt);
        dbf::commit();
        dbf::unlock_record(row);
        release(group_rows);
        return true;
    });
    if (written && opening_balance_approved() && module_flag(kStDokampl)) {
        auto failed = [](const Value& ok) { return ok.is_logical() && !ok.logical(); };
        bool plan_failed = failed(call_by_name("ZMNAZWAPA", Value(nrinw), Value(card.nazwa)));
        if (season_changed)
            plan_failed = failed(call_by_name("ZMSEZONPA", Value(nrinw), Value(card.sezon), Value(card.sezonam))) ||
                          plan_failed;
        if (plan_failed)
            startup::alert("Błąd zapisu do planu amortyzacji;Dokument nie zaktualizował planu amortyzacji");
    }
    startup::RAREA(caller);
    if (written && appended) {
        // The caller goes on from the new card.
        dbf::AreaScope a(kst);
        dbf::go_to(appended);
    }
    return written;
}

}  // namespace

bool season_kept_or_allowed(const AssetCard& card) {
    dbf::AreaScope kst(table_area("KST"));
    if (dbf::eof() || (card.sezon == dbf::get("SEZON").text_or() && card.sezonam == dbf::get("SEZONAM").text_or()))
        return true;
    return season_change_allowed(dbf::get("DATAP").date_or());
}

bool write_card(std::string_view mode, const AssetCard& card, int screen, bool receipt) {
    return write_card_unit(mode, card, screen, receipt, false);
}

bool add_card(const AssetCard& typed) {
    AssetCard card = typed;
    std::string renumbered;
    bool added = false;
    {
        // The number is checked and stored by one station at a time.
        const tables::AppendHold numbers(table_area("KST"));
        if (!numbers.held()) {
            startup::alert(tables::kSaveImpossible);
            return false;
        }
        renumbered = keep_inventory_number_free(card.nrinw);
        added = write_card_unit("D", card, 1, false, true);
    }
    if (added && !renumbered.empty()) startup::alert(renumbered);
    // The register goes on from the new record (still locked), or where it was when none was added.
    if (added) dbf::select(table_area("KST"));
    return added;
}

void set_card_append_hook(std::function<void()> hook) { g_append_hook = std::move(hook); }

bool delete_card_rows(std::string_view nrinw) {
    struct Rows {
        const char* alias;
        int order;
        const char* message;
    };
    static const Rows kTables[] = {
        {"UBEZP", kInsuranceByAsset,
         "Nie udało się skasować informacji o ubezpieczeniach.;Środek trwały nie zostanie skasowany.;"
         "Proszę spróbować jeszcze raz"},
        {"DOKRUCH", kDocumentsByAsset,
         "Nie udało się skasować dokumentów dla tego środka.;Środek trwały nie zostanie skasowany.;"
         "Proszę spróbować jeszcze raz"},
        {"AMORT", kWriteOffsByAsset,
         "Nie udało się skasować odpisów amortyzacyjnych.;Środek trwały nie zostanie skasowany.;"
         "Proszę spróbować jeszcze raz"},
        {"ROCZ", kYearsByAsset,
         "Nie udało się skasować danych rocznych.;Środek trwały nie zostanie skasowany.;"
         "Proszę spróbować jeszcze raz"},
    };
    const std::string key = number_key(nrinw);
    const startup::AreaState caller = startup::SAREA();
    std::vector<HeldRows> held;
    for (const Rows& t : kTables) {
        if (!lock_asset_rows(t.alias, t.order, key, held)) {
            release(held);
            startup::RAREA(caller);
            startup::alert(t.message);
            return false;
        }
    }
    const bool deleted = journaled_write({"UBEZP", "DOKRUCH", "AMORT", "ROCZ"}, [&] {
        for (const HeldRows& h : held) {
            InArea in(h.area);
            for (uint32_t r : h.records) {
                dbf::go_to(r);
                tables::CZYSCREK();
                dbf::delete_record();
            }
            dbf::commit();
        }
        return true;
    });
    release(held);
    startup::RAREA(caller);
    return deleted;
}

namespace {

std::string pad(std::string s, size_t width, char fill) {
    if (s.size() < width) s.append(width - s.size(), fill);
    return s;
}

}  // namespace

std::string order_caption(int order) {
    static const char* const kNames[] = {"numer inwentarzowy", "grupa i nr inw.", "nazwa", "dział i osoba odp.",
                                         "data przyjęcia"};
    return order >= 1 && order <= 5 ? kNames[order - 1] : "";
}

std::string TEXT_SORT(int order, char fill) { return "kolejność: " + pad(order_caption(order), 25, fill); }

std::string state_text(std::string_view state) {
    return code_text(kStateTexts, state.empty() ? " " : state.substr(0, 1));
}

std::string TEXTSTAN(std::string_view state, char fill) { return pad("Stan: " + state_text(state), 23, fill); }

std::string TEXTRM() {
    const std::string rm = module_text(kStRm);
    if (opening_balance_approved()) return "(" + rm.substr(0, 4) + "/" + rm.substr(4, 2) + ")";
    return "(BO " + rm.substr(0, 4) + ")";
}

namespace {

// The restriction index lives in the process's private directory, removed when the program ends.
std::string restriction_file() { return os::from_host(os::private_temp_dir() / "STGRUP.NTX"); }

// The open indexes of KST other than the restriction's.
std::vector<std::string> table_indexes() {
    std::vector<std::string> files;
    for (int i = 1; i <= dbf::order_count(); ++i)
        if (text::upper(dbf::order_file(i)).find("STGRUP.NTX") == std::string::npos) files.push_back(dbf::order_file(i));
    return files;
}

}  // namespace

bool department_matches(std::string_view department, std::string_view code) {
    const std::string_view wanted = text::alltrim(code);
    return department.substr(0, wanted.size()) == wanted;
}

bool restrict_to_department(const std::string& code, int order) {
    dbf::select(table_area("KST"));
    const uint32_t record = dbf::recno();
    const int previous = dbf::order();
    const std::vector<std::string> files = table_indexes();
    const std::string file = restriction_file();
    dbf::IndexPlan plan;
    plan.key = dbf::compile(dbf::order_key(order));
    const std::string wanted(text::alltrim(code));
    plan.for_cond = dbf::Expression{"STGRUP()", [wanted] {
                                        return Value(dbf::get("ARCHIWUM").text_or(" ") == " " &&
                                                     department_matches(dbf::get("DZIAL").text_or(), wanted));
                                    }};
    const bool built = dbf::create_index(file, plan);
    tables::RESTIND(files);
    if (!built || !dbf::add_index(file, plan.key, plan.for_cond)) {
        tables::RESTIND(files);
        dbf::erase_file(file);
        dbf::set_order(previous);
        dbf::go_to(record);
        return false;
    }
    dbf::set_order(dbf::order_count());
    dbf::go_to(record);
    return true;
}

void drop_department_restriction(int order) {
    dbf::select(table_area("KST"));
    const uint32_t record = dbf::recno();
    tables::RESTIND(table_indexes());
    dbf::erase_file(restriction_file());
    dbf::set_order(order);
    dbf::go_to(record);
}

void register_card_register_functions() {
    registry().add("TEXT_SORT", [](Args a) {
        const std::string fill = arg(a, 1).text_or(" ");
        return Value(TEXT_SORT(static_cast<int>(arg(a, 0).num_or(1)), fill.empty() ? ' ' : fill[0]));
    });
    registry().add("TEXTSTAN", [](Args a) {
        const std::string fill = arg(a, 1).text_or(" ");
        return Value(TEXTSTAN(arg(a, 0).text_or(" "), fill.empty() ? ' ' : fill[0]));
    });
    register_function("TEXTRM", &TEXTRM);
}

}  // namespace vk::assets
